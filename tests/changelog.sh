#!/usr/bin/env bash
# debian/write-changelog on small trees of its own: it carries each item of
# CHANGELOG.md whole, lines of several included, and stops on a line of a form
# that it does not know, naming it.
# Usage: changelog.sh TREE (the project's tree, whose writer and control are used)
set -euo pipefail
tree=$1
# shellcheck source=tests/expect_failure.sh
source "$(dirname "$0")/expect_failure.sh"

# A tree as the writer reads it: project()'s VERSION, debian/control's
# maintainer, CHANGELOG.md, and the writer itself.
base=$work/base
mkdir -p "$base/debian"
cp "$tree/debian/write-changelog" "$tree/debian/control" "$base/debian/"
printf 'project(voting\n  VERSION 1.2.0\n  LANGUAGES CXX)\n' >"$base/CMakeLists.txt"
cat >"$base/CHANGELOG.md" <<'EOF'
# Changelog

What the versions brought, newest first.

## Unreleased

- A change of three lines, the second and the third
  of them two blanks in, as an item goes on
  in CHANGELOG.md.
- A change of one line.

## 1.2.0 (2027-01-02)

- The first version.
EOF

# tree_with NAME SED-EDIT: a copy of the base tree, the edit made in its
# CHANGELOG.md; its path.
tree_with() {
  cp -r "$base" "$work/$1"
  sed -i "$2" "$work/$1/CHANGELOG.md"
  echo "$work/$1"
}

# Every item whole, each further line under its item, in the entry of its
# version; outside git the tree's own entry is VERSION+unreleased.
"$base/debian/write-changelog" "$work/changelog"
expected='voting (1.2.0+unreleased) UNRELEASED; urgency=medium

  * A change of three lines, the second and the third
    of them two blanks in, as an item goes on
    in CHANGELOG.md.
  * A change of one line.'
[[ "$(head -n 6 "$work/changelog")" == "$expected" ]] ||
  fault "write-changelog did not carry the items whole: $(head -n 8 "$work/changelog")"
grep -q -x -F 'voting (1.2.0) unstable; urgency=medium' "$work/changelog" ||
  fault "write-changelog gave no entry for 1.2.0: $(cat "$work/changelog")"

# Lines that are no heading, item, further line of an item or blank, and a
# line too long, each stop it, saying which line.
while IFS='|' read -r name edit message; do
  copy=$(tree_with "$name" "$edit")
  if "$copy/debian/write-changelog" "$work/$name.changelog" >"$work/$name.log" 2>&1; then
    fault "$name: write-changelog passed it"
  elif ! grep -q -F "$message" "$work/$name.log"; then
    fault "$name: write-changelog did not say \"$message\": $(cat "$work/$name.log")"
  else
    echo "$name: fails, saying \"$(cat "$work/$name.log")\""
  fi
done <<'EOF'
a_leftover_of_an_edit|/^- A change of one line/a\that makes it. A package of such a tree|line 11: that makes it
a_heading_without_its_date|s/^## 1.2.0 (2027-01-02)$/## 1.2.0/|line 12: ## 1.2.0
a_further_line_without_its_item|/^## 1.2.0/i\  goes on, after a blank line|line 12:   goes on
an_item_without_its_blank|s/^- The first version.$/-The first version./|line 14: -The first version.
a_line_too_long|s/^- A change of one line.$/- A change of one line that goes on and on, well past what lintian takes in a line of the changelog./|line 10: more than 76 characters
EOF

# In git: a release is exactly its version, and each later commit's snapshot
# sorts above the one before it (as dpkg compares them, and so apt), on one day
# too, where their hashes fall in any order, and below the next release.
repo=$work/repo
cp -r "$base" "$repo"
release_notes() { # ITEM...: the changelog of a release with these items under Unreleased
  printf '# Changelog\n\n## Unreleased\n\n'
  if (($#)); then printf -- '- %s\n' "$@" && echo; fi
  printf '## 1.2.0 (2027-01-02)\n\n- The first version.\n'
}
release_notes >"$repo/CHANGELOG.md"
in_repo() { git -C "$repo" -c user.name=Tester -c user.email=tester@voting.invalid "$@"; }
commit_at() { # TIME MESSAGE
  GIT_AUTHOR_DATE=$1 GIT_COMMITTER_DATE=$1 in_repo commit -q --allow-empty -m "$2"
}
version_now() {
  "$repo/debian/write-changelog" "$work/now.changelog"
  sed -n '1s/^voting (\(.*\)) .*$/\1/p' "$work/now.changelog"
}
in_repo init -q
in_repo add -A
commit_at 2027-01-02T10:00:00Z "Version 1.2.0"
released=$(version_now)
[[ "$released" == 1.2.0 ]] || fault "the release's version is $released, not 1.2.0"
release_notes "A change after the release." >"$repo/CHANGELOG.md"
in_repo add -A
commit_at 2027-01-03T09:00:00Z "A change"
before=$released
for time in 2027-01-03T09:00:00Z 2027-01-03T09:01:00Z 2027-01-03T09:02:00Z 2027-01-03T09:03:00Z \
  2027-01-03T23:59:59Z 2027-01-04T00:00:00Z; do
  commit_at "$time" "At $time"
  now=$(version_now)
  dpkg --compare-versions "$now" gt "$before" ||
    fault "the snapshot of a later commit ($time), $now, does not sort above the one before, $before"
  dpkg --compare-versions "$now" lt 1.2.1 || fault "the snapshot $now does not sort below 1.2.1"
  before=$now
done
echo "snapshots in commit order, the last $before"

((failed == 0))
