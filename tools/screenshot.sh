#!/usr/bin/env bash
# Saves pictures of a main window without a display of your own:
#   tools/screenshot.sh a|b [output directory]   (default: build/screenshots)
#   ostrema-page1.png, ostrema-page2.png / ostremb-window.png   drawn offscreen by tools/screenshot
#   ostrema-screen.png / ostremb-screen.png                     the real program on a virtual X screen (Xvfb)
# BUILD_DIR picks the build tree (default: build/default, configured when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=$1
case $variant in
  a) program=OstremA; folder=loader-a ;;
  b) program=OstremB; folder=loader-b ;;
  *) echo "screenshot.sh: a or b, not '$variant'" >&2; exit 2 ;;
esac
out=$(mkdir -p "${2:-$root/build/screenshots}" && cd "${2:-$root/build/screenshots}" && pwd)
build=${BUILD_DIR:-$root/build/default}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target "$program" "ostrem-screenshot-$variant" >/dev/null

"$build/tools/screenshot/ostrem-screenshot-$variant" "$out" >/dev/null

if command -v Xvfb >/dev/null && command -v import >/dev/null && command -v xwininfo >/dev/null; then
  # The program keeps its settings file beside itself: run a copy in a scratch folder.
  scratch=$(mktemp -d)
  cp "$build/$folder/$program" "$scratch/"
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do DISPLAY=$display xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY=$display "$scratch/$program" >/dev/null 2>&1 &
  app_pid=$!
  # The main window by its caption; without a window manager it has no frame.
  window=
  for _ in $(seq 100); do
    window=$(DISPLAY=$display xwininfo -root -tree | awk '/"Varnel loader"/ { print $1; exit }')
    [ -n "$window" ] && break
    sleep 0.1
  done
  # Its first paint follows the mapping, and the port description its 100 ms start-up timer.
  sleep 1
  if [ -n "$window" ]; then
    DISPLAY=$display import -window "$window" "$out/ostrem$variant-screen.png"
  fi
  kill "$app_pid" "$xvfb_pid" 2>/dev/null || true
  wait "$app_pid" "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
fi
ls "$out"/ostrem"$variant"-*.png
