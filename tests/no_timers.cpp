// Runs a program that may set no timer: a filter of the system's (seccomp)
// ends it with SIGSYS at its first call that would set one (alarm, setitimer,
// timer_create, timerfd_create). So a session that sets a timer to end an idle
// program, which no test waits long enough to meet, fails at once.
//
//   voting_no_timers PROGRAM [ARGUMENT...]

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The calls that set a timer, as this processor numbers them.
constexpr long kTimerCalls[] = {
#ifdef SYS_alarm
    SYS_alarm,
#endif
    SYS_setitimer,
    SYS_timer_create,
    SYS_timerfd_create,
};

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fputs("usage: voting_no_timers PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  // The call's number; each timer call ends the process; any other goes on.
  constexpr std::size_t kCalls = sizeof kTimerCalls / sizeof kTimerCalls[0];
  sock_filter program[kCalls + 3] = {};
  program[0] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
  for (std::size_t i = 0; i < kCalls; ++i)
    program[i + 1] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(kTimerCalls[i]),
                              static_cast<__u8>(kCalls - i), 0);
  program[kCalls + 1] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  program[kCalls + 2] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
  const sock_fprog filter{static_cast<unsigned short>(kCalls + 3), program};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    std::fprintf(stderr, "voting_no_timers: seccomp: %s\n", std::strerror(errno));
    return 2;
  }
  execvp(argv[1], argv + 1);
  std::fprintf(stderr, "voting_no_timers: %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
