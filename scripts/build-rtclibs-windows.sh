#!/usr/bin/env bash
# Cross-builds the WebRTC stack's libraries for the Windows build from Debian's source packages: mbedTLS (DTLS),
# libsrtp2 (SRTP, its own crypto: no OpenSSL on Windows) and usrsctp (data channels), static, without their
# tests and programs. Usage: build-rtclibs-windows.sh <folder>; leaves <folder>/include and
# <folder>/lib/{libmbedtls,libmbedx509,libmbedcrypto,libsrtp2,libusrsctp}.a. A library already there is skipped,
# so the build tree keeps them between runs.
set -euo pipefail
out=$(realpath -m "$1")
toolchain=$(realpath "$(dirname "$0")/../cmake/mingw-w64.cmake")

common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
        -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_C_FLAGS=-D_WIN32_WINNT=0x0A00)
if command -v ccache >/dev/null; then
  common+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# fetch <source package>: unpacks Debian's source into $work/src (Debian's own patches left out: none of
# them changes the library code built here).
fetch() {
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work"
  apt-get source --download-only "$1" >/dev/null 2>&1 || { echo "apt-get source $1 failed (deb-src entry missing?)" >&2; exit 1; }
  dpkg-source -x --skip-patches "$1"_*.dsc src >/dev/null 2>&1
  cd src
}
build() {
  cmake -S . -B build "${common[@]}" "$@" >/dev/null
  cmake --build build -j "$jobs" >/dev/null
  cmake --install build >/dev/null
}

work="$out.work"
if [ ! -f "$out/lib/libmbedcrypto.a" ]; then
  fetch mbedtls
  # The options Debian's Linux build turns on that the stack uses: the use_srtp extension of DTLS.
  python3 scripts/config.py set MBEDTLS_SSL_DTLS_SRTP
  build -DENABLE_PROGRAMS=OFF -DENABLE_TESTING=OFF -DMBEDTLS_FATAL_WARNINGS=OFF \
        -DUSE_STATIC_MBEDTLS_LIBRARY=ON -DUSE_SHARED_MBEDTLS_LIBRARY=OFF
fi
if [ ! -f "$out/lib/libsrtp2.a" ]; then
  fetch libsrtp2
  build -DTEST_APPS=OFF -DBUILD_WITH_WARNINGS=OFF -DENABLE_OPENSSL=OFF
fi
if [ ! -f "$out/lib/libusrsctp.a" ]; then
  fetch libusrsctp
  build -Dsctp_build_programs=OFF -Dsctp_werror=OFF -Dsctp_build_shared_lib=OFF
fi
cd /
rm -rf "$work"
