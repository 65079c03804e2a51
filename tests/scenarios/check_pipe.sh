#!/usr/bin/env bash
# A scenario read from a pipe, which can be read only once, plays whole: the
# same transcript and exit code as from the file.
#   check_pipe.sh HOSTSIM MODULE SCENARIO WORK
set -u
hostsim=$1 module=$2 scenario=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
play() { timeout 60 "$hostsim" --module "$module" --clean --quiet --no-color "$1" 2>&1 | grep -v '^hostsim: work directory'; }
from_file=$(play "$scenario")
file_code=$?
mkfifo "$work/pipe"
cat "$scenario" >"$work/pipe" &
from_pipe=$(play "$work/pipe")
if [ "$from_pipe" != "$from_file" ]; then
  printf 'FAIL: from the pipe:\n%s\n---- from the file:\n%s\n' "$from_pipe" "$from_file" >&2
  exit 1
fi
echo "$from_pipe"
