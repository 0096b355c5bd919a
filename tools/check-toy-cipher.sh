#!/usr/bin/env bash
# Builds a copy of the tree with a toy sixth cipher (tests/toy, not secure)
# and runs the whole test suite and a round trip through vestrane-cli with it:
# the proof that a cipher joins the program through its own files (its known
# answers in tests/data among them), its line in the source list and one row
# (with its include) in the algorithm table.
# A full build (about 40 s on 8 cores); .ci/run runs it beside the sanitizer build.
#   tools/check-toy-cipher.sh        (JOBS=N for the build's parallelism)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files of the working tree that git tracks or would track.
tree=$work/tree
mkdir -p "$tree"
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$tree"

# The toy's known answers come from its model.
python3 tests/toy/gen_toy_vectors.py | cmp - tests/toy/toy.vec

# The toy's own files, its line in the source list and its row: nothing else.
cp tests/toy/VSNtoy.h tests/toy/VSNtoy.cpp "$tree/src/ciphers/"
cp tests/toy/toy.vec "$tree/tests/data/"
sed -i 's|^  ciphers/VSNtwofish.cpp$|&\n  ciphers/VSNtoy.cpp|' "$tree/src/CMakeLists.txt"
sed -i -e 's|^#include "ciphers/VSNtwofish.h"$|&\n#include "ciphers/VSNtoy.h"|' \
  -e 's|^    AlgorithmRow<TVSN_mars>(.*),$|&\n    AlgorithmRow<TVSN_toy>("-T-o-y-", "TVSN_toy", "toy"),|' "$tree/src/engine/U_ciphers.h"
grep -q 'AlgorithmRow<TVSN_toy>' "$tree/src/engine/U_ciphers.h"
grep -q 'ciphers/VSNtoy.cpp' "$tree/src/CMakeLists.txt"

cmake -S "$tree" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DVESTRANE_BUILD_UI=ON -DVESTRANE_BUILD_BENCH=OFF
cmake --build "$work/build" -j"$jobs"
ctest --test-dir "$work/build" --output-on-failure -j"$jobs"

# The round trip in English, whatever the caller's locale.
export LC_ALL=C
cli=$work/build/src/cli/vestrane-cli
printf 'Hallo Toy\n' > "$work/plain.txt"
"$cli" encode -a toy --passphrase-fd 3 -o "$work/text.vsn" "$work/plain.txt" 3<<< "geheim"
[ "$("$cli" identify "$work/text.vsn")" = Toy ]
"$cli" decode --passphrase-fd 3 -o "$work/back.txt" "$work/text.vsn" 3<<< "geheim"
cmp "$work/plain.txt" "$work/back.txt"
"$cli" selftest | grep -qx "Toy: passed"
"$cli" --help | grep -q "aes (or rijndael), mars, toy$"
echo "check-toy-cipher: the tree with a sixth cipher builds, passes every test and round-trips"
