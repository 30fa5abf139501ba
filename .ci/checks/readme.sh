# shellcheck shell=bash
# Sourced by .ci/stages: the newcomer's system, and the walk of README.md and
# CONTRIBUTING.md top to bottom, with the checks that CI ties to some of their
# commands (kind_of).

# /dev/shm is a tmpfs of the fresh system's own, which does not hold MARKER, a
# file that .ci/run made in the machine's.
own_shm() { # MARKER
  [[ "$(stat -f -c %T /dev/shm)" == tmpfs ]] || fail "/dev/shm is no tmpfs"
  [[ ! -e "/dev/shm/$1" ]] || fail "/dev/shm is the machine's, which holds $1"
}

# The system as a newcomer has it: package lists, git (the README starts from a
# clone), sudo for an ordinary user, and no questions from the packages that
# apt installs, since nobody is there to answer.
newcomer_system() {
  step "the newcomer's system: package lists, git, sudo and an ordinary user"
  own_shm "${SHM_MARKER:?.ci/run names the file of its /dev/shm}"
  : >"/dev/shm/$SHM_MARKER.here"
  refuses "a /dev/shm that holds the machine's file" own_shm "$SHM_MARKER.here"
  rm "/dev/shm/$SHM_MARKER.here"
  echo 'debconf debconf/frontend select Noninteractive' | debconf-set-selections
  apt-get update -qq
  apt-get install -qq git sudo >/dev/null
  useradd --uid 1000 --home-dir "$home" --shell /bin/bash "$user"
  chown -R "$user:$user" "$home"
  echo "$user ALL=(ALL) NOPASSWD: ALL" >"/etc/sudoers.d/$user"
}

# ---- CI's checks on what README commands did, each run just after the command
# it is for, and the closing lines of each test command's output, for the log.
# Every kind must find its command: a README that no longer has it would
# otherwise pass unchecked.
kinds=(tests sanitize install uninstall package windows s390x msan fuzz bench)
kind_of() { # COMMAND
  case "$1" in
  "cmake -S . -B build "*" ctest "*) echo tests ;;
  "cmake --preset sanitize "*" ctest "*) echo sanitize ;;
  "sudo cmake --install build") echo install ;;
  *"rm -f -- < build/install_manifest.txt"*) echo uninstall ;;
  "sudo apt install \"../voting_"*".deb\"") echo package ;;
  "VOTING_TEST_TARGET=\"wine "*) echo windows ;;
  "VOTING_TEST_TARGET=\"qemu-s390x "*) echo s390x ;;
  "VOTING_TEST_TARGET=\"env build-msan\" "*) echo msan ;;
  *"/voting_fuzz "*) echo fuzz ;;
  *"bench/run.sh"*) echo bench ;;
  esac
}
session() { printf '1\n3\n2\n3\n0\n' | "$@"; }
# The program that COMMAND runs must answer the sample session as the test
# command's build does: its answer is kept the first time it is needed.
expect_session() { # WHAT COMMAND...
  local what=$1
  shift
  if [[ ! -f "$work/expected" ]]; then
    [[ -x "$clone/build/voting" ]] ||
      fail "no build/voting yet to compare $what with: the README's build comes first"
    session "$clone/build/voting" >"$work/expected"
  fi
  session "$@" | cmp - "$work/expected" ||
    fail "$what answers the sample session otherwise than the built one"
  echo "$what answers the sample session as the built program does"
}
# The tests that failed in a log, as ctest's summary (or GoogleTest's) names
# them, and the first lines of the first failure's difference; nothing where
# none failed.
failures_of() { # LOG
  local failed
  failed=$(sed -n '/^The following tests FAILED:$/,/^$/p' "$1" | sed '1d;/^$/d')
  if [[ -z "$failed" ]]; then failed=$(grep -E '^\[  FAILED  \] [A-Za-z_]+\.' "$1" | sed 's/ ([0-9]* ms)$//' | sort -u); fi
  if [[ -z "$failed" ]]; then return 0; fi
  # shellcheck disable=SC2001 # a substitution on each line, which ${//} cannot make
  printf '\n  the tests that failed:\n%s\n  the first difference:\n' "$(sed 's/^[[:space:]]*/    /' <<<"$failed")"
  grep -m 1 -A 8 -E ': Failure$' "$1" | sed -e '/^\[  FAILED  \]/,$d' -e 's/^/    /' || true
}
# ctest's closing lines: how many passed of how many, and the time.
ctest_summary() { sed -n '/^[0-9]*% tests passed, /,$p' "$1" | grep -v '^$' || true; }
# The test command must skip no test in this build: one that did would check
# nothing where it is meant to. Its build then gives the expected session and
# the count of tests that the suite for other targets has.
after_tests() { # LOG
  local skipped
  ctest_summary "$1"
  skipped=$(sed -n '/^The following tests did not run:/,/^$/p' "$1")
  if [[ -n "$skipped" ]]; then fail "$skipped"; fi
  # The count of the suite, which the package's build must run too.
  suite_count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$1")
  target_count=$("$clone/build/tests/voting_target_tests" --gtest_list_tests | grep -c '^  ' || true)
  ((target_count > 0)) || fail "build/tests/voting_target_tests lists no test"
}
# The sanitizer build skips the counts of system calls, which its run time
# changes: its summary says how many.
after_sanitize() { ctest_summary "$1"; }
# The suite for other targets must pass every test that it has natively, none
# skipped: a run that passed fewer would have checked less.
after_target_suite() { # LOG
  local passed
  grep '^\[==========\] .* ran\.' "$1" || true
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' "$1")
  if [[ "$passed" != "$target_count" ]] || grep -q '^\[  SKIPPED \]' "$1"; then
    fail "${passed:-no} tests passed of the $target_count that voting_target_tests has"
  fi
  echo "all $passed target tests passed"
}
after_windows() { after_target_suite "$1"; }
after_s390x() { after_target_suite "$1"; }
after_msan() { after_target_suite "$1"; }
# The files that `sudo cmake --install build` must put in /usr/local.
after_install() {
  local file
  for file in bin/voting share/man/man1/voting.1 share/doc/voting/LICENSE; do
    [[ -f "/usr/local/$file" ]] || fail "not installed: /usr/local/$file"
  done
  expect_session "the installed program" /usr/local/bin/voting
}
# What the README says the uninstall leaves, and nothing more.
after_uninstall() {
  local left
  left=$(comm -13 "$work/usr-local-before" <(find /usr/local | sort) | tr '\n' ' ')
  if [[ "$left" != "/usr/local/share/doc /usr/local/share/man/man1 " ]]; then
    fail "after the uninstall /usr/local has more than before, or other than the README says: $left"
  fi
  echo "left in /usr/local, as the README says: $left"
}
# The installed package's fields, and its program: the package that the
# README just built.
after_package() {
  local built installed
  dpkg -s voting | sed -n 's/^\(Version\|Installed-Size\|Depends\):/  \1:/p'
  built=$(dpkg-parsechangelog -l "$clone/debian/changelog" -S Version)
  installed=$(dpkg-query -W -f '${Version}' voting)
  [[ "$installed" == "$built" ]] || fail "the README installed voting $installed, not the $built just built"
  expect_session "the installed package's program" /usr/bin/voting
}
# libFuzzer's last line: how many inputs it ran, in how long.
after_fuzz() { tail -n 1 "$1"; }
# The benchmark prints its figures and nothing else, among them the count of
# instructions a ballot, since the guide installs valgrind before it.
after_bench() {
  cat "$1"
  grep -q '^instructions a ballot (callgrind, ' "$1" || fail "bench/run.sh counted no instructions a ballot"
}

