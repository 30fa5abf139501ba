#!/usr/bin/env bash
# The manual page against the built program. Each text it quotes (in \(lq and
# \(rq) is one the program writes, byte for byte; and its examples, run as they
# stand, give their output: each "$ command" line in an .EX block, whose
# following lines up to .EE are the exact output. Its date is that of the
# newest version in the changelog: a release sets both.
# Usage: manual_page.sh PROGRAM PRESET_PROGRAM PAGE CHANGELOG
set -euo pipefail
program=$1 preset=$2 page=$3 changelog=$4

# The program is reached by the name the page uses; the examples run in the
# same folder, where the files they make are thrown away.
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
ln -s "$(cd "$(dirname "$program")" && pwd)/$(basename "$program")" "$bin/voting"
export PATH="$bin:$PATH"

# The roff escapes the examples use, as the page shows them.
plain() { sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(ha/^/g' -e 's/\\e/\\/g'; }

# Every text the program has, in one session: the menu and its error, a rejected
# ballot, a refused vote (the count preset at its limit), an accepted one, the
# report, the leader and the no-win warning.
texts=$("$preset" spoiledtvotes=2147483647 <<<$'3\n4\n1\n9\n1\n5\n1\n3\n2\n3\n0')
quotes=0 failed=0
while IFS= read -r quote; do
  quote=${quote#\\(lq} quote=${quote%\\(rq}
  quote=${quote# \"} quote=${quote%\" } # the macro argument of .RB \(lq "TEXT" \(rq
  quote=$(printf '%s\n' "$quote" | plain)
  quotes=$((quotes + 1))
  if [[ "$texts" != *"$quote"* ]]; then
    failed=$((failed + 1))
    echo "the page quotes \"$quote\", which the program never writes"
  fi
done < <(grep -oE '\\\(lq([^\\]|\\[^(])*\\\(rq' "$page")
((quotes > 0)) || { echo "no quoted texts found in $page"; exit 1; }

page_date=$(sed -n 's/^\.TH VOTING 1 \([^ ]*\) .*/\1/p' "$page")
release=$(sed -n 's/^## \([^ ]*\) (\([0-9-]*\))$/\1 \2/p' "$changelog" | head -n 1)
if [[ "$page_date" != "${release#* }" ]]; then
  failed=$((failed + 1))
  echo "the page is dated ${page_date:-nowhere} (.TH), but its version, ${release% *}, is of ${release#* }"
fi

examples=0 command="" expected=""
in_example=false
while IFS= read -r line; do
  case $line in
  .EX) in_example=true command="" expected="" ;;
  .EE)
    in_example=false
    examples=$((examples + 1))
    actual=$(cd "$bin" && bash -c "$command" 2>&1) || true
    if [[ "$actual" != "$expected" ]]; then
      failed=$((failed + 1))
      echo "example $examples: $command"
      diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
    fi
    ;;
  *)
    if $in_example; then
      text=$(printf '%s\n' "$line" | plain)
      if [[ -z "$command" && $text == '$ '* ]]; then
        command=${text#\$ }
      else
        expected+="${expected:+$'\n'}$text"
      fi
    fi
    ;;
  esac
done <"$page"

((examples > 0)) || { echo "no examples found in $page"; exit 1; }
echo "$quotes quoted texts and $examples examples: $((quotes + examples - failed)) passed, $failed failed"
((failed == 0))
