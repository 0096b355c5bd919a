#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESTRANE_BUILD_UI=ON
cmake --build "$build" -j"$(nproc)" --target vestrane vestrane-cli
exec "$build/src/ui/vestrane"
