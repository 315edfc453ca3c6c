#!/usr/bin/env bash
# Installs what is missing, builds, and runs the host in development mode on the default listen address
# (127.0.0.1:8790). Extra arguments go to the host.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh run
cmake --preset linux >/dev/null
cmake --build --preset linux --target host

# The tools folder holds the adb the host runs against its own ADB server.
mkdir -p build/tools
ln -sf "$(command -v adb)" build/tools/adb

exec ./build/host -dev -tools "$PWD/build/tools" "$@"
