#!/usr/bin/env bash
# Saves pictures of OstremA's main window without a display of your own:
#   ostrema-page1.png, ostrema-page2.png  both pages, drawn offscreen by tools/screenshot
#   ostrema-screen.png                    the real program on a virtual X screen (Xvfb)
# Usage: tools/screenshot-ostrema.sh [output directory] (default: build/screenshots)
# BUILD_DIR picks the build tree (default: build/default, configured when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build/screenshots}" && cd "${1:-$root/build/screenshots}" && pwd)
build=${BUILD_DIR:-$root/build/default}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target OstremA ostrem-screenshot-a -j6 >/dev/null

"$build/tools/screenshot/ostrem-screenshot-a" "$out" >/dev/null

if command -v Xvfb >/dev/null && command -v import >/dev/null; then
  # The program keeps its settings file beside itself: run a copy in a scratch folder.
  scratch=$(mktemp -d)
  cp "$build/loader-a/OstremA" "$scratch/"
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  DISPLAY=$display "$scratch/OstremA" >/dev/null 2>&1 &
  app_pid=$!
  sleep 2
  DISPLAY=$display import -window root -crop 720x440+400+230 "$out/ostrema-screen.png"
  kill "$app_pid" "$xvfb_pid" 2>/dev/null || true
  wait "$app_pid" "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
fi
ls "$out"/ostrema-*.png
