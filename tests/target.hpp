// What the session table and the stream tests run: the program built beside the
// tests, or another build of it run through a launcher, such as Wine for a
// Windows build or qemu-user for one of another processor.
#pragma once

#include "process.hpp"

#include <string>

namespace voting_test {

// The program built beside the tests.
std::string programPath();

// A target is a launcher (none for the program built here) and a build folder
// that holds the program and tests/ its preset driver. VOTING_TEST_TARGET names
// another one as the launcher's words followed by the folder:
//
//   VOTING_TEST_TARGET=wine\ build-windows
//   VOTING_TEST_TARGET="qemu-aarch64 -L /usr/aarch64-linux-gnu build-aarch64"
//
// A folder with voting.exe holds a Windows build, whose output ends each line
// with "\r\n" and whose input ends at Ctrl-Z.
struct Target {
  Command program;
  Command presetProgram;
  bool windows = false;
  // Run through a launcher, whose own system calls count as the program's.
  bool launched = false;
  // Built with the sanitizers, whose run time makes system calls of its own:
  // at exit, LeakSanitizer reads /proc/self/maps a page at a time, and the
  // number of pages changes from run to run with the address layout.
  bool sanitized = false;
};
const Target &sessionTarget();

// Text as the target writes it: on Windows, in the C runtime's text mode, every
// line break as "\r\n".
std::string asWritten(const std::string &text);

} // namespace voting_test
