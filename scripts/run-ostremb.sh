#!/usr/bin/env bash
# Builds the project and starts OstremB.
exec "$(dirname "$0")/run-program.sh" OstremB "$@"
