// Conversations with the program over a terminal, pipes held open and a socket:
// each answer is typed only once the whole prompt before it has arrived, so a
// prompt left in the program's buffer fails the step (after a bounded wait)
// instead of hanging the test.
#include "difference.hpp"
#include "process.hpp"
#include "same_text.hpp"
#include "target.hpp"
#include "texts.hpp"

#include <csignal>
#include <optional>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace voting_test {
namespace {

constexpr std::chrono::milliseconds kPromptLimit = 10s;
// The smallest pipe the system allows (a page), and a socket buffer as small, so
// that the program's blocks of output fill them and meet partial writes and
// EAGAIN.
constexpr int kSmallBuffer = 4096;

// How the program is connected. On the non-blocking lines, the descriptors that
// the program gets were left in non-blocking mode, as another program may leave
// them; on a terminal and a socket the direction the program is not waiting for
// is then always ready, so only waiting on the right one keeps it asleep.
enum class Connection { terminal, pipes, socket };

struct Line {
  const char *name;
  Connection connection;
  bool nonBlocking;
};

const Line kLines[] = {
    {"terminal", Connection::terminal, false},
    {"pipes", Connection::pipes, false},
    {"non_blocking_pipes", Connection::pipes, true},
    {"non_blocking_terminal", Connection::terminal, true},
    {"non_blocking_socket", Connection::socket, true},
};

void PrintTo(const Line &line, std::ostream *os) {
  *os << line.name;
}

void setFlag(int fd, int getCommand, int setCommand, int flag) {
  const int flags = fcntl(fd, getCommand);
  ASSERT_GE(flags, 0);
  ASSERT_EQ(0, fcntl(fd, setCommand, flags | flag));
}

// The program on a line to the test: the test types on `toChild` and reads
// everything the program writes from `fromChild`.
class Conversation {
public:
  explicit Conversation(const Line &line) : line_(line) {}
  Conversation(const Conversation &) = delete;
  Conversation &operator=(const Conversation &) = delete;

  ~Conversation() {
    if (child_ > 0)
      waitForExit(child_, 0ms); // kills it if still running
    if (toChild_ >= 0 && toChild_ != fromChild_)
      close(toChild_);
    for (const int fd : {fromChild_, err_}) {
      if (fd >= 0)
        close(fd);
    }
  }

  void start() {
    err_ = memoryFile();
    if (line_.connection == Connection::terminal) {
      int master = -1;
      int slave = -1;
      ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
      setFlag(master, F_GETFD, F_SETFD, FD_CLOEXEC);
      setFlag(slave, F_GETFD, F_SETFD, FD_CLOEXEC);
      // A line-at-a-time terminal, as a user has it, without echo and without
      // turning "\n" into "\r\n", so that what arrives is exactly what was written.
      termios mode{};
      ASSERT_EQ(0, tcgetattr(slave, &mode));
      mode.c_lflag |= ICANON;
      mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
      mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &mode));
      if (line_.nonBlocking)
        setFlag(slave, F_GETFL, F_SETFL, O_NONBLOCK);
      child_ = spawn(programPath(), {}, slave, slave, err_);
      close(slave);
      toChild_ = master;
      fromChild_ = master;
      return;
    }
    if (line_.connection == Connection::socket) {
      int ends[2];
      ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends));
      setFlag(ends[1], F_GETFL, F_SETFL, O_NONBLOCK);
      ASSERT_EQ(0, setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &kSmallBuffer, sizeof kSmallBuffer));
      child_ = spawn(programPath(), {}, ends[1], ends[1], err_);
      close(ends[1]);
      toChild_ = ends[0];
      fromChild_ = ends[0];
      return;
    }
    int input[2];
    int output[2];
    ASSERT_EQ(0, pipe2(input, O_CLOEXEC));
    ASSERT_EQ(0, pipe2(output, O_CLOEXEC));
    if (line_.nonBlocking) {
      setFlag(input[0], F_GETFL, F_SETFL, O_NONBLOCK);
      setFlag(output[1], F_GETFL, F_SETFL, O_NONBLOCK);
      ASSERT_EQ(kSmallBuffer, fcntl(output[1], F_SETPIPE_SZ, kSmallBuffer));
    }
    child_ = spawn(programPath(), {}, input[0], output[1], err_);
    close(input[0]);
    close(output[1]);
    toChild_ = input[1];
    fromChild_ = output[0];
  }

  // Types `text`. Text that does not end its line is handed over as it stands:
  // on a terminal, which passes on only whole lines, a Ctrl-D after it does that.
  void type(std::string text) {
    if (line_.connection == Connection::terminal && !text.empty() && text.back() != '\n')
      text += '\x04';
    ASSERT_EQ(static_cast<ssize_t>(text.size()), write(toChild_, text.data(), text.size()));
  }

  // Ctrl-D at the start of a line on a terminal; the writing end closed on pipes
  // and on the socket.
  void endInput() {
    if (line_.connection == Connection::terminal) {
      type("\x04");
    } else if (line_.connection == Connection::socket) {
      ASSERT_EQ(0, shutdown(toChild_, SHUT_WR));
    } else {
      close(toChild_);
      toChild_ = -1;
    }
  }

  // Waits until exactly `text` has arrived after what earlier steps took.
  testing::AssertionResult receive(const std::string &text) {
    const auto deadline = std::chrono::steady_clock::now() + kPromptLimit;
    while (arrived_.size() < text.size()) {
      if (arrived_ != text.substr(0, arrived_.size()))
        return mismatch(text);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count())))
        return mismatch(text);
    }
    if (arrived_.compare(0, text.size(), text) != 0)
      return mismatch(text);
    arrived_.erase(0, text.size());
    return testing::AssertionSuccess();
  }

  // The program's end: its status, then nothing more written, nothing on stderr.
  void expectEnd(const ExitStatus &expected) {
    const ExitStatus status = waitForExit(child_, kHangLimit, &usage_);
    child_ = -1;
    EXPECT_EQ(expected, status);
    while (readSome(0)) {
    }
    EXPECT_EQ("", arrived_) << "written after the last expected text";
    EXPECT_EQ("", contentsOf(err_));
  }

  // What the program used, once it has ended.
  const Usage &usage() const { return usage_; }

