#!/usr/bin/env bash
# Cross-builds RE2 for the Windows build from Debian's source package (the Debian version needs no Abseil).
# Usage: build-re2-windows.sh <folder>; leaves <folder>/include and <folder>/lib/libre2.a. Does nothing when
# the library is already there, so the build tree keeps it between runs.
set -euo pipefail
out=$(realpath -m "$1")
toolchain=$(realpath "$(dirname "$0")/../cmake/mingw-w64.cmake")
[ -f "$out/lib/libre2.a" ] && exit 0

work="$out.work"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
apt-get source --download-only re2 >/dev/null 2>&1 || { echo "apt-get source re2 failed (deb-src entry missing?)" >&2; exit 1; }
dpkg-source -x --skip-patches re2_*.dsc src >/dev/null 2>&1
cd src
# The source package lacks three generated tables; Debian's own patch builds the Unicode ones from
# unicode-data.
patch -p1 -s < debian/patches/debian-unicode-data.patch
perl re2/make_perl_groups.pl > re2/perl_groups.cc
python3 re2/make_unicode_casefold.py > re2/unicode_casefold.cc
python3 re2/make_unicode_groups.py > re2/unicode_groups.cc
cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DRE2_BUILD_TESTING=OFF -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$out" \
  -DCMAKE_CROSSCOMPILING_EMULATOR= >/dev/null
cmake --build build >/dev/null
cmake --install build >/dev/null
cd /
rm -rf "$work"
