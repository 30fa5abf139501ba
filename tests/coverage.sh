#!/usr/bin/env bash
# The line and branch coverage of src/voting.cpp by the test command's suite:
# builds the coverage preset (g++ with gcov's counters), runs its tests, then
# gcovr over the counters of both programs built from the source, the program
# and the preset driver's copy. It fails where a test fails, or below the
# floors that gcovr.cfg keeps.
# Usage: tests/coverage.sh [CMAKE-OPTION...], from any folder; the options go
# to the preset's configure (-DCMAKE_CXX_STANDARD=20).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v gcovr >/dev/null || { echo "tests/coverage.sh needs gcovr: sudo apt-get install gcovr" >&2; exit 2; }
cmake --preset coverage "$@" >/dev/null
# Counters from an earlier run would add to these; and the build runs the
# suites to list their tests, which counts too.
if [[ -d build-coverage ]]; then find build-coverage -name '*.gcda' -delete; fi
cmake --build --preset coverage -j "$(nproc)" >/dev/null
find build-coverage -name '*.gcda' -delete
ctest --preset coverage -j "$(nproc)" | sed -E -e '/^ +Start +[0-9]+: /d' -e '/ Test +#[0-9]+: .* Passed /d'
gcovr --config gcovr.cfg build-coverage
