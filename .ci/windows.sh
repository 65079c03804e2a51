#!/usr/bin/env bash
# The Windows module: cross builds of the 32- and 64-bit DLLs with
# hostsim.exe and the test programs, the whole ctest registry of each build
# under Wine (CMake registers the tests and their exclusions; the 64-bit
# build runs under wine64, the 32-bit one under 32-bit Wine), the export,
# import and version checks, and the operators' ZIP packages: their files,
# the demo run from the unpacked package, in a terminal too (tmux), and a
# second build of the 32-bit package in another folder that must give the
# same bytes. The 32-bit tests run only where this machine runs 32-bit x86
# code. Called by .ci/run; docs/windows.md says what runs where.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source .ci/packages.sh
source .ci/probe32.sh
run32=0
if native32; then run32=1; fi
ci_install "${ci_packages_windows[@]}"
if ((run32)); then ci_install "${ci_packages_windows32[@]}"; fi
wine=/usr/lib/wine/wine64

# Built as docs/windows.md says, with nothing set: the package takes its
# times from the commit itself, so that every build of it agrees.
unset SOURCE_DATE_EPOCH
# One throw-away prefix for both builds (each build's wine-run honours it).
export WINEDEBUG=-all WINEPREFIX
WINEPREFIX=$(mktemp -d)
scratch=$(mktemp -d)
cleanup() {
  "${wine%/*}/wineserver" -k >/dev/null 2>&1 || true
  local socket
  for socket in demo typed ansi hold; do tmux -L "idlewarden-ci-$$-$socket" kill-server >/dev/null 2>&1 || true; done
  rm -rf "$WINEPREFIX" "$scratch"
}
trap cleanup EXIT

# configure DIR TOOLCHAIN [cmake args...]: warnings are errors.
configure() {
  local dir=$1 toolchain=$2
  shift 2
  cmake --no-warn-unused-cli -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-mingw-$toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DIDLEWARDEN_WERROR=ON "$@" >/dev/null
}
echo "== cross builds"
# Without 32-bit code the 32-bit build gets no emulator, and so no tests
# (with it, cmake/wine.cmake picks 32-bit Wine).
win32_args=(-UCMAKE_CROSSCOMPILING_EMULATOR)
((run32)) || win32_args=(-DCMAKE_CROSSCOMPILING_EMULATOR=)
configure build-win32 i686 "${win32_args[@]}"
configure build-win64 x86_64
cmake --build build-win32 -j2
cmake --build build-win64 -j2

# ---- the test registry under Wine
# The prefix is set up once, before the parallel runs.
build-win64/wine-run cmd /c exit </dev/null
failed=0
for build in build-win64 build-win32; do
  if [ "$build" = build-win32 ] && ((run32 == 0)); then
    echo "== $build: tests not built or run: this machine runs no 32-bit x86 code (32-bit Wine under qemu-user takes minutes per program)"
    continue
  fi
  count=$(ctest --test-dir "$build" -N | awk '/^Total Tests:/ {print $3}')
  echo "== $build: $count tests under $(sed -n 's/^IDLEWARDEN_WINE:FILEPATH=//p' "$build/CMakeCache.txt")"
  TIMEFORMAT="$build: ctest under Wine took %R s"
  # Wine now and then fails to start a program at all (exit 1, no output,
  # under load): what failed runs once more, and only a second failure counts.
  time ctest --test-dir "$build" -j2 --output-on-failure </dev/null || {
    echo "== $build: running the failed tests once more"
    ctest --test-dir "$build" --rerun-failed --output-on-failure </dev/null || failed=1
  }
done
((failed == 0))

