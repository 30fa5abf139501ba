# shellcheck shell=bash
# Sourced by .ci/stages: the Debian package, and Debian's own checks of it.

package_again() { # FOLDER UMASK TZ DPKG-BUILDPACKAGE-OPTION...
  local folder=$1 mask=$2 zone=$3
  shift 3
  as_newcomer git clone -q "$clone" "$folder/voting"
  # shellcheck disable=SC2016 # the script expands its own arguments
  (cd "$folder/voting" && as_newcomer env TZ="$zone" DEB_BUILD_OPTIONS="parallel=$(nproc)" bash -c \
    'umask "$1" && shift && { umask && date +%Z; } >../made-under &&
     debian/write-changelog && dpkg-buildpackage -us -uc "$@"' sh "$mask" "$@")
  stat -f -c %T "$folder" >"$folder/filesystem"
}

# The package in FOLDER was built again under UMASK in the time zone whose
# abbreviation is ZONE, as package_again wrote them down.
built_under() { # FOLDER UMASK ZONE
  local made
  made=$(tr '\n' ' ' <"$1/made-under")
  [[ "$made" == "$2 $3 " ]] || fail "the package in $1 was built under umask and time zone $made, not $2 $3"
}

# The version that the packages must carry: the one that the README's
# debian/write-changelog gave the commit, which is the one place of the rule.
# What is checked of it here is what the rule is for: with items under "##
# Unreleased", a snapshot of VERSION that sorts above the parent commit's (the
# same writer on the parent's tree) and below the next release, and a Debian
# changelog that begins with those items as UNRELEASED; else exactly VERSION,
# as a release.
start_packages_again() {
  version=$(sed -n 's/^  VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt)
  [[ -n "$version" ]] || fail "no VERSION in project() in CMakeLists.txt"
  expected=$(dpkg-parsechangelog -l "$clone/debian/changelog" -S Version)
  # Each item of Unreleased, each of its lines, as the Debian changelog has it.
  items=$(sed -n '/^## Unreleased$/,/^## [0-9]/p' CHANGELOG.md | sed -n -e 's/^- /  * /p;t' -e 's/^  \([^ ]\)/    \1/p')
  if [[ -n "$items" ]]; then
    distribution=UNRELEASED
    [[ "$expected" == "$version+git"* ]] || fail "the snapshot's version $expected is not $version+git..."
    if git -C /ci/voting.git rev-parse -q --verify HEAD~1 >/dev/null; then
      git clone -q /ci/voting.git "$work/parent"
      git -C "$work/parent" checkout -q HEAD~1
      cp debian/write-changelog "$work/parent/debian/write-changelog"
      "$work/parent/debian/write-changelog" "$work/parent.changelog"
      parent=$(dpkg-parsechangelog -l "$work/parent.changelog" -S Version)
      dpkg --compare-versions "$expected" gt "$parent" ||
        fail "the snapshot's version $expected does not sort above its parent commit's, $parent"
      echo "the snapshot's version $expected sorts above its parent commit's, $parent"
    fi
    next=${version%.*}.$((${version##*.} + 1))
    dpkg --compare-versions "$expected" lt "$next" ||
      fail "the snapshot's version $expected does not sort below the next release, $next"
  else
    distribution=unstable
    [[ "$expected" == "$version" ]] || fail "the release's version is $expected, not $version"
  fi
  arch=$(dpkg --print-architecture)

  # The README's package made again by the newcomer, as the README makes it, in
  # clones under folders named as people name theirs: one on the disk, with its
  # source package too, for lintian; one on a tmpfs, under umask 077 and in the
  # time zone of UTC+9. Each package must be the same bytes as the README's.
  # They run while the checks below go on.
  packaged=("$home/packages/$odd" "$home/tmpfs/my c++ (2027) é's")
  as_newcomer mkdir -p "${packaged[0]}" "$home/tmpfs"
  mount -t tmpfs -o mode=1777 tmpfs "$home/tmpfs"
  as_newcomer mkdir -p "${packaged[1]}"
  package_logs=("$logs/package-disk.log" "$logs/package-tmpfs.log")
  package_again "${packaged[0]}" 022 UTC </dev/null >"${package_logs[0]}" 2>&1 &
  package_runs=("$!")
  package_again "${packaged[1]}" 077 Asia/Tokyo -b </dev/null >"${package_logs[1]}" 2>&1 &
  package_runs+=("$!")
}

# The README's package and the same built again in the odd folders: the same
# bytes, what it holds, and the program in it.
check_packages() {
  step "Debian package: the README's, and the same bytes from clones under \"$odd\" and \"${packaged[1]##*/}\""
  for i in 0 1; do
    wait_for "${package_runs[i]}" "${package_logs[i]}" "the package built again in ${packaged[i]}"
    grep 'holds what it should' "${package_logs[i]}"
    ran_the_suite "${package_logs[i]}" "$suite_count"
  done
  sed '/tests passed, 0 tests failed out of/d' "${package_logs[0]}" >"$work/no-tests.log"
  refuses "a package build that ran no test" ran_the_suite "$work/no-tests.log" "$suite_count"
  [[ $(cat "${packaged[0]}/filesystem") != tmpfs && $(cat "${packaged[1]}/filesystem") == tmpfs ]] ||
    fail "the packages were not built again on a disk and on a tmpfs"
  built_under "${packaged[0]}" 0022 UTC
  built_under "${packaged[1]}" 0077 JST
  refuses "a build that varied neither umask nor time zone" built_under "${packaged[0]}" 0077 JST
  deb=$home/voting_${expected}_$arch.deb
  for name in "voting_${expected}_$arch.deb" "voting-dbgsym_${expected}_$arch.deb"; do
    [[ -f "$home/$name" ]] || fail "the README's commands made no $name (made: $(cd "$home" && echo *.deb))"
    for folder in "${packaged[@]}"; do
      cmp "$home/$name" "$folder/$name" || fail "$name from ${folder#"$home/"} differs from the README's"
    done
    sha256sum "$home/$name" | sed "s|$home/||"
  done
  echo "each is the same bytes from the README's clone, from \"$odd\" on the disk and from \"${packaged[1]##*/}\" on a tmpfs under umask 077"
  dpkg-deb -I "$deb" | sed -n 's/^ \(Package\|Version\|Installed-Size\|Section\|Maintainer\|Depends\):/\1:/p'
  dpkg-deb -c "$deb"
  # What it holds and depends on, cmake/check-package checked in the build.
  dpkg-deb -x "$deb" "$work/unpacked"
  expect_session "the packaged program" "$work/unpacked/usr/bin/voting"
  check_flags_once "$clone/debian/build"
  mkdir -p "$work/flags-twice/CMakeFiles/voting.dir"
  sed 's| -std=| -O2 -std=|' "$clone/debian/build/compile_commands.json" >"$work/flags-twice/compile_commands.json"
  cp "$clone/debian/build/CMakeFiles/voting.dir/link.txt" "$work/flags-twice/CMakeFiles/voting.dir/"
  refuses "a compile line with -O2 twice" check_flags_once "$work/flags-twice"
}

# The words of a command line that stand on it more than once, one a line.
flags_twice() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort | uniq -d || true; }

# The compile and link lines of the program in the README's package build
# (FOLDER, its build folder): dpkg-buildflags' flags and the project's own
# each stand once.
check_flags_once() { # FOLDER
  local compile link twice
  compile=$(sed -n 's|^  "command": "\(.* -o CMakeFiles/voting\.dir/src/voting\.cpp\.o .*\)",$|\1|p' \
    "$1/compile_commands.json")
  link=$(cat "$1/CMakeFiles/voting.dir/link.txt")
  [[ -n "$compile" && -n "$link" ]] || fail "no compile or link line of the program in $1"
  printf 'the package build compiles src/voting.cpp with:\n  %s\nand links it with:\n  %s\n' "$compile" "$link"
  for line in "$compile" "$link"; do
    twice=$(flags_twice "$line")
    [[ -z "$twice" ]] || fail "the package build gives these flags twice: ${twice//$'\n'/ }"
  done
}

# The package's version and its changelog's first entry, against the commit and
# CHANGELOG.md.
check_package_version() {
  step "Debian package: its version and changelog, from the commit and CHANGELOG.md"
  carried=$(dpkg-deb -f "$deb" Version)
  same_version "$carried" "$expected"
  refuses "a version the same only up to its +" same_version "${expected%%+*}+git19700101.0.0000000" "$expected"
  changelog="$work/changelog"
  zcat "$work/unpacked/usr/share/doc/voting/changelog.gz" >"$changelog"
  for field_and_value in "Version $expected" "Distribution $distribution"; do
    read -r field value <<<"$field_and_value"
    got=$(dpkg-parsechangelog -l "$changelog" -S "$field")
    [[ "$got" == "$value" ]] || fail "the Debian changelog's first entry has $field $got, not $value"
  done
  # The items of the first entry, every line of each.
  changes=$(dpkg-parsechangelog -l "$changelog" -S Changes | sed -n '/^  /p')
  if [[ -n "$items" && "$changes" != "$items" ]]; then
    fail "$(printf '%s\n' "the Debian changelog's UNRELEASED entry holds:" "$changes" "not, as CHANGELOG.md's Unreleased:" "$items")"
  fi
  echo "version $carried, and its changelog's first entry $distribution with the $(grep -c '^  \* ' <<<"$items") items under Unreleased, every line"
}

# The source package of the README's clone, made after every build of the
# README in it: the same bytes as the one from a fresh clone under "$odd",
# whose .changes lintian reads, and the tree as git has it, less its
# .gitignore, with the Debian changelog that the writer wrote.
check_source_package() {
  step "Debian source package from the README's clone, after all its builds"
  local tarball=voting_$expected.tar.xz held wanted
  if ! (cd "$clone" && as_newcomer dpkg-buildpackage -us -uc -S) >"$logs/source-package.log" 2>&1; then
    tail -n 30 "$logs/source-package.log"
    fail "dpkg-buildpackage -us -uc -S failed in the README's clone"
  fi
  cmp "$home/$tarball" "${packaged[0]}/$tarball" ||
    fail "the source package of the README's clone differs from a fresh clone's"
  held=$(tar -tJf "$home/$tarball" | sed 's|^[^/]*/||' | grep -v -e '/$' -e '^$' | sort)
  wanted=$({ as_newcomer git -C "$clone" ls-files | grep -v -x -F .gitignore; echo debian/changelog; } | sort)
  if [[ "$held" != "$wanted" ]]; then
    fail "$(printf '%s\n' "the source package holds other files than git's (<: only in the package, >: only in git):" \
      "$(diff <(echo "$held") <(echo "$wanted") | grep '^[<>]' | head -n 20)")"
  fi
  echo "$tarball: $(stat -c %s "$home/$tarball") bytes, the $(wc -l <<<"$held") files that git has, and the same bytes as from a fresh clone"
}

# The package's version is the one wanted, whole: a snapshot's differs from
# the one before it only after its +.
same_version() { # CARRIED WANTED
  [[ "$1" == "$2" ]] || fail "the package's version is $1, not $2"
}

# reprotest builds the package twice in fresh copies of the tree, varying
# between the two what a build may meet (its folder, time, time zone, locale,
# umask, home, file order, environment, kernel, processors), and autopkgtest
# runs debian/tests against the installed package. They run while the checks
# below go on. Each build uses every core (parallel=N), as dpkg-buildpackage
# -j does: without it debhelper builds and tests one job at a time. The first
# of reprotest's builds goes without the test suite (nocheck), which the
# README's build ran in the default locale; the second, whose environment
# reprotest varies, gets its DEB_BUILD_OPTIONS without nocheck and runs the
# suite in its varied locale. Both make the same package: BUILD_TESTING makes
# only the tests. The file order is varied through FUSE, where the system has
# it; not the user, which the package builds again above vary, nor the host
# name, which needs a user namespace, and a chroot cannot make one.
start_reprotest_and_autopkgtest() {
  vary=-user_group,-domain_host
  if [[ ! -c /dev/fuse ]]; then vary+=,-fileordering; fi
  git clone -q /ci/voting.git "$work/reprotest"
  (cd "$work/reprotest" && debian/write-changelog &&
    DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" reprotest --verbosity 1 --min-cpus=1 --no-diffoscope \
      --vary="$vary" --vary="environment.variables+=DEB_BUILD_OPTIONS=parallel=$(nproc)" . -- null) \
    </dev/null >"$logs/reprotest.log" 2>&1 &
  reprotest_run=$!
  git clone -q /ci/voting.git "$work/autopkgtest"
  (cd "$work/autopkgtest" && debian/write-changelog && autopkgtest "$deb" ./ -- null) \
    </dev/null >"$logs/autopkgtest.log" 2>&1 &
  autopkgtest_run=$!
}

# lintian on the source and binary packages, and hardening-check on the
# program.
check_lintian_and_hardening() {
  step "lintian and hardening-check"
  # lintian reads the source package and the binary ones, as the .changes of
  # the build under "$odd" lists them, and fails on any tag that it gives, an
  # I: or a P: one too (its status 2), or where it cannot run (its status 1).
  # A tag that the packages accept is an override in debian/, with its reason;
  # one that this release's lintian alone gives is passed here, as
  # .ci/releases.sh lists it. (--show-overrides would print the overrides, but
  # Debian 12's lintian then fails on them too.)
  local number=${release#Debian } own options
  own=${lintian_own_tags[$number]:-}
  options=(-I --pedantic --fail-on error,warning,info,pedantic)
  if [[ -n "$own" ]]; then options+=(--suppress-tags "$own"); fi
  # lintian is given the .changes by a name without its folder: it takes a path
  # with a letter beyond ASCII (the é) for Latin-1, and then finds no file.
  changes_file=voting_${expected}_$arch.changes
  [[ -f "${packaged[0]}/$changes_file" ]] || fail "no .changes to give lintian: ${packaged[0]}/$changes_file"
  status=0
  (cd "${packaged[0]}" && lintian "${options[@]}" "$changes_file") >"$logs/lintian" 2>"$logs/lintian.err" ||
    status=$?
  echo "lintian ${options[*]} $changes_file, in ${packaged[0]#"$home/"}:"
  cat "$logs/lintian"
  grep -v -x -F 'running with root privileges is not recommended!' "$logs/lintian.err" || true
  if ((status != 0)); then fail "lintian has more to say of the packages than their overrides (status $status)"; fi
  echo "lintian passes the packages, with the overrides of debian/:"
  find debian -name '*lintian-overrides' -exec sed -e '/^#/d' -e '/^$/d' -e 's/^/  /' {} +
  # The five features that the build asks for must each be there. hardening-check
  # looks for more (.ci/releases.sh says what, for each release), and then exits
  # 1, so its status is not taken, but its word on each of the five.
  hardening-check "$work/unpacked/usr/bin/voting" >"$logs/hardening" 2>&1 || true
  cat "$logs/hardening"
  for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
    "Read-only relocations" "Immediate binding"; do
    grep -q "^ $feature: yes" "$logs/hardening" || fail "not hardened: $feature"
  done
}

# What reprotest and autopkgtest, started before, said of the package.
check_reprotest_and_autopkgtest() {
  step "reprotest and autopkgtest of the package"
  wait_for "$reprotest_run" "$logs/reprotest.log" "reprotest (two builds of the package differ, or one failed)"
  grep -E '^(INFO:reprotest:build "experiment-1"|INFO:reprotest.build:)' "$logs/reprotest.log" || true
  sed -n '/^Reproduction successful$/,$p' "$logs/reprotest.log"
  grep -q -x 'Reproduction successful' "$logs/reprotest.log" || fail "reprotest did not say that the builds are the same"
  ran_the_suite "$logs/reprotest.log" "$suite_count"
  wait_for "$autopkgtest_run" "$logs/autopkgtest.log" "autopkgtest of the package"
  sed -n '/@@@@@@@@@@@@@@@@@@@@ summary$/,/^[^ ]* *[A-Z]*$/p' "$logs/autopkgtest.log"
  grep -E '^\[  PASSED  \] [0-9]+ tests\.$' "$logs/autopkgtest.log"
  ran_the_installed_program "$logs/autopkgtest.log"
  printf '%s\n' "the target suite runs $work/autopkgtest/build/voting, from voting: /usr/bin/voting" \
    >"$work/built-program.log"
  refuses "an autopkgtest that ran a program it built" ran_the_installed_program "$work/built-program.log"
}

# The autopkgtest in LOG ran the target suite against the installed program,
# as debian/tests/target-suite says, not against one that it built.
ran_the_installed_program() { # LOG
  grep -q -x -F 'the target suite runs /usr/bin/voting, from voting: /usr/bin/voting' "$1" ||
    fail "the autopkgtest did not run the installed /usr/bin/voting: $(grep -m 1 '^the target suite runs' "$1" || echo "it does not say what it ran")"
}

# The package build in LOG ran the test suite, every test passed, as many as
# the test command's (COUNT): a build that ran none would check nothing.
ran_the_suite() { # LOG COUNT
  grep -q -x -F "100% tests passed, 0 tests failed out of $2" "$1" ||
    fail "the package build did not run the $2 tests of the test command: $(grep -m 1 'tests passed' "$1" || echo "no ctest summary")"
}
