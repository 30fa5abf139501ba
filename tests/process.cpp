#include "process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace voting_test {
namespace {

[[noreturn]] void fail(const char *what) {
  throw std::system_error(errno, std::generic_category(), what);
}

int check(int result, const char *what) {
  if (result < 0)
    fail(what);
  return result;
}

} // namespace

void PrintTo(const ExitStatus &status, std::ostream *os) {
  *os << describe(status);
}

std::string describe(const ExitStatus &status) {
  if (status.hung)
    return "still running after the hang limit";
  if (status.exited)
    return "exit status " + std::to_string(status.code);
  return "killed by signal " + std::to_string(status.code);
}

int memoryFile(std::string_view contents, std::uint64_t at) {
  const int fd = check(memfd_create("voting-test", MFD_CLOEXEC), "memfd_create");
  const auto start = static_cast<off_t>(at);
  if (lseek(fd, start, SEEK_SET) != start)
    fail("lseek");
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    done += static_cast<std::size_t>(check(static_cast<int>(n), "write"));
  }
  if (lseek(fd, start, SEEK_SET) != start)
    fail("lseek");
  return fd;
}

namespace {

// An in-memory file of `room` bytes that cannot grow: a write past its end fails.
int limitedFile(std::size_t room) {
  const int fd =
      check(memfd_create("voting-test", MFD_CLOEXEC | MFD_ALLOW_SEALING), "memfd_create");
  check(ftruncate(fd, static_cast<off_t>(room)), "ftruncate");
  check(fcntl(fd, F_ADD_SEALS, F_SEAL_GROW), "fcntl F_ADD_SEALS");
  return fd;
}

// The file from byte `at` to its end, leaving its offset as it is.
std::string contentsFrom(int fd, off_t at) {
  std::string all;
  char chunk[65536];
  for (;;) {
    const ssize_t n = pread(fd, chunk, sizeof chunk, at);
    if (n < 0)
      fail("pread");
    if (n == 0)
      return all;
    all.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
}

// The file from its offset to its end, as its next reader gets it.
std::string restOf(int fd) {
  return contentsFrom(fd, lseek(fd, 0, SEEK_CUR));
}

} // namespace

std::string contentsOf(int fd) {
  return contentsFrom(fd, 0);
}

pid_t spawn(const std::string &program, const std::vector<std::string> &args, int in, int out,
            int err, BrokenPipe brokenPipe) {
  // The test process ignores SIGPIPE so that a child that dies early cannot take
  // it down; the child inherits that unless it is to start with the default.
  std::signal(SIGPIPE, SIG_IGN);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int wanted[] = {in, out, err};
  for (int target = 0; target < 3; ++target) {
    if (wanted[target] < 0)
      posix_spawn_file_actions_addclose(&actions, target);
    else
      posix_spawn_file_actions_adddup2(&actions, wanted[target], target);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The signals that end, stop or interrupt a program start at their defaults,
  // and none is blocked, as a shell at a terminal starts a program in the
  // foreground: the tests may run as a background job (which ignores SIGINT
  // and SIGQUIT) or under nohup (SIGHUP).
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGXFSZ})
    sigaddset(&defaults, signal);
  if (brokenPipe == BrokenPipe::signal)
    sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t child = -1;
  const int result =
      posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    errno = result;
    fail("posix_spawn");
  }
  return child;
}

namespace {

struct CallCounts {
  long reads = 0;
  long writes = 0;
};

// A small file of /proc, read whole in one call.
std::string procFile(const std::string &path) {
  const int fd = check(open(path.c_str(), O_RDONLY | O_CLOEXEC), ("open " + path).c_str());
  char text[4096];
  const ssize_t n = read(fd, text, sizeof text);
  close(fd);
  if (n <= 0)
    fail(("read " + path).c_str());
  return {text, static_cast<std::size_t>(n)};
}

// The number that follows `name` in the text of `path`.
long numberAfter(const std::string &text, const std::string &name, const std::string &path) {
  const std::size_t at = text.find(name);
  if (at == std::string::npos)
    throw std::runtime_error("no " + name + " in " + path);
  return std::strtol(text.c_str() + at + name.size(), nullptr, 10);
}

// The read and write system calls of `process` ("self", or a process ID) and
// all its threads, with those of every child it has reaped: the system adds a
// child's counts to its parent's when the parent reaps it. So a child's own are
// the difference across the wait that reaps it, which needs no privilege (many
// systems let only root read the /proc files of a child that has ended but is
// not yet reaped).
CallCounts callCountsOf(const std::string &process) {
  const std::string path = "/proc/" + process + "/io";
  const std::string text = procFile(path);
  return {numberAfter(text, "syscr: ", path), numberAfter(text, "syscw: ", path)};
}

CallCounts ownCallCounts() {
  return callCountsOf("self");
}

// The calls that taking the counts itself adds to the next count taken.
const CallCounts &countingCost() {
  static const CallCounts cost = [] {
    const CallCounts before = ownCallCounts();
    const CallCounts after = ownCallCounts();
    return CallCounts{after.reads - before.reads, after.writes - before.writes};
  }();
  return cost;
}

} // namespace

