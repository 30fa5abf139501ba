#!/usr/bin/env bash
# The program on a script of answers typed ahead, as voters give them: BALLOTS
# ballots (30,000,000 by default, about a third of a second of the program's time),
# each menu 1 and a ballot number from 1 to 5 drawn at random from a fixed seed,
# a count report and a leader query every 1,000 ballots, and 0 at the end.
# hyperfine times it beside the floor (bench/floor.cpp: reading the script and
# writing as many bytes, the least that its work costs) and beside a baseline,
# where one is named, into /dev/null, and on a tenth of the ballots through a
# pipe, whose copy costs some 20 times the program's work; RUNS times each (10
# by default). It prints the medians, user and system time, and the ratios;
# where valgrind is there, instructions a ballot, which callgrind counts the
# same on a busy machine; then the peak memory of the script and of three 64
# MiB lines, and how soon the script into /dev/full ends.
#
#   BALLOTS=N RUNS=N bench/run.sh
#   BASELINE=PROGRAM bench/run.sh          another build of the program
#   BASELINE_COMMIT=COMMIT bench/run.sh    the program of a commit, built here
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
for tool_and_package in "hyperfine hyperfine" "/usr/bin/time time" "awk mawk" "cmp diffutils"; do
  read -r tool package <<<"$tool_and_package"
  command -v "$tool" >/dev/null || fail "it needs $tool, from Debian's package $package: sudo apt-get install $package"
done

root=$(cd "$(dirname "$0")/.." && pwd)
ballots=${BALLOTS:-30000000}
runs=${RUNS:-10}
[[ "$ballots" =~ ^[1-9][0-9]*$ ]] || fail "BALLOTS must be a whole number above 0"
if [[ ! "$runs" =~ ^[0-9]+$ ]] || ((runs < 3)); then fail "RUNS must be at least 3"; fi
work=$(mktemp -d)
cleanup() {
  if [[ -d "$work/baseline-tree" ]]; then git -C "$root" worktree remove --force "$work/baseline-tree"; fi
  rm -rf "$work"
}
trap cleanup EXIT

cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target voting voting_floor >/dev/null
program="$root/build-bench/voting"
floor="$root/build-bench/bench/voting_floor"

# The baseline: a program, or one built from a commit in a worktree of its own,
# as the bench preset builds this one.
baseline=${BASELINE:-}
if [[ -n "${BASELINE_COMMIT:-}" ]]; then
  [[ -z "$baseline" ]] || fail "name BASELINE or BASELINE_COMMIT, not both"
  git -C "$root" worktree add -q --detach "$work/baseline-tree" "$BASELINE_COMMIT" ||
    fail "no commit $BASELINE_COMMIT to build the baseline from"
  cmake -S "$work/baseline-tree" -B "$work/baseline-build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$work/baseline-build" --target voting >/dev/null
  baseline="$work/baseline-build/voting"
fi
[[ -z "$baseline" || -x "$baseline" ]] || fail "BASELINE is not a program: $baseline"

# The scripts. The ballots come from the generator of Park and Miller, which
# any awk computes exactly in its floating point.
script() { # BALLOTS FILE
  awk -v n="$1" 'BEGIN {
    x = 20270102
    for (i = 1; i <= n; i++) {
      x = (x * 16807) % 2147483647
      print 1; print x % 5 + 1
      if (i % 1000 == 0) { print 2; print 3 }
    }
    print 0
  }' >"$2"
}
script "$ballots" "$work/null.script"
script $(((ballots + 9) / 10)) "$work/pipe.script"
for sink in null pipe; do
  "$program" <"$work/$sink.script" >"$work/$sink.out"
  if [[ -n "$baseline" ]] && ! "$baseline" <"$work/$sink.script" | cmp -s - "$work/$sink.out"; then
    echo "baseline: its output differs from this build's"
  fi
done
out_bytes=$(stat -c %s "$work/null.out")
piece=$(((out_bytes + ballots / 2) / ballots))

# One hyperfine run of each command into one sink, the lines of its CSV:
# command,mean,stddev,median,user,system,min,max (seconds).
q() { printf '%q' "$1"; }
measure() { # SINK
  local script=$work/$1.script bytes
  bytes=$(stat -c %s "$work/$1.out")
  local commands=(-n program "$(q "$program") < $(q "$script")"
    -n floor "$(q "$floor") $bytes $piece < $(q "$script")")
  if [[ -n "$baseline" ]]; then commands+=(-n baseline "$(q "$baseline") < $(q "$script")"); fi
  rm -f "$work/$1.out"
  hyperfine --shell=bash --style=none --warmup 1 --runs "$runs" --output="$1" \
    --export-csv "$work/$1.csv" "${commands[@]}" >/dev/null
}
# The floor reads its whole script, as the program does: where its input is
# left at the end, read by the shell that gave it (its offset is shared).
reads_whole() { # FILE COMMAND...: whether COMMAND, reading FILE, reads all of it
  local file=$1 at
  shift
  at=$({ "$@" >/dev/null && sed -n 's/^pos:[[:space:]]*//p' /proc/self/fdinfo/0; } <"$file")
  [[ "$at" == "$(stat -c %s "$file")" ]]
}
reads_whole "$work/null.script" "$floor" "$out_bytes" "$piece" ||
  fail "the floor does not read its whole script"
