#!/usr/bin/env bash
# Builds the project and starts OstremA.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cd "$root"
cmake --preset default
cmake --build --preset default
# A desktop program: without a display Qt aborts with a page of plugin messages.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "OstremA needs a graphical display and DISPLAY is not set (QT_QPA_PLATFORM=vnc:size=1280x800 serves its window to a VNC viewer instead)" >&2
  exit 1
fi
exec "$root/build/default/loader-a/OstremA" "$@"
