#!/usr/bin/env bash
# Builds the project and starts OstremB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cd "$root"
cmake --preset default
cmake --build --preset default
program="$root/build/default/loader-b/OstremB"
if [ ! -x "$program" ]; then
  echo "OstremB is not built yet; everything else was." >&2
  exit 0
fi
exec "$program" "$@"
