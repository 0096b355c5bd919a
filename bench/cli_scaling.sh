#!/usr/bin/env bash
# How vestrane-cli scales with threads, against what the machine gives.
#
#   bench/cli_scaling.sh [BUILD_DIR] [SIZE_MB]
#
# On a generated text of SIZE_MB (default 200) MiB of ordinary lines (0 to
# 160 bytes), for every cipher of ALGOS (default: all five), both directions
# and every N of JOBS (default 1 2 4 8 and the number of cores), measures
#   capacity  the summed speed of N independent runs with --jobs 1 of the
#             same work, started together;
#   cli       the speed of one run with --jobs N;
# in turn, REPEAT (default 3) times each, and prints the medians and their
# ratio. Capacity is what the machine gives N threads of this work at the
# moment (on a shared machine not every core gives a full core); the ratio is
# what the program controls. Speeds are MiB of plain text per second. Output
# goes to /dev/null through the shell, input comes from the page cache.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-${BUILD_DIR:-build}}
size_mb=${2:-200}
cli="$build/src/cli/vestrane-cli"
[[ -x "$cli" ]] || { echo "no $cli: build the target vestrane-cli first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vestrane-cli-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/gen" bench/gen_text.c
"$work/gen" $((size_mb * 1024 * 1024)) >"$work/plain.txt"
printf 'Benchmark-Passwort\n' >"$work/pw"

now() { date +%s.%N; }
# Seconds of one run of the command line "$@" with its output dropped.
timed() {
  local start
  start=$(now)
  "$@" >/dev/null
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f\n", b - a }'
}

echo "vestrane-cli on $size_mb MiB of ordinary lines, $(nproc) cores"
printf '%-9s %-6s %4s %14s %14s %6s\n' cipher dir jobs "capacity" "cli" ratio
for algo in ${ALGOS:-blowfish twofish serpent aes mars}; do
  "$cli" encode -q -a "$algo" --passphrase-file "$work/pw" "$work/plain.txt" >"$work/text.vsn"
  for dir in encode decode; do
    if [[ $dir == encode ]]; then
      run=("$cli" encode -q -a "$algo" --passphrase-file "$work/pw" "$work/plain.txt")
    else
      run=("$cli" decode -q --passphrase-fd 3 "$work/text.vsn")
    fi
    for n in ${JOBS:-1 2 4 8 $(nproc)}; do
      capacities=() speeds=()
      for ((r = 0; r < ${REPEAT:-3}; r++)); do
        # N runs of one thread each, started together; each reports its time.
        for ((i = 0; i < n; i++)); do
          (timed "${run[@]}" --jobs 1 3<"$work/pw" >"$work/time.$i") &
        done
        wait
        capacities+=("$(cat "$work"/time.* | awk -v mb="$size_mb" '{ c += mb / $1 } END { print c }')")
        rm -f "$work"/time.*
        speeds+=("$(awk -v t="$(timed "${run[@]}" --jobs "$n" 3<"$work/pw")" -v mb="$size_mb" 'BEGIN { print mb / t }')")
      done
      capacity=$(printf '%s\n' "${capacities[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
      speed=$(printf '%s\n' "${speeds[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
      awk -v algo="$algo" -v dir="$dir" -v n="$n" -v c="$capacity" -v s="$speed" 'BEGIN {
        printf "%-9s %-6s %4d %8.1f MiB/s %8.1f MiB/s %6.2f\n", algo, dir, n, c, s, s / c
      }'
    done
  done
done
