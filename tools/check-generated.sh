#!/usr/bin/env bash
# Re-runs every table and vector generator in tools/ and fails when one writes
# anything other than the committed file. Generators run in parallel; the
# Serpent circuit search is the slowest (about a minute at -O2).
#   tools/check-generated.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# The generators' tools and libraries come with the tests' packages.
tools/install-deps.sh --with-tests --with-corpora

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc=${CC:-cc}
cxx=${CXX:-c++}
for tool in python3 openssl xxd "$cc" "$cxx"; do
  command -v "$tool" > /dev/null || { echo "check-generated: $tool is missing (tools/install-deps.sh --with-tests)" >&2; exit 1; }
done

# generator output: the command that writes the file to standard output.
declare -A generators=(
  [src/ciphers/VSNblowfish_tables.inc]="python3 tools/gen_blowfish_tables.py"
  [src/ciphers/VSNmars_sbox.inc]="python3 tools/gen_mars_sbox.py"
  [src/engine/VSNplausible_model.inc]="python3 tools/gen_plausible_model.py"
  [src/ciphers/VSNserpent_sboxes.h]="$cxx -O2 -std=c++20 tools/gen_serpent_sboxes.cpp -o $work/serpent_sboxes && $work/serpent_sboxes"
  [tests/data/cp1252.vec]="python3 tools/gen_cp1252_vectors.py"
  [tests/data/blowfish.vec]="$cc tools/gen_blowfish_vectors.c -lcrypto -o $work/blowfish && $work/blowfish"
  [tests/data/line_text.vec]="python3 tools/gen_line_vectors.py"
  [tests/data/mars.vec]="$cxx -std=c++17 tools/gen_mars_vectors.cpp -lcryptopp -o $work/mars && $work/mars"
  [tests/data/rijndael.vec]="bash tools/gen_aes_vectors.sh"
  [tests/data/serpent.vec]="$cc tools/gen_serpent_vectors.c -lnettle -o $work/serpent && $work/serpent"
  [tests/data/sha512.vec]="python3 tools/gen_sha512_vectors.py"
  [tests/data/twofish.vec]="$cxx -std=c++17 tools/gen_twofish_vectors.cpp -lnettle -o $work/twofish && $work/twofish"
)

# Every generator in tools/ has its row above.
for tool in tools/gen_*; do
  listed=false
  for output in "${!generators[@]}"; do
    [[ ${generators[$output]} == *"$tool"* ]] && listed=true
  done
  if ! $listed; then
    echo "check-generated: $tool is not listed in $0" >&2
    exit 1
  fi
done

pids=()
outputs=()
for output in "${!generators[@]}"; do
  name=${output//\//_}
  bash -c "${generators[$output]}" > "$work/$name" 2> "$work/$name.err" &
  pids+=($!)
  outputs+=("$output")
done

failed=0
for i in "${!pids[@]}"; do
  output=${outputs[$i]}
  name=${output//\//_}
  if ! wait "${pids[$i]}"; then
    echo "check-generated: the generator of $output failed:" >&2
    cat "$work/$name.err" >&2
    failed=1
  elif ! cmp -s "$work/$name" "$output"; then
    echo "check-generated: $output differs from what its generator writes:" >&2
    diff -u "$output" "$work/$name" | head -20 >&2 || true
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "check-generated: all ${#outputs[@]} generated files are up to date"
exit $failed
