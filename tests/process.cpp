#include "process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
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

std::string describe(const ExitStatus &status) {
  if (status.hung)
    return "still running after the hang limit";
  if (status.exited)
    return "exit status " + std::to_string(status.code);
  return "killed by signal " + std::to_string(status.code);
}

int memoryFile(std::string_view contents) {
  const int fd = check(memfd_create("voting-test", MFD_CLOEXEC), "memfd_create");
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    done += static_cast<std::size_t>(check(static_cast<int>(n), "write"));
  }
  check(static_cast<int>(lseek(fd, 0, SEEK_SET)), "lseek");
  return fd;
}

std::string contentsOf(int fd) {
  std::string all;
  char chunk[65536];
  off_t at = 0;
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
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (brokenPipe == BrokenPipe::signal)
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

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

// The read and write system calls of a process that has ended but is not yet
// reaped, whose counts then cover all its threads.
void readCallCounts(pid_t child, Usage &usage) {
  std::ifstream io("/proc/" + std::to_string(child) + "/io");
  std::string name;
  long value = 0;
  while (io >> name >> value) {
    if (name == "syscr:")
      usage.reads = value;
    else if (name == "syscw:")
      usage.writes = value;
  }
}

} // namespace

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
  if (usage != nullptr)
    readCallCounts(child, *usage);
  int status = 0;
  rusage used{};
  while (wait4(child, &status, 0, &used) < 0) {
    if (errno != EINTR)
      fail("wait4");
  }
  if (usage != nullptr) {
    using std::chrono::microseconds;
    using std::chrono::seconds;
    usage->cpuTime = seconds(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                     microseconds(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
  }
  if (WIFEXITED(status))
    return ExitStatus::status(WEXITSTATUS(status));
  return ExitStatus::signal(WTERMSIG(status));
}

Outcome runToEnd(const Launch &launch) {
  int in = -1;
  if (launch.stdinKind == StdinKind::text)
    in = memoryFile(launch.input);
  else if (launch.stdinKind == StdinKind::directory)
    in = check(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "open directory");
  else if (launch.stdinKind == StdinKind::empty)
    in = check(open("/dev/null", O_RDONLY | O_CLOEXEC), "open /dev/null");

  int out = -1;
  if (launch.stdoutKind == StdoutKind::captured)
    out = memoryFile();
  else if (launch.stdoutKind == StdoutKind::full)
    out = check(open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full");
  const int err = memoryFile();

  const pid_t child = spawn(launch.command.program, launch.command.args, in, out, err);
  const rlimit most{kMostOutput, kMostOutput};
  if (prlimit(child, RLIMIT_FSIZE, &most, nullptr) != 0) {
    kill(child, SIGKILL);
    fail("prlimit");
  }
  Outcome outcome;
  outcome.status = waitForExit(child, kHangLimit, &outcome.usage);
  if (launch.stdoutKind == StdoutKind::captured)
    outcome.out = contentsOf(out);
  outcome.err = contentsOf(err);
  for (const int fd : {in, out, err}) {
    if (fd >= 0)
      close(fd);
  }
  return outcome;
}

std::string programPath() {
  return VOTING_PROGRAM;
}

namespace {

// Makes Wine's prefix ready (on a new one, that takes seconds), outside the size
// limit on the programs' output, which the files of a prefix would exceed.
void prepareWine() {
  const int null = check(open("/dev/null", O_RDWR | O_CLOEXEC), "open /dev/null");
  const pid_t boot = spawn("wine", {"wineboot"}, null, null, null);
  close(null);
  const ExitStatus status = waitForExit(boot, 5min);
  if (!status.exited || status.code != 0)
    throw std::runtime_error("wine wineboot: " + describe(status));
}

} // namespace

const Target &sessionTarget() {
  static const Target target = [] {
    const char *windowsBuild = std::getenv("VOTING_TEST_WINDOWS");
    if (windowsBuild == nullptr || *windowsBuild == '\0')
      return Target{{VOTING_PROGRAM, {}}, {VOTING_PRESET_PROGRAM, {}}, false};
    // Wine's own notes (and those of Debian's wine wrapper) would go to the
    // program's standard error, where the tests expect nothing.
    setenv("WINEDEBUG", "-all", 1);
    prepareWine();
    const std::string folder = windowsBuild;
    return Target{
        {"wine", {folder + "/voting.exe"}}, {"wine", {folder + "/tests/voting_preset.exe"}}, true};
  }();
  return target;
}

} // namespace voting_test
