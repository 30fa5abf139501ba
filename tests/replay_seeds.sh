#!/usr/bin/env bash
# Replays each seed of the fuzz target's corpus once, as a test: every file in
# the folder, none of them mutated. It fails when the folder holds no seed (a
# replay of none would pass, and libFuzzer given no file fuzzes for ever), when
# an input fails, or when one takes more than 10 s.
# Usage: replay_seeds.sh FUZZER CORPUS
set -euo pipefail
fuzzer=$1 corpus=$2

# Listed by find, so that the folder's own path goes into no pattern.
seeds=()
while IFS= read -r -d '' seed; do
  seeds+=("$seed")
done < <(find "$corpus" -mindepth 1 -maxdepth 1 -type f -print0 | sort -z)
if ((${#seeds[@]} == 0)); then
  echo "no seed to replay in $corpus" >&2
  exit 1
fi
echo "replaying ${#seeds[@]} seeds from $corpus"
exec "$fuzzer" -timeout=10 "${seeds[@]}"
