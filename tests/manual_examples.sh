#!/usr/bin/env bash
# The manual page's examples, run as they stand against the built program: each
# "$ command" line in an .EX block, whose following lines up to .EE are the
# exact output. Usage: manual_examples.sh PROGRAM PAGE
set -euo pipefail
program=$1 page=$2

# The program is reached by the name the page uses.
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
ln -s "$(cd "$(dirname "$program")" && pwd)/$(basename "$program")" "$bin/voting"
export PATH="$bin:$PATH"

# The roff escapes the examples use, as the page shows them.
plain() { sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(ha/^/g' -e 's/\\e/\\/g'; }

examples=0 failed=0 command="" expected=""
in_example=false
while IFS= read -r line; do
  case $line in
  .EX) in_example=true command="" expected="" ;;
  .EE)
    in_example=false
    examples=$((examples + 1))
    actual=$(bash -c "$command" 2>&1) || true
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
echo "$((examples - failed)) passed, $failed failed"
((failed == 0))
