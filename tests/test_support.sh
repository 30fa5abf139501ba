#!/usr/bin/env bash
# The test support's own scripts meet the cases they are for: replay_seeds.sh
# replays every seed of a folder, each once (with a stand-in for the fuzz
# target that names what it was given), and margins.pl lists and checks the
# bounds of every JSON file it is given, fails on one beyond its bound, and
# over many runs names the case that came nearest each bound; and under_load.sh
# counts the suite runs that fail.
# Usage: test_support.sh CORPUS
set -euo pipefail
here=$(dirname "$0")
corpus=$1
# shellcheck source=tests/expect_failure.sh
source "$(dirname "$0")/expect_failure.sh"

# Every seed, once, and nothing else: the stand-in prints each file it gets.
# shellcheck disable=SC2016 # the stand-in's own script
printf '#!/bin/sh\nfor seed in "$@"; do case "$seed" in -*) ;; *) echo "$seed" ;; esac; done\n' \
  >"$work/fuzzer"
chmod +x "$work/fuzzer"
replayed=$(bash "$here/replay_seeds.sh" "$work/fuzzer" "$corpus" | sed 1d | sort)
wanted=$(find "$corpus" -mindepth 1 -maxdepth 1 -type f | sort)
[[ "$replayed" == "$wanted" ]] ||
  fault "replay_seeds.sh replayed $(grep -c . <<<"$replayed") seeds of the $(grep -c . <<<"$wanted") in $corpus"

# Two suites' JSON, a bound in each: both are listed, and counted.
json() { # FILE SUITE TEST BOUND "FIGURE LIMIT UNIT"
  printf '{"testsuites": [{"name": "%s", "testsuite": [{"name": "%s", "bound_%s": "%s"}]}]}\n' \
    "$2" "$3" "$4" "$5" >"$1"
}
json "$work/a.json" Target Rows reads_of_input "9 9 reads"
json "$work/b.json" Native Waiting wake_ups "0 1 wake-ups"
listed=$(perl "$here/margins.pl" "$work/a.json" "$work/b.json")
for name in "reads_of_input .*(Target.Rows)" "wake_ups .*(Native.Waiting)" "^2 bounds, each met$"; do
  grep -q -E "$name" <<<"$listed" || fault "margins.pl on two files does not list /$name/: $listed"
done
json "$work/c.json" Native Slow writes "283 282 writes"
if perl "$here/margins.pl" "$work/a.json" "$work/c.json" >"$work/out" 2>&1; then
  fault "margins.pl passes a figure beyond its bound: $(cat "$work/out")"
fi
# Over many runs, each bound once, with the case that came nearest it.
json "$work/d.json" Native Far writes "100 1000 writes"
json "$work/e.json" Native Near writes "271 282 writes"
worst=$(perl "$here/margins.pl" --worst "$work/d.json" "$work/e.json")
grep -q -E '^writes +worst +271 of at most +282 .*\(Native.Near\)$' <<<"$worst" ||
  fault "margins.pl --worst does not name the nearest case, 271 of 282: $worst"
# under_load.sh counts the suite runs that fail, and fails with them: stand-ins
# of both suites that fail at once give "2 of 2" in one round.
standin=$work/standin
mkdir -p "$standin/tests"
printf '#!/bin/sh\necho "[  FAILED  ] Stand.In (0 ms)"\nexit 1\n' >"$standin/tests/voting_native_tests"
cp "$standin/tests/voting_native_tests" "$standin/tests/voting_target_tests"
chmod 755 "$work" "$standin" "$standin/tests" "$standin"/tests/*
if loaded=$(bash "$here/under_load.sh" "$standin" 1 2>&1); then
  fault "under_load.sh passed suites that failed: $loaded"
fi
grep -q -x '2 of 2 suite runs failed' <<<"$loaded" ||
  fault "under_load.sh did not count the runs that failed: $loaded"

((failed == 0))
