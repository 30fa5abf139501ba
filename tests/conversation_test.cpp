// Conversations with the program over a terminal, pipes held open and a socket:
// each answer is typed only once the whole prompt before it has arrived, so a
// prompt left in the program's buffer fails the step (after a bounded wait)
// instead of hanging the test. The same lines, set up in one place, carry the
// waits at a prompt, the terminal that closes and the readers that come late.
#include "conversation.hpp"
#include "process.hpp"
#include "same_text.hpp"
#include "target.hpp"
#include "texts.hpp"

#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace voting_test {
namespace {

// ---- Conversations -----------------------------------------------------------

// One step: type (nothing, an answer, or the end of input), then wait for text.
struct Step {
  std::optional<std::string> typed;
  std::string expected;
};

struct Script {
  std::string name;
  std::vector<Step> steps;
  // Whether a terminal can take it: one that passes on whole lines holds at
  // most 4,095 characters of a line.
  bool onTerminal = true;
};

void PrintTo(const Script &script, std::ostream *os) {
  *os << script.name;
}

const std::optional<std::string> kEnd = std::nullopt;
const std::string kReport0 = report(0, 0, 0, 0, 0);

// A report asked for in steps of 1 to 16 bytes: "2" alone, then its line
// break, then a 2 and its line break after 1 to 14 blanks; and 0 to end.
std::vector<Step> stepsOfEveryLength() {
  std::vector<Step> steps{{"", kMenu}, {"2", ""}, {"\n", kReport0 + kMenu}};
  for (std::size_t length = 3; length <= 16; ++length)
    steps.push_back({std::string(length - 2, ' ') + "2\n", kReport0 + kMenu});
  steps.push_back({"0\n", ""});
  return steps;
}

const Script kScripts[] = {
    {"vote_report_leader_exit",
     {{"", kMenu},
      {"1\n", kBallot},
      {"3\n", kThanks + kMenu},
      {"2\n", report(0, 0, 1, 0, 0) + kMenu},
      {"3\n", leader("Ugo Tamm") + kMenu},
      {"0\n", ""}}},
    {"rejected_ballot_with_answer_typed_ahead",
     {{"", kMenu},
      {"1\n", kBallot},
      {"7 2\n", kWrong + kThanks + kMenu + kReport0 + kMenu},
      {"0\n", ""}}},
    {"accepted_ballot_with_answer_typed_ahead",
     {{"", kMenu},
      {"1\n", kBallot},
      {"2 1\n", kThanks + kMenu + kBallot},
      {"5\n", kThanks + kMenu},
      {"2\n", report(0, 1, 0, 0, 1) + kMenu},
      {"0\n", ""}}},
    {"not_a_number_at_menu", {{"", kMenu}, {"abc 1\n", kInvalid + kMenu}, {"0\n", ""}}},
    // Lines typed ahead in one go, as a paste brings them: all are taken.
    {"lines_typed_ahead_in_one_go",
     {{"", kMenu}, {"1\n3\n2\n0\n", kBallot + kThanks + kMenu + report(0, 0, 1, 0, 0) + kMenu}}},
    // Typed steps of every length from 1 to 16 bytes: each answer's text
    // arrives before the program waits again.
    {"steps_of_every_length_to_16_bytes", stepsOfEveryLength()},
    // A word without its line break gets its answer at once; the rest of the line
    // is dropped when it comes.
    {"word_answered_before_its_line_ends",
     {{"", kMenu},
      {"abc", kInvalid},
      {" 1\n", kMenu},
      {"1\n", kBallot},
      {"abc", kWrong},
      {" 2\n", kThanks + kMenu},
      {"0\n", ""}}},
    {"end_of_input_at_ballot", {{"", kMenu}, {"1\n", kBallot}, {kEnd, kMenu + "\n"}}},
    {"end_of_input_at_menu", {{"", kMenu}, {kEnd, "\n"}}},
    // After 0 one character is dropped, not the line: the program ends without
    // waiting for a line break.
    {"zero_then_more_on_the_line", {{"", kMenu}, {"0 x", ""}}},
    // More output than a pipe holds, while the test reads only as it compares.
    {"long_typed_ahead_line",
     {{"", kMenu}, {repeat("2 ", 500) + "\n", repeat(kReport0 + kMenu, 500)}, {"0\n", ""}}},
    // A read that fills the program's whole block: what it answers must still
    // go out before it reads again.
    {"a_whole_block_typed_at_once",
     {{"", kMenu}, {std::string(kReadSize - 2, ' ') + "2\n", kReport0 + kMenu}, {"0\n", ""}},
     false},
    {"a_word_of_a_whole_block",
     {{"", kMenu}, {std::string(kReadSize, 'a'), kInvalid}, {"\n", kMenu}, {"0\n", ""}},
     false},
};

class Conversations : public testing::TestWithParam<std::tuple<Line, Script>> {};

TEST_P(Conversations, EachPromptArrivesBeforeTheAnswerIsTyped) {
  const auto &[line, script] = GetParam();
  Conversation conversation(line);
  ASSERT_NO_FATAL_FAILURE(conversation.start());
  for (const Step &step : script.steps) {
    if (!step.typed) {
      conversation.endInput();
    } else if (!step.typed->empty()) {
      ASSERT_NO_FATAL_FAILURE(conversation.type(*step.typed));
    }
    ASSERT_TRUE(conversation.receive(step.expected))
        << "after typing " << testing::PrintToString(step.typed.value_or("the end of input"));
    EXPECT_TRUE(conversation.terminalModesUnchanged())
        << "after typing " << testing::PrintToString(step.typed.value_or("the end of input"));
  }
  conversation.expectEnd(ExitStatus::status(0));
  EXPECT_TRUE(conversation.terminalModesUnchanged()) << "after the end";
}

// Every script on every line, but those a terminal cannot take on a terminal.
std::vector<std::tuple<Line, Script>> conversations() {
  std::vector<std::tuple<Line, Script>> all;
  for (const Line &line : kEveryLine) {
    for (const Script &script : kScripts) {
      if (script.onTerminal || line.connection != Connection::terminal)
        all.emplace_back(line, script);
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Lines, Conversations, testing::ValuesIn(conversations()),
                         [](const testing::TestParamInfo<std::tuple<Line, Script>> &test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  std::get<1>(test.param).name;
                         });

// ---- Waiting -----------------------------------------------------------------
// A program that waits for an answer must sleep in the system, not poll in a
// loop, nor wake up now and then to look. An idle wait is told from a poller by
// how its counts grow with the time waited: from the program's counts while it
// waits, once it has had time to settle into its wait and a second later. A
// program asleep in its read or poll has read and given up the processor no
// more times by then, under tests/under_load.sh's load too; the bound allows
// the kernel one wake-up that finds nothing. One that looked every 100 ms has
// done both ten times more, one that looked every 10 ms a hundred times.

class Waiting : public testing::TestWithParam<Line> {};

TEST_P(Waiting, SleepsUntilTheAnswerComes) {
  constexpr std::chrono::milliseconds kSettle = 100ms;
  constexpr std::chrono::milliseconds kIdle = 1s;
  constexpr long kMostWakeUpsWhileIdle = 1;
  Conversation conversation(GetParam());
  ASSERT_NO_FATAL_FAILURE(conversation.start());
  ASSERT_TRUE(conversation.receive(kMenu));
  std::this_thread::sleep_for(kSettle);
  const Usage settled = conversation.usageSoFar();
  std::this_thread::sleep_for(kIdle);
  const Usage idle = conversation.usageSoFar();
  EXPECT_TRUE(conversation.waitsWithoutATimeLimit());
  conversation.type("0\n");
  conversation.expectEnd(ExitStatus::status(0));
  EXPECT_LE(idle.reads - settled.reads, kMostWakeUpsWhileIdle)
      << "reads in " << kIdle.count() << " ms";
  EXPECT_LE(idle.voluntarySwitches - settled.voluntarySwitches, kMostWakeUpsWhileIdle)
      << "wake-ups in " << kIdle.count() << " ms";
  recordBound("reads_while_idle", idle.reads - settled.reads, kMostWakeUpsWhileIdle, "reads");
  recordBound("wake_ups_while_idle", idle.voluntarySwitches - settled.voluntarySwitches,
              kMostWakeUpsWhileIdle, "wake-ups");
  conversation.expectLittleProcessorTime();
}

INSTANTIATE_TEST_SUITE_P(Lines, Waiting, testing::ValuesIn(kEveryLine),
                         [](const testing::TestParamInfo<Line> &test) { return test.param.name; });

// A second reader of the same non-blocking input, as when two programs share a
// pipe, may take what woke the program, whose read then finds nothing again.
// The program must go on waiting, as often as that happens, and not take its
// input for broken. The rival takes only blanks, which change no answer, and
// there are many of them: the read must fall between the program's wake-up and
// its own read, which on a quiet machine happens in every run (a program that
// retried once failed 20 of 20) but under heavy load only in some.
TEST(SharedInput, ASecondReaderIsWaitedOut) {
  Conversation conversation(kNonBlockingPipes, Start::child, Rival::reader);
  ASSERT_NO_FATAL_FAILURE(conversation.start());
  ASSERT_TRUE(conversation.receive(kMenu));
  for (int blank = 0; blank < 1000; ++blank) {
    conversation.type(" ");
    std::this_thread::sleep_for(200us);
  }
  conversation.stopRival();
  conversation.type("2\n0\n");
  EXPECT_TRUE(conversation.receive(kReport0 + kMenu));
  conversation.expectEnd(ExitStatus::status(0));
}

// ---- A terminal that closes ------------------------------------------------
// When the terminal that the program runs in goes away (its window closed, its
// pane killed), the program ends at once, and without spinning. The system
// then makes every read and write on the terminal fail and sends SIGHUP: as the
// leader of the terminal's session, to the program; as a shell's job, to the
// shell, and the program gets the SIGHUP that the system sends the terminal's
// foreground job when the shell ends. Whichever comes first to the program ends
// it: the signal, or its read or write that fails, with status 1. Either order
// happens (the leader's read failed first in 7 runs of 11,000), so either
// ending passes; the manual page gives both.
//
// A program that ignored SIGHUP would end with status 1 every time, and pass
// on its ending. So the test also asks the system how the program handles
// SIGHUP while it waits at the menu: it must leave it at its default, neither
// blocked, ignored nor caught, which holds whichever event comes first.

struct Closing {
  const char *name;
  Start how;
};

void PrintTo(const Closing &closing, std::ostream *os) {
  *os << closing.name;
}

const Closing kClosings[] = {
    {"session_leader", Start::sessionLeader},
    {"shell_job", Start::shellJob},
};

class ClosedTerminal : public testing::TestWithParam<Closing> {};

TEST_P(ClosedTerminal, EndsTheProgramAtOnce) {
  const ExitStatus endings[] = {ExitStatus::signal(SIGHUP), ExitStatus::status(1)};
  Conversation conversation(kTerminal, GetParam().how);
  ASSERT_NO_FATAL_FAILURE(conversation.start());
  ASSERT_TRUE(conversation.receive(kMenu));
  EXPECT_EQ("default", conversation.signalHandling(SIGHUP))
      << "SIGHUP, as the program handles it while it waits at the menu";
  // And still so after a few answers, each of them a read of its own.
  const std::pair<std::string, std::string> answers[] = {
      {"1\n", kBallot}, {"3\n", kThanks + kMenu}, {"2\n", report(0, 0, 1, 0, 0) + kMenu}};
  for (const auto &[typed, answer] : answers) {
    conversation.type(typed);
    ASSERT_TRUE(conversation.receive(answer)) << "after typing " << typed;
  }
  EXPECT_EQ("default", conversation.signalHandling(SIGHUP))
      << "SIGHUP, as the program handles it at the menu after three answers";
  conversation.hangUp();
  const std::optional<ExitStatus> status = conversation.end();
  if (status) {
    EXPECT_TRUE(std::find(std::begin(endings), std::end(endings), *status) != std::end(endings))
        << "the program ended with " << describe(*status);
    std::cout << "The terminal closed, and the program ended: " << describe(*status) << ".\n";
  } else {
    std::cout << "The shell took the program's ending and then died of SIGHUP: "
                 "only the time it took is known.\n";
  }
  conversation.expectLittleProcessorTime();
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosedTerminal, testing::ValuesIn(kClosings),
                         [](const testing::TestParamInfo<Closing> &test) {
                           return test.param.name;
                         });

// ---- Signals -----------------------------------------------------------------
// The program installs no handler and changes no disposition: each signal
// that ends, stops or interrupts a program keeps the one that the program was
// started with, at its default as a shell at a terminal starts it, or ignored
// where its parent ignored it (SIGHUP under nohup, SIGINT and SIGQUIT in a
// background job of a script). So Ctrl-C, Ctrl-\, Ctrl-Z, kill and a limit on
// the size of files work on it as on any program. The system reports each
// disposition while the program waits at the menu, and while it waits to write.

constexpr int kPlainSignals[] = {SIGHUP,  SIGINT,  SIGPIPE, SIGQUIT, SIGTERM,
                                 SIGTSTP, SIGTTIN, SIGTTOU, SIGXFSZ};

class Signals : public testing::TestWithParam<bool> {}; // whether the parent ignores them

TEST_P(Signals, KeepTheDispositionsTheProgramStartedWith) {
  const bool ignored = GetParam();
  const std::string expected = ignored ? "ignored" : "default";
  Conversation conversation(kNonBlockingPipes);
  if (ignored)
    conversation.ignoreInTheParent("HUP,INT,PIPE,QUIT,TERM,TSTP,TTIN,TTOU,XFSZ");
  ASSERT_NO_FATAL_FAILURE(conversation.start());
  ASSERT_TRUE(conversation.receive(kMenu));
  for (const int signal : kPlainSignals)
    EXPECT_EQ(expected, conversation.signalHandling(signal))
        << strsignal(signal) << ", while the program waits at the menu";
  conversation.type(repeat("2\n", 2000) + "0\n");
  ASSERT_TRUE(conversation.waitsForRoom())
      << "the program did not come to wait with its output pipe full";
  for (const int signal : kPlainSignals)
    EXPECT_EQ(expected, conversation.signalHandling(signal))
        << strsignal(signal) << ", while the program waits to write";
  EXPECT_TRUE(conversation.receive(repeat(kReport0 + kMenu, 2000)));
  conversation.expectEnd(ExitStatus::status(0));
}

INSTANTIATE_TEST_SUITE_P(Parents, Signals, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &test) {
                           return test.param ? "that_ignore_them" : "at_a_terminal";
                         });

// Sent while the program waits at the menu, a signal that ends a program ends
// it, as its default does: a script that runs it sees the signal, not an exit.
TEST(Signals, SentAtTheMenuEndTheProgram) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    Conversation conversation(kTerminal);
    ASSERT_NO_FATAL_FAILURE(conversation.start());
    ASSERT_TRUE(conversation.receive(kMenu));
    ASSERT_NO_FATAL_FAILURE(conversation.sendSignal(signal));
    conversation.expectEnd(ExitStatus::signal(signal));
  }
}

