#!/usr/bin/env bash
# fuzz/run.sh [SECONDS] - builds the libFuzzer targets (if needed) and runs
# each for SECONDS (default 30) under AddressSanitizer and
# UndefinedBehaviorSanitizer, as many at once as there are processors.
# Exits non-zero when any target finds something; the inputs that did are
# kept in <build>/fuzz-findings/.
#
# Environment: VESTRANE_FUZZ_BUILD (build folder, default build-fuzz in the
# checkout), FUZZ_JOBS (targets at once, default nproc), FUZZ_TARGETS (names
# to run, default all).
set -euo pipefail

seconds=${1:-30}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VESTRANE_FUZZ_BUILD:-$repo/build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}

# Longest input per target: enough for the structure each one reads.
declare -A max_len=(
  [fuzz_base64]=4096
  [fuzz_cfb8lines]=1024
  [fuzz_cli]=1024
  [fuzz_cp1252]=4096
  [fuzz_decrypt_text]=4096
  [fuzz_document]=4096
  [fuzz_linecoder]=4096
  [fuzz_text_roundtrip]=4096
  [fuzz_textfile]=8192
)

# clang with its libFuzzer runtime; the project's installer brings them.
fuzzer_links() {
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    "${CXX:-clang++}" -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - >/dev/null 2>&1
}
if ! fuzzer_links; then
  "$repo/tools/install-deps.sh" --with-tools
  fuzzer_links || { echo "clang++ cannot build libFuzzer targets" >&2; exit 1; }
fi

if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$repo" -B "$build" -DVESTRANE_FUZZ=ON -DVESTRANE_BUILD_UI=OFF \
    -DVESTRANE_BUILD_TESTS=OFF -DVESTRANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target vestrane_fuzz

if [[ -n ${FUZZ_TARGETS:-} ]]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for source in "$repo"/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    [[ -x $build/fuzz/$name ]] && targets+=("$name")
  done
fi
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets built in $build/fuzz" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vestrane-fuzz.XXXXXX")
findings=$build/fuzz-findings
mkdir -p "$findings"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    pkill -TERM -P "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# One target: new inputs go to a scratch corpus, the seeds are only read.
run_target() {
  local name=$1
  local corpus=$work/corpus/$name
  mkdir -p "$corpus" "$work/tmp/$name"
  local seeds=()
  [[ -d $repo/fuzz/corpus/$name ]] && seeds=("$repo/fuzz/corpus/$name")
  local rc=0
  TMPDIR=$work/tmp/$name "$build/fuzz/$name" -max_total_time="$seconds" -max_len="${max_len[$name]:-4096}" \
    -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$name-" \
    "$corpus" "${seeds[@]}" </dev/null >"$work/$name.log" 2>&1 || rc=$?
  echo "$rc" >"$work/$name.rc"
}

for name in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  run_target "$name" &
  pids+=("$!")
done
wait || true

failed=0
for name in "${targets[@]}"; do
  rc=$(cat "$work/$name.rc" 2>/dev/null || echo 1)
  runs=$(grep -Eo '^Done [0-9]+ runs' "$work/$name.log" | tail -1 || true)
  if [[ $rc == 0 ]]; then
    echo "$name: ${runs:-no run count}, no finding"
  else
    failed=1
    echo "$name: FAILED (exit $rc); log tail:"
    tail -n 40 "$work/$name.log" | sed 's/^/  /'
  fi
done
if [[ $failed != 0 ]]; then
  echo "inputs that failed are in $findings" >&2
  exit 1
fi
