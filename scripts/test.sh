#!/usr/bin/env bash
# Builds the Linux and Windows targets and runs every test: the Linux suites with ctest, the concurrency
# tests under ThreadSanitizer, a short run of the fuzz targets, the Windows test binary under wine, and the
# Windows program end to end under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's time is printed as it ends, so a slow run shows where its time went.
stage_start=$SECONDS
stage() {
  [ -z "${stage_name:-}" ] || echo "-- $stage_name: $((SECONDS - stage_start)) s (total $SECONDS s)"
  stage_name=$1
  stage_start=$SECONDS
  echo "== $1"
}

bash scripts/deps.sh test
# Every process this command starts inherits the mark, so the end can find what a test left running.
export CORVANE_TEST_RUN="test-$$-$(date +%s%N)"
# The browser and WebRTC peers of the end-to-end tests (tests/browser), at the versions the lock file holds.
npm ci --prefix tests/browser --no-audit --no-fund --silent

stage "Linux build and tests"
cmake --preset linux >/dev/null
cmake --build --preset linux
# No suite runs longer than 20 minutes: a hang fails the run with the cases it had reached. A suite that fails
# runs once more: a few X and sound-server cases depend on other processes' timing; both runs stay in the log.
ctest --test-dir build --output-on-failure --timeout 1200 --repeat until-pass:2

stage "Fuzz targets, a few seconds each"
bash scripts/fuzz.sh 5

stage "Concurrency tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
# Ubuntu/Debian kernels with high mmap randomness break the sanitizer's memory layout; setarch turns it off.
TSAN_OPTIONS="halt_on_error=1" setarch "$(uname -m)" -R ./build-tsan/tests/sync_tests
# The backpressure case pushes 48 MiB through client masking, 45 s under the sanitizer; the mixed-message
# case passes the same hand-overs between I/O threads.
TSAN_OPTIONS="halt_on_error=1" setarch "$(uname -m)" -R ./build-tsan/tests/stream_tsan_tests \
  --gtest_filter=-WsPump.StopsReadingWhileTheOtherSideTakesNothing

stage "Windows build and tests under wine"
cmake --preset windows >/dev/null
cmake --build --preset windows
prefix=$(mktemp -d)
# The fake relay (Linux) for the relay link tests of the Windows build; it prints its URLs and CA file.
./build/tests/fakerelay >"$prefix/fakerelay.txt" &
relay_pid=$!
# Under set -e a failing command in the trap becomes the script's status: the relay has normally ended by then.
trap 'kill "$relay_pid" 2>/dev/null || true; WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
      kill "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$prefix" || true' EXIT
for _ in $(seq 100); do [ -s "$prefix/fakerelay.txt" ] && break; sleep 0.1; done
read -r relay_url relay_tls relay_ca <"$prefix/fakerelay.txt"
# The tray and message box tests need a display: an Xvfb of their own on a free display number, ended by its id.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
# The HTTPS and WSS cases reach TLS test servers on the Linux side; the wrapper runs them and passes their ports
# and CA in the environment. They use the fake relay's certificates: one CA, trusted once in the prefix.
wine_unit_tests() {
  CORVANE_TEST_RELAY="$relay_url" CORVANE_TEST_RELAY_TLS="$relay_tls" CORVANE_TEST_RELAY_CA="$relay_ca" \
    CORVANE_TEST_CERTS="$(dirname "$relay_ca")" DISPLAY=":$display" WINEPREFIX="$prefix" WINEDEBUG=-all \
    timeout --kill-after=30 1200 ./build/tests/with_tls_servers wine build-windows/tests/host_tests.exe "$@"
}
# Wine now and then fails a call of its own (a process start answering "Internal error"): the cases that failed
# run once more, alone, and only a second failure fails the run. A crash or a hang leaves no list and fails it.
# The log goes to a file, not through a pipe: a process a test leaves in the prefix (a console host) would keep
# the pipe open, and its reader waiting, until the prefix is ended below.
unit_status=0
wine_unit_tests >"$prefix/host_tests.log" 2>&1 || unit_status=$?
cat "$prefix/host_tests.log"
if [ "$unit_status" -ne 0 ]; then
  # The Windows program ends its lines with CR LF: a name keeping the CR would match no case.
  failed=$(tr -d '\r' <"$prefix/host_tests.log" | sed -n 's/^\[  FAILED  \] \([^ ,]*\)\(,.*\)\{0,1\}$/\1/p' |
    sort -u | paste -sd: -)
  [ -n "$failed" ] || exit 1
  echo "== Once more under wine: $failed"
  wine_unit_tests --gtest_filter="$failed" >"$prefix/retry.log" 2>&1 || unit_status=$?
  cat "$prefix/retry.log"
  # Passing means every case listed ran again and passed; a filter that matched fewer would pass vacuously.
  expected=$(echo "$failed" | tr ':' '\n' | wc -l)
  tr -d '\r' <"$prefix/retry.log" | grep -q "^\[  PASSED  \] $expected tests\?\.$" || exit 1
fi
kill "$relay_pid"
# End what is still running in the prefix (console hosts of children the tests started), then let wine finish
# with it before it is removed.
WINEPREFIX="$prefix" wineserver -k || true
WINEPREFIX="$prefix" wineserver -w
kill "$xvfb_pid"

stage "The Windows program end to end under wine"
# host.exe with the Windows stand-ins and a real Windows ffmpeg.exe, against the device simulator; the suite
# makes its own wine prefix and X display.
CORVANE_WINDOWS_BUILD="$PWD/build-windows" CORVANE_WINDOWS_FFMPEG="$(bash scripts/windows_ffmpeg.sh)" \
  timeout --kill-after=30 1200 ./build/tests/wine_tests
stage "Nothing left running"
# A test that leaves a process behind (a daemon its child started, a server it never ended) fails the run;
# what is left is listed, then ended by its id.
if ! left=$(bash scripts/leftovers.sh "$CORVANE_TEST_RUN" 15); then
  echo "The tests left these processes running:"
  echo "$left"
  for pid in $(echo "$left" | cut -d' ' -f1); do kill "$pid" 2>/dev/null || true; done
  exit 1
fi
stage "All tests passed"
