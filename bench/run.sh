#!/usr/bin/env bash
# Throughput on a long script of answers typed ahead, against the floor: the cost
# of only moving the program's output bytes (dd of that output to /dev/null).
# Prints medians; RUNS sets the number of runs (at least 5, default 7).
# BASELINE names another build of the program (an older commit's, say), which is
# then run interleaved with this one on the same script, and compared.
#
# It ends with a non-zero status, saying what, when it cannot measure: a tool
# missing, or a step that failed, also inside $(...).
set -euo pipefail
shopt -s inherit_errexit
trap 'echo "bench/run.sh: this failed (line $LINENO): $BASH_COMMAND" >&2' ERR

fail() {
  echo "bench/run.sh: $*" >&2
  exit 2
}
# Each tool beyond CMake and the compiler, with the Debian package it is in.
for tool_and_package in "/usr/bin/time time" "awk mawk" "dd coreutils" "cmp diffutils"; do
  read -r tool package <<<"$tool_and_package"
  command -v "$tool" >/dev/null || fail "it needs $tool, from Debian's package $package: sudo apt-get install $package"
done

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-7}
((runs >= 5)) || fail "RUNS must be at least 5"
ballots=1000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
program="$root/build-bench/voting"
baseline=${BASELINE:-}
[[ -z "$baseline" || -x "$baseline" ]] || fail "BASELINE is not a program: $baseline"

# Menu 1 and a ballot number cycling through 1 to 5; a count report and a leader
# query every 1,000 ballots; 0 at the end.
awk -v n="$ballots" 'BEGIN {
  for (i = 1; i <= n; i++) {
    print 1; print (i - 1) % 5 + 1
    if (i % 1000 == 0) { print 2; print 3 }
  }
  print 0
}' >"$work/script"
"$program" <"$work/script" >"$work/out"
out_bytes=$(stat -c %s "$work/out")

nanoseconds() {
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo $((end - start))
}
run_program() { "$program" <"$work/script" >/dev/null; }
run_baseline() { "$baseline" <"$work/script" >/dev/null; }
run_floor() { dd if="$work/out" of=/dev/null bs=64k status=none; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

program_ns=()
floor_ns=()
baseline_ns=()
for ((i = 0; i < runs; i++)); do # interleaved, so all see the same machine
  ns=$(nanoseconds run_program)
  program_ns+=("$ns")
  ns=$(nanoseconds run_floor)
  floor_ns+=("$ns")
  if [[ -n "$baseline" ]]; then
    ns=$(nanoseconds run_baseline)
    baseline_ns+=("$ns")
  fi
done
p=$(median "${program_ns[@]}")
f=$(median "${floor_ns[@]}")

# Peak memory and time of the script run and of three 64 MiB lines at the menu.
# A line of 64 MiB of one character, then the answers that end the session.
long_line() { # FILE CHARACTER END
  head -c $((64 * 1024 * 1024)) /dev/zero | tr '\0' "$2" >"$work/$1"
  printf '%b' "$3" >>"$work/$1"
}
long_line digits 7 '\n0\n'
long_line letters a '\n0\n'
long_line blanks ' ' '0\n'
peak() { /usr/bin/time -f '%M KiB peak, %e s' "$program" <"$1" 2>&1 >/dev/null; }

awk -v p="$p" -v f="$f" -v n="$ballots" -v bytes="$out_bytes" -v runs="$runs" 'BEGIN {
  mib = bytes / 1048576
  printf "script: %d ballots, %.1f MiB of output; medians of %d runs\n", n, mib, runs
  printf "program: %.3f s, %.0f ballots/s, %.0f MiB/s\n", p / 1e9, n / (p / 1e9), mib / (p / 1e9)
  printf "floor (dd bs=64k): %.3f s, %.0f MiB/s\n", f / 1e9, mib / (f / 1e9)
  printf "ratio to floor: %.2f\n", p / f
}'
if [[ -n "$baseline" ]]; then
  "$baseline" <"$work/script" | cmp -s - "$work/out" || echo "baseline: its output differs from this build's"
  b=$(median "${baseline_ns[@]}")
  awk -v p="$p" -v b="$b" -v f="$f" 'BEGIN {
    printf "baseline: %.3f s, ratio to floor %.2f; this build / baseline: %.3f\n", b / 1e9, b / f, p / b
  }'
fi
for input_and_name in "script script run" "digits 64 MiB line of digits" \
  "letters 64 MiB line of letters" "blanks 64 MiB line of blanks"; do
  read -r input name <<<"$input_and_name"
  memory=$(peak "$work/$input")
  echo "memory, $name: $memory"
done

# Lost output ends the program at once, not after the whole script.
full_ns=$(nanoseconds bash -c '"$0" <"$1" >/dev/full; echo $? >"$2"' "$program" "$work/script" "$work/status")
echo "script into /dev/full: exit status $(cat "$work/status") after $(awk -v t="$full_ns" 'BEGIN { printf "%.3f", t / 1e9 }') s"
