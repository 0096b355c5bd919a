#!/usr/bin/env bash
# Peak memory and speed of vestrane-cli on large generated texts.
#
#   bench/cli_memory.sh [BUILD_DIR] [SIZE_MB]
#
# Generates texts of SIZE_MB (default 1024) MiB, one after the other, each of
# printable bytes with CR LF breaks: "ordinary" (lines of 0 to 160 bytes),
# "10MB-lines" (lines of 10 MiB) and "one-line" (a single line). Encodes each
# and decodes it back, every run through /usr/bin/time -v, and prints the
# peak resident set and the speed of every run: once with -o (which syncs the
# output file to the disk before it replaces the target) and once through
# the standard output into a file. TEXTS chooses the texts (default: all
# three), ALGO (default aes) and JOBS (default: all cores) the cipher and the
# thread count; RAW=1 runs with --raw-text (decode then writes CR LF, as the
# text was generated; without it decode writes UTF-8 with LF). Needs about 3.4 times SIZE_MB of free space in TMPDIR. Exits
# non-zero when a round trip does not give the text back.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-${BUILD_DIR:-build}}
size_mb=${2:-1024}
algo=${ALGO:-aes}
cli="$build/src/cli/vestrane-cli"
[[ -x "$cli" ]] || { echo "no $cli: build the target vestrane-cli first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vestrane-cli-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

cc -O2 -o "$work/gen" bench/gen_text.c
bytes=$((size_mb * 1024 * 1024))
printf 'Benchmark-Passwort\n' >"$work/pw"

jobs=()
[[ -n "${JOBS:-}" ]] && jobs=(--jobs "$JOBS")
[[ "${RAW:-}" == 1 ]] && jobs+=(--raw-text)

# Whether the decoded text is the original: byte for byte with --raw-text,
# else with LF where the original has CR LF.
same_text() {
  if [[ "${RAW:-}" == 1 ]]; then cmp -s "$1" "$2"; else tr -d '\r' <"$1" | cmp -s - "$2"; fi
}

# Runs one command under /usr/bin/time -v and prints its peak RSS and speed.
measure() {
  local name=$1
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@"
  local rss wall
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
  awk -v name="$name" -v text="$text" -v rss="$rss" -v wall="$wall" -v mb="$size_mb" 'BEGIN {
    n = split(wall, part, ":"); s = 0
    for (i = 1; i <= n; i++) s = s * 60 + part[i]
    printf "%-10s %-9s %5d MiB  peak RSS %6.1f MiB  %6.2f s  %7.1f MiB/s\n", text, name, mb, rss / 1024, s, mb / s
  }'
}

echo "vestrane-cli, $algo, ${JOBS:-all} jobs, $(nproc) cores${RAW:+, --raw-text}"
for text in ${TEXTS:-ordinary 10MB-lines one-line}; do
  case $text in
    ordinary) "$work/gen" "$bytes" >"$work/plain.txt" ;;
    10MB-lines) "$work/gen" "$bytes" $((10 * 1024 * 1024 - 2)) >"$work/plain.txt" ;;
    one-line) "$work/gen" "$bytes" "$bytes" >"$work/plain.txt" ;;
    *) echo "unknown text $text" >&2; exit 1 ;;
  esac
  measure "encode -o" "$cli" encode -a "$algo" "${jobs[@]}" --passphrase-file "$work/pw" -o "$work/text.vsn" \
    "$work/plain.txt"
  measure "decode -o" "$cli" decode "${jobs[@]}" --passphrase-file "$work/pw" -o "$work/back.txt" "$work/text.vsn"
  same_text "$work/plain.txt" "$work/back.txt" || { echo "the decoded text differs from the original" >&2; exit 1; }
  rm -f "$work/back.txt"
  measure "encode >" sh -c '"$0" encode -a "$1" $2 --passphrase-file "$3" "$4" >"$5"' "$cli" "$algo" "${jobs[*]}" \
    "$work/pw" "$work/plain.txt" "$work/text2.vsn"
  cmp -s "$work/text.vsn" "$work/text2.vsn" || { echo "the two encodings differ" >&2; exit 1; }
  rm -f "$work/text2.vsn"
  measure "decode >" sh -c '"$0" decode $1 --passphrase-file "$2" "$3" >"$4"' "$cli" "${jobs[*]}" "$work/pw" \
    "$work/text.vsn" "$work/back.txt"
  same_text "$work/plain.txt" "$work/back.txt" || { echo "the decoded text differs from the original" >&2; exit 1; }
  rm -f "$work/plain.txt" "$work/text.vsn" "$work/back.txt"
done
echo "round trips: identical"
