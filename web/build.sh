#!/usr/bin/env bash
# Installs what is missing and builds the page into $WEB_BUILD_DIR/web/site
# (default build-web/web/site); open its index.html in a browser, from the
# disk or from any static host.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --with-web
build=${WEB_BUILD_DIR:-build-web}
# emscripten's JavaScript tools need Debian's modules when node is not Debian's.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DVESTRANE_BUILD_UI=OFF -DVESTRANE_BUILD_TESTS=OFF -DVESTRANE_BUILD_BENCH=OFF ${WEB_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target vestrane_web -j"$(nproc)"
echo "The page: $(pwd)/$build/web/site/index.html"
