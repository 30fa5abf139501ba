# shellcheck shell=bash
# Sourced by .ci/run, .ci/stages and .ci/enter: what each of them says and
# does the same way.

# announce WORDS: a heading in the log.
announce() { printf '\n==== %s\n' "$*"; }

# room_left FOLDER...: " (no room left: N MiB free in FOLDER)" for the first
# folder whose disk has less than 512 MiB free, else nothing: said after a
# failure, whose own words may be lost with its output where the disk is full.
room_left() {
  local folder kib
  for folder in "$@"; do
    kib=$(df -P -k "$folder" | awk 'NR == 2 { print $4 }')
    if ((kib < 524288)); then
      echo " (no room left: $((kib / 1024)) MiB free in $folder)"
      return
    fi
  done
}

# fail MESSAGE: says it on standard error and ends the script with status 1.
# A script may set fail_prefix (said first), fail_room (the folders that
# room_left looks at) and fail_record (a file that keeps the first failure).
fail() {
  local message
  message="${fail_prefix:-}$*$(room_left "${fail_room[@]}")"
  if [[ -n "${fail_record:-}" && ! -s "$fail_record" ]]; then echo "$message" >"$fail_record"; fi
  echo "$message" >&2
  exit 1
}

# refuses CASE CHECK [ARGUMENT...]: the function CHECK, run on a case made to
# fail it (CASE says what), must fail: a check that cannot fail checks nothing,
# so CI fails where it passes. The check runs in a subshell, its words go
# nowhere, and its failure is not recorded as CI's.
refuses() {
  local case=$1
  shift
  if (fail_record="" && "$@") >/dev/null 2>&1; then
    fail "the check $1 passes $case, which it is for"
  fi
  echo "the check $1 fails on $case"
}

# enter_fresh_system ROOT COMMAND...: in the caller's own mount namespace,
# mounts /proc (of the caller's PID namespace), /dev, a /dev/shm of its own
# and /sys in the fresh system at ROOT, then runs COMMAND there with chroot.
enter_fresh_system() {
  local root=$1
  shift
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount --rbind /sys "$root/sys"
  exec chroot "$root" "$@"
}
