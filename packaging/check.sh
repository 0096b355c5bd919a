#!/usr/bin/env bash
# Builds the Debian packages vestrane-cli and vestrane and checks them:
#   packaging/check.sh [BUILD_DIR]   (default: build-package)
# Runs lintian on both (no error, no warning), validates the desktop entry, the
# AppStream metainfo and the MIME type, compares each package's files with the
# expected list, checks the control fields and icon sizes, unpacks them into a
# scratch root and there runs `vestrane-cli selftest` and starts `vestrane` off
# screen for a moment; as root it also installs both packages with apt-get,
# checks `dpkg -L` and removes them again. Installs what it needs if missing
# (tools/install-deps.sh --with-packaging; root or sudo needed then).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
app_id=org.vestrane.Vestrane
icon_sizes=(16 22 24 32 48 64 128 256)

passed=0
ok() {
  passed=$((passed + 1))
  echo "ok: $*"
}
fail() {
  echo "FAILED: $*" >&2
  echo "packaging: $passed passed, 1 failed"
  exit 1
}

# --- tools ------------------------------------------------------------------
tools/install-deps.sh --with-packaging

# --- build and package ------------------------------------------------------
packaging/build-debs.sh "$build" -DVESTRANE_BUILD_UI=ON
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
cli_deb=$build/vestrane-cli_${version}_$arch.deb
gui_deb=$build/vestrane_${version}_$arch.deb
[ -f "$cli_deb" ] && [ -f "$gui_deb" ] || fail "cpack did not write $cli_deb and $gui_deb"
ok "built $cli_deb and $gui_deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# --- lintian ------------------------------------------------------------------
# Errors and warnings fail; the informational tags left are German words taken
# for English misspellings and the .comment section the compiler writes.
status=0
lintian --fail-on error,warning "$cli_deb" "$gui_deb" > "$scratch/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$scratch/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
ok "lintian: no error, no warning"

# --- contents and control fields --------------------------------------------
docs() { echo "usr/share/doc/$1/changelog.gz" "usr/share/doc/$1/copyright"; }
cli_expected=(usr/bin/vestrane-cli usr/share/man/man1/vestrane-cli.1.gz
  usr/share/bash-completion/completions/vestrane-cli usr/share/locale/de/LC_MESSAGES/vestrane-cli.mo
  $(docs vestrane-cli))
gui_expected=(usr/bin/vestrane usr/share/man/man1/vestrane.1.gz $(docs vestrane)
  "usr/share/applications/$app_id.desktop"
  "usr/share/mime/packages/$app_id.xml"
  "usr/share/metainfo/$app_id.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg")
for n in "${icon_sizes[@]}"; do gui_expected+=("usr/share/icons/hicolor/${n}x${n}/apps/$app_id.png"); done

check_files() { # DEB EXPECTED...
  local deb=$1 name
  shift
  name=$(basename "$deb")
  printf '%s\n' "$@" | sort > "$scratch/expected"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort > "$scratch/listed"
  diff -u "$scratch/expected" "$scratch/listed" || fail "the files of $name differ from the expected list"
  ok "$name holds exactly the $# expected files"
}
check_files "$cli_deb" "${cli_expected[@]}"
check_files "$gui_deb" "${gui_expected[@]}"

field() { dpkg-deb -f "$1" "$2"; }
for deb in "$cli_deb" "$gui_deb"; do
  [ "$(field "$deb" Version)" = "$version" ] || fail "$deb: Version is $(field "$deb" Version), the project's is $version"
  field "$deb" Depends | grep -q 'libc6' || fail "$deb: Depends lacks libc6: $(field "$deb" Depends)"
  field "$deb" Maintainer | grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' || fail "$deb: Maintainer $(field "$deb" Maintainer)"
done
[ "$(field "$cli_deb" Package)" = vestrane-cli ] || fail "Package is $(field "$cli_deb" Package)"
[ "$(field "$gui_deb" Package)" = vestrane ] || fail "Package is $(field "$gui_deb" Package)"
if field "$cli_deb" Depends | grep -qi 'qt'; then fail "vestrane-cli depends on Qt: $(field "$cli_deb" Depends)"; fi
field "$gui_deb" Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the Qt libraries: $(field "$gui_deb" Depends)"
field "$gui_deb" Depends | grep -q 'qt6-translations-l10n' || fail "Depends lacks Qt's translations"
# Qt's platform plugins (xcb, offscreen) are a package of their own.
field "$gui_deb" Depends | grep -q 'qt6-qpa-plugins' || fail "Depends lacks Qt's platform plugins"
field "$gui_deb" Recommends | grep -q 'fonts-wine' || fail "Recommends lacks fonts-wine: $(field "$gui_deb" Recommends)"
field "$gui_deb" Recommends | grep -q 'fonts-liberation2' || fail "Recommends lacks fonts-liberation2"
ok "control fields: vestrane-cli $version Depends $(field "$cli_deb" Depends); vestrane Depends $(field "$gui_deb" Depends)"