// In a shell with job control, Ctrl-Z typed at the menu stops the program, and
// a program started in the background stops when it reads from the terminal
// (SIGTTIN), rather than taking its read for broken.
TEST(Signals, JobControlStopsTheProgram) {
  {
    SCOPED_TRACE("Ctrl-Z at the menu of a job in the foreground");
    Conversation conversation(kTerminal, Start::foregroundJob);
    ASSERT_NO_FATAL_FAILURE(conversation.start());
    ASSERT_TRUE(conversation.receive(kMenu));
    ASSERT_NO_FATAL_FAILURE(conversation.press("\x1a"));
    EXPECT_TRUE(conversation.comesToAStop());
  }
  {
    SCOPED_TRACE("a job in the background that reads");
    Conversation conversation(kTerminal, Start::backgroundJob);
    ASSERT_NO_FATAL_FAILURE(conversation.start());
    ASSERT_TRUE(conversation.receive(kMenu));
    EXPECT_TRUE(conversation.comesToAStop());
  }
  {
    SCOPED_TRACE("a job in the background that writes, on a terminal with tostop");
    Conversation conversation(kTerminal, Start::backgroundJobOnATostopTerminal);
    ASSERT_NO_FATAL_FAILURE(conversation.start());
    EXPECT_TRUE(conversation.comesToAStop());
    EXPECT_TRUE(conversation.nothingArrives(0)) << "it wrote before it stopped";
  }
}

