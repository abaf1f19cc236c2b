#!/usr/bin/env bash
# CI: the whole test suite once more built by clang in Release. The pixel-exact picture tests
# depend on every single-precision rounding surviving the optimiser, so both compilers run them.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq clang cmake ninja-build libpng-dev libgif-dev googletest libgtest-dev >/dev/null
build=build-clang
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DSUITE_WINDOW_HOST=OFF -DSUITE_BENCH=OFF >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