std::string signalHandling(pid_t child, int signal) {
  const std::string path = "/proc/" + std::to_string(child) + "/status";
  const std::string text = procFile(path);
  // Each set is a mask in hexadecimal, the signal numbered from 1 at its lowest bit.
  const auto has = [&](const std::string &set) {
    const std::size_t at = text.find("\n" + set + ":");
    if (at == std::string::npos)
      throw std::runtime_error("no " + set + " in " + path);
    const unsigned long long mask = std::strtoull(text.c_str() + at + set.size() + 2, nullptr, 16);
    return ((mask >> (signal - 1)) & 1U) != 0;
  };
  if (has("SigBlk"))
    return "blocked";
  if (has("SigIgn"))
    return "ignored";
  if (has("SigCgt"))
    return "caught";
  return "default";
}

Usage usageSoFar(pid_t child) {
  const std::string process = std::to_string(child);
  const CallCounts calls = callCountsOf(process);
  const std::string path = "/proc/" + process + "/status";
  Usage usage;
  usage.voluntarySwitches = numberAfter(procFile(path), "\nvoluntary_ctxt_switches:", path);
  usage.reads = calls.reads;
  usage.writes = calls.writes;
  return usage;
}

ExitStatus waitForExit(pid_t child, std::chrono::milliseconds limit, Usage *usage) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
        errno != EINTR)
      fail("waitid");
    if (info.si_pid == child)
      break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return {false, -1, true};
    }
    std::this_thread::sleep_for(1ms);
  }
  // The counts are taken only when asked for, and the cost of taking them is
  // measured before the first.
  const CallCounts cost = usage != nullptr ? countingCost() : CallCounts{};
  const CallCounts before = usage != nullptr ? ownCallCounts() : CallCounts{};
  int status = 0;
  rusage used{};
  while (wait4(child, &status, 0, &used) < 0) {
    if (errno != EINTR)
      fail("wait4");
  }
  if (usage != nullptr) {
    const CallCounts after = ownCallCounts();
    using std::chrono::microseconds;
    using std::chrono::seconds;
    usage->cpuTime = seconds(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                     microseconds(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
    usage->voluntarySwitches = used.ru_nvcsw;
    usage->reads = after.reads - before.reads - cost.reads;
    usage->writes = after.writes - before.writes - cost.writes;
  }
  if (WIFEXITED(status))
    return ExitStatus::status(WEXITSTATUS(status));
  return ExitStatus::signal(WTERMSIG(status));
}

Sleep sleepOf(const std::string &task) {
  std::ifstream status(task + "/stat");
  std::string skipped;
  std::getline(status, skipped, ')'); // the name in parentheses may hold blanks
  char state = '?';
  status >> state;
  long call = -1;
  std::string argument;
  std::ifstream(task + "/syscall") >> call >> argument; // the call's number, its first argument
  if (state != 'S' || call < 0)
    return {};
  return {call, argument.empty() ? -1 : std::strtol(argument.c_str(), nullptr, 16)};
}

namespace {

// A line to the program's standard input that the test support types on and
// then breaks: `program` is the program's end, `tester` the test support's.
struct BreakingLine {
  int program = -1;
  int tester = -1;
};

BreakingLine hangingUpTerminal() {
  BreakingLine line;
  check(openpty(&line.tester, &line.program, nullptr, nullptr, nullptr), "openpty");
  for (const int fd : {line.tester, line.program})
    check(fcntl(fd, F_SETFD, FD_CLOEXEC), "fcntl");
  return line;
}

// A loopback TCP connection: unlike a local socket, its other side can reset it.
BreakingLine resettingConnection() {
  const int listener = check(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  auto *any = reinterpret_cast<sockaddr *>(&address);
  check(bind(listener, any, size), "bind");
  check(listen(listener, 1), "listen");
  check(getsockname(listener, any, &size), "getsockname");
  BreakingLine line;
  line.tester = check(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
  check(connect(line.tester, any, size), "connect");
  line.program = check(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), "accept");
  close(listener);
  return line;
}

// Whether `call`, as /proc gives it for a thread, is `read`: this system's own,
// or for a 32-bit program on a 64-bit system, that of the 32-bit interface it
// calls, which is 3 on x86, Arm and IBM Z alike (3 is close on x86-64, which
// does not sleep on a terminal). A program run through qemu-user makes the
// system calls of qemu, a program of this system's own.
bool isRead(long call) {
  constexpr long kRead32 = 3;
  return call == SYS_read || call == kRead32;
}

// Whether the thread `task` of `process` sleeps in a read of the file `line`.
bool sleepsReading(const std::string &process, const std::string &task, const struct stat &line) {
  const Sleep sleep = sleepOf(task);
  if (!isRead(sleep.call) || sleep.firstArgument < 0)
    return false;
  const std::string link = process + "/fd/" + std::to_string(sleep.firstArgument);
  struct stat file = {};
  return stat(link.c_str(), &file) == 0 && file.st_dev == line.st_dev && file.st_ino == line.st_ino;
}

// Whether the child has taken everything sent on `fd`, its standard input, and
// sleeps in a read of it for more. Through qemu the program has other threads.
// Under Wine this never holds: no thread of it sleeps in a read of the line.
bool waitsForInput(pid_t child, int fd) {
  int pending = 0;
  struct stat line = {};
  if (ioctl(fd, FIONREAD, &pending) != 0 || pending > 0 || fstat(fd, &line) != 0)
    return false;
  const std::string process = "/proc/" + std::to_string(child);
  DIR *tasks = opendir((process + "/task").c_str());
  if (tasks == nullptr)
    return false;
  bool reading = false;
  while (const dirent *task = readdir(tasks))
    reading = reading || sleepsReading(process, process + "/task/" + task->d_name, line);
  closedir(tasks);
  return reading;
}

// Types the input, waits until the program has taken it and waits for more,
// then breaks the line.
void typeThenBreak(const Launch &launch, BreakingLine &line, pid_t child) {
  // What a terminal passes on arrives later than the write that typed it, so
  // there is no telling when the program has taken it: this line hangs up at the
  // first prompt.
  if (launch.stdinKind == StdinKind::hungUpTerminal && !launch.input.empty())
    throw std::invalid_argument("nothing can be typed on a terminal that hangs up");
  std::size_t done = 0;
  while (done < launch.input.size()) {
    const ssize_t n = write(line.tester, launch.input.data() + done, launch.input.size() - done);
    done += static_cast<std::size_t>(check(static_cast<int>(n), "write"));
  }
  // A terminal's hang-up fails only a read that waits on it; a reset fails the
  // next read, once everything sent has arrived (the other side has then
  // acknowledged it all) and been taken.
  const auto ready = [&] {
    if (launch.stdinKind == StdinKind::hungUpTerminal)
      return waitsForInput(child, line.program);
    int unsent = 0;
    int unread = 0;
    return ioctl(line.tester, TIOCOUTQ, &unsent) == 0 && unsent == 0 &&
           ioctl(line.program, FIONREAD, &unread) == 0 && unread == 0;
  };
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      throw std::runtime_error(
          "the program did not take the input typed and wait for more within " +
          std::to_string(kHangLimit.count()) + " ms");
    }
    std::this_thread::sleep_for(1ms);
  }
  if (launch.stdinKind == StdinKind::resetConnection) {
    const linger reset{1, 0}; // closing then sends a reset, not the end of the stream
    check(setsockopt(line.tester, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), "setsockopt");
  }
  close(line.tester);
  line.tester = -1;
}

} // namespace