# --- the unpacked package ---------------------------------------------------
root=$scratch/root
dpkg -x "$cli_deb" "$root"
dpkg -x "$gui_deb" "$root"

desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
ok "desktop entry is valid"
appstreamcli validate --no-net --strict "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "metainfo"
appstreamcli validate-tree --no-net --strict "$root" || fail "metainfo with desktop entry and icons"
ok "AppStream metainfo is valid"

# The MIME database built from the package alone knows *.vsn as text.
mkdir -p "$scratch/mime/packages"
cp "$root/usr/share/mime/packages/$app_id.xml" "$scratch/mime/packages/"
update-mime-database "$scratch/mime" > "$scratch/mime.log" 2>&1 || { cat "$scratch/mime.log"; fail "update-mime-database"; }
grep -qx 'application/x-vestrane text/plain' "$scratch/mime/subclasses" || fail "x-vestrane is no subclass of text/plain"
grep -q 'application/x-vestrane:\*\.vsn$' "$scratch/mime/globs" || fail "*.vsn does not map to application/x-vestrane"
ok "MIME type: *.vsn is application/x-vestrane, a kind of text/plain"

# Width and height from the PNG header (bytes 16 to 23, big-endian).
for n in "${icon_sizes[@]}"; do
  png=$root/usr/share/icons/hicolor/${n}x${n}/apps/$app_id.png
  read -r -a b <<< "$(od -An -tu1 -j16 -N8 "$png")"
  w=$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))
  h=$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))
  [ "$w" -eq "$n" ] && [ "$h" -eq "$n" ] || fail "$png is ${w}x${h}"
done
ok "icons are ${icon_sizes[*]} pixels square"

"$root/usr/bin/vestrane-cli" selftest || fail "vestrane-cli selftest"
ok "the unpacked vestrane-cli passes its self-test"
# The catalogue is found beside the program, wherever the tree was unpacked.
[ "$(LC_ALL=C "$root/usr/bin/vestrane-cli" selftest | head -1)" = "SHA512: passed" ] \
  && [ "$(LC_ALL=C.UTF-8 LANGUAGE=de "$root/usr/bin/vestrane-cli" selftest | head -1)" = "SHA512: bestanden" ] \
  || fail "vestrane-cli does not speak English under LC_ALL=C and German under LANGUAGE=de"
ok "the unpacked vestrane-cli speaks English, and German from its catalogue"

# Still running after three seconds means it started; timeout reports 124.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/vestrane" || status=$?
[ "$status" -eq 124 ] || fail "vestrane ended with status $status within three seconds"
ok "the unpacked vestrane starts and keeps running"

# --- installed and removed -------------------------------------------------
if [ "$(id -u)" -eq 0 ] && [ "${VESTRANE_PACKAGE_INSTALL:-1}" = 1 ]; then
  for p in vestrane vestrane-cli; do
    if dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed"; then
      fail "$p is installed already; remove it before this check"
    fi
  done
  # Whatever happens below, the packages do not stay installed.
  trap 'apt-get remove -y -qq vestrane vestrane-cli > /dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$(realpath "$cli_deb")" "$(realpath "$gui_deb")" \
    > "$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt-get install of both packages"; }
  for f in /usr/share/doc/vestrane-cli/copyright /usr/share/doc/vestrane-cli/changelog.gz \
    /usr/share/man/man1/vestrane-cli.1.gz /usr/share/locale/de/LC_MESSAGES/vestrane-cli.mo; do
    dpkg -L vestrane-cli | grep -qx "$f" || fail "dpkg -L vestrane-cli lacks $f"
  done
  for f in /usr/share/doc/vestrane/copyright /usr/share/doc/vestrane/changelog.gz /usr/share/man/man1/vestrane.1.gz \
    "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" "/usr/share/icons/hicolor/48x48/apps/$app_id.png"; do
    dpkg -L vestrane | grep -qx "$f" || fail "dpkg -L vestrane lacks $f"
  done
  /usr/bin/vestrane-cli selftest > /dev/null || fail "the installed vestrane-cli fails its self-test"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq vestrane vestrane-cli > "$scratch/apt.log" 2>&1 \
    || { cat "$scratch/apt.log"; fail "apt-get remove"; }
  [ ! -e /usr/bin/vestrane ] && [ ! -e /usr/bin/vestrane-cli ] || fail "the programs remain after removal"
  ok "both packages install (dpkg -L lists copyright, changelog, manual pages, icons) and remove cleanly"
fi

echo "packaging: $passed passed, 0 failed"
