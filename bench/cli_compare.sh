#!/usr/bin/env bash
# Two builds of vestrane-cli end to end, as the rule for fast paths asks
# (docs/performance.md, "Which fast paths stay").
#
#   bench/cli_compare.sh CLI_A CLI_B [SIZE_MB]
#
# On a generated text of SIZE_MB (default 64) MiB of ordinary lines (0 to 160
# bytes, bench/gen_text.c), for every cipher of ALGOS (default aes), times
# `encode --jobs 1` and `decode --jobs 1` of each build (with the options of
# OPTIONS too, e.g. --raw-text) REPEAT (default 21) times, the two builds in
# turn and in alternating order, pinned to core CORE (default 0), and prints
# the medians and how much longer B took than A. A is typically the build
# with a path and B the one without it (or an environment that turns it off:
# run B through `env`). Output goes to /dev/null, input comes from the page
# cache; times are taken by the shell ($EPOCHREALTIME).
set -euo pipefail
cd "$(dirname "$0")/.."

[[ $# -ge 2 ]] || { echo "usage: bench/cli_compare.sh CLI_A CLI_B [SIZE_MB]" >&2; exit 2; }
a=$1 b=$2 size_mb=${3:-64}
core=${CORE:-0}
read -ra options <<<"${OPTIONS:-}"

. bench/cli_texts.sh

# Milliseconds of one run of "$@" on core $core.
timed() {
  local start=$EPOCHREALTIME
  taskset -c "$core" "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", 1000 * (b - a) }'
}

echo "vestrane-cli A: $a"
echo "vestrane-cli B: $b"
echo "$size_mb MiB of ordinary lines, --jobs 1 ${OPTIONS:+$OPTIONS }on core $core, medians of ${REPEAT:-21}"
printf '%-9s %-6s %10s %10s %8s\n' cipher dir "A ms" "B ms" "B / A"
for algo in ${ALGOS:-aes}; do
  "$a" encode -q -a "$algo" --passphrase-file "$work/pw" -o "$work/text.vsn" "$work/plain.txt"
  for dir in encode decode; do
    if [[ $dir == encode ]]; then
      args=(encode -q --jobs 1 "${options[@]}" -a "$algo" --passphrase-file "$work/pw" -o /dev/null "$work/plain.txt")
    else
      args=(decode -q --jobs 1 "${options[@]}" --force --passphrase-file "$work/pw" -o /dev/null "$work/text.vsn")
    fi
    : >"$work/a" && : >"$work/b"
    for ((r = 0; r < ${REPEAT:-21}; r++)); do
      if ((r % 2 == 0)); then
        timed $a "${args[@]}" >>"$work/a"
        timed $b "${args[@]}" >>"$work/b"
      else
        timed $b "${args[@]}" >>"$work/b"
        timed $a "${args[@]}" >>"$work/a"
      fi
    done
    awk -v algo="$algo" -v dir="$dir" -v ta="$(median <"$work/a")" -v tb="$(median <"$work/b")" 'BEGIN {
      printf "%-9s %-6s %10.2f %10.2f %8.3f\n", algo, dir, ta, tb, tb / ta
    }'
  done
done
