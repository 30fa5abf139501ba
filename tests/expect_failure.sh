# shellcheck shell=bash
# Sourced by the tests that a check fails on a wrong copy of what it checks,
# or on a case of their own.
#
# expect_failure NAME FILE EDIT MESSAGE COMMAND...: copies FILE, with the sed
# expression EDIT made in it, to $work/NAME; runs COMMAND with each argument
# that is FILE replaced by the copy; and counts in `failed` unless the edit
# changed something and COMMAND then fails, saying MESSAGE. The copies go in a
# folder of their own, removed at the end; the caller ends with ((failed == 0)).
#
# fault WORDS...: says WORDS and counts in `failed`, for a caller's own cases.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fault() {
  echo "$*"
  failed=$((failed + 1))
}

expect_failure() {
  local name=$1 file=$2 edit=$3 message=$4 status=0 argument
  shift 4
  sed "$edit" "$file" >"$work/$name"
  if cmp -s "$file" "$work/$name"; then
    echo "$name: the edit changed nothing in $file"
    failed=$((failed + 1))
    return
  fi
  local command=()
  for argument in "$@"; do
    if [[ "$argument" == "$file" ]]; then command+=("$work/$name"); else command+=("$argument"); fi
  done
  "${command[@]}" >"$work/$name.log" 2>&1 || status=$?
  if ((status == 0)) || ! grep -q -F "$message" "$work/$name.log"; then
    echo "$name: ${command[*]:0:2} gave status $status and did not say \"$message\":"
    cat "$work/$name.log"
    failed=$((failed + 1))
  else
    echo "$name: fails, saying \"$(grep -m1 -F "$message" "$work/$name.log")\""
  fi
}
