// The test support of the conversations (conversation_test.cpp): the lines
// that connect the program to the test (a terminal, pipes, a socket), the ways
// it is started (as a child, through a shell, as a job), a rival on its pipe,
// and Conversation, which types each answer only once the whole prompt before
// it has arrived, with a bounded wait.
#pragma once

#include "bounds.hpp"
#include "difference.hpp"
#include "process.hpp"
#include "target.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace voting_test {

// How long a prompt may take to arrive, and a rival its first byte: a step
// that took longer is a prompt left in the program's buffer (the wait is
// bounded so that the test fails rather than hangs). Under the load of the hang
// limit's figure, a whole conversation took at most 0.08 s.
constexpr std::chrono::milliseconds kPromptLimit = 10s;
// The smallest pipe the system allows (a page), and a socket buffer as small, so
// that the program's blocks of output fill them and meet partial writes and
// EAGAIN.
constexpr int kSmallBuffer = 4096;
// Room on the way to the program for all that a test types at once, so that
// typing never waits for the program to read.
constexpr int kRoomToType = 1 << 20;
// The most processor time that a program which mostly waits may use, from its
// start to its end: one that waits at a prompt, one whose terminal closes, one
// whose reader comes late. Set some ten times above what a working program
// uses under tests/under_load.sh's load (the slow reader with a second writer
// comes nearest); a busy loop takes all it can get of the time it waits (the
// 300 ms of a late reader, the second of Waiting), and a spin on a half-closed
// socket took more than the bound. Each run records the figure it met
// (bounds.hpp).
constexpr std::chrono::milliseconds kMostCpuOfAWaitingProgram = 200ms;

// How the program is connected. On the non-blocking lines, the descriptors that
// the program gets were left in non-blocking mode, as another program may leave
// them; on a terminal and a socket the direction the program is not waiting for
// is then always ready, so only waiting on the right one keeps it asleep.
enum class Connection { terminal, pipes, socket };

struct Line {
  const char *name;
  Connection connection;
  bool nonBlocking;
  bool echoes = false; // a terminal that echoes what is typed, as a user's does
};

constexpr Line kTerminal{"terminal", Connection::terminal, false};
constexpr Line kEchoingTerminal{"echoing_terminal", Connection::terminal, false, true};
constexpr Line kNonBlockingPipes{"non_blocking_pipes", Connection::pipes, true};
constexpr Line kNonBlockingSocket{"non_blocking_socket", Connection::socket, true};
constexpr Line kEveryLine[] = {
    kTerminal,          {"pipes", Connection::pipes, false},
    kNonBlockingPipes,  {"non_blocking_terminal", Connection::terminal, true},
    kNonBlockingSocket,
};

inline void PrintTo(const Line &line, std::ostream *os) {
  *os << line.name;
}

// How the program starts: as the test's child, on a terminal that is not its
// own; as the leader of the terminal's session, with the terminal as its own
// (setsid --ctty); as a job of a shell that leads the session, as in a
// terminal window; or as a job of such a shell with job control, as an
// interactive shell runs it, in the foreground or in the background (`&`):
// in the foreground brought back with `fg` where it stops, or in the background
// of a terminal set to stop a job that writes (as `stty tostop` sets it).
enum class Start {
  child,
  sessionLeader,
  shellJob,
  foregroundJob,
  foregroundJobBroughtBack,
  backgroundJob,
  backgroundJobOnATostopTerminal
};

// The script of the shell that starts the program ("$0"). With job control the
// shell's own words (a job stopped) go to /dev/null, the program's standard
// error where the test reads it; and the shell then waits, so that a stopped
// program keeps a parent in its session and stays stopped, rather than being
// ended as an orphan. A job brought back is brought back at once, once the
// shell has written "[stopped]" to the terminal, where the test reads it; a
// job that ends, its ending is the shell's.
inline const char *shellScript(Start how) {
  switch (how) {
  case Start::foregroundJob:
    return "exec 3>&2 2>/dev/null; set -m; \"$0\" 2>&3 3>&-; exec sleep 60";
  case Start::foregroundJobBroughtBack:
    return "exec 3>&2 2>/dev/null; set -m; \"$0\" 2>&3 3>&-; status=$?; "
           "if [ $status = 148 ]; then printf '[stopped]'; fg >/dev/null; status=$?; fi; "
           "exit $status";
  case Start::backgroundJob:
  case Start::backgroundJobOnATostopTerminal:
    return "exec 3>&2 2>/dev/null; set -m; \"$0\" 2>&3 3>&- & exec sleep 60";
  default:
    return "\"$0\"; exit $?";
  }
}

