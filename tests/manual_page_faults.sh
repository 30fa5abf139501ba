#!/usr/bin/env bash
# manual_page.sh must fail on a page that is wrong: a copy with one quoted text
# changed by a byte, and one with a line of an example's output changed, must
# each make it fail and say what is wrong; and so must one dated otherwise than
# the newest version.
# Usage: manual_page_faults.sh PROGRAM PRESET_PROGRAM PAGE CHANGELOG
set -euo pipefail
program=$1 preset=$2 page=$3 changelog=$4
here=$(dirname "$0")
# shellcheck source=tests/expect_failure.sh
source "$here/expect_failure.sh"

check=(bash "$here/manual_page.sh" "$program" "$preset" "$page" "$changelog")
expect_failure a_quoted_text.1 "$page" '0,/Invalid Choice/s//Invalid Choise/' \
  'the page quotes "Error: Invalid Choise", which the program never writes' "${check[@]}"
expect_failure an_example.1 "$page" '0,/^\[Gerwin Pemsley\]$/s//[Gerwin Pemsly]/' 'example 2:' \
  "${check[@]}"
expect_failure the_date.1 "$page" '1s/^\(\.TH VOTING 1 \)[0-9-]*/\11999-01-01/' \
  'the page is dated 1999-01-01 (.TH)' "${check[@]}"
((failed == 0))
