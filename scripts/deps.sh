#!/usr/bin/env bash
# Installs the Debian packages that building and running the host need ("run"), or also those of the
# Windows cross-build and its test run under wine ("test"). Installs only what is missing.
set -euo pipefail

what=${1:-run}
packages=(cmake ninja-build g++ pkg-config ccache libboost-dev nlohmann-json3-dev libfmt-dev
          libgtest-dev libgmock-dev googletest libpng-dev libstb-dev adb ffmpeg curl libssl-dev libre2-dev
          zlib1g-dev libsqlite3-dev libx11-dev libxtst-dev libxss-dev libxres-dev libxcomposite-dev
          libpulse-dev)
# The WebRTC stack's libraries: DTLS (mbedTLS), SRTP (libsrtp2), data channels (usrsctp).
packages+=(libmbedtls-dev libsrtp2-dev libusrsctp-dev)
# The relay's PostgreSQL store (libpq).
packages+=(libpq-dev)
if [ "$what" = test ]; then
  # RE2 for Windows is cross-built from Debian's source package (dpkg-dev unpacks it; unicode-data and
  # python3-six make its generated tables); clang and its runtime run the fuzz targets.
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 xvfb libz-mingw-w64-dev dpkg-dev unicode-data python3-six
             clang-14 libclang-rt-14-dev openssl zip unzip)
  # The relay's several-node tests run a PostgreSQL server of their own behind HAProxy.
  packages+=(postgresql haproxy)
  # The audio tests run a sound server of their own.
  packages+=(pulseaudio pulseaudio-utils)
  # The desktop tests drive and inspect the X display with these.
  packages+=(xdotool xclip x11-xserver-utils x11-utils)
  # The browser end-to-end tests drive Debian's chromium; the phone client's Chinese texts (and the emoji in device names) need fonts in it.
  packages+=(chromium fonts-wqy-microhei fonts-noto-color-emoji)
  # The phone's desktop scenarios put a Tk window of known colour on their X display.
  packages+=(python3-tk)
  # The WebRTC tests give libnice an interface of its own in a network namespace (ip, from iproute2).
  packages+=(iproute2)
  # npm fetches the Windows ffmpeg.exe for the wine tests; some node builds bring their own npm.
  command -v npm >/dev/null || packages+=(npm)
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# apt-get source needs the source entries of the same archive.
sources=/etc/apt/sources.list.d/debian.sources
need_update=""
if [ "$what" = test ] && [ -f "$sources" ] && grep -q '^Types: deb$' "$sources"; then
  $sudo sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  [ -z "$need_update" ] || $sudo apt-get update -qq
  exit 0
fi

echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
