// The command line's text conversions, a chunk of 128 KiB at a time: decoded
// Windows-1252 lines to UTF-8 with LF, and UTF-8 input to Windows-1252 (the
// conversion alone, and through the source encode reads, which also counts
// lines). Arg 0 is ASCII text, arg 1 German text (an umlaut or sharp s about
// every 25 bytes, a euro sign now and then).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/VSNcp1252.h"
#include "engine/VSNutf8stream.h"

using namespace vestrane;

namespace {

constexpr std::size_t kChunk = std::size_t{128} << 10;

// Lines of 0 to 160 bytes ending with CR LF, from a fixed sequence.
std::string Lines(bool german) {
  static const char* const kGerman[] = {"\xE4", "\xF6", "\xFC", "\xDF", "\xC4", "\x80"};
  std::string text;
  std::uint64_t x = 88172645463325252u;
  auto next = [&x] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
  while (text.size() < kChunk) {
    const std::size_t length = next() >> 32 & 0xFF;
    for (std::size_t i = 0; i < length % 161; ++i) {
      const std::uint64_t r = next() >> 40;
      text += german && r % 25 == 0 ? kGerman[r / 25 % 6] : std::string(1, static_cast<char>(32 + r % 95));
    }
    text += "\r\n";
  }
  text.resize(kChunk);
  return text;
}

// Gives a text again and again, a piece at a time.
class TRepeat final : public TByteSource {
 public:
  explicit TRepeat(std::string text) : text_(std::move(text)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    if (at_ == text_.size()) at_ = 0;
    const std::size_t n = std::min(size, text_.size() - at_);
    std::copy_n(text_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

void BM_DecodedLinesToUtf8(benchmark::State& state) {
  const std::string text = Lines(state.range(0) != 0);
  std::string out;
  for (auto _ : state) {
    out.clear();
    AppendUtf8Lines(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_DecodedLinesToUtf8)->Arg(0)->Arg(1);

void BM_Utf8PieceToCp1252(benchmark::State& state) {
  const std::string text = Cp1252ToUtf8(Lines(state.range(0) != 0));
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    std::size_t used = 0;
    benchmark::DoNotOptimize(Utf8PieceToCp1252(text, out.data(), used));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Utf8PieceToCp1252)->Arg(0)->Arg(1);

// As encode reads: 64 KiB asked at a time.
void BM_Utf8Source(benchmark::State& state) {
  TRepeat input(Cp1252ToUtf8(Lines(state.range(0) != 0)));
  TUtf8Source source(input);
  std::string buffer(std::size_t{64} << 10, '\0');
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const std::size_t n = source.Read(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    bytes += static_cast<std::int64_t>(n);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Utf8Source)->Arg(0)->Arg(1);

}  // namespace
