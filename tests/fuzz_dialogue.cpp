// libFuzzer target: the whole dialogue, on arbitrary bytes as standard input.
//
// The program's source is compiled into this file with its entry point renamed,
// so each input runs the real code in-process, from a fresh start. Standard input
// and output are in-memory files. For every input, the program's whole output must
// be that of the model in fuzz_model.cpp, and its exit status 0.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "difference.hpp"
#include "fuzz_model.hpp"
#include "process.hpp"

#define main votingMain
#include "../src/voting.cpp"
#undef main

// The harness's own names, apart from the program's.
namespace harness {

[[noreturn]] void differs(const std::string &expected, const std::string &actual, int status) {
  std::fprintf(stderr, "the program differs from the model\nexit status: expected 0, got %d\n%s\n",
               status, voting_test::firstDifference(expected, actual).c_str());
  std::abort();
}

} // namespace harness

// Standard input and output become in-memory files for the whole run.
extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
  if (dup2(voting_test::memoryFile(), STDIN_FILENO) < 0 ||
      dup2(voting_test::memoryFile(), STDOUT_FILENO) < 0) {
    std::perror("fuzz set-up");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // A fresh process, as far as the program can tell.
  if (ftruncate(STDIN_FILENO, 0) != 0 ||
      pwrite(STDIN_FILENO, data, size, 0) != static_cast<ssize_t>(size) ||
      lseek(STDIN_FILENO, 0, SEEK_SET) != 0 || ftruncate(STDOUT_FILENO, 0) != 0 ||
      lseek(STDOUT_FILENO, 0, SEEK_SET) != 0) {
    std::perror("fuzz input");
    std::abort();
  }
  // All of the program's state, buffer contents included, so that an input that
  // fails here fails again when it is run alone (where the input buffer's bytes
  // have no value, here they are zeros, as in every run).
  votesCount1 = votesCount2 = votesCount3 = votesCount4 = spoiledtvotes = 0;
  std::memset(in.data, 0, kBufferSize);
  in.next = in.end = nullptr;
  in.atEnd = in.failed = false;
  out = {};

  const int status = votingMain();
  const std::string actual = voting_test::contentsOf(STDOUT_FILENO);
  const std::string expected = voting_model::dialogue({reinterpret_cast<const char *>(data), size});
  if (actual != expected || status != 0)
    harness::differs(expected, actual, status);
  return 0;
}