// Ctrl-Z at the ballot stops the program, and `fg` brings it back where it
// was: it writes nothing again, takes the answer typed after, and the session
// goes on to its end. Ctrl-C after a vote has been counted ends the program, as
// its default does. On a terminal that echoes, as a user's does, its modes stay
// as they were throughout: a program that turned the echo off would leave it
// off for the shell.
TEST(Signals, JobControlAtTheBallotAndAfterAVote) {
  {
    SCOPED_TRACE("Ctrl-Z at the ballot, then fg");
    Conversation conversation(kEchoingTerminal, Start::foregroundJobBroughtBack);
    ASSERT_NO_FATAL_FAILURE(conversation.start());
    ASSERT_TRUE(conversation.receive(kMenu));
    ASSERT_TRUE(conversation.answer("1\n", kBallot));
    EXPECT_TRUE(conversation.terminalModesUnchanged()) << "at the ballot";
    ASSERT_NO_FATAL_FAILURE(conversation.press("\x1a"));
    ASSERT_TRUE(conversation.receive("\x1a[stopped]")) << "the program did not stop at Ctrl-Z";
    EXPECT_TRUE(conversation.terminalModesUnchanged()) << "once stopped";
    ASSERT_TRUE(conversation.answer("3\n", kThanks + kMenu));
    ASSERT_TRUE(conversation.answer("2\n", report(0, 0, 1, 0, 0) + kMenu));
    ASSERT_TRUE(conversation.answer("0\n", ""));
    conversation.expectEnd(ExitStatus::status(0));
    EXPECT_TRUE(conversation.terminalModesUnchanged()) << "after the end";
  }
  {
    SCOPED_TRACE("Ctrl-C at the menu after a vote");
    Conversation conversation(kEchoingTerminal, Start::foregroundJobBroughtBack);
    ASSERT_NO_FATAL_FAILURE(conversation.start());
    ASSERT_TRUE(conversation.receive(kMenu));
    // Each answer after the text before it: the echo of an answer typed ahead
    // may come before or after what the program writes for the one before.
    ASSERT_TRUE(conversation.answer("1\n", kBallot));
    ASSERT_TRUE(conversation.answer("3\n", kThanks + kMenu));
    ASSERT_NO_FATAL_FAILURE(conversation.press("\x03"));
    ASSERT_TRUE(conversation.receive("\x03"));
    conversation.expectEnd(ExitStatus::signal(SIGINT));
    EXPECT_TRUE(conversation.terminalModesUnchanged()) << "after Ctrl-C";
  }
}

