#!/usr/bin/env bash
# Lists the processes still running that a test run started: those whose environment holds
# CORVANE_TEST_RUN=<id> (every child inherits it), other than this script and the shells that called it.
# Waits up to the given seconds (default 10) for stragglers that end by themselves (wineserver lingers a few
# seconds after its last client). Prints "pid command" a line and exits 1 when any is left.
set -uo pipefail
id=$1
grace=${2:-10}

ours() {
  # The caller's chain up to init is not left over: it is what is running this check.
  local chain=" " p=$BASHPID
  while [ -n "$p" ] && [ "$p" != 0 ]; do
    chain+="$p "
    p=$(awk '/^PPid:/ {print $2}' "/proc/$p/status" 2>/dev/null)
  done
  local found=()
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [[ $chain == *" $pid "* ]] && continue
    # A process that ended since the listing has no environment to read.
    if { tr '\0' '\n' <"$dir/environ"; } 2>/dev/null | grep -qxF "CORVANE_TEST_RUN=$id"; then found+=("$pid"); fi
  done
  echo "${found[@]}"
}

left=$(ours)
for _ in $(seq "$grace"); do
  [ -z "$left" ] && exit 0
  sleep 1
  left=$(ours)
done
[ -z "$left" ] && exit 0
for pid in $left; do
  echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
done
exit 1
