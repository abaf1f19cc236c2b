#!/usr/bin/env bash
# CI: builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs each from its seed corpus for a bounded time, in two rounds (the three quick parsers side
# by side, then the other two). Any finding fails the step and is printed for reproduction (see
# docs/hardening.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq clang libclang-rt-14-dev cmake ninja-build libpng-dev libgif-dev >/dev/null

seconds=${FUZZ_SECONDS:-55}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUITE_FUZZ=ON -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF -DSUITE_WINDOW_HOST=OFF >/dev/null
cmake --build "$build" --target fuzz_all

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
  local target=$1
  mkdir -p "$work/$target/corpus" "$work/$target/found"
  cp fuzz/corpus/"$target"/* "$work/$target/corpus/"
  if "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$target/found/" "$work/$target/corpus" \
      >"$work/$target/log" 2>&1; then
    echo "$target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target/log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "$target: FINDING"
    tail -n 60 "$work/$target/log"
    for artifact in "$work/$target/found"/*; do
      [ -e "$artifact" ] && echo "$(basename "$artifact") (base64): $(base64 -w0 "$artifact")"
    done
    return 1
  fi
}

status=0
pids=()
for round in "parse_number format_number journal" "key_script console_ops"; do
  pids=()
  for target in $round; do
    run "$target" & pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || status=1
  done
done
exit $status
