#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang 14, ASan + UBSan) and runs each for the given number of
# seconds (default 5) from its seed corpus, as many at a time as there are processors. New inputs go to a
# scratch corpus in build-fuzz, so the seeds in the repository stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}

cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz
# Every target of fuzz/ ("<name>_fuzz.cpp"), so a new parser's target runs without touching this list. The
# targets run side by side, one per processor (FUZZ_JOBS to change it), each for the given seconds.
run_target() {
  local target=$1 work=build-fuzz/corpus/$1 log=build-fuzz/$1.log
  mkdir -p "$work"
  if ! ./build-fuzz/${target}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=build-fuzz/$target- "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz $target found a fault; the input is build-fuzz/$target-*"
    return 1
  fi
  echo "== fuzz $target for ${seconds}s: $(tail -n 1 "$log")"
}
jobs=${FUZZ_JOBS:-$(nproc)}
status=0
running=0
for source in fuzz/*_fuzz.cpp; do
  run_target "$(basename "$source" _fuzz.cpp)" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
[ "$status" -eq 0 ] || exit 1

# The phone client's parsers of the host's bytes (web/lib: video messages, ADTS) run in the browser, not under
# libFuzzer: a seeded loop of random and mutated inputs under node checks them for as long. It prints its seed
# first, so that a parser caught in a loop (ended by the time limit) can be replayed too.
echo "== fuzz web/lib parsers for ${seconds}s"
timeout $((seconds + 60)) node fuzz/js/parsers_fuzz.mjs "$seconds"
