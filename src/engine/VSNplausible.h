// VSNplausible.h - tells decoded Windows-1252 text from the uniform random
// bytes that a wrong passphrase or algorithm gives. The format carries no
// check value, so this judgement of the bytes is all there is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/VSNdocument.h"

namespace vestrane {

inline constexpr std::string_view kMsgImplausibleText =
    "Der entschlüsselte Text sieht nicht nach Text aus – vermutlich falsches Passwort oder falscher Algorithmus.";

// Judges a decoded text from its lines, fed in order one at a time or in
// parts judged apart and then added together (the parts of a stream coded on
// several threads); one pass, no allocation. A line's score is the
// log-likelihood ratio of its bytes under a model of text against uniform
// random bytes; the text's is the sum of its lines'.
class TPlausibility {
 public:
  // Adds a decoded line (without its line break).
  void AddLine(std::string_view line) noexcept;
  // Adds the lines of text, each followed by CR LF but perhaps the last;
  // breaks: how many CR LF it holds. The same as AddLine of each line: a CR
  // LF adds a fixed score and the byte after it is scored as a line's first,
  // so one pass over the text, less the breaks, scores the lines.
  void AddLinesWithBreaks(std::string_view text, std::size_t breaks) noexcept;
  // Adds a part of a line: continued, it goes on with the line the bytes
  // before ended in (the first part of a judgement may do so, the line's
  // start then standing in another judgement); goesOn, the line goes on
  // after it. A line cut into parts counts as the whole line.
  void AddLinePart(std::string_view part, bool continued, bool goesOn) noexcept;
  // Adds the lines another judgement has seen, as if they followed; where
  // this one ends within a line and the later one began within it, the
  // line counts as a whole, as long as parts are added in the text's order
  // from a line's start.
  void Add(const TPlausibility& later) noexcept;
  // Whether the lines seen so far read as text rather than random bytes.
  bool Plausible() const noexcept;

  // The bytes seen, and their score in quarter bits: how much likelier they
  // are as text than as random bytes.
  std::uint64_t Bytes() const noexcept { return bytes_; }
  std::int64_t Score() const noexcept { return score_; }
  // The score that Bytes() bytes need to be plausible.
  static std::int64_t ThresholdFor(std::uint64_t bytes) noexcept;

  bool operator==(const TPlausibility&) const = default;

 private:
  // Rescores the first bytes of a line's part, scored as a line's start,
  // after the bytes of tail_.
  void Join(const std::array<unsigned char, 2>& head, unsigned headSize) noexcept;
  // Keeps the last bytes of a line that goes on, after those kept before.
  void KeepTail(std::string_view part, bool continued) noexcept;

  std::uint64_t bytes_ = 0;
  std::int64_t score_ = 0;
  // Began within a line: its first bytes, whose weights depend on the bytes
  // before.
  bool opensInLine_ = false;
  std::uint8_t headSize_ = 0;
  std::array<unsigned char, 2> head_{};
  // Ends within a line: its last bytes (fewer where the line began with them).
  bool endsInLine_ = false;
  std::uint8_t tailSize_ = 0;
  std::array<unsigned char, 2> tail_{};
};

// The code that scores texts of 16 bytes and more: "avx512" (AVX-512 VBMI,
// where the processor has it and RestrictCpuFeatures allows AVX-512) or
// "portable".
std::string_view PlausibilityPath() noexcept;

// The judgement of all lines of a document.
bool PlausibleText(const TMemoryDocument& doc) noexcept;

}  // namespace vestrane