Outcome runToEnd(const Launch &launch) {
  BreakingLine line;
  int in = -1;
  switch (launch.stdinKind) {
  case StdinKind::text:
    in = memoryFile(launch.input, launch.inputAt);
    break;
  case StdinKind::closed:
    break;
  case StdinKind::directory:
    in = check(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "open directory");
    break;
  case StdinKind::empty:
    in = check(open("/dev/null", O_RDONLY | O_CLOEXEC), "open /dev/null");
    break;
  case StdinKind::hungUpTerminal:
    line = hangingUpTerminal();
    in = line.program;
    break;
  case StdinKind::resetConnection:
    line = resettingConnection();
    in = line.program;
    break;
  }

  int out = -1;
  if (launch.stdoutKind == StdoutKind::captured)
    out = memoryFile();
  else if (launch.stdoutKind == StdoutKind::limited)
    out = limitedFile(launch.outputRoom);
  else if (launch.stdoutKind == StdoutKind::full)
    out = check(open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full");
  const int err = memoryFile();

  const pid_t child = spawn(launch.command.program, launch.command.args, in, out, err);
  const rlimit most{kMostOutput, kMostOutput};
  if (prlimit(child, RLIMIT_FSIZE, &most, nullptr) != 0) {
    kill(child, SIGKILL);
    fail("prlimit");
  }
  if (line.tester >= 0)
    typeThenBreak(launch, line, child);
  Outcome outcome;
  outcome.status = waitForExit(child, kHangLimit, &outcome.usage);
  if (launch.stdinKind == StdinKind::text)
    outcome.rest = restOf(in);
  if (launch.stdoutKind == StdoutKind::captured || launch.stdoutKind == StdoutKind::limited)
    outcome.out = contentsOf(out);
  outcome.err = contentsOf(err);
  for (const int fd : {in, out, err}) {
    if (fd >= 0)
      close(fd);
  }
  return outcome;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string &value)
    : name_(std::move(name)) {
  if (const char *old = std::getenv(name_.c_str()); old != nullptr) {
    had_ = true;
    old_ = old;
  }
  check(setenv(name_.c_str(), value.c_str(), 1), "setenv");
}

ScopedEnvironment::~ScopedEnvironment() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

} // namespace voting_test