private:
  // Reads what is there within `waitMs`; false at the end of output or on time-out.
  // On the non-blocking lines the reader is slow: it lets the small buffer stay
  // full for a while before it drains it.
  bool readSome(int waitMs) {
    pollfd ready{fromChild_, POLLIN, 0};
    if (poll(&ready, 1, waitMs) <= 0)
      return false;
    if (line_.nonBlocking)
      std::this_thread::sleep_for(1ms);
    char chunk[65536];
    const ssize_t n = read(fromChild_, chunk, sizeof chunk);
    if (n <= 0) // a terminal whose other side has closed reports EIO
      return false;
    arrived_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  testing::AssertionResult mismatch(const std::string &text) const {
    return testing::AssertionFailure()
           << "within " << kPromptLimit.count() << " ms: " << firstDifference(text, arrived_);
  }

  const Line &line_;
  pid_t child_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  int err_ = -1;
  std::string arrived_;
  Usage usage_;
};

// One step: type (nothing, an answer, or the end of input), then wait for text.
struct Step {
  std::optional<std::string> typed;
  std::string expected;
};

struct Script {
  std::string name;
  std::vector<Step> steps;
};

void PrintTo(const Script &script, std::ostream *os) {
  *os << script.name;
}

const std::optional<std::string> kEnd = std::nullopt;
const std::string kReport0 = report(0, 0, 0, 0, 0);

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
  }
  conversation.expectEnd(ExitStatus::status(0));
}

INSTANTIATE_TEST_SUITE_P(Lines, Conversations,
                         testing::Combine(testing::ValuesIn(kLines), testing::ValuesIn(kScripts)),
                         [](const testing::TestParamInfo<std::tuple<Line, Script>> &test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  std::get<1>(test.param).name;
                         });

// A program that waits for an answer must sleep in the system, not poll in a
// loop, nor wake up now and then to look: over a second of waiting at the menu
// it may use only a small part of that second on the processor, and read and
// give up the processor no more often than when the answer comes at once.
class Waiting : public testing::TestWithParam<Line> {};

Usage answerAtMenu(const Line &line, std::chrono::milliseconds idle) {
  Conversation conversation(line);
  EXPECT_NO_FATAL_FAILURE(conversation.start());
  EXPECT_TRUE(conversation.receive(kMenu));
  std::this_thread::sleep_for(idle);
  conversation.type("0\n");
  conversation.expectEnd(ExitStatus::status(0));
  return conversation.usage();
}

TEST_P(Waiting, SleepsUntilTheAnswerComes) {
  constexpr std::chrono::milliseconds kIdle = 1s;
  constexpr std::chrono::milliseconds kMostCpu = 200ms;
  // A wake-up or two more than at once: the kernel may wake a sleeper that
  // finds nothing yet, once in a while.
  constexpr long kMostWakeUps = 2;
  const Usage atOnce = answerAtMenu(GetParam(), 0ms);
  const Usage idle = answerAtMenu(GetParam(), kIdle);
  EXPECT_LT(idle.cpuTime.count(), std::chrono::microseconds(kMostCpu).count())
      << "microseconds of processor time in " << kIdle.count() << " ms of waiting";
  if (!sessionTarget().sanitized) { // whose run time reads and switches a varying number of times
    EXPECT_LE(idle.reads, atOnce.reads + kMostWakeUps);
    EXPECT_LE(idle.voluntarySwitches, atOnce.voluntarySwitches + kMostWakeUps);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, Waiting, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<Line> &test) { return test.param.name; });

