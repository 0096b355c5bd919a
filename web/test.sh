#!/usr/bin/env bash
# Builds the page and vestrane-cli ($BUILD_DIR, default build) and runs the
# browser tests in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
web/build.sh
build=${BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vestrane-cli -j"$(nproc)"
# The committed editor bundle is what its script writes from the locked versions.
bundle=$(mktemp)
log=$(mktemp)
trap 'rm -f "$bundle" "$log"' EXIT
# npm's output only when it fails, and then all of it.
if ! (cd web && npm ci --no-audit --no-fund) > "$log" 2>&1; then
  cat "$log" >&2
  echo "web/test.sh: npm ci failed (its output above)" >&2
  exit 1
fi
node web/editor/bundle.mjs "$bundle"
cmp -s "$bundle" web/editor.js || { echo "web/editor.js differs from what web/editor/bundle.mjs writes" >&2; exit 1; }
export VESTRANE_SITE="$(pwd)/${WEB_BUILD_DIR:-build-web}/web/site"
export VESTRANE_CLI="$(pwd)/$build/src/cli/vestrane-cli"
cd web && node --test tests/
