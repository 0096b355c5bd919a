#!/usr/bin/env bash
# Installs what building and running needs, builds the programs and starts
# the window.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESTRANE_BUILD_UI=ON -DVESTRANE_BUILD_TESTS=OFF -DVESTRANE_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target vestrane vestrane-cli
exec "$build/src/ui/vestrane"
