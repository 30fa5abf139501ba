#!/usr/bin/env bash
# quoted_texts.sh must fail on a copy of the texts that is wrong: the README's
# session with one count changed, and with one answer changed; the Windows
# readme with one menu text changed, and with one quote changed. Each must make
# it fail and say what is wrong.
# Usage: quoted_texts_faults.sh PROGRAM PRESET_PROGRAM README WINDOWS_README
set -euo pipefail
program=$1 preset=$2 readme=$3 windows_readme=$4
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
expect_failure() { # NAME FILE SED-EXPRESSION MESSAGE
  local name=$1 file=$2 edit=$3 message=$4 status=0 readme_copy=$readme windows_copy=$windows_readme
  sed "$edit" "$file" >"$work/$name"
  if cmp -s "$file" "$work/$name"; then
    echo "$name: the edit changed nothing in $file"
    failed=$((failed + 1))
    return
  fi
  if [[ "$file" == "$readme" ]]; then readme_copy=$work/$name; else windows_copy=$work/$name; fi
  bash "$here/quoted_texts.sh" "$program" "$preset" "$readme_copy" "$windows_copy" >"$work/$name.log" 2>&1 ||
    status=$?
  if ((status == 0)) || ! grep -q -F "$message" "$work/$name.log"; then
    echo "$name: quoted_texts.sh gave status $status and did not say \"$message\":"
    cat "$work/$name.log"
    failed=$((failed + 1))
  else
    echo "$name: fails, saying \"$(grep -m1 -F "$message" "$work/$name.log")\""
  fi
}
expect_failure a_count "$readme" '0,/Ugo Tamm - 1$/s//Ugo Tamm - 2/' \
  "stretch 2 of the README's session is not what the program writes there:"
expect_failure an_answer "$readme" '0,/Input your choice (1 - 4) : 3$/s//Input your choice (1 - 4) : 2/' \
  "of the README's session is not what the program writes there:"
expect_failure a_menu_text "$windows_readme" '0,/^  2  Find Vote Count/s//  2  Find Votes Count/' \
  'the Windows readme names entry 2 "Find Votes Count", which the menu does not'
expect_failure a_quote "$windows_readme" '0,/"None of These"/s//"None of Those"/' \
  'the Windows readme quotes "None of Those", which the program never writes'
((failed == 0))
