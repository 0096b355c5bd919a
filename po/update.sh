#!/bin/sh
# Refreshes the message template of vestrane-cli from its sources and merges
# it into every translation. Run from the top of the repository (or through
# the CMake target vestrane-cli-pot); then translate what msgfmt --statistics
# reports as untranslated or fuzzy.
set -eu
cd "$(dirname "$0")/.."
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=Tr --keyword=N_ --keyword=TrPlural:1,2 \
  --add-comments=TRANSLATORS: --package-name=vestrane-cli --msgid-bugs-address=maintainers@vestrane.invalid \
  --sort-by-file --no-wrap -o po/vestrane-cli.pot src/cli/*.cpp src/cli/*.h
for po in po/*.po; do
  [ -e "$po" ] || continue
  msgmerge --quiet --update --backup=none --no-wrap "$po" po/vestrane-cli.pot
done
