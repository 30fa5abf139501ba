#!/usr/bin/env bash
# The bounds of the tests measured as their comments say they were: both
# suites of a build folder, ROUNDS times (30 by default), with twice as many
# busy loops as cores, as an ordinary user (uid 65534 where it runs as root),
# each round writing its JSON; then each bound's worst figure over every round
# and case (tests/margins.pl --worst), and the rounds that failed. FILTER, a
# --gtest_filter, names the tests to run (all by default).
#
#   tests/under_load.sh BUILD [ROUNDS] [FILTER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: tests/under_load.sh BUILD [ROUNDS] [FILTER]}" && pwd)
rounds=${2:-30}
filter=${3:-*}
[[ -x "$build/tests/voting_native_tests" && -x "$build/tests/voting_target_tests" ]] ||
  { echo "no built suites in $build/tests: build it with -DBUILD_TESTING=ON first" >&2; exit 2; }

work=$(mktemp -d)
chmod 1777 "$work"
loops=()
cleanup() {
  if ((${#loops[@]})); then kill "${loops[@]}" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
as_user() {
  if ((EUID == 0)); then
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work" "$@"
  else
    "$@"
  fi
}

for ((i = 0; i < 2 * $(nproc); i++)); do
  sh -c 'while :; do :; done' &
  loops+=("$!")
done
echo "$rounds rounds of $filter with ${#loops[@]} busy loops on $(nproc) cores, as $(as_user id -un)"
failed=0
for ((round = 1; round <= rounds; round++)); do
  for suite in target native; do
    if ! as_user "$build/tests/voting_${suite}_tests" --gtest_filter="$filter" \
      --gtest_output="json:$work/$suite-$round.json" >"$work/$suite-$round.log" 2>&1; then
      failed=$((failed + 1))
      echo "round $round: the $suite suite failed:"
      grep -E '^\[  FAILED  \]|Failure$' -A3 "$work/$suite-$round.log" | head -n 20
    fi
  done
done
kill "${loops[@]}" 2>/dev/null || true
loops=()
# The bounds of the runs that wrote their JSON (a suite that failed to start
# wrote none), then the count of the runs that failed.
shopt -s nullglob
jsons=("$work"/*.json)
margins=0
if ((${#jsons[@]})); then perl "$here/margins.pl" --worst "${jsons[@]}" || margins=$?; fi
echo "$failed of $((2 * rounds)) suite runs failed"
((failed == 0 && margins == 0))
