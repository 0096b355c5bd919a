// Line splitting: the 64-byte break masks and the parts they give.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/VSNtextformat.h"
#include "framework/VSNcpu.h"

using namespace vestrane;

namespace {

// Bytes that differ from CR or LF in one bit, or only in the top bit, beside
// the two themselves.
constexpr unsigned char kNearBreaks[] = {'\r', '\n', 0x8D, 0x8A, 0x0C, 0x0B, 0x09, 0x0E, 0x00, 0xFF, 'a', 0x2D};

TEST(TextFormat, BreakMasksMarkEveryCrAndLfAndNothingElse) {
  std::mt19937 rng(7);
  for (int block = 0; block < 3000; ++block) {
    char bytes[64];
    std::uint64_t crs = 0, lfs = 0;
    for (int i = 0; i < 64; ++i) {
      bytes[i] = static_cast<char>(block < 1000 ? kNearBreaks[rng() % std::size(kNearBreaks)] : rng());
      if (bytes[i] == '\r') crs |= std::uint64_t{1} << i;
      if (bytes[i] == '\n') lfs |= std::uint64_t{1} << i;
    }
    std::uint64_t cr = 0, lf = 0;
    textformat_detail::PortableBreakMasks(bytes, cr, lf);
    ASSERT_EQ(cr, crs) << block;
    ASSERT_EQ(lf, lfs) << block;
    textformat_detail::BreakMasks(bytes, cr, lf);
    ASSERT_EQ(cr, crs) << block;
    ASSERT_EQ(lf, lfs) << block;
    ASSERT_EQ(textformat_detail::BreakMask(bytes), crs | lfs) << block;
  }
}

struct TPart {
  std::string Bytes;
  bool Ends, Break;
  bool operator==(const TPart&) const = default;
};

// CR, LF and CR LF each end a line; byte by byte.
std::vector<TPart> SplitByteByByte(std::string_view text, bool more) {
  std::vector<TPart> parts;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t stop = pos;
    while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n') ++stop;
    const bool hasBreak = stop < text.size();
    parts.push_back({std::string(text.substr(pos, stop - pos)), hasBreak || !more, hasBreak});
    pos = stop + 1;
    if (hasBreak && text[stop] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return parts;
}

// Texts of every length to 300, breaks dense or sparse, pairs split by the
// 64-byte blocks, and a text of 100,000 bytes.
std::vector<std::string> SplitTexts() {
  std::mt19937 rng(11);
  std::vector<std::string> texts = {std::string(63, 'a') + "\r\n" + std::string(64, 'b') + "\r",
                                    std::string(127, 'c') + "\r\n\n\r\r", std::string(200, '\n')};
  for (std::size_t n = 0; n <= 300; ++n) {
    for (const unsigned breakEvery : {2u, 9u, 70u}) {
      std::string text(n, 'x');
      for (char& c : text) {
        if (rng() % breakEvery == 0) c = rng() % 2 ? '\r' : '\n';
      }
      texts.push_back(text);
    }
  }
  std::string big(100000, 'y');
  for (std::size_t i = 0; i < big.size(); i += 1 + rng() % 150) big[i] = "\r\n"[rng() % 2];
  texts.push_back(big);
  return texts;
}

// The lines between the listed breaks, and the rest after the last.
std::vector<TPart> LinesOfBreakList(const std::string& text) {
  std::vector<std::uint32_t> breaks(3, 7);  // a used list: the result must not depend on it
  const std::size_t n = ListBreaks(text, breaks);
  std::vector<TPart> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < n; ++i) {
    lines.push_back({text.substr(begin, breaks[i] - begin), true, true});
    begin = AfterBreak(text, breaks[i]);
  }
  if (begin < text.size()) lines.push_back({text.substr(begin), true, false});
  return lines;
}

TEST(TextFormat, TheSplitterAndTheBreakListGiveTheLinesOfEveryBreak) {
  RestrictCpuFeatures({});  // the portable break list
  for (const std::string& text : SplitTexts()) {
    for (const bool more : {false, true}) {
      std::vector<TPart> parts;
      TLineSplitter splitter(text, more);
      TLinePart part{};
      while (splitter.Next(part)) parts.push_back({std::string(part.Bytes), part.Ends, part.Break});
      ASSERT_EQ(parts, SplitByteByByte(text, more)) << testing::PrintToString(text.substr(0, 300)) << more;
      EXPECT_GE(splitter.Position(), text.size());
    }
    ASSERT_EQ(LinesOfBreakList(text), SplitByteByByte(text, false)) << testing::PrintToString(text.substr(0, 300));
  }
  RestrictCpuFeatures(DetectedCpuFeatures());
}

TEST(TextFormat, TheAvx512BreakListEqualsThePortableOne) {
  if (!(DetectedCpuFeatures().Avx512 && HasAvx512BytePermutes())) {
    GTEST_SKIP() << "the processor lacks AVX-512 VBMI or VBMI2";
  }
  for (const std::string& text : SplitTexts()) {
    RestrictCpuFeatures({});
    const std::vector<TPart> portable = LinesOfBreakList(text);
    RestrictCpuFeatures(DetectedCpuFeatures());
    ASSERT_EQ(LinesOfBreakList(text), portable) << testing::PrintToString(text.substr(0, 300));
  }
}

}  // namespace
