#!/usr/bin/env bash
# The copies of the program's texts outside the manual page, against the built
# program: the README's sample session, and the Windows readme's menu.
#
# The session is the indented block under "## A session": the program's output
# with each answer after its prompt, as a terminal shows it, where a line "..."
# stands for what it cuts short; the README cannot show a line's closing blank,
# so none is compared. Its answers are the numbers after its prompts. The
# Windows readme names each menu entry ("  1  Cast the Vote: ...") as the menu
# does, all of them, and each text it quotes in double quotes is the program's.
# Usage: quoted_texts.sh PROGRAM PRESET_PROGRAM README WINDOWS_README
set -euo pipefail
program=$1 preset=$2 readme=$3 windows_readme=$4
failed=0
fault() {
  echo "$*"
  failed=$((failed + 1))
}
no_closing_blanks() { sed -e 's/ *$//'; }

# ---- The README's session.
block=$(sed -n '/^## A session$/,/^## /p' "$readme" | sed -n -e 's/^    //p' -e '/^$/p' |
  sed -e '/./,$!d') # its indented lines and the empty ones between, from the first
[[ -n "$block" ]] || fault "$readme has no session under \"## A session\""
menu_prompt="Please enter your choice : "
ballot_prompt="Input your choice (1 - 4) : "
answers=()
while IFS= read -r line; do
  if [[ "$line" =~ (Please\ enter\ your\ choice|Input\ your\ choice\ \(1\ -\ 4\))\ :\ ([0-9]+)$ ]]; then
    answers+=("${BASH_REMATCH[2]}")
  fi
done <<<"$block"
((${#answers[@]} > 0)) || fault "the README's session answers no prompt"

# The program's output with each answer after the prompt it answers.
output=$(printf '%s\n' "${answers[@]}" | "$program")
transcript=""
rest=$output
for answer in "${answers[@]}"; do
  before_menu=${rest%%"$menu_prompt"*}
  before_ballot=${rest%%"$ballot_prompt"*}
  if ((${#before_menu} <= ${#before_ballot})) && [[ "$before_menu" != "$rest" ]]; then
    prompt=$menu_prompt before=$before_menu
  elif [[ "$before_ballot" != "$rest" ]]; then
    prompt=$ballot_prompt before=$before_ballot
  else
    fault "the program asks for fewer answers than the README's session gives"
    break
  fi
  transcript+="$before$prompt$answer"$'\n'
  rest=${rest:$((${#before} + ${#prompt}))}
done
transcript+=$rest
transcript=$(no_closing_blanks <<<"$transcript")

# Each stretch of the session, between its "..." lines, in the transcript in turn.
stretches=0
stretch=""
left=$transcript
check_stretch() {
  stretches=$((stretches + 1))
  local text
  text=$(no_closing_blanks <<<"$stretch")
  if [[ -z "$text" ]]; then return; fi
  if [[ "${left#*"$text"}" == "$left" ]]; then
    fault "stretch $stretches of the README's session is not what the program writes there:"
    printf '%s\n' "$text" | sed 's/^/    /'
  else
    left=${left#*"$text"}
  fi
}
while IFS= read -r line; do
  if [[ "$line" =~ ^\ *\.\.\.$ ]]; then
    check_stretch
    stretch=""
  else
    stretch+="${stretch:+$'\n'}$line"
  fi
done <<<"$block"
check_stretch

# ---- The Windows readme's menu and quotes.
menu=$(printf '0\n' | "$program")
entries=""
while IFS= read -r line; do
  if [[ "$line" =~ ^\ \ ([0-9])\ \ ([^:.]+)[:.] ]]; then
    number=${BASH_REMATCH[1]} text=${BASH_REMATCH[2]}
    entries+="$number"
    grep -qxF " $number. $text" <<<"$menu" ||
      fault "the Windows readme names entry $number \"$text\", which the menu does not"
  fi
done <"$windows_readme"
offered=$(sed -n 's/^ \([0-9]\)\. .*/\1/p' <<<"$menu" | tr -d '\n')
[[ "$entries" == "$offered" ]] ||
  fault "the Windows readme names the menu entries ${entries:-none}, but the menu has $offered"
texts=$("$preset" spoiledtvotes=2147483647 <<<$'3\n4\n1\n9\n1\n5\n1\n3\n2\n3\n0')
quotes=0
while IFS= read -r quote; do
  quotes=$((quotes + 1))
  [[ "$texts" == *"$quote"* ]] || fault "the Windows readme quotes \"$quote\", which the program never writes"
done < <(grep -o '"[^"]*"' "$windows_readme" | sed 's/^"//; s/"$//')

echo "the README's session (${#answers[@]} answers, $stretches stretches), the Windows readme's ${#entries} menu entries and $quotes quotes: $failed faults"
((failed == 0))