// ---- Slow readers ------------------------------------------------------------
// Standard output left non-blocking with a small buffer, and a reader that comes
// late, while half a megabyte of output is still to go out after the last read of
// input: each write that finds the buffer full must wait for room, only for
// room, and the last one at the exit too must go on until all is out.

struct SlowReader {
  const char *name;
  const Line &line; // a pipe out, or one socket as input and output
  Rival rival;
  // How many times one read of the reader can make room for the program: a pipe
  // of one page once; the socket holds at most two of its buffers of data (each
  // at most half of SO_SNDBUF, which the kernel doubles), and a read that takes
  // both may wake the program for each.
  long roomsPerRead;
  // Whether the test ends its input (on the socket: shuts down its writing)
  // once it has typed it all, while the program still has output to write. The
  // socket then always reports that the other side's writing has ended, so a
  // wait for room must not wake up for that too.
  bool inputEnds = false;
};

void PrintTo(const SlowReader &reader, std::ostream *os) {
  *os << reader.name;
}

class SlowReaders : public testing::TestWithParam<SlowReader> {};

TEST_P(SlowReaders, GetEveryByteWithoutTheProgramSpinning) {
  constexpr std::chrono::milliseconds kLate = 300ms;
  // More than a block of input, so that on the socket more is pending while the
  // program waits to write: answers padded with blanks, each giving a report.
  constexpr int kReports = 2000;
  const std::string input = repeat("2" + std::string(40, ' ') + "\n", kReports) + "0\n";
  const std::string expected = kMenu + repeat(kReport0 + kMenu, kReports);

  Conversation conversation(GetParam().line, Start::child, GetParam().rival);
  ASSERT_NO_FATAL_FAILURE(conversation.start());
  conversation.type(input);
  if (GetParam().inputEnds)
    conversation.endInput();
  std::this_thread::sleep_for(kLate);
  EXPECT_TRUE(conversation.receive(expected));
  conversation.expectEnd(ExitStatus::status(0));
  conversation.expectLittleProcessorTime();
  // A write per block of output, one to begin with, and per time the reader made
  // room, the write that fills it again and one that finds it full and waits.
  // This bounds a program that retries at once, not one that looks again after
  // a pause: over the 300 ms of waiting for the reader, one that looked every
  // 10 ms would add 30 writes, within the room that the reads leave. A pause in
  // the wait on output is the same wait as on input, which Waiting bounds.
  // Under tests/under_load.sh's load the pipe comes nearest, a few writes
  // within its bound; a busy retry made thousands of times as many.
  const auto blocks = static_cast<long>(blocksOf(expected.size(), kReadSize));
  const long mostWrites = 1 + blocks + 2 * GetParam().roomsPerRead * conversation.reads();
  EXPECT_LE(conversation.usage().writes, mostWrites);
  recordBound("writes_to_a_slow_reader", conversation.usage().writes, mostWrites, "writes");
}

