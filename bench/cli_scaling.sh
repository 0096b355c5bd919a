#!/usr/bin/env bash
# How vestrane-cli scales with threads, against what the machine gives.
#
#   bench/cli_scaling.sh [BUILD_DIR] [SIZE_MB]
#
# On a generated text of SIZE_MB (default 200) MiB of ordinary lines (0 to
# 160 bytes), for every cipher of ALGOS (default: all five), both directions
# and every N of JOBS (default 1 2 4 8 and the number of cores), measures
#   whole     the summed speed of N independent runs with --jobs 1 of the
#             whole text each, started together;
#   shares    the summed speed of N independent runs with --jobs 1 of a
#             share of the text each (the text cut into N pieces of whole
#             lines), started together;
#   cli       the speed of one run with --jobs N on the whole text;
# in turn, REPEAT (default 3) times each, and prints the medians and the
# ratio of cli to each. Both are what the machine gives N threads of this
# work at the moment (on a shared machine not every core gives a full core);
# the ratio is what the program controls. A run of the whole text on one
# thread lasts N times longer than the run with --jobs N, so its start (the
# program's load, self-test and key derivation, some milliseconds) weighs N
# times less; the runs of shares last as long as the run with --jobs N and
# each starts once, as it does. Speeds are MiB of plain text per second.
# Output goes to /dev/null through the shell, input comes from the page
# cache; times are taken by the shell itself ($EPOCHREALTIME), without a
# program started around the one measured.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-${BUILD_DIR:-build}}
size_mb=${2:-200}
cli="$build/src/cli/vestrane-cli"
[[ -x "$cli" ]] || { echo "no $cli: build the target vestrane-cli first" >&2; exit 1; }

. bench/cli_texts.sh

# Seconds of one run of the command line "$@" with its output dropped.
timed() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}
# The summed speed of "$@" run once per file given in files, all at once;
# the plain text of each is sizes (MiB, one per file).
together() {
  local i=0 file
  for file in "${files[@]}"; do
    (timed "$@" "$file" 3<"$work/pw" >"$work/time.$i") &
    i=$((i + 1))
  done
  wait
  for ((i = 0; i < ${#files[@]}; i++)); do echo "${sizes[i]} $(cat "$work/time.$i")"; done |
    awk '{ c += $1 / $2 } END { print c }'
  rm -f "$work"/time.*
}

echo "vestrane-cli on $size_mb MiB of ordinary lines, $(nproc) cores"
printf '%-9s %-6s %4s %14s %14s %14s %6s %6s\n' cipher dir jobs whole shares cli whole shares
for algo in ${ALGOS:-blowfish twofish serpent aes mars}; do
  "$cli" encode -q -a "$algo" --passphrase-file "$work/pw" "$work/plain.txt" >"$work/text.vsn"
  for n in ${JOBS:-1 2 4 8 $(nproc)}; do
    # The text in n pieces of whole lines, plain and encrypted.
    rm -f "$work"/share.*
    split -n "l/$n" -d -a 3 "$work/plain.txt" "$work/share."
    shares=()
    for plain in "$work"/share.[0-9][0-9][0-9]; do
      "$cli" encode -q -a "$algo" --passphrase-file "$work/pw" "$plain" >"$plain.vsn"
      shares+=("$plain")
    done
    for dir in encode decode; do
      if [[ $dir == encode ]]; then
        run=("$cli" encode -q -a "$algo" --passphrase-file "$work/pw")
        whole="$work/plain.txt" suffix=""
      else
        run=("$cli" decode -q --passphrase-fd 3)
        whole="$work/text.vsn" suffix=".vsn"
      fi
      wholes=() parts=() speeds=()
      for ((r = 0; r < ${REPEAT:-3}; r++)); do
        files=() sizes=()
        for ((i = 0; i < n; i++)); do files+=("$whole"); sizes+=("$size_mb"); done
        wholes+=("$(together "${run[@]}" --jobs 1)")
        files=() sizes=()
        for plain in "${shares[@]}"; do
          files+=("$plain$suffix")
          sizes+=("$(stat -c %s "$plain" | awk '{ print $1 / 1048576 }')")
        done
        parts+=("$(together "${run[@]}" --jobs 1)")
        speeds+=("$(awk -v t="$(timed "${run[@]}" --jobs "$n" "$whole" 3<"$work/pw")" -v mb="$size_mb" 'BEGIN { print mb / t }')")
      done
      w=$(printf '%s\n' "${wholes[@]}" | median)
      p=$(printf '%s\n' "${parts[@]}" | median)
      s=$(printf '%s\n' "${speeds[@]}" | median)
      awk -v algo="$algo" -v dir="$dir" -v n="$n" -v w="$w" -v p="$p" -v s="$s" 'BEGIN {
        printf "%-9s %-6s %4d %8.1f MiB/s %8.1f MiB/s %8.1f MiB/s %6.2f %6.2f\n", algo, dir, n, w, p, s, s / w, s / p
      }'
    done
  done
done
