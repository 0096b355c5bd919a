#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages Vestrane needs, skipping those already
# present. Needs root (or sudo) only when something is missing.
#   tools/install-deps.sh                 building and running the programs
#   tools/install-deps.sh --with-tests    also the tests and benchmarks
#   tools/install-deps.sh --with-packaging  the package checks (packaging/check.sh)
#   tools/install-deps.sh --with-tools    also screenshots, fuzzing and packaging
#   tools/install-deps.sh --with-corpora  the word lists and manual pages of the text corpora (tools/make-corpora.sh)
#   tools/install-deps.sh --with-web      also the page: emscripten, Chromium, Node.js
set -euo pipefail

packages=(
  build-essential cmake pkg-config gettext
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n
  libzxcvbn-dev
  fonts-wine fonts-liberation2
)
tests=(
  libgtest-dev libgmock-dev libbenchmark-dev bash-completion locales
  # The generators of tables and test vectors (tools/check-generated.sh).
  python3 openssl xxd
  # gcore, which takes the core of a running vestrane-cli in a test;
  # /usr/bin/time, with which bench/cli_memory.sh measures peak memory.
  gdb time
  # Independent implementations: test oracles and benchmark peers only.
  libssl-dev libgcrypt20-dev nettle-dev libcrypto++-dev libbotan-2-dev
  # Editors that the edit tests drive on a pseudo-terminal (Emacs, when
  # installed, too).
  vim nano neovim
)
# The package checks: cpack's dependency search needs file and dpkg-dev.
packaging=(file dpkg-dev desktop-file-utils appstream shared-mime-info lintian)
german_locale=false  # the tests run vestrane-cli under de_DE.UTF-8
for option in "$@"; do
  case $option in
    --with-tests) packages+=("${tests[@]}"); german_locale=true ;;
    --with-packaging) packages+=("${packaging[@]}") ;;
    # Screenshots, fuzzing (fuzz/run.sh stops its runs with pkill) and packaging checks.
    --with-tools) packages+=("${tests[@]}" "${packaging[@]}" xvfb xauth imagemagick clang libclang-rt-14-dev procps)
                 german_locale=true ;;
    --with-web)
      # The page: emscripten builds it, headless Chromium runs its tests
      # (driven by playwright-core from npm, never a downloaded browser).
      packages+=(emscripten chromium nodejs)
      command -v npm > /dev/null || packages+=(npm)
      ;;
    # Real German and English texts for the tests (tools/make-corpora.sh).
    --with-corpora) packages+=(wngerman wamerican manpages manpages-de groff-base) ;;
    *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

german=false
$german_locale && ! locale -a | grep -qx 'de_DE\.utf8' && german=true
[ ${#missing[@]} -eq 0 ] && ! $german && exit 0

# Root, or sudo, only from here on: something is missing.
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null; then
    [ ${#missing[@]} -gt 0 ] && echo "install-deps.sh: missing packages: ${missing[*]}" >&2
    $german && echo "install-deps.sh: missing the locale de_DE.UTF-8" >&2
    echo "install-deps.sh: cannot install: run as root or install sudo" >&2
    exit 1
  fi
  sudo=(sudo)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  # Without recommends: the GTK platform theme would pull in native dialogs.
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if $german; then
  echo "Generating the locale de_DE.UTF-8"
  "${sudo[@]}" localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
