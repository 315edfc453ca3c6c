#!/usr/bin/env bash
# Installs the Debian packages that building and running the host need ("run"), or also those of the
# Windows cross-build and its test run under wine ("test"). Installs only what is missing.
set -euo pipefail

what=${1:-run}
packages=(cmake ninja-build g++ pkg-config ccache libboost-dev nlohmann-json3-dev libfmt-dev
          libgtest-dev libgmock-dev googletest libpng-dev libstb-dev adb ffmpeg curl)
if [ "$what" = test ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 xvfb)
  # npm fetches the Windows ffmpeg.exe for the wine tests; some node builds bring their own npm.
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
