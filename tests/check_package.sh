#!/usr/bin/env bash
# cmake/check-package on small packages of its own: one that holds what the
# program's package must (the program and its manual page, owned by root, in
# /usr, no file empty, depending on the C library alone) passes, with an
# override or a NEWS file beside them too; one that lacks any of it fails,
# saying what.
# Usage: check_package.sh TREE
set -euo pipefail
check=$1/cmake/check-package
# shellcheck source=tests/expect_failure.sh
source "$(dirname "$0")/expect_failure.sh"

# package NAME DEPENDS EDIT: a .deb of the program's files, made from a folder
# in which the shell command EDIT has run first.
package() {
  local root=$work/$1
  mkdir -p "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$root/usr/share/doc/voting"
  printf 'Package: voting\nVersion: 1.2.0\nArchitecture: all\nMaintainer: Tester <tester@voting.invalid>\nDepends: %s\nDescription: a test\n' \
    "$2" >"$root/DEBIAN/control"
  printf '#!/bin/sh\n' >"$root/usr/bin/voting"
  chmod 0755 "$root/usr/bin/voting"
  echo page | gzip -n >"$root/usr/share/man/man1/voting.1.gz"
  echo copyright >"$root/usr/share/doc/voting/copyright"
  (cd "$root" && eval "$3")
  dpkg-deb --root-owner-group -Zgzip -b "$root" "$work/$1.deb" >/dev/null
  echo "$work/$1.deb"
}

libc='libc6 (>= 2.34)'
while IFS='|' read -r name depends edit message; do
  deb=$(package "$name" "$depends" "$edit")
  status=0
  "$check" "$deb" >"$work/$name.log" 2>&1 || status=$?
  if [[ -z "$message" ]]; then
    if ((status != 0)); then
      fault "$name: check-package failed it: $(cat "$work/$name.log")"
    fi
  elif ((status == 0)) || ! grep -q -F "$message" "$work/$name.log"; then
    fault "$name: check-package gave status $status and did not say \"$message\": $(cat "$work/$name.log")"
  else
    echo "$name: fails, saying \"$(grep -m 1 -F "$message" "$work/$name.log")\""
  fi
done <<EOF2
what_it_must_hold|$libc|true|
an_override_and_a_news_file_too|$libc|mkdir -p usr/share/lintian/overrides && echo tag >usr/share/lintian/overrides/voting && gzip -n <<<news >usr/share/doc/voting/NEWS.Debian.gz|
an_empty_file|$libc|: >usr/share/doc/voting/README.Debian|holds an empty file: ./usr/share/doc/voting/README.Debian
a_file_outside_usr|$libc|mkdir etc && echo x >etc/voting.conf|holds entries outside /usr
no_program|$libc|rm usr/bin/voting|has no ./usr/bin/voting
no_manual_page|$libc|rm usr/share/man/man1/voting.1.gz|has no ./usr/share/man/man1/voting.1.gz
a_program_that_is_no_program|$libc|chmod 0644 usr/bin/voting|has no ./usr/bin/voting of mode -rwxr-xr-x
nothing_at_all|$libc|rm -r usr|has no ./usr/bin/voting
a_dependency_beyond_the_c_library|$libc, libstdc++6 (>= 12)|true|depends on more than the C library: $libc, libstdc++6 (>= 12)
EOF2
((failed == 0))
