#!/usr/bin/env bash
# The report pages in a real browser. Debian's Chromium renders, headless,
# the pages of the demo, of a replayed trace of the demo and of a failing
# replay (the same trace with one recorded answer changed). Each page: its
# screenshot is not blank (it differs from that of an empty page and is
# larger), its rendered DOM has a lane for every player of the session and
# a spectated mark in the lane of every player the module spectated (both
# read from the transcript), and neither the page nor the DOM refers to
# anything outside the page. The failing replay's page marks the first
# difference.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/packages.sh
ci_install "${ci_packages_report[@]}"

cmake -S . -B build >/dev/null
cmake --build build -j2 --target hostsim idlewarden idlewarden_trace >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

browser() {
  timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$(mktemp -d -p "$work")" --window-size=1200,1600 "$@" 2>/dev/null
}

browser --screenshot="$work/blank.png" about:blank >/dev/null
blank_size=$(stat -c %s "$work/blank.png")

# check NAME EXIT SCENARIO [hostsim options]: plays SCENARIO with --report,
# wants exit code EXIT, and holds the rendered page to the transcript.
check() {
  local name=$1 want=$2 scenario=$3
  shift 3
  local page="$work/$name.html" rc=0
  build/hostsim --no-color --clean --report "$page" "$@" "$scenario" >"$work/$name.txt" 2>&1 || rc=$?
  [ "$rc" = "$want" ] || fail "$name: exit $rc, not $want: $(cat "$work/$name.txt")"

  browser --screenshot="$work/$name.png" "file://$page" >/dev/null
  local size
  size=$(stat -c %s "$work/$name.png")
  if cmp -s "$work/blank.png" "$work/$name.png" || [ "$size" -le $((blank_size * 2)) ]; then
    fail "$name: the screenshot is blank ($size bytes; an empty page: $blank_size)"
  fi
  browser --dump-dom "file://$page" >"$work/$name.dom"
  grep -q '<svg class="timeline"' "$work/$name.dom" || fail "$name: no timeline in the rendered page"

  local outside='[[:space:]](src|href|xlink:href|action|formaction|poster|srcset|data|background)="[^#]|url\([^#]|@import|<(link|iframe|object|embed|img|base)[ >]'
  if grep -Eq "$outside" "$page" "$work/$name.dom"; then
    fail "$name: the page refers to something outside itself: $(grep -Eoh "$outside" "$page" "$work/$name.dom" | head -1)"
  fi

  # The players the host put on a roster, and those the module spectated.
  local player
  sed -nE 's/.*(on the roster of bot [0-9]+|PlayerArrived → bot [0-9]+): (.*) \(ident [0-9]+\).*/\2/p' \
    "$work/$name.txt" | sort -u >"$work/$name.players"
  [ -s "$work/$name.players" ] || fail "$name: no players in the transcript"
  while IFS= read -r player; do
    grep -qF "<g class=\"lane\" data-player=\"$player\"" "$work/$name.dom" || fail "$name: no lane for $player"
  done <"$work/$name.players"
  sed -nE 's/^\[[0-9:]+\] bot [0-9]+ → (.*) \(ident [0-9]+\): \*spec$/\1/p' "$work/$name.txt" | sort -u \
    >"$work/$name.spectated"
  while IFS= read -r player; do
    grep -F "<g class=\"lane\" data-player=\"$player\"" "$work/$name.dom" | grep -q 'class="mark spectated"' ||
      fail "$name: no spectated mark for $player"
  done <"$work/$name.spectated"
  echo "$name: $(wc -l <"$work/$name.players") lanes, $(wc -l <"$work/$name.spectated") spectated," \
    "page $(stat -c %s "$page") bytes, screenshot $size bytes"
}

check demo 0 examples/arena.scn

# A trace of the demo, replayed; then the same trace with the explanation
# that the module sends Big Bob recorded otherwise.
build/hostsim --module build/idlewarden-trace.so --workdir "$work/traced" --no-color examples/arena.scn >/dev/null
trace=$(ls "$work"/traced/idlewarden-traces/*.scn)
check replay 0 "$trace"
sed 's/for the past 2 mins/for the past 3 mins/' "$trace" >"$work/changed.scn"
check failing 1 "$work/changed.scn"
grep -q '<p class="failure" id="failure"><strong>First difference</strong> at ' "$work/failing.dom" ||
  fail "failing: the first difference is not stated at the top"
grep -q 'class="first-difference"' "$work/failing.dom" || fail "failing: the first difference is not marked"
echo "report pages: rendered and checked"
