# shellcheck shell=bash
# Sourced by .ci/stages: the test command again in a clone under an odd folder,
# the bounds that the tests met, and the coverage, each run in the background
# while the other checks go on, and waited for later.

# The language that the test command runs in again: one whose words the
# tools translate (dd's "Ressource temporairement non disponible").
readonly other_language=fr_FR.UTF-8

# Starts, in the background, the test command again in a clone under the odd
# folder, the coverage, and both suites again for their bounds.
start_tests_again() {
  # The time zones that the builds again below are made in, and the other
  # language, before any of them starts.
  apt-get install -qq --no-install-recommends tzdata locales >"$logs/tzdata.log" 2>&1
  echo "$other_language UTF-8" >/etc/locale.gen
  locale-gen >>"$logs/tzdata.log" 2>&1

  # The test command again, in a clone under a folder whose name holds what
  # people's folders hold, so that no path of the tree may go into a pattern;
  # with clang++ as the plain compiler, at C++20, and in another language. The
  # README's own build is g++'s at C++17, the coverage's g++'s at C++20 and the
  # sanitizers' clang++'s at C++17. It runs while the checks below go on, and
  # is waited for before the other processors.
  odd_tests_commands=${tests_commands/ -B build / -B build -DCMAKE_CXX_STANDARD=20 }
  [[ "$odd_tests_commands" != "$tests_commands" ]] ||
    fail "the README's test command has no \" -B build \" to give the standard after: $tests_commands"
  as_newcomer mkdir -p "$home/$odd"
  as_newcomer git clone -q "$clone" "$home/$odd/voting"
  (cd "$home/$odd/voting" && as_newcomer env CXX=clang++ LANG="$other_language" bash -c "$odd_tests_commands" ||
    exit $?) </dev/null >"$logs/odd-tests.log" 2>&1 &
  odd_tests=$!
  # The test command's suite built once more, with gcov's counters and at
  # C++20, and run; and both suites of the test command's build run once more,
  # whole, each writing its JSON, for the bounds that its tests met.
  (cd "$clone" && as_newcomer bash tests/coverage.sh -DCMAKE_CXX_STANDARD=20 || exit $?) </dev/null \
    >"$logs/coverage" 2>&1 &
  coverage_run=$!
  (cd "$clone" && as_newcomer build/tests/voting_target_tests --gtest_output=json:"$home/margins-target.json" &&
    as_newcomer build/tests/voting_native_tests --gtest_output=json:"$home/margins-native.json" || exit $?) \
    </dev/null >"$logs/margins.log" 2>&1 &
  margins_run=$!
}

# Waits for what start_tests_again started, and checks what each gave.
check_tests_again() {
  step "the test command in a clone under \"$odd\", with clang++ at C++20, in $other_language"
  wait_for "$odd_tests" "$logs/odd-tests.log" \
    "the test command in a clone under \"$odd\" with clang++ at C++20 in $other_language ($odd_tests_commands)"
  after_tests "$logs/odd-tests.log"
  printf '%s\n' '100% tests passed, 0 tests failed out of 2' '' 'The following tests did not run:' \
    '	  1 - Faults.EachIsMadeAsTheErrorItNames (Skipped)' '' >"$work/skipped.log"
  refuses "a test command that skipped a test" after_tests "$work/skipped.log"
  built_as "$home/$odd/voting/build" Clang c++20

  # Each bound that the tests hold a measure to, the figure it met in this run,
  # and how far apart they lie.
  step "the bounds of the tests, and the figures of this run"
  wait_for "$margins_run" "$logs/margins.log" "the suites of the test command's build, run again for their bounds,"
  perl tests/margins.pl "$home/margins-target.json" "$home/margins-native.json"

  # The lines and branches of the program that the test command's suite runs:
  # tests/coverage.sh fails below the floors that gcovr.cfg keeps.
  step "coverage of src/voting.cpp by the test command's suite, built by g++ at C++20"
  wait_for "$coverage_run" "$logs/coverage" "tests/coverage.sh (a test, or the coverage below gcovr.cfg's floors)"
  cat "$logs/coverage"
  coverage_floors_as_said gcovr.cfg CONTRIBUTING.md
  sed 's/^fail-under-branch = .*/fail-under-branch = 99/' gcovr.cfg >"$work/gcovr.cfg"
  refuses "a floor of branches lowered to 99" coverage_floors_as_said "$work/gcovr.cfg" CONTRIBUTING.md
  built_as "$clone/build-coverage" GNU c++20
  built_as "$clone/build" GNU c++17
  mkdir -p "$work/no-werror/CMakeFiles/x"
  cp "$clone"/build/CMakeFiles/*/CMakeCXXCompiler.cmake "$work/no-werror/CMakeFiles/x/"
  sed 's/ -Werror / /' "$clone/build/compile_commands.json" >"$work/no-werror/compile_commands.json"
  refuses "a build without -Werror" built_as "$work/no-werror" GNU c++17
}

# The build in FOLDER is of COMPILER (as CMake names it: GNU, Clang) at
# STANDARD (as -std= names it): the runs above must have built what they say.
built_as() { # FOLDER COMPILER STANDARD
  local id line
  id=$(sed -n 's/^set(CMAKE_CXX_COMPILER_ID "\(.*\)")$/\1/p' "$1"/CMakeFiles/*/CMakeCXXCompiler.cmake)
  line=$(grep -m 1 -F -e '"command": ' "$1/compile_commands.json" || true)
  [[ "$id" == "$2" && "$line" == *" -std=$3 "* ]] ||
    fail "$1 was not built by $2 at $3, but by ${id:-no compiler} with: ${line:-no compile_commands.json}"
  # Warnings are errors throughout the walk (as_newcomer's CXXFLAGS).
  [[ "$line" == *" -Werror "* ]] || fail "$1 was built without -Werror: $line"
  echo "$1: built by $2 at $3, warnings as errors"
}

# The floors of coverage that gcovr.cfg keeps are the ones that CONTRIBUTING.md
# says ("fail-under-branch`, both 100"): a floor lowered in one alone fails.
coverage_floors_as_said() { # GCOVR.CFG CONTRIBUTING.MD
  local said line branch
  said=$(tr -s '\n ' '  ' <"$2" | sed -n 's/.*`fail-under-branch`, both \([0-9][0-9]*\)).*/\1/p')
  line=$(sed -n 's/^fail-under-line = \([0-9.]*\)$/\1/p' "$1")
  branch=$(sed -n 's/^fail-under-branch = \([0-9.]*\)$/\1/p' "$1")
  [[ -n "$said" && "$line" == "$said" && "$branch" == "$said" ]] ||
    fail "$1 has the floors $line (lines) and $branch (branches), where $2 says both ${said:-nothing}"
}