// Another program on the same non-blocking pipe as the program: a second reader
// of its input, or a second writer to its output, which writes NUL bytes only
// (the program never does) and which the test takes out again of what arrives.
// Woken with the program, it may take what woke them both, and the program then
// finds the pipe not ready after all. The writer writes kRivalWrites bytes at
// the most: one that took all the room the reader makes could starve the
// program, and did, in a run with 15 other tests at once. It starts before the
// program, and must show first that it is on the program's pipe: the reader
// takes a blank typed for it, the writer writes a byte.
enum class Rival { none, reader, writer };
constexpr int kRivalWrites = 1000;

class RivalOnThePipe {
public:
  explicit RivalOnThePipe(Rival kind) : kind_(kind) {}
  RivalOnThePipe(const RivalOnThePipe &) = delete;
  RivalOnThePipe &operator=(const RivalOnThePipe &) = delete;
  ~RivalOnThePipe() { stop(); }

  Rival kind() const { return kind_; }

  // Reads or writes one byte at a time on its own copy of the program's end
  // whenever the pipe is ready, until stop(), which it looks at every 1 ms.
  void start(int programEnd) {
    const int fd = dup(programEnd);
    ASSERT_GE(fd, 0);
    const short events = kind_ == Rival::reader ? POLLIN : POLLOUT;
    thread_ = std::thread([this, fd, events] {
      char byte = '\0';
      while (!stopping_ && (events == POLLIN || moved_ < kRivalWrites)) {
        pollfd ready{fd, events, 0};
        if (poll(&ready, 1, 1) <= 0)
          continue;
        // -1 with EAGAIN when the program came first
        const ssize_t n = events == POLLIN ? read(fd, &byte, 1) : write(fd, &byte, 1);
        if (n == 1)
          ++moved_;
      }
      close(fd);
    });
  }

