// The text box's text at 200 MB of 80-byte lines: Append in pieces (of 1 MiB
// as a run's result arrives, and line by line), random LineStart and LineOf
// lookups, and typing a byte in the middle and taking it out again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "ui/VSNtextbuffer.h"

using namespace vestrane;

namespace {

constexpr std::size_t kTextBytes = std::size_t{200} << 20;
constexpr std::size_t kLineBytes = 80;

// 1 MiB of 79 letters and a "\n" per line (a whole number of lines).
const std::string& Block() {
  static const std::string block = [] {
    std::string bytes((std::size_t{1} << 20) / kLineBytes * kLineBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = i % kLineBytes == kLineBytes - 1 ? '\n' : static_cast<char>('a' + i % 23);
    }
    return bytes;
  }();
  return block;
}

void Fill(TTextBuffer& text, std::size_t piece) {
  const std::string& block = Block();
  for (std::size_t done = 0; done < kTextBytes;) {
    for (std::size_t at = 0; at < block.size() && done < kTextBytes; at += piece, done += piece) {
      text.Append(std::string_view(block).substr(at, piece));
    }
  }
}

const TTextBuffer& Text() {
  static const TTextBuffer* const text = [] {
    auto* made = new TTextBuffer;
    Fill(*made, Block().size());
    return made;
  }();
  return *text;
}

std::uint64_t Next(std::uint64_t& x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

void BM_Append(benchmark::State& state) {
  const auto piece = static_cast<std::size_t>(state.range(0));
  Block();
  for (auto _ : state) {
    TTextBuffer text;
    Fill(text, piece);
    benchmark::DoNotOptimize(text.LongestLine());
    state.PauseTiming();
    text.Clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK(BM_Append)->Arg(std::int64_t{1} << 20)->Arg(kLineBytes)->Unit(benchmark::kMillisecond);

void BM_LineStart(benchmark::State& state) {
  const TTextBuffer& text = Text();
  std::uint64_t x = 88172645463325252u;
  for (auto _ : state) benchmark::DoNotOptimize(text.LineStart(Next(x) % text.LineCount()));
}
BENCHMARK(BM_LineStart);

void BM_LineOf(benchmark::State& state) {
  const TTextBuffer& text = Text();
  std::uint64_t x = 88172645463325252u;
  for (auto _ : state) benchmark::DoNotOptimize(text.LineOf(Next(x) % text.Size()));
}
BENCHMARK(BM_LineOf);

void BM_InsertEraseMiddle(benchmark::State& state) {
  TTextBuffer text;
  Fill(text, Block().size());
  const std::uint64_t middle = text.Size() / 2 + 12345;
  for (auto _ : state) {
    text.Insert(middle, "#");
    text.Erase(middle, 1);
  }
  benchmark::DoNotOptimize(text.Revision());
}
BENCHMARK(BM_InsertEraseMiddle)->Unit(benchmark::kMicrosecond);

}  // namespace
