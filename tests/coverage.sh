#!/usr/bin/env bash
# The line and branch coverage of src/voting.cpp by the test command's suite:
# builds the coverage preset (g++ with gcov's counters), runs its tests, then
# tests/coverage.pl over the counters of both programs built from the source.
# Each line that no test runs is listed with its reason from
# tests/coverage-reasons.txt; it fails where one has none, or a test fails.
# Usage: tests/coverage.sh, from the top of the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset coverage >/dev/null
# Counters from an earlier run would add to these; and the build runs the
# suites to list their tests, which counts too.
if [[ -d build-coverage ]]; then find build-coverage -name '*.gcda' -delete; fi
cmake --build --preset coverage -j "$(nproc)" >/dev/null
find build-coverage -name '*.gcda' -delete
ctest --preset coverage -j "$(nproc)" | sed -E -e '/^ +Start +[0-9]+: /d' -e '/ Test +#[0-9]+: .* Passed /d'
perl tests/coverage.pl src/voting.cpp tests/coverage-reasons.txt \
  build-coverage/CMakeFiles/voting.dir/src/voting.cpp.gcda \
  build-coverage/tests/CMakeFiles/voting_renamed.dir/__/src/voting.cpp.gcda
