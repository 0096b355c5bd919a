// VSNplausible.cpp - the plausibility of a decoded text.
//
// A wrong key turns every byte into a uniformly random one: about 14 % of
// them are control bytes or the five bytes Windows-1252 leaves undefined,
// which no typed text holds (tab aside), about 48 % are other bytes of 0x80
// and above, and only a fifth are ASCII letters. Text is the other way
// round: mostly letters and blanks, few bytes of 0x80 and above, and those
// mostly letters next to ASCII letters. So:
//
// 1. Control and undefined bytes decide: a text with more than one in 64
//    bytes is implausible (any one in a text shorter than 64 bytes), so an
//    old text with a stray form feed or end-of-file mark still passes.
// 2. Every other byte adds to a score, for random bytes or for text:
//      ASCII letter a-z -2, A-Z -1; blank or tab -5; digits and ASCII
//      punctuation 0;
//      letters of 0x80 and above (ä, é, ß, Š ...): lower case +2, upper case +3;
//      the punctuation and signs texts use (€ „ “ ” ‘ ’ – — … • « » § ° ©
//      ® ™ £ µ ½ ² ...) +2; the other signs (ƒ † ‡ ˆ ‰ ‹ › ¤ ¦ ¬ ...) +8;
//      an upper-case letter straight after a lower-case one ("xQ") +4.
//    Random bytes average about +1.4 a byte, text below -2.
// 3. A text without bytes of 0x80 and above is plausible; otherwise its
//    score may be at most 3 for 3 bytes ("Löß" scores 3), 1 for 4 to 6
//    bytes ("Füße" 1), and (n - 12) / 8 for n bytes from 7 on: a little
//    below zero for a short line, then one more point for every eight bytes,
//    so that tables of digits with a few umlauts stay plausible. Texts of one
//    or two bytes are judged by rule 1 alone.
//
// Random texts of n bytes that pass, computed exactly: 86 % for n = 1, 73 %
// for 2, 26 % for 3, 9.3 % for 4, 0.8 % for 8, 0.04 % for 16. The README
// gives the figures measured on wrong-key decodes and on real texts.
#include "engine/VSNplausible.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "engine/VSNplausible_avx2.h"
#include "engine/VSNplausible_avx512.h"
#include "engine/VSNplausible_classes.h"
#include "engine/VSNtextformat.h"
#include "framework/VSNcpu.h"

namespace vestrane {
namespace {

using namespace plausible_detail;

// What one byte adds, packed so that one addition counts it all: its weight
// plus kBias (never negative) in the low field, whether it is a control byte
// in the middle one, whether it is another byte of 0x80 and above in the top
// one. Each field has 21 bits, so kBlock bytes cannot carry one into the next.
constexpr int kFieldBits = 21;
constexpr std::size_t kBlock = 65536;
static_assert(kBlock * (kBias + 8) < (std::uint64_t{1} << kFieldBits));
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << kFieldBits) - 1;

constexpr std::array<std::uint64_t, 256> kCounts = [] {
  std::array<std::uint64_t, 256> counts{};
  for (unsigned b = 0; b < 256; ++b) {
    const TByteClass c = ClassOf(b);
    counts[b] = std::uint64_t{WeightPlusBiasOf(c)} | std::uint64_t{c == kControl} << kFieldBits |
                std::uint64_t{IsHigh(c)} << (2 * kFieldBits);
  }
  return counts;
}();

// Bit 0: a lower-case letter; bit 1: an upper-case one.
constexpr std::array<std::uint8_t, 256> kCase = [] {
  std::array<std::uint8_t, 256> cases{};
  for (unsigned b = 0; b < 256; ++b) cases[b] = (IsLower(ClassOf(b)) ? 1 : 0) | (IsUpper(ClassOf(b)) ? 2 : 0);
  return cases;
}();

}  // namespace

// Every byte's share is a table entry; the case change depends only on the
// byte before, not on anything computed, so the loop carries no chain but
// its sums and has no branch on the bytes. With AVX-512 VBMI 64 bytes at a
// time, with AVX2 32.
std::string_view CountLinePath() noexcept {
  return NameOf(UsableByteCode());
}

TLineCounts CountLine(std::string_view line) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const TByteCode code = UsableByteCode();
  if (code != TByteCode::Portable) {
    const TSums sums =
        code == TByteCode::Avx512 ? plausible_avx512::Sum(bytes, line.size()) : plausible_avx2::Sum(bytes, line.size());
    return {sums.Controls, sums.High,
            static_cast<std::int64_t>(sums.WeightsPlusBias) - static_cast<std::int64_t>(kBias * line.size()) +
                std::int64_t{kCaseChange} * static_cast<std::int64_t>(sums.CaseChanges)};
  }
  std::int64_t score = 0;
  std::uint64_t controls = 0, high = 0;
  unsigned before = 0;  // the case flags of the byte before
  for (std::size_t at = 0; at < line.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, line.size() - at);
    std::uint64_t counts = 0;
    unsigned changes = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char b = bytes[at + i];
      counts += kCounts[b];
      const unsigned cases = kCase[b];
      changes += before & (cases >> 1);
      before = cases & 1;
    }
    score += static_cast<std::int64_t>(counts & kFieldMask) - static_cast<std::int64_t>(kBias * n) +
             std::int64_t{kCaseChange} * changes;
    controls += (counts >> kFieldBits) & kFieldMask;
    high += counts >> (2 * kFieldBits);
  }
  return {controls, high, score};
}

void TPlausibility::AddLine(std::string_view line) noexcept { AddLinesWithBreaks(line, 0); }

void TPlausibility::AddLinesWithBreaks(std::string_view text, std::size_t breaks) noexcept {
  static const TLineCounts kBreak = CountLine(kLineBreak);
  const TLineCounts counts = CountLine(text);
  bytes_ += text.size() - breaks * kLineBreak.size();
  controls_ += counts.Controls - breaks * kBreak.Controls;
  high_ += counts.High - breaks * kBreak.High;
  score_ += counts.Score - static_cast<std::int64_t>(breaks) * kBreak.Score;
}

void TPlausibility::Add(const TPlausibility& later) noexcept {
  bytes_ += later.bytes_;
  controls_ += later.controls_;
  high_ += later.high_;
  score_ += later.score_;
}

bool TPlausibility::Plausible() const noexcept {
  if (controls_ > bytes_ / 64) return false;
  if (bytes_ <= 2 || high_ == 0) return true;
  if (bytes_ == 3) return score_ <= 3;
  if (bytes_ <= 6) return score_ <= 1;
  return 8 * score_ <= static_cast<std::int64_t>(bytes_) - 12;
}

bool PlausibleText(const TMemoryDocument& doc) noexcept {
  TPlausibility judgement;
  for (std::size_t i = 0; i < doc.Count(); ++i) judgement.AddLine(doc.Line(i));
  return judgement.Plausible();
}

}  // namespace vestrane
