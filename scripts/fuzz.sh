#!/usr/bin/env bash
# Builds the libFuzzer targets with the "fuzz" preset and runs each for N seconds (default 20).
# Fails on any crash, hang (5 s per input) or sanitizer report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
jobs=${OSTREM_FUZZ_BUILD_JOBS:-6}
targets=(fuzz_hexfile fuzz_config fuzz_build_b)
cd "$root"

cmake --preset fuzz
cmake --build --preset fuzz --target "${targets[@]}" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  # New inputs go to the build tree; the seeds in the source tree stay as they are.
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  dict=()
  if [ -f "fuzz/$name.dict" ]; then
    dict=(-dict="fuzz/$name.dict")
  fi
  # A whole build wants a configuration and an image of many lines.
  maxlen=()
  if [ "$target" = fuzz_build_b ]; then
    maxlen=(-max_len=65536)
  fi
  echo "=== $target for ${seconds}s ==="
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix="build/fuzz/$target-" -print_final_stats=1 "${dict[@]}" "${maxlen[@]}" \
    "$corpus" "fuzz/seeds/$name"
done
