# Sourced by the command-line benchmarks from the top of the tree: makes the
# temporary folder $work (removed at the exit) with $work/gen, built from
# bench/gen_text.c, $size_mb MiB of its ordinary lines in $work/plain.txt and
# a passphrase file $work/pw; median reads numbers and prints their median.
work=$(mktemp -d "${TMPDIR:-/tmp}/vestrane-cli-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/gen" bench/gen_text.c
"$work/gen" $((size_mb * 1024 * 1024)) >"$work/plain.txt"
printf 'Benchmark-Passwort\n' >"$work/pw"
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
