#!/usr/bin/env bash
# Pictures of OstremB's main window: see screenshot.sh.
exec "$(dirname "$0")/screenshot.sh" b "$@"
