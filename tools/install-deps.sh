#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages Vestrane needs to build, test and run,
# skipping those already present. Needs root (or sudo) only when something is
# missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins
  fonts-wine fonts-liberation2
  # Independent implementations: test oracles and benchmark peers only.
  libssl-dev libgcrypt20-dev nettle-dev libcrypto++-dev libbotan-2-dev
)
for option in "$@"; do
  case $option in
    # Screenshots, fuzzing and packaging checks.
    --with-tools) packages+=(xvfb xauth imagemagick clang libclang-rt-14-dev desktop-file-utils appstream) ;;
    # Real German and English texts for the tests (tools/make-corpora.sh).
    --with-corpora) packages+=(wngerman wamerican manpages manpages-de groff-base) ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
# Without recommends: the GTK platform theme would pull in native dialogs.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