  // Whether it has moved its first byte within `limit`.
  bool movesAByteWithin(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (moved_ == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return moved_ > 0;
  }

  // It gives up; what it took stays taken.
  void stop() {
    stopping_ = true;
    if (thread_.joinable())
      thread_.join();
  }

private:
  const Rival kind_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> moved_{0}; // bytes it read or wrote
};

// Starts the program through a shell that leads the terminal's session
// (shellScript): the shell's process, whose one child the program is. When the
// shell ends, the program is the test's to wait for, as it would otherwise be
// init's.
inline pid_t startThroughAShell(Start how, const std::string &program, int in, int out, int err) {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
    return -1;
  return spawn("setsid", {"--ctty", "sh", "-c", shellScript(how), program}, in, out, err);
}

// The one child of `parent`, as the system lists it, or -1.
inline pid_t onlyChildOf(pid_t parent) {
  pid_t child = -1;
  const std::string id = std::to_string(parent);
  std::ifstream("/proc/" + id + "/task/" + id + "/children") >> child;
  return child;
}

// Whether the process sleeps in poll or ppoll, as the system reports it.
inline bool sleepsInPoll(pid_t pid) {
  const long call = sleepOf("/proc/" + std::to_string(pid)).call;
#ifdef SYS_poll
  if (call == SYS_poll)
    return true;
#endif
  return call == SYS_ppoll;
}

// The time limit of the wait that the process ("/proc/PID") sleeps in, in
// words, or nothing where it has none: a wait in poll has the timeout -1, one
// in ppoll no timespec. /proc/PID/syscall gives the call's number and its
// arguments.
inline std::string timeLimitOfTheWait(const std::string &process) {
  std::ifstream syscall(process + "/syscall");
  long call = -1;
  std::string first;
  std::string second;
  std::string third;
  syscall >> call >> first >> second >> third;
  const unsigned long timeout = std::strtoul(third.c_str(), nullptr, 16);
#ifdef SYS_poll
  if (call == SYS_poll && (timeout & 0xffffffffUL) != 0xffffffffUL)
    return "it waits in poll with the timeout " + third;
#endif
  if (call == SYS_ppoll && timeout != 0)
    return "it waits in ppoll with a timespec at " + third;
  return "";
}

// Whether the test still has `pid` to wait for: running, or ended and not yet
// waited for.
inline bool isChild(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

inline void setFlag(int fd, int getCommand, int setCommand, int flag) {
  const int flags = fcntl(fd, getCommand);
  ASSERT_GE(flags, 0);
  ASSERT_EQ(0, fcntl(fd, setCommand, flags | flag));
}

// The program on a line to the test: the test types on `toChild` and reads
// everything the program writes from `fromChild`.
class Conversation {
public:
  explicit Conversation(const Line &line, Start how = Start::child, Rival rival = Rival::none)
      : line_(line), how_(how), rival_(rival) {}
  // Before start(): the test's child starts the program with these signals
  // ignored (env --ignore-signal=INT,TERM), as a parent may leave them.
  void ignoreInTheParent(std::string signals) { ignored_ = std::move(signals); }
  // Before start(): the test keeps copies of the program's own ends of the
  // line, which share their file status flags (O_NONBLOCK among them) with the
  // program's, and on a terminal what the program leaves unread.
  void keepTheProgramsEnds() { keepEnds_ = true; }
  Conversation(const Conversation &) = delete;
  Conversation &operator=(const Conversation &) = delete;

  ~Conversation() {
    stopRival();
    for (const pid_t pid : {shell_, program_}) { // the shell first, whose child the program is
      if (pid > 0)
        waitForExit(pid, 0ms); // kills it if still running
    }
    if (toChild_ >= 0 && toChild_ != fromChild_)
      close(toChild_);
    if (keptOut_ >= 0 && keptOut_ != keptIn_)
      close(keptOut_);
    for (const int fd : {fromChild_, err_, keptIn_}) {
      if (fd >= 0)
        close(fd);
    }
  }

  void start() {
    err_ = memoryFile();
    int in = -1;
    int out = -1;
    if (line_.connection == Connection::terminal) {
      ASSERT_NO_FATAL_FAILURE(openTerminal(in));
      out = in;
    } else if (line_.connection == Connection::socket) {
      int ends[2];
      ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends));
      ASSERT_EQ(0, setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &kRoomToType, sizeof kRoomToType));
      ASSERT_EQ(0, setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &kSmallBuffer, sizeof kSmallBuffer));
      setFlag(ends[1], F_GETFL, F_SETFL, O_NONBLOCK);
      toChild_ = fromChild_ = ends[0];
      in = out = ends[1];
    } else {
      int input[2];
      int output[2];
      ASSERT_EQ(0, pipe2(input, O_CLOEXEC));
      ASSERT_EQ(0, pipe2(output, O_CLOEXEC));
      ASSERT_EQ(kRoomToType, fcntl(input[1], F_SETPIPE_SZ, kRoomToType));
      if (line_.nonBlocking) {
        setFlag(input[0], F_GETFL, F_SETFL, O_NONBLOCK);
        setFlag(output[1], F_GETFL, F_SETFL, O_NONBLOCK);
        ASSERT_EQ(kSmallBuffer, fcntl(output[1], F_SETPIPE_SZ, kSmallBuffer));
      }
      toChild_ = input[1];
      fromChild_ = output[0];
      in = input[0];
      out = output[1];
    }
    if (rival_.kind() != Rival::none) {
      ASSERT_EQ(Connection::pipes, line_.connection) << "a rival shares a pipe";
      ASSERT_TRUE(line_.nonBlocking) << "a rival shares a non-blocking pipe";
      ASSERT_NO_FATAL_FAILURE(rival_.start(rival_.kind() == Rival::reader ? in : out));
      if (rival_.kind() == Rival::reader) {
        ASSERT_NO_FATAL_FAILURE(send(" ")); // for the reader to take
      }
      ASSERT_TRUE(rival_.movesAByteWithin(kPromptLimit))
          << "the rival moved no byte on the program's pipe within " << kPromptLimit.count()
          << " ms";
    }
    const std::string program = programPath();
    if (how_ == Start::child && !ignored_.empty()) {
      program_ = spawn("env", {"--ignore-signal=" + ignored_, program}, in, out, err_);
    } else if (how_ == Start::child) {
      program_ = spawn(program, {}, in, out, err_);
    } else if (how_ == Start::sessionLeader) {
      program_ = spawn("setsid", {"--ctty", program}, in, out, err_);
    } else {
      shell_ = startThroughAShell(how_, program, in, out, err_);
      ASSERT_GT(shell_, 0) << "the shell did not start";
    }
    if (keepEnds_) {
      keptIn_ = fcntl(in, F_DUPFD_CLOEXEC, 0);
      keptOut_ = out == in ? keptIn_ : fcntl(out, F_DUPFD_CLOEXEC, 0);
      ASSERT_GE(keptIn_, 0);
      ASSERT_GE(keptOut_, 0);
      flagsAtStart_ = fileStatusFlags();
    }
    close(in);
    if (out != in)
      close(out);
  }

  // The file status flags of the program's input and output, as they are now
  // and as they were when it started.
  std::pair<int, int> fileStatusFlags() const {
    return {fcntl(keptIn_, F_GETFL), fcntl(keptOut_, F_GETFL)};
  }
  std::pair<int, int> fileStatusFlagsAtStart() const { return flagsAtStart_; }

  // What is there to read on the program's input now, for whoever reads it next.
  std::string unreadInput() const {
    std::string unread;
    pollfd ready{keptIn_, POLLIN, 0};
    char chunk[4096];
    while (poll(&ready, 1, 0) > 0) {
      const ssize_t n = read(keptIn_, chunk, sizeof chunk);
      if (n <= 0)
        break;
      unread.append(chunk, static_cast<std::size_t>(n));
    }
    return unread;
  }

  // Types `text`. Text that does not end its line is handed over as it stands:
  // on a terminal, which passes on only whole lines, a Ctrl-D after it does that.
  void type(std::string text) {
    if (line_.connection == Connection::terminal && !text.empty() && text.back() != '\n')
      text += '\x04';
    send(text);
  }

  // On a terminal that echoes: types `typed`, a whole line, and waits for its
  // echo and then `expected`.
  testing::AssertionResult answer(const std::string &typed, const std::string &expected) {
    type(typed);
    return receive(typed + expected);
  }

  // Keys that a terminal acts on at once, such as Ctrl-Z, sent as they stand.
  void press(const std::string &keys) { send(keys); }

  // One Ctrl-D at the start of a line on a terminal; the writing end closed on
  // pipes and on the socket.
  void endInput() {
    if (line_.connection == Connection::terminal) {
      send("\x04");
    } else if (line_.connection == Connection::socket) {
      ASSERT_EQ(0, shutdown(toChild_, SHUT_WR));
    } else {
      close(toChild_);
      toChild_ = -1;
    }
  }

  // Closes the terminal, as when its window closes.
  void hangUp() {
    ASSERT_EQ(Connection::terminal, line_.connection);
    close(fromChild_);
    toChild_ = fromChild_ = -1;
  }

  // The reader of the program's output goes away: the reading end of its pipe
  // is closed, or the test's end of the socket, which also took what was typed.
  void stopReading() {
    ASSERT_NE(Connection::terminal, line_.connection);
    close(fromChild_);
    if (toChild_ == fromChild_)
      toChild_ = -1;
    fromChild_ = -1;
  }

  // Whether the program comes to sleep in poll, within kPromptLimit, while
  // what it wrote waits in its output pipe. With all its input typed, it then
  // waits for room: the pipe takes no part of a block once it holds a partial
  // page, so it may hold as little as the first menu.
  bool waitsForRoom() const {
    const auto deadline = std::chrono::steady_clock::now() + kPromptLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      int pending = 0;
      if (ioctl(fromChild_, FIONREAD, &pending) == 0 && pending > 0 && sleepsInPoll(program_))
        return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  std::string signalHandling(int signal) const {
    return voting_test::signalHandling(program_, signal);
  }

  void sendSignal(int signal) const { ASSERT_EQ(0, kill(program_, signal)); }

  // While it waits: that its wait has no time limit and that it has set no
  // timer, as the system reports them (timeLimitOfTheWait). A time limit or a
  // timer would end a session that waits longer than it, and no test waits
  // that long.
  testing::AssertionResult waitsWithoutATimeLimit() const {
    const std::string process = "/proc/" + std::to_string(program_);
    const std::string limit = timeLimitOfTheWait(process);
    if (!limit.empty())
      return testing::AssertionFailure() << limit;
    std::ifstream timers(process + "/timers");
    std::string timer;
    if (timers && std::getline(timers, timer) && !timer.empty())
      return testing::AssertionFailure() << "it has a timer: " << timer;
    return testing::AssertionSuccess();
  }

  // Whether nothing arrives within `waitMs`, beyond what earlier steps took.
  bool nothingArrives(int waitMs) {
    readSome(waitMs);
    return arrived_.empty();
  }

  // On a terminal: whether its modes (echo, canonical input and the rest of
  // what termios holds) are those that the test set when it opened it. The
  // program changes none of them, while it waits and after it has ended.
  testing::AssertionResult terminalModesUnchanged() const {
    if (line_.connection != Connection::terminal)
      return testing::AssertionSuccess();
    termios now{};
    if (tcgetattr(fromChild_, &now) != 0)
      return testing::AssertionFailure() << "tcgetattr: " << std::strerror(errno);
    if (now.c_iflag != mode_.c_iflag || now.c_oflag != mode_.c_oflag ||
        now.c_cflag != mode_.c_cflag || now.c_lflag != mode_.c_lflag ||
        std::memcmp(now.c_cc, mode_.c_cc, sizeof now.c_cc) != 0)
      return testing::AssertionFailure()
             << "the terminal's modes changed: c_lflag " << std::hex << mode_.c_lflag << " became "
             << now.c_lflag << ", c_iflag " << mode_.c_iflag << " " << now.c_iflag;
    return testing::AssertionSuccess();
  }

  // Whether the program comes to be stopped (by SIGTSTP, SIGTTIN or SIGTTOU)
  // within kPromptLimit: its state in /proc/PID/stat, the field after its name.
  // A program that a shell started and that has written nothing is the shell's
  // one child, once there is one.
  bool comesToAStop() {
    const auto deadline = std::chrono::steady_clock::now() + kPromptLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (program_ < 0 && shell_ > 0)
        program_ = onlyChildOf(shell_);
      std::string stat;
      std::getline(std::ifstream("/proc/" + std::to_string(program_) + "/stat"), stat);
      const std::size_t name = stat.rfind(')');
      if (name != std::string::npos && stat.compare(name, 3, ") T") == 0)
        return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  // Waits until exactly `text` has arrived after what earlier steps took.
  testing::AssertionResult receive(const std::string &text) {
    const auto deadline = std::chrono::steady_clock::now() + kPromptLimit;
    while (arrived_.size() < text.size()) {
      if (text.compare(0, arrived_.size(), arrived_) != 0)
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

  // The rival gives up; what it took stays taken.
  void stopRival() { rival_.stop(); }

  // The program's end: how it ended (as the shell that started it says, where
  // one did), then nothing more written where the line is still there to tell,
  // and nothing on stderr.
  std::optional<ExitStatus> end() {
    EXPECT_GT(program_, 0) << "the program was never seen running";
    std::optional<ExitStatus> status;
    if (shell_ > 0)
      status = endOfTheShell();
    if (program_ > 0)
      status = waitForExit(std::exchange(program_, -1), kHangLimit, &usage_);
    rival_.stop();
    if (fromChild_ >= 0) {
      while (readSome(0)) {
      }
      EXPECT_EQ("", arrived_) << "written after the last expected text";
    }
    EXPECT_EQ("", contentsOf(err_));
    return status;
  }
  void expectEnd(const ExitStatus &expected) { EXPECT_EQ(std::optional(expected), end()); }

  const Usage &usage() const { return usage_; }
  // Once it has ended: the program used no more processor time than one that
  // only waits may.
  void expectLittleProcessorTime() const {
    EXPECT_LT(usage_.cpuTime.count(), std::chrono::microseconds(kMostCpuOfAWaitingProgram).count())
        << "microseconds of processor time";
    recordBound("processor_time_of_a_waiting_program", usage_.cpuTime.count(),
                std::chrono::microseconds(kMostCpuOfAWaitingProgram).count(), "us");
  }
  Usage usageSoFar() const { return voting_test::usageSoFar(program_); }
  long reads() const { return reads_; } // of the program's output, by the test

private:
  // A line-at-a-time terminal, as a user has it, without turning "\n" into
  // "\r\n", and without echo, so that what arrives is exactly what was written;
  // or, where the line echoes, with the echo, which gives back each key as it
  // was typed (a control key as itself, not as ^Z).
  void openTerminal(int &programEnd) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    setFlag(master, F_GETFD, F_SETFD, FD_CLOEXEC);
    setFlag(slave, F_GETFD, F_SETFD, FD_CLOEXEC);
    termios mode{};
    ASSERT_EQ(0, tcgetattr(slave, &mode));
    mode.c_lflag |= ICANON;
    if (how_ == Start::backgroundJobOnATostopTerminal)
      mode.c_lflag |= TOSTOP;
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOCTL);
    if (line_.echoes)
      mode.c_lflag |= ECHO;
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &mode));
    ASSERT_EQ(0, tcgetattr(slave, &mode_));
    if (line_.nonBlocking)
      setFlag(slave, F_GETFL, F_SETFL, O_NONBLOCK);
    toChild_ = fromChild_ = master;
    programEnd = slave;
  }

  // A shell that started the program ends first: the program is its child
  // until then. The shell may be the one to take the program's ending, when the
  // program ends before SIGHUP ends the shell (2 to 16 of 200 runs under load):
  // its `exit $?` then passes the ending on, and the processor time it reports
  // holds the program's. If SIGHUP ended the shell before that, no one learnt
  // how the program ended, as when a window closes: no ending.
  std::optional<ExitStatus> endOfTheShell() {
    const ExitStatus shell = waitForExit(std::exchange(shell_, -1), kHangLimit, &usage_);
    if (program_ < 0 || isChild(program_))
      return std::nullopt; // the program is still the test's to wait for
    program_ = -1;
    if (shell.exited)
      return shell.code > 128 ? ExitStatus::signal(shell.code - 128)
                              : ExitStatus::status(shell.code);
    if (shell != ExitStatus::signal(SIGHUP))
      return shell; // not as a closed terminal ends it: shown as it is
    return std::nullopt;
  }

  void send(const std::string &text) {
    ASSERT_EQ(static_cast<ssize_t>(text.size()), write(toChild_, text.data(), text.size()));
  }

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
    ++reads_;
    if (program_ < 0 && shell_ > 0)
      program_ = onlyChildOf(shell_); // the program, once it has written
    const std::size_t from = arrived_.size();
    arrived_.append(chunk, static_cast<std::size_t>(n));
    if (rival_.kind() == Rival::writer)
      arrived_.erase(
          std::remove(arrived_.begin() + static_cast<std::ptrdiff_t>(from), arrived_.end(), '\0'),
          arrived_.end());
    return true;
  }

  testing::AssertionResult mismatch(const std::string &text) const {
    return testing::AssertionFailure()
           << "within " << kPromptLimit.count() << " ms: " << firstDifference(text, arrived_);
  }

  const Line &line_;
  const Start how_;
  RivalOnThePipe rival_;
  std::string ignored_;
  bool keepEnds_ = false;
  int keptIn_ = -1;
  int keptOut_ = -1;
  std::pair<int, int> flagsAtStart_{-1, -1};
  pid_t shell_ = -1;
  pid_t program_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  int err_ = -1;
  termios mode_{}; // the terminal's, as the test set it
  std::string arrived_;
  long reads_ = 0;
  Usage usage_;
};

} // namespace voting_test
