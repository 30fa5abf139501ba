# Cross-compiling for Linux on another processor with Debian's cross compiler for
# it: VOTING_CROSS is its Debian triplet, such as aarch64-linux-gnu (package
# g++-aarch64-linux-gnu), arm-linux-gnueabihf (g++-arm-linux-gnueabihf),
# i686-linux-gnu or s390x-linux-gnu. The programs run here under qemu-user, with
# the target's libraries from the same folder:
# qemu-aarch64 -L /usr/aarch64-linux-gnu PROGRAM.
if(NOT VOTING_CROSS MATCHES "^([a-z0-9_]+)-linux-gnu[a-z]*$")
  message(FATAL_ERROR "VOTING_CROSS must be a Debian triplet such as aarch64-linux-gnu, "
    "not '${VOTING_CROSS}'")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_MATCH_1})
# The checks that CMake compiles to try the compiler need it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VOTING_CROSS)

set(CMAKE_CXX_COMPILER ${VOTING_CROSS}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VOTING_CROSS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
