# shellcheck shell=bash
# Sourced by .ci/stages: the test command again in a clone under an odd folder,
# the bounds that the tests met, and the coverage, each run in the background
# while the other checks go on, and waited for later.

# Starts, in the background, the test command again in a clone under the odd
# folder, the coverage, and both suites again for their bounds.
start_tests_again() {
  # The time zones that the builds again below are made in, before any of them
  # starts.
  apt-get install -qq --no-install-recommends tzdata >"$logs/tzdata.log" 2>&1

  # The test command again, in a clone under a folder whose name holds what
  # people's folders hold, so that no path of the tree may go into a pattern. It
  # runs while the checks below go on, and is waited for before the other
  # processors.
  as_newcomer mkdir -p "$home/$odd"
  as_newcomer git clone -q "$clone" "$home/$odd/voting"
  (cd "$home/$odd/voting" && as_newcomer bash -c "$tests_commands" || exit $?) </dev/null \
    >"$logs/odd-tests.log" 2>&1 &
  odd_tests=$!
  # The test command's suite built once more, with gcov's counters, and run; and
  # both suites of the test command's build run once more, whole, each writing
  # its JSON, for the bounds that its tests met.
  (cd "$clone" && as_newcomer bash tests/coverage.sh || exit $?) </dev/null >"$logs/coverage" 2>&1 &
  coverage_run=$!
  (cd "$clone" && as_newcomer build/tests/voting_target_tests --gtest_output=json:"$home/margins-target.json" &&
    as_newcomer build/tests/voting_native_tests --gtest_output=json:"$home/margins-native.json" || exit $?) \
    </dev/null >"$logs/margins.log" 2>&1 &
  margins_run=$!
}

# Waits for what start_tests_again started, and checks what each gave.
check_tests_again() {
  step "the test command in a clone under \"$odd\""
  wait_for "$odd_tests" "$logs/odd-tests.log" "the test command in a clone under \"$odd\" ($tests_commands)"
  after_tests "$logs/odd-tests.log"

  # Each bound that the tests hold a measure to, the figure it met in this run,
  # and how far apart they lie.
  step "the bounds of the tests, and the figures of this run"
  wait_for "$margins_run" "$logs/margins.log" "the suites of the test command's build, run again for their bounds,"
  perl tests/margins.pl "$home/margins-target.json" "$home/margins-native.json"

  # The lines and branches of the program that the test command's suite runs:
  # tests/coverage.sh fails below the floors that gcovr.cfg keeps.
  step "coverage of src/voting.cpp by the test command's suite"
  wait_for "$coverage_run" "$logs/coverage" "tests/coverage.sh (a test, or the coverage below gcovr.cfg's floors)"
  cat "$logs/coverage"
}
