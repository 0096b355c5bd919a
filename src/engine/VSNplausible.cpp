// VSNplausible.cpp - the plausibility of a decoded text.
//
// A wrong key turns every byte into a uniformly random one: each string of n
// bytes has probability 256^-n. A text follows a model of text, a Markov chain
// over classes of bytes (VSNplausible_model.inc, made by
// tools/gen_plausible_model.py from Debian's German and English word lists and
// manual pages, read as Windows-1252 and as UTF-8): a byte's probability is
// that of its class in its context, times its share of its class; the context
// is the class of the byte before, or after a UTF-8 continuation byte one of
// two of its own (the character goes on, or has ended), as the class before
// that says. Each byte adds the logarithm of the ratio of the two
// probabilities; a text is plausible when the sum reaches the threshold for its
// length, which the generator sets from the exact distribution of the scores of
// random bytes, so that few wrong-key decodes pass (see the README for the
// measured shares). Control bytes are as unlikely after every class, so one
// weighs about -29 bits wherever it stands. With AVX-512 VBMI the sums are
// taken 64 bytes at a time (VSNplausible_avx512.cpp).
#include "engine/VSNplausible.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "engine/VSNplausible_avx512.h"
#include "engine/VSNtextformat.h"

namespace vestrane {
namespace {

#include "engine/VSNplausible_model.inc"

constexpr unsigned kLineStart = kClassOf['\n'];

// What a byte adds in each context: kWeight[context * 256 + byte].
constexpr std::array<std::int16_t, kContextCount * 256> kWeight = [] {
  std::array<std::int16_t, kContextCount * 256> weight{};
  for (unsigned context = 0; context < kContextCount; ++context) {
    for (unsigned b = 0; b < 256; ++b) {
      weight[context * 256 + b] =
          static_cast<std::int16_t>(kByteWeight[b] + kPairWeight[context * kClassCount + kClassOf[b]]);
    }
  }
  return weight;
}();

// The row of kWeight after a byte of class c1 and one of class c:
// kRowAfter[c1 * kClassCount + c].
constexpr std::array<std::uint16_t, kClassCount * kClassCount> kRowAfter = [] {
  std::array<std::uint16_t, kClassCount * kClassCount> row{};
  for (unsigned i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint16_t>(kContextOf[i] * 256);
  return row;
}();

// A CR adds the same in every context, and the LF after it leads to the
// context of a line's first byte, whatever stood before: so a line break
// adds a fixed score.
constexpr bool BreakAddsTheSameEverywhere() {
  for (unsigned context = 0; context < kContextCount; ++context) {
    if (kWeight[context * 256 + '\r'] != kWeight['\r']) return false;
  }
  for (unsigned c1 = 0; c1 < kClassCount; ++c1) {
    if (kContextOf[c1 * kClassCount + kClassOf['\r']] != kClassOf['\r']) return false;
  }
  return kContextOf[kClassOf['\r'] * kClassCount + kLineStart] == kLineStart &&
         kContextOf[kLineStart * kClassCount + kLineStart] == kLineStart;
}
static_assert(BreakAddsTheSameEverywhere());
constexpr std::int64_t kBreakScore = kWeight['\r'] + kWeight[kClassOf['\r'] * 256 + '\n'];

// The sum of the weights of text's bytes, the first scored after bytes of
// the classes c2, c1 (a line's start by default). The context depends on the
// bytes before only, not on the sum, so the loop carries no chain but the
// sum.
std::int64_t ScoreOf(std::string_view text, unsigned c2 = kLineStart, unsigned c1 = kLineStart) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (text.size() >= 16 && plausible_avx512::Usable()) return plausible_avx512::Score(bytes, text.size(), c2, c1);
  std::int64_t score = 0;
  unsigned row = kContextOf[c2 * kClassCount + c1] * 256u;
  unsigned before = c1 * kClassCount;  // the class of the byte before, times kClassCount
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned b = bytes[i];
    score += kWeight[row + b];
    row = kRowAfter[before + kClassOf[b]];
    before = kClassOf[b] * kClassCount;
  }
  return score;
}

}  // namespace

