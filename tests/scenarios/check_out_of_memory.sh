#!/usr/bin/env bash
# Out of memory is its own exit code and message: hostsim, limited to
# 128 MiB of address space, is typed one line of 192 MiB.
#   check_out_of_memory.sh HOSTSIM MODULE
set -u
hostsim=$1 module=$2
err=$(mktemp)
trap 'rm -f "$err"' EXIT
code=$(
  ulimit -v 131072
  head -c 201326592 /dev/zero | tr '\0' a | "$hostsim" --module "$module" --bare --clean --no-color >/dev/null 2>"$err"
  echo "${PIPESTATUS[2]}"
)
cat "$err"
if [ "$code" != 5 ] || ! grep -q '^<stdin>: error: out of memory' "$err" || grep -qi module "$err"; then
  echo "FAIL: expected exit code 5 and the out-of-memory message, got exit code $code" >&2
  exit 1
fi
