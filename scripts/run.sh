#!/usr/bin/env bash
# Installs what is missing, builds, and runs the host in development mode on the default listen address
# (127.0.0.1:8790), with the device simulator's default devices beside it (two LDPlayer instances, a MuMu VM
# and a USB phone). Extra arguments go to the host.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh run
cmake --preset linux >/dev/null
cmake --build --preset linux --target host devicesim

# The simulator plays the ADB server on the host's ADB port; it must listen before the host runs adb, or adb
# would start a real server there. Its root holds the simulated LDPlayer folder, netstat and a tools folder.
adb_port=5099
root="$PWD/build/simroot"
ready="$root.ready"
rm -f "$ready"
./build/devicesim --adb-port "$adb_port" --control-port 5098 --root "$root" --ready-file "$ready" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT INT TERM
for _ in $(seq 100); do [ -s "$ready" ] && break; sleep 0.1; done
[ -s "$ready" ] || { echo "the device simulator did not start" >&2; exit 1; }

PATH="$root/bin:$PATH" ./build/host -dev -tools "$root/tools" -ldpath "$root/LDPlayer9" -only "" -devices "" \
  -adbport "$adb_port" "$@"
