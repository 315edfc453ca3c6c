#!/usr/bin/env bash
# Prints the path of a real Windows ffmpeg.exe for the wine tests, fetching it once into a cache folder outside
# the repository: the npm package @ffmpeg-installer/win32-x64 4.1.0 carries a static build (libx264, aac, gdigrab).
set -euo pipefail

cache=${CORVANE_TEST_CACHE:-$HOME/.cache/corvane-test}
folder=$cache/ffmpeg-win32-x64-4.1.0
exe=$folder/ffmpeg.exe
if [ ! -s "$exe" ]; then
  mkdir -p "$folder"
  tarball=$(cd "$cache" && npm pack --silent @ffmpeg-installer/win32-x64@4.1.0 | tail -n 1)
  tar -xzf "$cache/$tarball" -C "$folder" --strip-components=1 package/ffmpeg.exe
  rm -f "$cache/$tarball"
fi
echo "$exe"
