#!/bin/sh
# Refreshes the message template of vestrane-cli from its sources and merges
# it into every translation (run it, or the CMake target vestrane-cli-pot,
# after changing a message; then translate what msgfmt --statistics reports as
# untranslated or fuzzy).
#   po/update.sh --check   changes nothing; fails when a message of the
#                          sources lacks a translation, one is fuzzy, or an
#                          English message holds anything but ASCII
set -eu
cd "$(dirname "$0")/.."
template=po/vestrane-cli.pot
check=false
if [ "${1:-}" = --check ]; then
  check=true
  folder=$(mktemp -d)
  trap 'rm -rf "$folder"' EXIT
  template=$folder/vestrane-cli.pot
fi
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=Tr --keyword=N_ --keyword=TrPlural:1,2 \
  --add-comments=TRANSLATORS: --package-name=vestrane-cli --msgid-bugs-address=maintainers@vestrane.invalid \
  --sort-by-file --add-location=file --no-wrap -o "$template" src/cli/*.cpp src/cli/*.h
for po in po/*.po; do
  [ -e "$po" ] || continue
  if $check; then
    # msgcmp counts untranslated and fuzzy messages as missing.
    msgcmp "$po" "$template"
    statistics=$(msgfmt --check --statistics -o "$folder/messages.mo" "$po" 2>&1)
    echo "$po: $statistics"
    case $statistics in *untranslated* | *fuzzy*) exit 1 ;; esac
  else
    msgmerge --quiet --update --backup=none --add-location=file --no-wrap "$po" "$template"
  fi
done
# The template's msgstr are empty: what is not a comment is English.
if $check && grep -v '^#' "$template" | LC_ALL=C grep -n '[^ -~]'; then
  echo "update.sh: English messages are plain ASCII (quotes: '...')" >&2
  exit 1
fi
