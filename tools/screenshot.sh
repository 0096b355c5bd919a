#!/usr/bin/env bash
# Takes the README's pictures of the windows under a virtual X display:
#   tools/screenshot.sh [BUILD_DIR]   (default: build)
# Writes docs/screenshot-main.png, docs/screenshot-info.png and, at scale
# factor 2, docs/screenshot-main-2x.png. Needs xvfb and
# xauth (tools/install-deps.sh --with-tools).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if ! command -v xvfb-run > /dev/null; then
  echo "xvfb-run is missing: run tools/install-deps.sh --with-tools" >&2
  exit 1
fi
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
# The screenshot tool drives the windows through Qt Test: it is built with the tests.
cmake -S . -B "$build" -DVESTRANE_BUILD_UI=ON -DVESTRANE_BUILD_TESTS=ON > /dev/null
cmake --build "$build" -j"$(nproc)" --target vestrane-screenshot
mkdir -p docs
xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb "$build/tests/ui/vestrane-screenshot" docs
xvfb-run -a -s "-screen 0 2560x1600x24" env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 "$build/tests/ui/vestrane-screenshot" docs
