# shellcheck shell=bash
# Sourced by .ci/stages: the manual page, and the formatting and static analysis
# of the C++ and of the shell scripts.

# The manual page must render without a warning and have the sections a manual
# page has; the test command has checked its examples and the texts it quotes.
check_manual_page() {
  step "manual page"
  warnings=$(groff -man -ww -z doc/voting.1 2>&1)
  if [[ -n "$warnings" ]]; then fail "$warnings"; fi
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES; do
    grep -qx "\.SH $section" doc/voting.1 || fail "voting.1 has no $section"
  done
  echo "voting.1 renders without a warning and has its five sections"
}

# Formatting and static analysis, clang-tidy on the compile commands of the
# walk's sanitizer build.
check_formatting_and_analysis() {
  step "clang-format"
  clang-format --dry-run -Werror src/*.cpp tests/*.cpp tests/*.hpp bench/*.cpp

  step "cppcheck"
  cppcheck --enable=warning,style,performance,portability --std=c++17 --error-exitcode=1 \
    --inline-suppr --quiet src/

  step "clang-tidy"
  [[ -f build-sanitize/compile_commands.json ]] || fail "the walk made no build-sanitize/compile_commands.json"
  # Its count of warnings it generated and then hid (all in system headers) is
  # noise; a warning it shows is an error and fails the run.
  clang-tidy -p build-sanitize --quiet src/voting.cpp 2>&1 |
    { grep -v -E '^[0-9]+ warnings? generated\.$' || true; }
}

# Every shell script of the tree that runs on its own (its first line names a
# shell), and with -x each file that one of them sources, in its context.
check_shell_scripts() {
  step "shellcheck"
  local shell_scripts=() file
  while IFS= read -r -d '' file; do
    if head -n 1 "$file" | grep -q -E '^#!.*\b(ba)?sh\b'; then shell_scripts+=("$file"); fi
  done < <(as_newcomer git ls-files -z)
  ((${#shell_scripts[@]} > 0)) || fail "git lists no shell script"
  shellcheck -x "${shell_scripts[@]}"
  echo "shellcheck -x: nothing to say of ${#shell_scripts[@]} scripts and what they source: ${shell_scripts[*]}"
}
