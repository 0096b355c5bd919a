// VSNplausible.h - tells decoded Windows-1252 text from the uniform random
// bytes that a wrong passphrase or algorithm gives. The format carries no
// check value, so this judgement of the bytes is all there is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/VSNdocument.h"

namespace vestrane {

inline constexpr std::string_view kMsgImplausibleText =
    "Der entschlüsselte Text sieht nicht nach Text aus – vermutlich falsches Passwort oder falscher Algorithmus.";

// Judges a decoded text from its lines, fed in order one at a time or in
// parts judged apart and then added together (the parts of a stream coded on
// several threads); one pass, no allocation.
class TPlausibility {
 public:
  // Adds a decoded line (without its line break).
  void AddLine(std::string_view line) noexcept;
  // Adds the lines of text, each followed by CR LF but perhaps the last;
  // breaks: how many CR LF it holds. The same as AddLine of each line: a CR
  // LF adds fixed counts and no case change across it, so one pass over the
  // text, less the breaks, counts the lines.
  void AddLinesWithBreaks(std::string_view text, std::size_t breaks) noexcept;
  // Adds the lines another judgement has seen, as if they followed.
  void Add(const TPlausibility& later) noexcept;
  // Whether the lines seen so far read as text rather than random bytes.
  bool Plausible() const noexcept;

  bool operator==(const TPlausibility&) const = default;

 private:
  std::uint64_t bytes_ = 0;
  std::uint64_t controls_ = 0;  // control bytes and the five bytes Windows-1252 leaves undefined
  std::uint64_t high_ = 0;      // other bytes of 0x80 and above
  std::int64_t score_ = 0;
};

// What one line adds to a judgement: its control and undefined bytes, its
// other bytes of 0x80 and above, and its score.
struct TLineCounts {
  std::uint64_t Controls;
  std::uint64_t High;
  std::int64_t Score;
  bool operator==(const TLineCounts&) const = default;
};
TLineCounts CountLine(std::string_view line) noexcept;
// The code CountLine takes now: "avx512", "avx2" or "portable", as the
// processor and RestrictCpuFeatures allow.
std::string_view CountLinePath() noexcept;

// The judgement of all lines of a document.
bool PlausibleText(const TMemoryDocument& doc) noexcept;

}  // namespace vestrane