const SlowReader kSlowReaders[] = {
    {"non_blocking_pipe", kNonBlockingPipes, Rival::none, 1},
    {"non_blocking_pipe_with_a_second_writer", kNonBlockingPipes, Rival::writer, 1},
    {"non_blocking_socket_for_input_and_output", kNonBlockingSocket, Rival::none, 2},
    {"non_blocking_socket_whose_input_has_ended", kNonBlockingSocket, Rival::none, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Lines, SlowReaders, testing::ValuesIn(kSlowReaders),
                         [](const testing::TestParamInfo<SlowReader> &test) {
                           return test.param.name;
                         });

// A reader that goes away while the program waits for room in the full pipe or
// socket: the wait reports it (POLLERR on a pipe, POLLHUP on a socket), the
// write that follows fails, and the program dies of SIGPIPE, as on a blocking
// line, so that a shell gives 141.
class ReaderGoingAway : public testing::TestWithParam<Line> {};

TEST_P(ReaderGoingAway, WhileTheProgramWaitsForRoomEndsIt) {
  Conversation conversation(GetParam());
  ASSERT_NO_FATAL_FAILURE(conversation.start());
  conversation.type(repeat("2\n", 2000) + "0\n");
  ASSERT_TRUE(conversation.waitsForRoom())
      << "the program did not come to wait with its output pipe full";
  conversation.stopReading();
  conversation.expectEnd(ExitStatus::signal(SIGPIPE));
}

INSTANTIATE_TEST_SUITE_P(Lines, ReaderGoingAway,
                         testing::Values(kNonBlockingPipes, kNonBlockingSocket),
                         [](const testing::TestParamInfo<Line> &test) { return test.param.name; });

// ---- Errors that nothing else brings about ---------------------------------
// A call that a signal interrupts, and a poll that fails. The program installs
// no signal handler, so on Linux no signal interrupts its calls, and poll on an
// open descriptor fails only for want of kernel memory. tests/faults.cpp,
// loaded into the program, makes each happen once: an interrupted call is made
// again, and a wait that fails ends the program as the call that waited would.

// The library, as LD_PRELOAD names it: ld.so splits that at blanks and colons,
// which the build folder's path may hold (CI builds in one under `c++ [1] $x
// 'é`), so it is named by a link in a new folder of /tmp, whose path holds
// neither. The link and its folder go with the test.
class PreloadLink {
public:
  PreloadLink() {
    char folder[] = "/tmp/voting-faults-XXXXXX";
    if (mkdtemp(folder) == nullptr)
      return;
    folder_ = folder;
    path_ = folder_ + "/faults.so";
    if (symlink(VOTING_FAULTS_LIBRARY, path_.c_str()) != 0)
      path_.clear();
  }
  PreloadLink(const PreloadLink &) = delete;
  PreloadLink &operator=(const PreloadLink &) = delete;
  ~PreloadLink() {
    if (!path_.empty())
      unlink(path_.c_str());
    if (!folder_.empty())
      rmdir(folder_.c_str());
  }
  const std::string &path() const { return path_; } // empty if it could not be made

private:
  std::string folder_;
  std::string path_;
};

// The library loaded into every child started while this lives, with the
// faults that `faults` lists; after, the environment is as it was.
class FaultsLoaded {
public:
  FaultsLoaded(const PreloadLink &library, const std::string &faults)
      : preload_("LD_PRELOAD", library.path()), faults_("VOTING_FAULTS", faults) {}

private:
  ScopedEnvironment preload_;
  ScopedEnvironment faults_;
};

TEST(Faults, AnInterruptedCallIsMadeAgainAndAFailedOneEndsTheProgram) {
  const PreloadLink library;
  ASSERT_FALSE(library.path().empty()) << "no link to " << VOTING_FAULTS_LIBRARY << " in /tmp";
  const std::string session = kMenu + kReport0 + kMenu;
  const struct {
    const char *faults;
    std::string output;
    ExitStatus status;
  } cases[] = {
      {"read:EINTR", session, ExitStatus::status(0)},
      {"write:EINTR", session, ExitStatus::status(0)},
      // A descriptor left non-blocking: the wait for it is interrupted.
      {"read:EAGAIN,poll:EINTR", session, ExitStatus::status(0)},
      {"write:EAGAIN,poll:EINTR", session, ExitStatus::status(0)},
      // The wait fails: the input has failed, or the output is lost.
      {"read:EAGAIN,poll:ENOMEM", kMenu + "\n", ExitStatus::status(1)},
      {"write:EAGAIN,poll:ENOMEM", "", ExitStatus::status(1)},
      // A read or a write that fails for another reason is not made again.
      {"read:ENOMEM", kMenu + "\n", ExitStatus::status(1)},
      {"write:ENOMEM", "", ExitStatus::status(1)},
      {"read:ETIMEDOUT", kMenu + "\n", ExitStatus::status(1)},
      {"write:ETIMEDOUT", "", ExitStatus::status(1)},
      // No memory for the input buffer: the program ends before a word. Not
      // under the sanitizers, whose own malloc, in the program, comes first.
      {"malloc:ENOMEM", "", ExitStatus::status(1)},
  };
  for (const auto &c : cases) {
    if (sessionTarget().sanitized && std::string_view(c.faults) == "malloc:ENOMEM")
      continue;
    SCOPED_TRACE(c.faults);
    const Outcome outcome = [&] {
      const FaultsLoaded faults(library, c.faults);
      return runToEnd({{programPath(), {}}, "2\n0\n"});
    }();
    EXPECT_TRUE(sameText(c.output, outcome.out));
    EXPECT_EQ(c.status, outcome.status);
    EXPECT_EQ("", outcome.err);
  }
}

// The library itself: a fault named for an error is made as that error. dd,
// which reports the error of a failed read or write in the system's words, meets
// each one in turn; EINTR, which it makes again, gives no words. In the
// sanitizer build the library needs the sanitizers' run time, which only the
// program has.
TEST(Faults, EachIsMadeAsTheErrorItNames) {
  if (sessionTarget().sanitized)
    GTEST_SKIP() << "the library is built with the sanitizers, whose run time dd lacks";
  const PreloadLink library;
  ASSERT_FALSE(library.path().empty()) << "no link to " << VOTING_FAULTS_LIBRARY << " in /tmp";
  const std::pair<const char *, int> errors[] = {
      {"EAGAIN", EAGAIN}, {"ENOMEM", ENOMEM}, {"ETIMEDOUT", ETIMEDOUT}};
  for (const char *call : {"read", "write"}) {
    for (const auto &[name, error] : errors) {
      const std::string fault = std::string(call) + ":" + name;
      SCOPED_TRACE(fault);
      const Outcome outcome = [&] {
        const FaultsLoaded faults(library, fault);
        // dd's words in the C locale, as strerror gives them here: in the
        // user's language they are translated.
        const ScopedEnvironment language("LC_ALL", "C");
        return runToEnd({{"dd", {"status=none"}}, "text\n"});
      }();
      const std::string words = std::string(": ") + std::strerror(error) + "\n";
      EXPECT_EQ(ExitStatus::status(1), outcome.status);
      EXPECT_TRUE(outcome.err.size() >= words.size() &&
                  outcome.err.compare(outcome.err.size() - words.size(), words.size(), words) == 0)
          << "dd said: " << outcome.err;
    }
  }
}

// A session sets no timer: none that would end a program left idle (after 15
// minutes, say), which no test waits long enough to meet. voting_no_timers
// runs it under a filter of the system's that ends it with SIGSYS at its first
// call that would set one (alarm, setitimer, timer_create, timerfd_create).
TEST(Waiting, ASessionSetsNoTimer) {
  const Outcome outcome = runToEnd({{VOTING_NO_TIMERS, {programPath()}}, "1\n3\n2\n3\n1\nx\n0\n"});
  EXPECT_EQ(ExitStatus::status(0), outcome.status);
  EXPECT_TRUE(sameText(kMenu + kBallot + kThanks + kMenu + report(0, 0, 1, 0, 0) + kMenu +
                           leader("Ugo Tamm") + kMenu + kBallot + kWrong + kThanks + kMenu,
                       outcome.out));
  EXPECT_EQ("", outcome.err);
}

// ---- The test support --------------------------------------------------------
// Of the cases of a measure, Nearest keeps the one that came nearest its bound,
// as a share of the bound, whichever came first: the one that tests/margins.pl
// then names.

TEST(Bounds, NearestKeepsTheCaseNearestItsBound) {
  const struct {
    const char *what;
    std::vector<std::pair<long, long>> cases; // figure, bound
    std::pair<long, long> nearest;
  } orders[] = {
      {"the nearest last", {{10, 100}, {50, 60}, {90, 100}}, {90, 100}},
      {"the nearest first", {{90, 100}, {10, 100}, {50, 60}}, {90, 100}},
      {"the nearest by share, not by figure", {{500, 1000}, {9, 10}, {300, 1000}}, {9, 10}},
  };
  for (const auto &order : orders) {
    Nearest nearest;
    for (const auto &[figure, bound] : order.cases)
      nearest.take(figure, bound);
    EXPECT_EQ(order.nearest, std::make_pair(nearest.figure(), nearest.bound())) << order.what;
  }
}

// ---- A small machine ---------------------------------------------------------
// Started with too little memory for its input buffer, the program ends at once
// with status 1 and writes nothing: it neither reports a success nor writes a
// menu that it could not go on from. The least address space in which it runs
// a session is found by halving (prlimit --as); with 32 KiB less, its 64 KiB
// buffer cannot be had, but the program and its C library still load.

TEST(Memory, TooLittleForTheInputBufferEndsTheProgramAtOnce) {
  if (sessionTarget().sanitized)
    GTEST_SKIP() << "the sanitizers' run time reserves more address space than any limit leaves";
#ifdef VOTING_COVERAGE
  GTEST_SKIP() << "gcov's run time crashes where the limit refuses the buffer";
#endif
  const auto underALimit = [](long kib) {
    return runToEnd(
        {{"prlimit", {"--as=" + std::to_string(kib * 1024), "--", programPath()}}, "0\n"});
  };
  const auto runs = [&](long kib) {
    const Outcome outcome = underALimit(kib);
    return outcome.status == ExitStatus::status(0) && outcome.out == kMenu;
  };
  long refused = 0;
  long enough = 1024 * 1024; // KiB: 1 GiB
  ASSERT_TRUE(runs(enough)) << "the program does not run a session in 1 GiB";
  while (enough - refused > 4) {
    const long half = refused + (enough - refused) / 2;
    (runs(half) ? enough : refused) = half;
  }
  const Outcome outcome = underALimit(enough - 32);
  EXPECT_EQ(ExitStatus::status(1), outcome.status) << "with " << enough - 32 << " KiB";
  EXPECT_EQ("", outcome.out);
  EXPECT_EQ("", outcome.err);
}

// ---- The rest of a file of input -------------------------------------------
// On 0 the program leaves a file of input just past its answers, whatever its
// output is: `{ voting; cat; } < answers` at a terminal goes on with the rest.

TEST(RestOfTheInput, IsLeftWhateverTheOutput) {
  const std::string expected = kMenu + kReport0 + kMenu;
  const struct {
    const char *what;
    bool outputToTerminal;
    bool errorToTerminal;
  } cases[] = {
      {"output to a terminal", true, false},
      {"output to a pipe", false, false},
      {"output to a pipe, standard error to a terminal", false, true},
      {"output and standard error to a terminal", true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const int in = memoryFile("2\n0\nrest\n");
    int reader = -1;
    int writer = -1;
    if (c.outputToTerminal) {
      ASSERT_EQ(0, openpty(&reader, &writer, nullptr, nullptr, nullptr));
      termios mode{};
      ASSERT_EQ(0, tcgetattr(writer, &mode));
      mode.c_oflag &= ~static_cast<tcflag_t>(OPOST); // "\n" arrives as written
      ASSERT_EQ(0, tcsetattr(writer, TCSANOW, &mode));
    } else {
      int ends[2];
      ASSERT_EQ(0, pipe(ends));
      reader = ends[0];
      writer = ends[1];
    }
    // Standard error: a terminal of its own, whose other side reads what
    // arrives on it, or a file.
    int errReader = -1;
    int err = -1;
    if (c.errorToTerminal) {
      ASSERT_EQ(0, openpty(&errReader, &err, nullptr, nullptr, nullptr));
    } else {
      err = memoryFile();
    }
    const pid_t child = spawn(programPath(), {}, in, writer, err);
    close(writer);
    std::string out;
    pollfd ready{reader, POLLIN, 0};
    char chunk[4096];
    while (out.size() < expected.size() &&
           poll(&ready, 1, static_cast<int>(kPromptLimit.count())) > 0) {
      const ssize_t n = read(reader, chunk, sizeof chunk);
      if (n <= 0)
        break;
      out.append(chunk, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(ExitStatus::status(0), waitForExit(child));
    EXPECT_TRUE(sameText(expected, out));
    const std::string input = contentsOf(in);
    const auto at = static_cast<std::size_t>(lseek(in, 0, SEEK_CUR));
    EXPECT_EQ("rest\n", input.substr(std::min(at, input.size())))
        << "in the file of input after the program";
    if (c.errorToTerminal) {
      int pending = -1;
      EXPECT_EQ(0, ioctl(errReader, FIONREAD, &pending));
      EXPECT_EQ(0, pending) << "bytes written on standard error";
      close(errReader);
    } else {
      EXPECT_EQ("", contentsOf(err));
    }
    for (const int fd : {in, err, reader})
      close(fd);
  }
}

// ---- What the program leaves to others --------------------------------------
// The program's input and output are shared with whoever started it, and
// with whoever uses them next. However the program ends, by 0, at the end of
// input or on a failure, their file status flags are what they were: a
// non-blocking mode left behind would make the next writer's write fail with
// EAGAIN, and one taken away would change the program that set it. At a
// terminal, what was typed after the 0 stays there for the shell.

enum class Ending { zero, endOfInput, failure };

struct Leaving {
  std::string name;
  const Line *line;
  Ending ending;
};

void PrintTo(const Leaving &leaving, std::ostream *os) {
  *os << leaving.name;
}

std::vector<Leaving> leavings() {
  std::vector<Leaving> all;
  const std::pair<const char *, Ending> endings[] = {
      {"zero", Ending::zero}, {"end_of_input", Ending::endOfInput}, {"failure", Ending::failure}};
  for (const Line &line : kEveryLine) {
    if (line.connection == Connection::socket)
      continue;
    for (const auto &[name, ending] : endings)
      all.push_back({std::string(line.name) + "_" + name, &line, ending});
  }
  return all;
}

class SharedLines : public testing::TestWithParam<Leaving> {};

TEST_P(SharedLines, KeepTheirFileStatusFlags) {
  const Leaving &leaving = GetParam();
  const PreloadLink library;
  Conversation conversation(*leaving.line);
  conversation.keepTheProgramsEnds();
  std::optional<FaultsLoaded> faults;
  if (leaving.ending == Ending::failure) {
    // The first read fails: the input is broken.
    ASSERT_FALSE(library.path().empty()) << "no link to " << VOTING_FAULTS_LIBRARY << " in /tmp";
    faults.emplace(library, "read:ENOMEM");
  }
  conversation.start();
  faults.reset();
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  ASSERT_TRUE(conversation.receive(kMenu));
  if (leaving.ending == Ending::zero) {
    conversation.type("0\n");
    conversation.expectEnd(ExitStatus::status(0));
  } else if (leaving.ending == Ending::endOfInput) {
    conversation.endInput();
    ASSERT_TRUE(conversation.receive("\n"));
    conversation.expectEnd(ExitStatus::status(0));
  } else {
    ASSERT_TRUE(conversation.receive("\n"));
    conversation.expectEnd(ExitStatus::status(1));
  }
  EXPECT_EQ(conversation.fileStatusFlagsAtStart(), conversation.fileStatusFlags())
      << "the file status flags of the input and the output, as a pair";
}

INSTANTIATE_TEST_SUITE_P(Endings, SharedLines, testing::ValuesIn(leavings()),
                         [](const testing::TestParamInfo<Leaving> &test) {
                           return test.param.name;
                         });

TEST(SharedLines, KeepWhatIsTypedAfterZeroForTheNextReader) {
  Conversation conversation(kTerminal);
  conversation.keepTheProgramsEnds();
  ASSERT_NO_FATAL_FAILURE(conversation.start());
  ASSERT_TRUE(conversation.receive(kMenu));
  conversation.type("0\nls\n");
  conversation.expectEnd(ExitStatus::status(0));
  EXPECT_EQ("ls\n", conversation.unreadInput()) << "left on the terminal after the program";
}

// A connection that the program shares with the shell that started it goes
// on after the program: what the shell writes on it then still arrives, as in
// `sh -c 'voting; echo bye'` with its output on one socket. A program that
// shut the socket down as it ended took it from the shell too, which then died
// of SIGPIPE.
TEST(SharedLines, AConnectionGoesOnAfterTheProgram) {
  int ends[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends));
  const int in = memoryFile("2\n0\n");
  const int err = memoryFile();
  const pid_t shell = spawn("sh", {"-c", "\"$0\"; echo bye", programPath()}, in, ends[1], err);
  close(in);
  close(ends[1]);
  std::string arrived;
  char chunk[4096];
  pollfd ready{ends[0], POLLIN, 0};
  while (poll(&ready, 1, static_cast<int>(kPromptLimit.count())) > 0) {
    const ssize_t n = read(ends[0], chunk, sizeof chunk);
    if (n <= 0)
      break;
    arrived.append(chunk, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  EXPECT_EQ(ExitStatus::status(0), waitForExit(shell));
  EXPECT_TRUE(sameText(kMenu + kReport0 + kMenu + "bye\n", arrived));
  EXPECT_EQ("", contentsOf(err));
  close(err);
}

} // namespace
} // namespace voting_test