# The README, top to bottom, then the contributors' guide: each command ("$ "
# in a block) once, in its order, as the newcomer, each followed by the check
# of its kind, where it has one.
walk_the_docs() {
  step "README.md and CONTRIBUTING.md, top to bottom, as $user in a fresh Debian"
  # Each command ("$ " in a block), after the name of its file and a tab.
  for doc in README.md CONTRIBUTING.md; do
    sed -n "s/^    \\$ /$doc\t/p" "$clone/$doc"
  done >"$logs/commands"
  if ! grep -q $'\tsudo ' "$logs/commands" || ! grep -q -v $'\tsudo ' "$logs/commands"; then
    fail "README.md gives no commands, or none with sudo or none without"
  fi
  tests_commands=$(while IFS=$'\t' read -r doc command; do
    if [[ "$(kind_of "$command")" == tests ]]; then echo "$command"; fi
  done <"$logs/commands")
  if [[ $(wc -l <<<"$tests_commands") != 1 || -z "$tests_commands" ]]; then
    fail "README.md must give one test command (cmake -S . -B build ... ctest ...): $tests_commands"
  fi
  declare -gA checked=()
  n=0 target_count=0 walk_times=()
  while IFS=$'\t' read -r doc command; do
    n=$((n + 1))
    log="$logs/command-$n"
    printf '\n---- %s\n' "$command"
    progress "  $doc, command $n: $command"
    kind=$(kind_of "$command")
    if [[ "$kind" == install ]]; then find /usr/local | sort >"$work/usr-local-before"; fi
    start=$SECONDS
    status=0
    (cd "$clone" && as_newcomer bash -c "$command") </dev/null >"$log.out" 2>"$log.err" || status=$?
    walk_times+=("$(printf '%5d s  %s' $((SECONDS - start)) "$command")")
    if ((status != 0)); then
      echo "---- what it wrote on standard output, without the tests that passed (the last 60 lines):"
      grep -v -E '^\[ +(RUN|OK) +\]|^ +Start +[0-9]+:|^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' "$log.out" |
        tail -n 60 || true
      echo "---- what it wrote on standard error (the last 60 lines):"
      tail -n 60 "$log.err"
      fail "$doc, command $n failed with status $status: $command$(failures_of "$log.out")"
    fi
    cat "$log.err" >>"$log.out" # from here on one log
    if [[ -n "$kind" ]]; then
      "after_$kind" "$log.out"
      checked[$kind]=1
    fi
  done <"$logs/commands"
  for kind in "${kinds[@]}"; do
    [[ -n "${checked[$kind]:-}" ]] || fail "no README command that the check '$kind' is for"
  done
  echo "all $n commands of the README and the guide ran in order and passed; each took:"
  printf '%s\n' "${walk_times[@]}"
  stop_wine
}
