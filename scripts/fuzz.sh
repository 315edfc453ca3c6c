#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang 14, ASan + UBSan) and runs each for the given number of
# seconds (default 5) from its seed corpus. New inputs go to a scratch corpus in build-fuzz, so the seeds
# in the repository stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}

cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz
# Every target of fuzz/ ("<name>_fuzz.cpp"), so a new parser's target runs without touching this list.
for source in fuzz/*_fuzz.cpp; do
  target=$(basename "$source" _fuzz.cpp)
  work=build-fuzz/corpus/$target
  mkdir -p "$work"
  echo "== fuzz $target for ${seconds}s"
  log=build-fuzz/$target.log
  if ! ./build-fuzz/${target}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=build-fuzz/$target- "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz $target found a fault; the input is build-fuzz/$target-*"
    exit 1
  fi
  tail -n 1 "$log"
done

# The phone client's parsers of the host's bytes (web/lib: video messages, ADTS) run in the browser, not under
# libFuzzer: a seeded loop of random and mutated inputs under node checks them for as long. It prints its seed
# first, so that a parser caught in a loop (ended by the time limit) can be replayed too.
echo "== fuzz web/lib parsers for ${seconds}s"
timeout $((seconds + 60)) node fuzz/js/parsers_fuzz.mjs "$seconds"
