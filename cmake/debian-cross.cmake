# Cross-compiling for Linux on another processor with Debian's cross compiler for
# it: VOTING_CROSS is its GNU name, such as aarch64 (package
# g++-aarch64-linux-gnu) or s390x (g++-s390x-linux-gnu). The programs run here
# under qemu-user: qemu-aarch64 -L /usr/aarch64-linux-gnu PROGRAM.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VOTING_CROSS})
# The checks that CMake compiles to try the compiler need it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VOTING_CROSS)

set(CMAKE_CXX_COMPILER ${VOTING_CROSS}-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VOTING_CROSS}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
