#!/usr/bin/env bash
# Builds the libFuzzer targets with the "fuzz" preset and runs each for N seconds (default 20).
# Fails on any crash, hang (5 s per input) or sanitizer report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
jobs=${OSTREM_FUZZ_BUILD_JOBS:-6}
targets=(fuzz_build fuzz_build_b fuzz_hexfile fuzz_config)
cd "$root"

cmake --preset fuzz
cmake --build --preset fuzz --target "${targets[@]}" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The whole-build target writes its two input files here, in the build tree.
export TMPDIR=$root/build/fuzz/tmp
mkdir -p "$TMPDIR"
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  # New inputs go to the build tree; the seeds in the source tree stay as they are.
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  options=()
  if [ -f "fuzz/$name.dict" ]; then
    options+=(-dict="fuzz/$name.dict")
  fi
  # Images of a few hundred lines from the first second: libFuzzer's default length control
  # would keep these inputs short for the whole of a short run.
  case $name in
    build|build_b|hexfile) options+=(-max_len=16384 -len_control=0) ;;
  esac
  echo "=== $target for ${seconds}s ==="
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix="build/fuzz/$target-" -print_final_stats=1 "${options[@]}" \
    "$corpus" "fuzz/seeds/$name"
done