std::string_view PlausibilityPath() noexcept { return plausible_avx512::Usable() ? "avx512" : "portable"; }

void TPlausibility::AddLine(std::string_view line) noexcept {
  bytes_ += line.size();
  score_ += ScoreOf(line);
  endsInLine_ = false;
}

void TPlausibility::Join(const std::array<unsigned char, 2>& head, unsigned headSize) noexcept {
  const std::string_view first(reinterpret_cast<const char*>(head.data()), headSize);
  const unsigned c1 = tailSize_ > 0 ? kClassOf[tail_[tailSize_ - 1]] : kLineStart;
  const unsigned c2 = tailSize_ > 1 ? kClassOf[tail_[0]] : kLineStart;
  score_ += ScoreOf(first, c2, c1) - ScoreOf(first);
}

void TPlausibility::KeepTail(std::string_view part, bool continued) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(part.data());
  if (!continued) tailSize_ = 0;
  for (std::size_t i = part.size() > 2 ? part.size() - 2 : 0; i < part.size(); ++i) {
    if (tailSize_ == 2) tail_[0] = tail_[1];
    tail_[tailSize_ == 2 ? 1 : tailSize_++] = bytes[i];
  }
  endsInLine_ = true;
}

void TPlausibility::AddLinePart(std::string_view part, bool continued, bool goesOn) noexcept {
  const bool first = bytes_ == 0 && !opensInLine_ && !endsInLine_;
  std::array<unsigned char, 2> head{};
  const unsigned headSize = static_cast<unsigned>(std::min<std::size_t>(part.size(), 2));
  for (unsigned i = 0; i < headSize; ++i) head[i] = static_cast<unsigned char>(part[i]);
  bytes_ += part.size();
  score_ += ScoreOf(part);
  if (continued && first) {
    opensInLine_ = true;
    headSize_ = static_cast<std::uint8_t>(headSize);
    head_ = head;
  } else if (continued && endsInLine_) {
    Join(head, headSize);
  }
  if (goesOn) {
    KeepTail(part, continued && endsInLine_);
  } else {
    endsInLine_ = false;
  }
}

void TPlausibility::AddLinesWithBreaks(std::string_view text, std::size_t breaks) noexcept {
  static_assert(kLineBreak == "\r\n");
  bytes_ += text.size() - breaks * kLineBreak.size();
  score_ += ScoreOf(text) - static_cast<std::int64_t>(breaks) * kBreakScore;
  endsInLine_ = false;
}

void TPlausibility::Add(const TPlausibility& later) noexcept {
  if (later.bytes_ == 0 && !later.opensInLine_ && !later.endsInLine_) return;
  if (bytes_ == 0 && !opensInLine_ && !endsInLine_) {
    *this = later;
    return;
  }
  bytes_ += later.bytes_;
  score_ += later.score_;
  const bool joined = endsInLine_ && later.opensInLine_;
  if (joined) Join(later.head_, later.headSize_);
  if (!later.endsInLine_) {
    endsInLine_ = false;
  } else if (joined && later.bytes_ == later.headSize_) {
    // The later one is a part of the line no longer than its head.
    KeepTail({reinterpret_cast<const char*>(later.head_.data()), later.headSize_}, true);
  } else {
    endsInLine_ = true;
    tailSize_ = later.tailSize_;
    tail_ = later.tail_;
  }
}

std::int64_t TPlausibility::ThresholdFor(std::uint64_t bytes) noexcept {
  return kThreshold[std::min<std::uint64_t>(bytes, kThreshold.size() - 1)];
}

bool TPlausibility::Plausible() const noexcept { return score_ >= ThresholdFor(bytes_); }

bool PlausibleText(const TMemoryDocument& doc) noexcept {
  TPlausibility judgement;
  for (std::size_t i = 0; i < doc.Count(); ++i) judgement.AddLine(doc.Line(i));
  return judgement.Plausible();
}

}  // namespace vestrane
