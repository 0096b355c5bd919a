#!/usr/bin/env bash
# Builds the Debian package and checks it:
#   packaging/check.sh [BUILD_DIR]   (default: build-package)
# Validates the desktop entry, the AppStream metainfo and the MIME type, lists
# the package and compares it with the expected files, checks its control
# fields and icon sizes, unpacks it into a scratch root and there runs
# `vestrane-cli selftest` and starts `vestrane` off screen for a moment.
# Installs desktop-file-utils, appstream, dpkg-dev and shared-mime-info if
# missing (root or sudo needed then).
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
tools/install-deps.sh
missing=()
for p in desktop-file-utils appstream dpkg-dev shared-mime-info; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- build and package ------------------------------------------------------
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESTRANE_BUILD_UI=ON -DVESTRANE_BUILD_TESTS=OFF \
  -DVESTRANE_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/vestrane_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/vestrane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single vestrane_*.deb"
deb=${debs[0]}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
ok "built $deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# --- contents and control fields --------------------------------------------
expected=(usr/bin/vestrane usr/bin/vestrane-cli
  "usr/share/applications/$app_id.desktop"
  "usr/share/mime/packages/$app_id.xml"
  "usr/share/metainfo/$app_id.metainfo.xml")
for n in "${icon_sizes[@]}"; do expected+=("usr/share/icons/hicolor/${n}x${n}/apps/$app_id.png"); done
for page in vestrane-cli vestrane; do
  if [ -f "docs/$page.1" ]; then expected+=("usr/share/man/man1/$page.1.gz"); fi
done
printf '%s\n' "${expected[@]}" | sort > "$scratch/expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort > "$scratch/listed"
diff -u "$scratch/expected" "$scratch/listed" || fail "the package's files differ from the expected list"
ok "the package holds exactly the ${#expected[@]} expected files"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vestrane ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), the project's is $version"
field Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the Qt libraries: $(field Depends)"
field Depends | grep -q 'libc6' || fail "Depends lacks libc6: $(field Depends)"
field Depends | grep -q 'qt6-translations-l10n' || fail "Depends lacks qt6-translations-l10n: $(field Depends)"
field Recommends | grep -q 'fonts-wine' || fail "Recommends lacks fonts-wine: $(field Recommends)"
field Recommends | grep -q 'fonts-liberation2' || fail "Recommends lacks fonts-liberation2: $(field Recommends)"
ok "control fields: vestrane $version, Depends $(field Depends)"

# --- the unpacked package ---------------------------------------------------
root=$scratch/root
dpkg -x "$deb" "$root"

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

# Still running after three seconds means it started; timeout reports 124.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/vestrane" || status=$?
[ "$status" -eq 124 ] || fail "vestrane ended with status $status within three seconds"
ok "the unpacked vestrane starts and keeps running"

echo "packaging: $passed passed, 0 failed"
