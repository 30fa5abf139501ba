# voting_settings: what every target of the project is built with. The
# standard it needs at least, warnings for the project's own code (CI adds
# -Werror), the sanitizers and gcov's counters on request, build paths kept out
# of the shipped binaries, and on MinGW a static link. voting_hardening, below:
# what the shipped program and its copies are built with besides.
#
# Where the flags given to the build (CXXFLAGS and LDFLAGS, as CMake takes them
# into CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS) already hold one of the
# project's own, as dpkg-buildflags' do in a Debian package's build, the project
# leaves it out: each stands once on a line.

add_library(voting_settings INTERFACE)

# C++17 at least: a newer standard, from CMAKE_CXX_STANDARD or the compiler's
# own default, builds the same tree. Without the compiler's extensions, where it
# would otherwise use them by default (g++'s gnu++17).
target_compile_features(voting_settings INTERFACE cxx_std_17)

# voting_flag_given(FLAGS WORD OUT): whether FLAGS, a line of flags, holds a
# flag that starts with WORD. Looked for as words, not as a pattern: a flag
# may hold a path.
function(voting_flag_given flags word out)
  string(FIND " ${flags}" " ${word}" at)
  if(at GREATER_EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(MSVC)
  target_compile_options(voting_settings INTERFACE /W4 /permissive-)
else()
  target_compile_options(voting_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
    -Woverloaded-virtual -Wnon-virtual-dtor
    $<$<CXX_COMPILER_ID:GNU>:-Wuseless-cast -Wlogical-op -Wduplicated-cond
                             -Wduplicated-branches -Wmisleading-indentation>)
  # The same sources give the same binary wherever the tree and the build folder
  # are: their paths do not reach the debug information, and so not the build ID.
  # Only in the builds that are shipped: a Debug or sanitizer build is debugged
  # where it stands, and its traces, gdb and gcov must find the real files.
  if(NOT VOTING_SANITIZE AND NOT VOTING_MSAN AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    foreach(map IN ITEMS "${PROJECT_SOURCE_DIR}=." "${PROJECT_BINARY_DIR}=build")
      voting_flag_given("${CMAKE_CXX_FLAGS}" "-ffile-prefix-map=${map}" given)
      if(NOT given)
        target_compile_options(voting_settings INTERFACE "-ffile-prefix-map=${map}")
      endif()
    endforeach()
  endif()
endif()

# A 64-bit file offset on every Linux target: the 32-bit ones (i686, armhf) ask
# for it, as Debian builds its 32-bit ports, and the 64-bit ones have it
# already. The offset that the program gives back to a file of input is then
# right past 4 GiB too.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_compile_definitions(voting_settings INTERFACE _FILE_OFFSET_BITS=64)
endif()

# So that the .exe needs no DLL of the compiler's (libstdc++, libgcc, winpthread),
# only those that every Windows has; and no link time in its header, so that the
# same sources give the same .exe.
if(MINGW)
  target_link_options(voting_settings INTERFACE -static -Wl,--no-insert-timestamp)
endif()

# gcov's counters, written by every program built here as it ends: gcovr reads
# them (tests/coverage.sh).
if(VOTING_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "VOTING_COVERAGE counts for gcov, and needs g++, not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  target_compile_options(voting_settings INTERFACE --coverage)
  target_link_options(voting_settings INTERFACE --coverage)
endif()
# What the program's own objects are built with beyond that: for gcov, no
# exceptions, which it does not use, so that its counters hold only its own
# branches and not one for each call that could throw (gcovr 5.2 counts some of
# those even when told to leave them out).
set(VOTING_PROGRAM_OPTIONS $<$<BOOL:${VOTING_COVERAGE}>:-fno-exceptions>)

# MemorySanitizer checks that no byte is used before it has a value. It wants
# every library but the C library built with it too, which the program, using
# no more of C++ than its headers, needs none of; the tests do, so this build
# makes only the program and its preset driver, for the target suite.
set(sanitize_flags "")
if(VOTING_MSAN)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VOTING_MSAN needs clang++, not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  set(sanitize_flags -fsanitize=memory -fsanitize-memory-track-origins)
elseif(VOTING_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined)
endif()
# voting_hardening: for the shipped program, its copy in the preset driver
# that the target suite runs, and the benchmark's floor; not for the tests' own
# code, whose library of faults replaces read and poll.
add_library(voting_hardening INTERFACE)
if(sanitize_flags)
  list(APPEND sanitize_flags -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(voting_settings INTERFACE ${sanitize_flags})
  target_link_options(voting_settings INTERFACE ${sanitize_flags})
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Hardening, as Debian builds its packages (dpkg-buildflags with hardening=+all):
  # a stack protector, checked copies and reads (_FORTIFY_SOURCE, level 3 where
  # the compiler can size objects at run time), a position-independent
  # executable, and relocations made read-only at start-up. _FORTIFY_SOURCE needs
  # optimisation, so a Debug build goes without it. The sanitizer build goes
  # without all of it: it checks more, and its run time does not mix with these.
  # Each is left to the flags given where they hold it already (a fortify level
  # of their own included); -U first, since some compilers define a level of
  # their own.
  voting_flag_given("${CMAKE_CXX_FLAGS}" -fstack-protector given)
  voting_flag_given("${CMAKE_CXX_FLAGS}" -fno-stack-protector refused)
  if(NOT given AND NOT refused)
    target_compile_options(voting_hardening INTERFACE -fstack-protector-strong)
  endif()
  voting_flag_given("${CMAKE_CXX_FLAGS}" -D_FORTIFY_SOURCE given)
  voting_flag_given("${CMAKE_CXX_FLAGS}" -U_FORTIFY_SOURCE refused)
  if(NOT given AND NOT refused)
    include(CheckCXXSourceCompiles)
    check_cxx_source_compiles("
      int main() {
        char bytes[4];
        return static_cast<int>(__builtin_dynamic_object_size(bytes, 0)) - 4;
      }" VOTING_HAVE_DYNAMIC_OBJECT_SIZE)
    if(VOTING_HAVE_DYNAMIC_OBJECT_SIZE)
      set(fortify_level 3)
    else()
      set(fortify_level 2)
    endif()
    target_compile_options(voting_hardening INTERFACE
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify_level}>")
  endif()
  foreach(option IN ITEMS relro now)
    voting_flag_given("${CMAKE_EXE_LINKER_FLAGS}" "-Wl,-z,${option}" given)
    if(NOT given)
      target_link_options(voting_hardening INTERFACE "-Wl,-z,${option}")
    endif()
  endforeach()
  # -fPIE and -pie, from CMake, for every executable made from here on.
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
