#!/usr/bin/env bash
# Pictures of OstremA's main window: see screenshot.sh.
exec "$(dirname "$0")/screenshot.sh" a "$@"
