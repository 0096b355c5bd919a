#!/usr/bin/env bash
# Installs what building and testing needs, builds everything and runs all
# tests.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --with-tests --with-corpora
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESTRANE_BUILD_UI=ON -DVESTRANE_BUILD_TESTS=ON -DVESTRANE_BUILD_BENCH=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
