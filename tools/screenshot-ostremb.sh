#!/usr/bin/env bash
# Saves pictures of OstremB's main window without a display of your own:
#   ostremb-window.png  the window, drawn offscreen by tools/screenshot
#   ostremb-screen.png  the real program on a virtual X screen (Xvfb)
# Usage: tools/screenshot-ostremb.sh [output directory] (default: build/screenshots)
# BUILD_DIR picks the build tree (default: build/default, configured when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build/screenshots}" && cd "${1:-$root/build/screenshots}" && pwd)
build=${BUILD_DIR:-$root/build/default}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target OstremB ostrem-screenshot-b -j4 >/dev/null

"$build/tools/screenshot/ostrem-screenshot-b" "$out" >/dev/null

if command -v Xvfb >/dev/null && command -v import >/dev/null && command -v xwininfo >/dev/null; then
  # The program keeps its settings file beside itself: run a copy in a scratch folder.
  scratch=$(mktemp -d)
  cp "$build/loader-b/OstremB" "$scratch/"
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  DISPLAY=$display "$scratch/OstremB" >/dev/null 2>&1 &
  app_pid=$!
  sleep 2
  # The main window by its caption; without a window manager it has no frame.
  window=$(DISPLAY=$display xwininfo -root -tree | awk '/"Varnel loader"/ { print $1; exit }')
  if [ -n "$window" ]; then
    DISPLAY=$display import -window "$window" "$out/ostremb-screen.png"
  fi
  kill "$app_pid" "$xvfb_pid" 2>/dev/null || true
  wait "$app_pid" "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
fi
ls "$out"/ostremb-*.png