// When the terminal that the program runs in goes away (its window closed, its
// pane killed), the system ends the program with SIGHUP, as it ends any program
// there that does not handle the signal: the manual page says so. setsid(1)
// makes the program lead a session of its own, with the terminal as its own.
TEST(OwnTerminal, ClosingItEndsTheProgramWithSighup) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  setFlag(master, F_GETFD, F_SETFD, FD_CLOEXEC);
  setFlag(slave, F_GETFD, F_SETFD, FD_CLOEXEC);
  const int err = memoryFile();
  const pid_t child = spawn("setsid", {"--ctty", programPath()}, slave, slave, err);
  close(slave);
  // The terminal writes "\r\n" for each line break; the prompt ends the menu.
  const std::string prompt = "Please enter your choice : ";
  std::string arrived;
  const auto deadline = std::chrono::steady_clock::now() + kPromptLimit;
  while (arrived.find(prompt) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    char chunk[4096];
    if (poll(&ready, 1, 100) > 0) {
      const ssize_t n = read(master, chunk, sizeof chunk);
      ASSERT_GT(n, 0);
      arrived.append(chunk, static_cast<std::size_t>(n));
    }
  }
  EXPECT_NE(std::string::npos, arrived.find(prompt)) << "the menu did not arrive";
  close(master);
  EXPECT_EQ(ExitStatus::signal(SIGHUP), waitForExit(child));
  EXPECT_EQ("", contentsOf(err));
  close(err);
}

// ---- Slow readers ------------------------------------------------------------
// Standard output left non-blocking with a small buffer, and a reader that comes
// late, while half a megabyte of output is still to go out after the last read of
// input: each write that finds the buffer full must wait for room, only for
// room, and the last one at the exit too must go on until all is out.

struct SlowReader {
  const char *name;
  bool socket; // one non-blocking socket as input and output, else a pipe out
  // How many times one read of the reader can make room for the program: a pipe
  // of one page once; the socket holds at most two of its buffers of data (each
  // at most half of SO_SNDBUF, which the kernel doubles), and a read that takes
  // both may wake the program for each.
  long roomsPerRead;
};

void PrintTo(const SlowReader &reader, std::ostream *os) {
  *os << reader.name;
}

class SlowReaders : public testing::TestWithParam<SlowReader> {};

TEST_P(SlowReaders, GetEveryByteWithoutTheProgramSpinning) {
  constexpr std::chrono::milliseconds kLate = 300ms;
  constexpr std::chrono::milliseconds kMostCpu = 200ms; // as for waiting
  // More than a block of input, so that on the socket more is pending while the
  // program waits to write: answers padded with blanks, each giving a report.
  constexpr int kReports = 2000;
  const std::string input = repeat("2" + std::string(40, ' ') + "\n", kReports) + "0\n";
  const std::string expected = kMenu + repeat(report(0, 0, 0, 0, 0) + kMenu, kReports);

  const int err = memoryFile();
  int programEnd = -1;
  int testEnd = -1;
  int in = -1;
  if (GetParam().socket) {
    int ends[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends));
    programEnd = ends[1];
    testEnd = ends[0];
    ASSERT_EQ(0, setsockopt(programEnd, SOL_SOCKET, SO_SNDBUF, &kSmallBuffer, sizeof kSmallBuffer));
    const int roomForInput = 1 << 20;
    ASSERT_EQ(0, setsockopt(testEnd, SOL_SOCKET, SO_SNDBUF, &roomForInput, sizeof roomForInput));
    ASSERT_EQ(static_cast<ssize_t>(input.size()), write(testEnd, input.data(), input.size()));
    in = programEnd;
  } else {
    int output[2];
    ASSERT_EQ(0, pipe2(output, O_CLOEXEC));
    programEnd = output[1];
    testEnd = output[0];
    ASSERT_EQ(kSmallBuffer, fcntl(programEnd, F_SETPIPE_SZ, kSmallBuffer));
    in = memoryFile(input);
  }
  setFlag(programEnd, F_GETFL, F_SETFL, O_NONBLOCK);
  const pid_t child = spawn(programPath(), {}, in, programEnd, err);
  close(programEnd);
  if (in != programEnd)
    close(in);

  std::this_thread::sleep_for(kLate);
  std::string arrived;
  long readerReads = 0;
  char chunk[65536];
  for (ssize_t n = 0; (n = read(testEnd, chunk, sizeof chunk)) > 0; ++readerReads)
    arrived.append(chunk, static_cast<std::size_t>(n));
  close(testEnd);
  Usage usage;
  EXPECT_EQ(ExitStatus::status(0), waitForExit(child, kHangLimit, &usage));
  EXPECT_TRUE(sameText(expected, arrived));
  EXPECT_EQ("", contentsOf(err));
  close(err);
  EXPECT_LT(usage.cpuTime.count(), std::chrono::microseconds(kMostCpu).count())
      << "microseconds of processor time";
  // A write per block of output, one to begin with, and per time the reader made
  // room, the write that fills it again and one that finds it full and waits.
  const auto blocks = static_cast<long>(blocksOf(expected.size(), kReadSize));
  EXPECT_LE(usage.writes, 1 + blocks + 2 * GetParam().roomsPerRead * readerReads);
}

const SlowReader kSlowReaders[] = {
    {"non_blocking_pipe", false, 1},
    {"non_blocking_socket_for_input_and_output", true, 2},
};

INSTANTIATE_TEST_SUITE_P(Lines, SlowReaders, testing::ValuesIn(kSlowReaders),
                         [](const testing::TestParamInfo<SlowReader> &test) {
                           return test.param.name;
                         });

} // namespace
} // namespace voting_test
