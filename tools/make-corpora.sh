#!/usr/bin/env bash
# tools/make-corpora.sh OUTDIR - writes the texts on which the tests and
# benchmarks check that real text is never taken for a wrong-key decode, in
# Windows-1252 with LF breaks:
#   de-words.txt, en-words.txt  the word lists of wngerman and wamerican, one to
#                               twelve words a line, every fifth word after a tab
#   de-man.txt, en-man.txt      the manual pages of manpages-de and manpages,
#                               rendered as plain text
# The packages come from tools/install-deps.sh --with-corpora; without them
# nothing is written (the tests that need the texts skip). Texts already made
# are kept until a package changes. Nothing here is shipped.
set -euo pipefail

out=${1:?usage: $0 OUTDIR}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Up to date when newer than the package's file list.
fresh() { [ -s "$1" ] && [ "$1" -nt "/var/lib/dpkg/info/$2.list" ]; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

words() {  # PACKAGE LIST NAME
  installed "$1" || return 0
  fresh "$out/$3" "$1" && return 0
  iconv -f UTF-8 -t CP1252 "/usr/share/dict/$2" |
    LC_ALL=C awk 'BEGIN { k = 1 }
      { line = n == 0 ? $0 : line (n == 4 ? "\t" : " ") $0
        if (++n == k) { print line; n = 0; k = k % 12 + 1 } }
      END { if (n) print line }' >"$tmp/$3"
  mv "$tmp/$3" "$out/$3"
}

manpages() {  # PACKAGE NAME
  installed "$1" || return 0
  fresh "$out/$2" "$1" && return 0
  mkdir "$tmp/$1"
  # Latin-1 output is Windows-1252; -P-cbou leaves plain characters only.
  dpkg -L "$1" | grep -E '^/usr/share/man/.*\.gz$' | sort | awk '{ printf "%06d %s\n", NR, $0 }' |
    xargs -r -P"$(nproc)" -L 32 sh -c 'd=$0; while [ $# -gt 0 ]; do
        zcat "$2" | groff -k -man -Tlatin1 -P-cbou >"$d/$1" 2>/dev/null || true; shift 2; done' "$tmp/$1"
  find "$tmp/$1" -type f | sort | xargs -r cat >"$tmp/$2"
  mv "$tmp/$2" "$out/$2"
}

words wngerman ngerman de-words.txt
words wamerican american-english en-words.txt
if command -v groff >/dev/null; then
  manpages manpages-de de-man.txt
  manpages manpages en-man.txt
fi
