# shellcheck shell=bash
# Sourced by .ci/stages: the program on other processors, under qemu-user.

# ---- Other processors, each cross preset of CMakePresets.json, built here;
# but those that the README's commands built and ran the target suite on
# (IBM Z, s390x, which is big-endian). Those built here run the target suite
# under qemu, its sample session among its rows; the i686 build also runs it
# without qemu, through its own loader, as a 64-bit x86 system runs it. They
# run at once, each with a log of its own.

# Runs the target suite through a VOTING_TEST_TARGET, and wants every test
# passed.
run_target() { # NAME VOTING_TEST_TARGET
  local log="$logs/target-$1.log" status=0
  as_newcomer env VOTING_TEST_TARGET="$2" ./build/tests/voting_target_tests >"$log" 2>&1 || status=$?
  if ((status != 0)); then
    grep -v -E '^\[ +(RUN|OK) +\]' "$log"
    fail "$1: the target suite failed (status $status)"
  fi
  echo -n "$1: "
  after_target_suite "$log"
}
other_processor() { # PRESET TRIPLET QEMU
  if [[ ! -x "build-$1/voting" ]]; then
    as_newcomer cmake --preset "$1" >"$logs/build-$1.log" 2>&1
    as_newcomer cmake --build --preset "$1" -j "$(nproc)" >>"$logs/build-$1.log" 2>&1
    file -b "build-$1/voting"
    run_target "$1" "$3 -L /usr/$2 build-$1"
  else
    file -b "build-$1/voting"
    echo "$1: built by the README's commands, which ran its target suite"
  fi
}

# Every configure preset that inherits "cross" is listed, as a plain count of
# them in CMakePresets.json finds them: a list that left one out would leave
# its processor unbuilt. LIST is cmake/cross-presets.cmake, or a copy.
presets_all_listed() { # LIST PRESETS
  local listed inheriting
  listed=$(cmake -P "$1" | grep -c . || true)
  inheriting=$(grep -c '"inherits": "cross"' "$2" || true)
  ((listed == inheriting && listed > 0)) ||
    fail "$1 lists $listed presets, where $2 has $inheriting that inherit \"cross\""
}

# The processors are the presets that inherit "cross" (CMakePresets.json, as
# cmake/cross-presets.cmake lists them), each with its Debian triplet; qemu's
# name comes from the triplet's processor, as Debian names it. The README must
# install each one's cross compiler, else its walk lacks it.
check_processors() {
  presets_all_listed cmake/cross-presets.cmake CMakePresets.json
  mkdir -p "$work/presets/cmake"
  cp CMakePresets.json "$work/presets/"
  sed 's/math(EXPR last "${count} - 1")/math(EXPR last "${count} - 2")/' cmake/cross-presets.cmake \
    >"$work/presets/cmake/cross-presets.cmake"
  refuses "a list of the presets that leaves the last out" presets_all_listed \
    "$work/presets/cmake/cross-presets.cmake" "$work/presets/CMakePresets.json"
  processors=()
  readme_apt=" $(grep -E '^    \$ sudo apt-get install ' README.md | tr '\n' ' ') "
  while read -r preset triplet; do
    machine=${triplet%%-*}
    if [[ "$machine" == i686 ]]; then machine=i386; fi
    processors+=("$preset $triplet qemu-$machine")
    [[ "$readme_apt" == *" g++-$triplet "* ]] ||
      fail "the preset $preset cross-compiles for $triplet, but no apt-get line of README.md installs g++-$triplet"
  done < <(cmake -P cmake/cross-presets.cmake)
  ((${#processors[@]} > 0)) || fail "cmake/cross-presets.cmake lists no preset that inherits \"cross\""
  step "other processors under qemu: ${processors[*]%% *}; and i686 natively"
  pids=()
  for preset_triplet_qemu in "${processors[@]}"; do
    read -r preset triplet qemu <<<"$preset_triplet_qemu"
    other_processor "$preset" "$triplet" "$qemu" >"$logs/$preset.log" 2>&1 &
    pids+=("$preset:$!")
  done
  failed=()
  for preset_pid in "${pids[@]}"; do
    status=0
    preset=${preset_pid%%:*}
    wait "${preset_pid#*:}" || status=$?
    printf -- '-- %s\n' "$preset"
    cat "$logs/$preset.log"
    if ((status != 0)); then
      # The cause, where the build failed: its own last lines.
      if [[ -f "$logs/build-$preset.log" && ! -x "build-$preset/voting" ]]; then
        printf -- '-- the last lines of the build of %s:\n' "$preset"
        tail -n 20 "$logs/build-$preset.log"
      fi
      failed+=("$preset")
    fi
  done
  if ((${#failed[@]})); then fail "failed on other processors: ${failed[*]}"; fi
  # And the same way, a build that fails in the background is seen to fail: a
  # preset that does not exist cannot configure.
  status=0
  other_processor no-such-preset no-such-linux-gnu qemu-none >"$logs/no-such-preset.log" 2>&1 &
  wait "$!" || status=$?
  ((status != 0)) || fail "a build of a preset that does not exist, in the background, ended with status 0"
  echo "a build in the background that cannot configure fails (status $status), as it must"
  run_target "i686, natively" "/usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib build-i686"
}