# The check meets its case: a reader of one block does not read it all.
! reads_whole "$work/null.script" head -c 65536 ||
  fail "reads_whole takes a reader of one block for one of the whole script"

measure null
measure pipe

# The pipe's runs went through a pipe: there the kernel's copy costs the floor
# many times its system time into /dev/null, for each ballot (some 70 times).
through_a_pipe() { # NULL.CSV PIPE.CSV
  awk -F, -v n="$ballots" -v p="$(((ballots + 9) / 10))" '
    FNR > 1 && $1 == "floor" { if (FILENAME == ARGV[1]) null = $6 / n; else pipe = $6 / p }
    END { exit !(pipe > 5 * null) }' "$1" "$2"
}
through_a_pipe "$work/null.csv" "$work/pipe.csv" || fail "the pipe's runs did not go through a pipe"
! through_a_pipe "$work/null.csv" "$work/null.csv" ||
  fail "through_a_pipe takes the runs into /dev/null for runs through a pipe"

awk -v n="$ballots" -v bytes="$out_bytes" -v piece="$piece" -v runs="$runs" 'BEGIN {
  printf "script: %d ballots at random, %.1f MiB of output (%d bytes a ballot); medians of %d runs\n",
    n, bytes / 1048576, piece, runs
}'
for sink_and_name in "null $ballots into /dev/null" "pipe $(((ballots + 9) / 10)) through a pipe"; do
  read -r sink n name <<<"$sink_and_name"
  awk -F, -v name="$name" -v n="$n" '
    NR > 1 { median[$1] = $4; user[$1] = $5; sys[$1] = $6 }
    END {
      printf "%s, %d ballots:\n", name, n
      for (c = 1; c <= 3; c++) {
        command = c == 1 ? "program" : c == 2 ? "floor" : "baseline"
        if (!(command in median)) continue
        printf "  %-9s %.3f s (user %.3f s, system %.3f s), %.1f ns a ballot\n", command,
          median[command], user[command], sys[command], median[command] / n * 1e9
      }
      printf "  program / floor: %.2f\n", median["program"] / median["floor"]
      if ("baseline" in median)
        printf "  baseline / floor: %.2f; program / baseline: %.3f\n",
          median["baseline"] / median["floor"], median["program"] / median["baseline"]
    }' "$work/$sink.csv"
done

# Instructions a ballot, which read the same on a busy machine: callgrind's
# count on a script of 100,000 ballots, less its count on a session that only
# leaves, for each program; where valgrind is there.
counted=100000
if command -v valgrind >/dev/null; then
  script "$counted" "$work/count.script"
  printf '0\n' >"$work/leave.script"
  count_bytes=$("$program" <"$work/count.script" | wc -c)
  leave_bytes=$("$program" <"$work/leave.script" | wc -c)
  instructions() { # SCRIPT PROGRAM [ARGUMENT...]
    local script=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$script" 2>&1 >/dev/null |
      sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p'
  }
  a_ballot() { # PROGRAM [ARGUMENT...] (the floor's two counts of bytes stand for its arguments)
    local all none
    if [[ "$1" == "$floor" ]]; then
      all=$(instructions "$work/count.script" "$floor" "$count_bytes" "$piece")
      none=$(instructions "$work/leave.script" "$floor" "$leave_bytes" "$piece")
    else
      all=$(instructions "$work/count.script" "$1")
      none=$(instructions "$work/leave.script" "$1")
    fi
    [[ -n "$all" && -n "$none" ]] || fail "callgrind gave no count of instructions for $1"
    awk -v all="$all" -v none="$none" -v n="$counted" 'BEGIN { printf "%.1f", (all - none) / n }'
  }
  mine=$(a_ballot "$program") least=$(a_ballot "$floor")
  line="instructions a ballot (callgrind, $counted ballots): program $mine, floor $least"
  if [[ -n "$baseline" ]]; then line+=", baseline $(a_ballot "$baseline")"; fi
  echo "$line; program / floor: $(awk -v a="$mine" -v b="$least" 'BEGIN { printf "%.2f", a / b }')"
else
  echo "instructions a ballot: not counted, as valgrind is not there (sudo apt-get install valgrind)"
fi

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
for input_and_name in "null.script script run" "digits 64 MiB line of digits" \
  "letters 64 MiB line of letters" "blanks 64 MiB line of blanks"; do
  read -r input name <<<"$input_and_name"
  memory=$(peak "$work/$input")
  echo "memory, $name: $memory"
done

# Lost output ends the program at once, not after the whole script.
status=0
start=$(date +%s%N)
"$program" <"$work/null.script" >/dev/full || status=$?
end=$(date +%s%N)
echo "script into /dev/full: exit status $status after $(awk -v t="$((end - start))" 'BEGIN { printf "%.3f", t / 1e9 }') s"
