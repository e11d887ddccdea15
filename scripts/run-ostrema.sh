#!/usr/bin/env bash
# Builds the project and starts OstremA.
exec "$(dirname "$0")/run-program.sh" OstremA "$@"
