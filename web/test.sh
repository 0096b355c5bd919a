#!/usr/bin/env bash
# Builds the page and vestrane-cli ($BUILD_DIR, default build) and runs the
# browser tests in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
web/build.sh
build=${BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vestrane-cli -j"$(nproc)"
(cd web && npm ci --no-audit --no-fund --silent)
export VESTRANE_SITE="$(pwd)/${WEB_BUILD_DIR:-build-web}/web/site"
export VESTRANE_CLI="$(pwd)/$build/src/cli/vestrane-cli"
cd web && node --test tests/
