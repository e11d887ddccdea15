#!/usr/bin/env bash
# Builds the project and starts one of its programs: run-program.sh OstremA|OstremB [arguments].
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$1
shift
case $program in
  OstremA) folder=loader-a ;;
  OstremB) folder=loader-b ;;
  *) echo "run-program.sh: OstremA or OstremB, not '$program'" >&2; exit 2 ;;
esac
"$root/scripts/install-deps.sh"
cd "$root"
cmake --preset default
cmake --build --preset default
# A desktop program: without a display Qt aborts with a page of plugin messages.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "$program needs a graphical display and DISPLAY is not set (QT_QPA_PLATFORM=vnc:size=1280x800 serves its window to a VNC viewer instead)" >&2
  exit 1
fi
exec "$root/build/default/$folder/$program" "$@"
