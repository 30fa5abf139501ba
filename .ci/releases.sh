# shellcheck shell=bash
# Sourced by .ci/run and .ci/stages: the Debian releases that people run, and
# all that CI knows of each one. A new release is a line in each list here,
# with the docs' claims of the releases that the project supports, which
# .ci/run holds to `known` (CONTRIBUTING.md, "A new Debian release").

# Each release's number and code name, oldest first.
# shellcheck disable=SC2034 # used by .ci/run
known=("12 bookworm" "13 trixie")

# The room in GiB that one walk takes in TMPDIR: its fresh system with all that
# the README and CI install, the clones and their builds. Measured at the end
# of each walk (its log says "room taken"): at most 9.1 GiB for Debian 13's and
# 8.3 GiB for Debian 12's; a walk that ran out would fail half-way, and its
# logs with it. A release named by its code name alone is given the most of
# these.
# shellcheck disable=SC2034 # used by .ci/run
declare -A room_gib=([12]=11 [13]=11)

# The lintian tags that one release's lintian gives of the packages and no
# other's, each passed on that release alone (lintian --suppress-tags): Debian
# 12's knows no policy newer than its own, 4.6.2, and debian/control follows
# Debian 13's. Any tag of every release is an override in debian/, with its
# reason.
# shellcheck disable=SC2034 # used by .ci/checks/packages.sh
declare -A lintian_own_tags=([12]=newer-standards-version [13]=)

# hardening-check finds all five features that CI asks of the program on each
# release, and on each it looks for more, and then exits 1, so its status is
# not taken: control-flow protection, which the C run-time start files of
# Debian 12 do not carry, and on Debian 13 stack clash and branch protection.