# ---- export and import tables
# Exactly one export, `talk`, undecorated; imports from KERNEL32 and the C
# runtime only (msvcrt.dll or the UCRT's api-ms-win-crt-* sets).
check_tables() {
  local objdump=$1 dll=$2 dump exports imports bad
  dump=$("$objdump" -p "$dll")
  exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/^\t\[/ {print $NF}' | sort -u)
  imports=$(awk '/DLL Name:/ {print $3}' <<<"$dump")
  echo "$dll: exports [$(tr '\n' ' ' <<<"$exports")] imports [$(tr '\n' ' ' <<<"$imports")]"
  if [ "$exports" != "talk" ]; then
    echo "FAIL: $dll must export exactly one symbol, talk" >&2
    return 1
  fi
  bad=$(grep -viE '^(kernel32\.dll|msvcrt\.dll|api-ms-win-crt-[a-z0-9-]+\.dll)$' <<<"$imports" || true)
  if [ -n "$bad" ] || [ -z "$imports" ]; then
    echo "FAIL: $dll imports from non-system DLLs: $bad" >&2
    return 1
  fi
}
echo "== DLL tables"
check_tables i686-w64-mingw32-objdump build-win32/idlewarden.dll
check_tables x86_64-w64-mingw32-objdump build-win64/idlewarden.dll
check_tables i686-w64-mingw32-objdump build-win32/idlewarden-trace.dll
check_tables x86_64-w64-mingw32-objdump build-win64/idlewarden-trace.dll

# ---- version resource
# The release number of CMakeLists.txt's project() must reach the DLL's
# VERSIONINFO: a resource directory, and FileVersion and ProductVersion
# (UTF-16 strings in it) equal to the CMake version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win32/CMakeCache.txt)
check_version() {
  local triple=$1 dll=$2 texts key value want
  if ! "$triple-objdump" -p "$dll" | awk '/Resource Directory \[\.rsrc\]/ && $3 != "00000000" {found=1} END {exit !found}'; then
    echo "FAIL: $dll has no resource directory" >&2
    return 1
  fi
  texts=$("$triple-strings" -el "$dll")
  for key in FileVersion ProductVersion ProductName; do
    value=$(grep -x -A1 "$key" <<<"$texts" | sed -n 2p)
    want=$version
    [ "$key" = ProductName ] && want=Idlewarden
    echo "$dll: $key $value"
    if [ "$value" != "$want" ]; then
      echo "FAIL: $dll: $key is \"$value\", not \"$want\"" >&2
      return 1
    fi
  done
}
echo "== version resource ($version)"
check_version i686-w64-mingw32 build-win32/idlewarden.dll
check_version x86_64-w64-mingw32 build-win64/idlewarden.dll

# ---- packages
# Each ZIP holds one folder with exactly the files of its build's manifest
# (cmake/packaging.cmake), every one named so that it cannot overwrite a
# host's file (Idlewarden* at the top, the rest in hostsim/), and no
# Idlewarden.ini, which would take effect when unpacked into a host's folder.
echo "== packages"
check_package() {
  local build=$1 arch=${1#build-} top listing wanted
  top=idlewarden-$version-$arch
  cmake --build "$build" --target release_zip >/dev/null
  listing=$(cmake -E tar tf "$build/$top.zip")
  wanted=$(awk -F'|' -v top="$top" '{sub(/^\.\//, "", $3); print top "/" $3}' "$build/package-manifest.txt")
  echo "$build/$top.zip:" $listing
  if [ "$listing" != "$wanted" ]; then
    echo "FAIL: $top.zip holds other files than its manifest: $wanted" >&2
    return 1
  fi
  if grep -v -e "^$top/[Ii]dlewarden[^/]*\$" -e "^$top/hostsim/" <<<"$listing"; then
    echo "FAIL: $top.zip holds the files above, whose names a host's own files may have" >&2
    return 1
  fi
  if grep -qix '.*/idlewarden\.ini' <<<"$listing"; then
    echo "FAIL: $top.zip holds an active settings file" >&2
    return 1
  fi
  grep -q " $top.zip\$" "$build/SHA256SUMS" || {
    echo "FAIL: $build/SHA256SUMS does not list $top.zip" >&2
    return 1
  }
  mkdir -p "$scratch/$arch"
  (cd "$scratch/$arch" && cmake -E tar xf "$root/$build/$top.zip")
  # The packaged DLL is stripped: its version resource must survive that.
  local triple=i686-w64-mingw32
  [ "$arch" = win64 ] && triple=x86_64-w64-mingw32
  check_version "$triple" "$scratch/$arch/$top/idlewarden.dll" >/dev/null
}
check_package build-win32
check_package build-win64

# The demo runs from the unpacked package with the command lines that
# Idlewarden-README.txt gives the operator (no --module: hostsim finds the
# DLL in the folder above its own), writes nothing into the package, and
# the example settings file checks clean.
run_package() {
  local arch=$1 launcher=$2 package reported
  package=$scratch/$arch/idlewarden-$version-$arch
  reported=$(cd "$package" && "$launcher" 'hostsim\hostsim.exe' --version </dev/null | tr -d '\r')
  if [ "$reported" != "hostsim (Idlewarden) $version" ]; then
    echo "FAIL: $arch: hostsim --version says \"$reported\", CMake says $version" >&2
    return 1
  fi
  if ! (cd "$package" && timeout 300 "$launcher" 'hostsim\hostsim.exe' 'hostsim\arena.scn') \
    </dev/null >"$scratch/demo-$arch.txt" 2>&1; then
    echo "FAIL: $arch: the demo does not run from the unpacked package" >&2
    cat "$scratch/demo-$arch.txt" >&2
    return 1
  fi
  if [ -n "$(find "$package" -iname idlewarden.ini)" ]; then
    echo "FAIL: $arch: the demo wrote a settings file into the package folder" >&2
    return 1
  fi
  if ! (cd "$package" && "$launcher" 'hostsim\hostsim.exe' --check-settings Idlewarden.example.ini) \
    </dev/null >"$scratch/check-$arch.txt" 2>&1; then
    echo "FAIL: $arch: Idlewarden.example.ini does not check clean" >&2
    cat "$scratch/check-$arch.txt" >&2
    return 1
  fi
  echo "$arch package: demo $(grep -c . "$scratch/demo-$arch.txt") lines, exit 0; the example settings check clean"
}
run_package win64 "$wine"
if ((run32)); then run_package win32 /usr/lib/wine/wine; fi

# ---- hostsim in a terminal, as an operator sees it: Wine's console in
# tmux (a server of its own per check).
# in_terminal NAME COMMAND: starts COMMAND in a pane; "terminal exit N"
# follows its end.
in_terminal() {
  tmux -u -L "idlewarden-ci-$$-$1" new-session -d -x 200 -y 60 \
    "export LC_ALL=C.UTF-8 WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all; $2; echo \"terminal exit \$?\"; sleep 600"
}
# pane NAME REGEX [-e]: the pane's whole text once a line matches REGEX (at
# most two minutes), with colour codes when -e is given.
pane() {
  local text
  for _ in $(seq 120); do
    text=$(tmux -L "idlewarden-ci-$$-$1" capture-pane -p -S - -J)
    grep -qE "$2" <<<"$text" && break
    sleep 1
  done
  tmux -L "idlewarden-ci-$$-$1" capture-pane -p -S - -J ${3:-}
}
# The demo: colours arrive as colours (the pane holds colour attributes),
# and neither an escape code nor mojibake of the arrow shows as text.
echo "== hostsim in a terminal (tmux)"
console_check() {
  local package=$scratch/win64/idlewarden-$version-win64 plain coloured
  in_terminal demo "cd '$package' && '$wine' 'hostsim\\hostsim.exe' 'hostsim\\arena.scn'"
  plain=$(pane demo '^terminal exit ')
  coloured=$(pane demo '^terminal exit ' -e)
  tmux -L "idlewarden-ci-$$-demo" kill-server
  printf '%s\n' "$plain" >"$scratch/console.txt"
  echo "demo in a terminal: $(grep -c . "$scratch/console.txt") lines; $(grep '^terminal exit ' <<<"$plain")"
  if ! grep -qx 'terminal exit 0' <<<"$plain"; then
    echo "FAIL: the demo did not end with exit code 0 in the terminal" >&2
  elif grep -E '\[[0-9;]*m' <<<"$plain" | head -3 | grep .; then
    echo "FAIL: escape codes show as text in the terminal (above)" >&2
  elif ! grep -q 'bot 1 → ' <<<"$plain" || grep -q 'â' <<<"$plain"; then
    echo "FAIL: the arrow does not show as typed in the terminal" >&2
  elif ! grep -q $'\e\\[[0-9;]*m' <<<"$coloured"; then
    echo "FAIL: no colour reached the terminal" >&2
  else
    return 0
  fi
  cat "$scratch/console.txt" >&2
  return 1
}
console_check
# A name typed at the console reaches hostsim as typed, and shows so.
typed_check() {
  local text
  in_terminal typed "cd '$scratch/win64/idlewarden-$version-win64' && '$wine' 'hostsim\\hostsim.exe' --quiet"
  pane typed 'hostsim> ' >/dev/null
  tmux -L "idlewarden-ci-$$-typed" send-keys 'arrive 3 Zoë' Enter 'state' Enter 'quit' Enter
  text=$(pane typed '^terminal exit ')
  tmux -L "idlewarden-ci-$$-typed" kill-server
  if ! grep -q '^  Zoë (ident 3)' <<<"$text" || ! grep -qx 'terminal exit 0' <<<"$text"; then
    echo "FAIL: a name typed at the console does not come back as typed" >&2
    printf '%s\n' "$text" >&2
    return 1
  fi
  echo "typed at the console: Zoë came back as typed"
}
typed_check
# A settings file in the ANSI code page shows its names as written, one
# per line (the module holds them in the code page; hostsim writes them
# through the console's Unicode API).
ansi_check() {
  local text folder=$scratch/win64/idlewarden-$version-win64
  printf '[Exemptions]\r\nName1=Zo\xEB\r\nName2=J\xFCrgen\r\n' >"$folder/ansi.ini"
  in_terminal ansi "cd '$folder' && '$wine' 'hostsim\\hostsim.exe' --check-settings ansi.ini"
  text=$(pane ansi '^terminal exit ')
  tmux -L "idlewarden-ci-$$-ansi" kill-server
  rm -f "$folder/ansi.ini"
  if ! grep -qx '    Zoë' <<<"$text" || ! grep -qx '    Jürgen' <<<"$text" || ! grep -qx 'terminal exit 0' <<<"$text"; then
    echo "FAIL: the names of an ANSI settings file do not show as written, one per line" >&2
    printf '%s\n' "$text" >&2
    return 1
  fi
  echo "an ANSI settings file at the console: Zoë and Jürgen shown as written"
}
ansi_check
# Started with no arguments (as a double-click starts it) where no module
# is found, hostsim says why and waits for Enter before its window closes.
hold_check() {
  local text
  mkdir -p "$scratch/alone"
  cp "$scratch/win64/idlewarden-$version-win64/hostsim/hostsim.exe" "$scratch/alone/"
  in_terminal hold "cd '$scratch/alone' && '$wine' hostsim.exe"
  text=$(pane hold 'Press Enter|^terminal exit ')
  if ! grep -q 'is neither beside hostsim' <<<"$text" || ! grep -q 'Press Enter' <<<"$text" ||
    grep -q '^terminal exit ' <<<"$text"; then
    echo "FAIL: hostsim without arguments and without a module did not stop to say why" >&2
    printf '%s\n' "$text" >&2
    return 1
  fi
  tmux -L "idlewarden-ci-$$-hold" send-keys Enter
  text=$(pane hold '^terminal exit ')
  tmux -L "idlewarden-ci-$$-hold" kill-server
  if ! grep -qx 'terminal exit 3' <<<"$text"; then
    echo "FAIL: after Enter, hostsim did not end with exit code 3" >&2
    printf '%s\n' "$text" >&2
    return 1
  fi
  echo "no module, no arguments: hostsim said why, waited for Enter, then exit 3"
}
hold_check
# Started with no arguments beside its module, a session that the operator
# ends with quit after a mistyped line closes at once, with that line's
# exit code: its error was shown when it was typed.
quit_check() {
  local text
  in_terminal hold "cd '$scratch/win64/idlewarden-$version-win64/hostsim' && '$wine' hostsim.exe"
  pane hold 'hostsim> ' >/dev/null
  tmux -L "idlewarden-ci-$$-hold" send-keys 'bogus line' Enter 'quit' Enter
  text=$(pane hold 'Press Enter|^terminal exit ')
  tmux -L "idlewarden-ci-$$-hold" kill-server
  if ! grep -q 'unknown statement' <<<"$text" || grep -q 'Press Enter' <<<"$text" ||
    ! grep -qx 'terminal exit 2' <<<"$text"; then
    echo "FAIL: quit after a mistyped line did not end the session at once with exit code 2" >&2
    printf '%s\n' "$text" >&2
    return 1
  fi
  echo "quit after a mistyped line: no wait for Enter, exit 2"
}
quit_check

# ---- reproducible: the 32-bit package built again in another folder, a
# while later and with the documented commands alone (no SOURCE_DATE_EPOCH),
# gives the same DLLs, hostsim.exe and ZIP, byte for byte, and the programs
# in the package carry no PE time stamp (strip writes none, nor a checksum
# over the time it ran).
echo "== a second build of the 32-bit package, in another folder"
again=build-win32-again
rm -rf "$again"
configure "$again" i686 -DIDLEWARDEN_TESTS=OFF
sleep 2
cmake --build "$again" -j2 --target release_zip >/dev/null
top=idlewarden-$version-win32
# The package's programs, as its manifest names them (cmake/packaging.cmake).
programs=$(awk -F'|' '$1 == "program" {sub(/^\.\//, "", $3); print $3}' "$again/package-manifest.txt")
[ -n "$programs" ] || { echo "FAIL: $again/package-manifest.txt names no program" >&2; exit 1; }
compared=("$top.zip")
for program in $programs; do compared+=("$(basename "$program")" "package-stage/$top/$program"); done
for file in "${compared[@]}"; do
  if ! cmp "build-win32/$file" "$again/$file"; then
    echo "FAIL: two builds of one commit give different $file" >&2
    exit 1
  fi
done
for program in $programs; do
  stamp=$(i686-w64-mingw32-objdump -p "$again/package-stage/$top/$program" | sed -n 's/^Time\/Date\t\t*//p')
  if [ "$stamp" != "Thu Jan  1 00:00:00 1970" ]; then
    echo "FAIL: the packaged $program carries the time stamp $stamp" >&2
    exit 1
  fi
done
echo "build-win32 and $again agree:" "${compared[@]}" "($(cut -c1-16 <"$again/SHA256SUMS")...); no PE time stamps"
echo "== windows checks passed"
