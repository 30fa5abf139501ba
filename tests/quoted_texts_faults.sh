#!/usr/bin/env bash
# quoted_texts.sh must fail on a copy of the texts that is wrong: the README's
# session with one count changed, with one answer changed, and with a stretch
# out of its order; the Windows readme with one menu text changed, and with
# one quote changed. Each must make it fail and say what is wrong.
# Usage: quoted_texts_faults.sh PROGRAM PRESET_PROGRAM README WINDOWS_README
set -euo pipefail
program=$1 preset=$2 readme=$3 windows_readme=$4
here=$(dirname "$0")
# shellcheck source=tests/expect_failure.sh
source "$here/expect_failure.sh"

check=(bash "$here/quoted_texts.sh" "$program" "$preset" "$readme" "$windows_readme")
expect_failure a_count "$readme" '0,/Ugo Tamm - 1$/s//Ugo Tamm - 2/' \
  "stretch 2 of the README's session is not what the program writes there:" "${check[@]}"
expect_failure an_answer "$readme" '0,/Input your choice (1 - 4) : 3$/s//Input your choice (1 - 4) : 2/' \
  "of the README's session is not what the program writes there:" "${check[@]}"
# A stretch that the program writes, but earlier: the stretches are found in
# their order, each after the one before.
expect_failure a_stretch_out_of_order "$readme" '/^     Please enter your choice : 0$/a\
     ...\
     1. Cast the Vote' \
  "of the README's session is not what the program writes there:" "${check[@]}"
expect_failure a_menu_text "$windows_readme" '0,/^  2  Find Vote Count/s//  2  Find Votes Count/' \
  'the Windows readme names entry 2 "Find Votes Count", which the menu does not' "${check[@]}"
expect_failure a_quote "$windows_readme" '0,/"None of These"/s//"None of Those"/' \
  'the Windows readme quotes "None of Those", which the program never writes' "${check[@]}"
((failed == 0))
