#!/usr/bin/env bash
# Builds the Debian packages vestrane-cli and vestrane with Debian's hardening
# flags (as dpkg-buildflags gives them with hardening=+all: fortify, stack
# protector, relro and bindnow; PIE is the compiler's default):
#   packaging/build-debs.sh [BUILD_DIR] [CMAKE_OPTION...]   (default: build-pkg)
# Writes BUILD_DIR/vestrane_<version>_<arch>.deb and vestrane-cli_<...>.deb;
# installs what it needs if missing (tools/install-deps.sh --with-packaging).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --with-packaging
build=${1:-build-pkg}
shift || true

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake takes no CPPFLAGS: the preprocessor flags (fortify) go with the compiler's.
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESTRANE_BUILD_TESTS=OFF -DVESTRANE_BUILD_BENCH=OFF "$@"
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
