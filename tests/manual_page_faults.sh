#!/usr/bin/env bash
# manual_page.sh must fail on a page that is wrong: a copy with one quoted text
# changed by a byte, and one with a line of an example's output changed, must
# each make it fail and say what is wrong; and so must one dated otherwise than
# the newest version.
# Usage: manual_page_faults.sh PROGRAM PRESET_PROGRAM PAGE CHANGELOG
set -euo pipefail
program=$1 preset=$2 page=$3 changelog=$4
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
expect_failure() { # NAME SED-EXPRESSION MESSAGE
  local name=$1 edit=$2 message=$3 status=0
  sed "$edit" "$page" >"$work/$name.1"
  if cmp -s "$page" "$work/$name.1"; then
    echo "$name: the edit changed nothing in the page"
    failed=$((failed + 1))
    return
  fi
  bash "$here/manual_page.sh" "$program" "$preset" "$work/$name.1" "$changelog" >"$work/$name.log" 2>&1 ||
    status=$?
  if ((status == 0)) || ! grep -q -F "$message" "$work/$name.log"; then
    echo "$name: manual_page.sh gave status $status and did not say \"$message\":"
    cat "$work/$name.log"
    failed=$((failed + 1))
  else
    echo "$name: fails, saying \"$(grep -m1 -F "$message" "$work/$name.log")\""
  fi
}
expect_failure a_quoted_text '0,/Invalid Choice/s//Invalid Choise/' \
  'the page quotes "Error: Invalid Choise", which the program never writes'
expect_failure an_example '0,/^\[Gerwin Pemsley\]$/s//[Gerwin Pemsly]/' 'example 2:'
expect_failure the_date '1s/^\(\.TH VOTING 1 \)[0-9-]*/\11999-01-01/' 'the page is dated 1999-01-01 (.TH)'
((failed == 0))
