#include "process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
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

ExitStatus waitForExit(pid_t child, std::chrono::milliseconds limit,
                       std::chrono::microseconds *cpuTime) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(child, &status, WNOHANG, &usage);
    if (done < 0 && errno != EINTR)
      fail("wait4");
    if (done == child)
      break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return {false, -1, true};
    }
    std::this_thread::sleep_for(1ms);
  }
  if (cpuTime != nullptr) {
    using std::chrono::microseconds;
    using std::chrono::seconds;
    *cpuTime = seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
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

  int out = -1;
  if (launch.stdoutKind == StdoutKind::captured)
    out = memoryFile();
  else if (launch.stdoutKind == StdoutKind::full)
    out = check(open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full");
  const int err = memoryFile();

  const pid_t child = spawn(launch.program, launch.args, in, out, err);
  const rlimit most{kMostOutput, kMostOutput};
  if (prlimit(child, RLIMIT_FSIZE, &most, nullptr) != 0) {
    kill(child, SIGKILL);
    fail("prlimit");
  }
  Outcome outcome;
  outcome.status = waitForExit(child);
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
const Target &sessionTarget() {
  static const Target target = [] {
    const char *windowsBuild = std::getenv("VOTING_TEST_WINDOWS");
    if (windowsBuild == nullptr || *windowsBuild == '\0')
      return Target{{VOTING_PROGRAM, {}}, {VOTING_PRESET_PROGRAM, {}}, false};
    const std::string folder = windowsBuild;
    return Target{
        {"wine", {folder + "/voting.exe"}}, {"wine", {folder + "/tests/voting_preset.exe"}}, true};
  }();
  return target;
}

} // namespace voting_test
