#!/usr/bin/env bash
# Builds the project and starts OstremA.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cd "$root"
cmake --preset default
cmake --build --preset default
exec "$root/build/default/loader-a/OstremA" "$@"
