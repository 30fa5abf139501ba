// Runs the built program as a child process, the way a user or a script would,
// and reports exactly what it wrote and how it ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace voting_test {

using namespace std::chrono_literals;

// How long any one step may take before the test calls it a hang. A working
// program needs milliseconds; the bound only keeps a broken one from stalling
// the suite. In 30 rounds with twice as many busy loops as cores, 10 suites at
// once, the longest whole test took 1.1 s, a second of it a wait of its own.
constexpr std::chrono::milliseconds kHangLimit = 20s;

// The most a program run to its end may write to a captured file, far more than
// any session of the tests writes. A broken program that writes without end is
// stopped there (by SIGXFSZ) instead of filling the machine's memory.
constexpr long kMostOutput = 64L << 20;

struct ExitStatus {
  bool exited = false; // false: killed by a signal, or still running at the limit
  int code = -1;       // the exit status, or the signal number
  bool hung = false;

  static ExitStatus status(int code) { return {true, code, false}; }
  static ExitStatus signal(int number) { return {false, number, false}; }
  bool operator==(const ExitStatus &other) const {
    return exited == other.exited && code == other.code && hung == other.hung;
  }
  bool operator!=(const ExitStatus &other) const { return !(*this == other); }
};
std::string describe(const ExitStatus &status);
void PrintTo(const ExitStatus &status, std::ostream *os); // for the tests' messages

// Standard input: the text in a file, none at all, a directory, /dev/null; or a
// line that breaks while the program waits on it, after it has taken the text
// typed: a terminal that hangs up at the first prompt (the waiting read fails
// with EIO), or a connection that the other side resets (ECONNRESET). Either
// read fails once; the next one sees the end of input.
enum class StdinKind { text, closed, directory, empty, hungUpTerminal, resetConnection };
// Standard output: a file that takes everything, /dev/full, none at all, or a
// file that takes `outputRoom` bytes and then fails every write, as a disk that
// fills up does (captured too).
enum class StdoutKind { captured, full, closed, limited };

// A program and the arguments that come before any of the test's own.
struct Command {
  std::string program;
  std::vector<std::string> args;
};

struct Launch {
  Command command;
  std::string input; // typed, for StdinKind::text and the lines that break
  StdinKind stdinKind = StdinKind::text;
  StdoutKind stdoutKind = StdoutKind::captured;
  std::size_t outputRoom = 0; // for StdoutKind::limited
  // For StdinKind::text: how far into its file the input starts (the file
  // holds nothing before it), as when earlier readers have gone that far.
  std::uint64_t inputAt = 0;
};

// What a child used, as the system counted it for the whole process and all its
// threads: processor time, the times it gave up the processor to wait, and its
// read and write system calls (with those of any child of its own it reaped).
struct Usage {
  std::chrono::microseconds cpuTime{};
  long voluntarySwitches = -1;
  long reads = -1;
  long writes = -1;
};

struct Outcome {
  std::string out;
  std::string err;
  std::string rest; // of a text input: the file from where the program left it
  ExitStatus status;
  Usage usage;
};

// Runs a program to its end with the whole input already waiting, as from a file.
Outcome runToEnd(const Launch &launch);

// What the child does on a write to a pipe that nobody reads: die of SIGPIPE,
// as a shell starts it, or get EPIPE, as under a parent that ignores the signal.
enum class BrokenPipe { signal, error };

// A child started on descriptors of the caller's choosing; -1 leaves that one
// closed. The caller keeps its own ends; the child gets them as 0, 1 and 2. A
// program named without a slash is looked for on the PATH. It starts with its
// signals as a program started at a terminal has them: SIGHUP, SIGINT, SIGQUIT,
// SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU and SIGXFSZ at their defaults, and none
// blocked, even when the tests run under nohup or as a background job.
pid_t spawn(const std::string &program, const std::vector<std::string> &args, int in, int out,
            int err, BrokenPipe brokenPipe = BrokenPipe::signal);

// Waits for the child to end, killing it once the limit has passed. `usage`, if
// given, receives what the child used.
ExitStatus waitForExit(pid_t child, std::chrono::milliseconds limit = kHangLimit,
                       Usage *usage = nullptr);

// How the child that still runs handles `signal`: "default", or "blocked",
// "ignored" or "caught", as the system reports it.
std::string signalHandling(pid_t child, int signal);

// The system call that a process ("/proc/PID") or one of its threads
// ("/proc/PID/task/TID") sleeps in, as the system reports it: its number and
// its first argument; -1 for both when it does not sleep in one.
struct Sleep {
  long call = -1;
  long firstArgument = -1;
};
Sleep sleepOf(const std::string &task);

// What a child that still runs has used so far: its reads and writes (of all its
// threads) and the times its main thread gave up the processor to wait; not its
// processor time. Its owner may read them.
Usage usageSoFar(pid_t child);

// An anonymous in-memory file, and the whole of its contents. The contents may
// start `at` bytes into it, where its offset is then left: the bytes before
// are a hole, which takes no memory.
int memoryFile(std::string_view contents = {}, std::uint64_t at = 0);
std::string contentsOf(int fd);

// An environment variable that every child started while this lives gets, set
// to `value`; then it is as before, its old value or unset, however the test
// leaves the scope (an ASSERT that fails half-way included).
class ScopedEnvironment {
public:
  ScopedEnvironment(std::string name, const std::string &value);
  ScopedEnvironment(const ScopedEnvironment &) = delete;
  ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
  ~ScopedEnvironment();

private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

} // namespace voting_test
