// Faults for the program to meet, loaded into it with LD_PRELOAD: its calls of
// read on standard input, write on standard output and poll, and of malloc for
// 64 KiB, fail as VOTING_FAULTS says, each fault once and in turn, then
// go to the system (or the C library). The list is of CALL:ERROR,
// comma-separated, such as "read:EAGAIN,poll:EINTR": CALL is read, write, poll
// or malloc, ERROR is EINTR, EAGAIN, ENOMEM or ETIMEDOUT
// (as a socket's read or write whose connection timed out). A fault is
// met by the first call of its kind after the one before it was met. So the
// program's answers to errors that no test can otherwise bring about (a call
// that a signal interrupts, a poll that fails) can be run and checked.

// read and poll are replaced here, and _FORTIFY_SOURCE would have the C
// library's headers define them inline (clang++ then refuses the definitions
// below): the build gives this library no hardening, and flags given from
// outside (a packager's CXXFLAGS) are undone.
#undef _FORTIFY_SOURCE

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dlfcn.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum class Call { read, write, poll, malloc };

// The size of the allocation that meets a fault of malloc: the program's input
// buffer's, and not those of the C library, of gcov's run time, or the pool
// of a little more that libstdc++ takes as this library loads.
constexpr std::size_t kFailingAllocation = std::size_t{64} * 1024;

struct Fault {
  Call call;
  int error;
};

constexpr int kMostFaults = 16;

// The faults, parsed once, and how many have been met.
struct Faults {
  Fault list[kMostFaults];
  int count = 0;
  int met = 0;
};

bool parse(const char *text, Fault &fault) {
  const char *colon = std::strchr(text, ':');
  if (colon == nullptr)
    return false;
  const auto call = std::string_view(text, static_cast<std::size_t>(colon - text));
  const auto error = std::string_view(colon + 1, std::strcspn(colon + 1, ","));
  if (call == "read")
    fault.call = Call::read;
  else if (call == "write")
    fault.call = Call::write;
  else if (call == "poll")
    fault.call = Call::poll;
  else if (call == "malloc")
    fault.call = Call::malloc;
  else
    return false;
  if (error == "EINTR")
    fault.error = EINTR;
  else if (error == "EAGAIN")
    fault.error = EAGAIN;
  else if (error == "ENOMEM")
    fault.error = ENOMEM;
  else if (error == "ETIMEDOUT")
    fault.error = ETIMEDOUT;
  else
    return false;
  return true;
}

Faults &faults() {
  static Faults all = [] {
    Faults parsed;
    const char *text = std::getenv("VOTING_FAULTS");
    while (text != nullptr && *text != '\0' && parsed.count < kMostFaults) {
      if (!parse(text, parsed.list[parsed.count]))
        std::abort(); // a test that names a fault wrongly must not pass
      ++parsed.count;
      text = std::strchr(text, ',');
      if (text != nullptr)
        ++text;
    }
    return parsed;
  }();
  return all;
}

// Whether this call meets the next fault; errno is then set.
bool failsNow(Call call) {
  Faults &all = faults();
  if (all.met == all.count || all.list[all.met].call != call)
    return false;
  errno = all.list[all.met++].error;
  return true;
}

template <typename Function> Function next(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t read(int fd, void *data, std::size_t size) {
  static const auto system = next<ssize_t (*)(int, void *, std::size_t)>("read");
  if (fd == STDIN_FILENO && failsNow(Call::read))
    return -1;
  return system(fd, data, size);
}

ssize_t __read_chk(int fd, void *data, std::size_t size, std::size_t /*room*/) {
  return read(fd, data, size);
}

ssize_t write(int fd, const void *data, std::size_t size) {
  static const auto system = next<ssize_t (*)(int, const void *, std::size_t)>("write");
  if (fd == STDOUT_FILENO && failsNow(Call::write))
    return -1;
  return system(fd, data, size);
}

int poll(pollfd *fds, nfds_t count, int timeout) {
  static const auto system = next<int (*)(pollfd *, nfds_t, int)>("poll");
  if (failsNow(Call::poll))
    return -1;
  return system(fds, count, timeout);
}

int __poll_chk(pollfd *fds, nfds_t count, int timeout, std::size_t /*room*/) {
  return poll(fds, count, timeout);
}

// The C library's own allocator, which it exports under this name too: no
// dlsym, which may itself allocate, is needed to reach it.
void *__libc_malloc(std::size_t size);

void *malloc(std::size_t size) noexcept {
  if (size == kFailingAllocation && failsNow(Call::malloc))
    return nullptr;
  return __libc_malloc(size);
}

} // extern "C"
