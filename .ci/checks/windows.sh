# shellcheck shell=bash
# Sourced by .ci/stages: the Windows build and its zip.

# Windows: the walk built voting.exe and its zip, and ran the target suite
# against it. It must need no DLL that not every Windows has.
check_windows() {
  step "Windows: voting.exe's DLLs, and the zip built again"
  imports=$(x86_64-w64-mingw32-objdump -p build-windows/voting.exe | sed -n 's/^\tDLL Name: //p')
  if [[ -z "$imports" ]]; then fail "objdump read no DLL that voting.exe imports"; fi
  read -r -d "" -a dlls <<<"$imports" || true
  echo "voting.exe imports: ${dlls[*]}"
  for dll in "${dlls[@]}"; do
    case ${dll,,} in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
    *) fail "voting.exe needs $dll, which not every Windows has" ;;
    esac
  done

  # The zip of the walk, made by the newcomer in UTC, and another one made by user
  # 65534 in a clone of that user's own, on a tmpfs, in the time zone of UTC+14:
  # the two zips, and the two voting.exe, must be the same bytes.
  zip=$(echo build-windows/voting-*-win64.zip)
  [[ -f "$zip" ]] || fail "the walk made no zip: $zip"
  [[ "$zip" == "build-windows/voting-$expected-win64.zip" ]] ||
    fail "the zip's version is not $expected: $zip"
  mkdir "$work/nobody" "$work/other"
  mount -t tmpfs -o mode=0755 tmpfs "$work/nobody"
  git clone -q /ci/voting.git "$work/nobody/voting"
  chown -R 65534:65534 "$work/nobody"
  # shellcheck disable=SC2016 # the script expands its own arguments
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/nobody" TZ=Pacific/Kiritimati \
    CXXFLAGS=-Werror bash -c '
    set -e
    cd "$1/voting"
    [[ $(stat -f -c %T .) == tmpfs ]]
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$(nproc)" >/dev/null
    cmake --build build-windows --target zip >/dev/null' sh "$work/nobody"
  cp "$work"/nobody/voting/build-windows/voting-*-win64.zip "$work"/nobody/voting/build-windows/voting.exe "$work/other"
  other_zip=$(echo "$work"/other/voting-*-win64.zip)
  sha256sum "$zip" "$other_zip" build-windows/voting.exe "$work/other/voting.exe" | sed "s|$work/||"
  cmp "$zip" "$other_zip" || fail "the zips built in UTC by $user and in UTC+14 by user 65534 on a tmpfs differ"
  cmp build-windows/voting.exe "$work/other/voting.exe" || fail "voting.exe built in two folders differs"
  echo "the two zips, and the two voting.exe, are the same"
  # What it holds, with each entry's mode and MS-DOS time, as the build's own
  # check (cmake/check-package) found it.
  unzip -Z -T "$zip"
  folder=$(basename "$zip" .zip)
  unzip -q "$zip" -d "$work/zip"
  # The program the target suite ran is the one in the zip, which the install
  # strips, at the time of the changelog's first entry.
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -S Timestamp) \
    x86_64-w64-mingw32-strip -o "$work/stripped.exe" build-windows/voting.exe
  cmp "$work/stripped.exe" "$work/zip/$folder/voting.exe" ||
    fail "the zip's voting.exe is not build-windows/voting.exe, which the target suite ran, stripped"
  # Its text files are for Notepad: every line ends in \r\n.
  for text in LICENSE.txt README.txt; do
    file="$work/zip/$folder/$text"
    if grep -q -v $'\r$' "$file"; then fail "$text has a line that does not end in \\r\\n"; fi
    if [[ -n "$(tail -c 1 "$file")" ]]; then fail "$text does not end with a line break"; fi
  done
  echo "the zip's voting.exe is the one the target suite ran; LICENSE.txt and README.txt end each line with CR LF"
}
