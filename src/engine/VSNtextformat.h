// VSNtextformat.h - the text format every path reads and writes: CR LF, a
// lone CR and a lone LF each end a line on reading; CR LF is written after
// every line that has a break, the tag line included.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vestrane {

inline constexpr std::string_view kLineBreak = "\r\n";

// A part of a line: its bytes, and whether the line ends with it (with a
// break, or at the end of the text) and has a break.
struct TLinePart {
  std::string_view Bytes;
  bool Ends;
  bool Break;
};

// The lines of a piece of text in order. more: the text goes on after the
// piece, so a line that reaches the piece's end ends there only if a break
// does; the piece then never ends between the CR and the LF of a pair. The
// empty rest after a final break is no line.
//
// The breaks are found 64 bytes at a time as a bit mask of the CRs and LFs,
// so a line costs a bit scan rather than a search for each kind of break.
class TLineSplitter {
 public:
  explicit TLineSplitter(std::string_view piece, bool more = false)
      : text_(piece), more_(more), breaks_(text_.empty() ? 0 : BreaksAt(0)) {}

  bool Next(TLinePart& part) {
    if (pos_ >= text_.size()) return false;
    const std::size_t stop = NextBreak();
    part.Bytes = text_.substr(pos_, stop - pos_);
    part.Break = stop < text_.size();
    part.Ends = part.Break || !more_;
    pos_ = stop + 1;
    if (part.Break && text_[stop] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return true;
  }
  // Where the next part begins.
  std::size_t Position() const noexcept { return pos_; }

 private:
  // The first CR or LF at or after pos_, or the end.
  std::size_t NextBreak() noexcept {
    for (;;) {
      if (pos_ > block_) {
        const std::size_t passed = pos_ - block_;
        breaks_ = passed >= 64 ? 0 : breaks_ & (~std::uint64_t{0} << passed);
      }
      if (breaks_ != 0) return block_ + static_cast<std::size_t>(std::countr_zero(breaks_));
      block_ += 64;
      if (block_ >= text_.size()) return text_.size();
      breaks_ = BreaksAt(block_);
    }
  }
  // Bit i: byte at + i (within the piece) is a CR or an LF.
  std::uint64_t BreaksAt(std::size_t at) const noexcept;

  std::string_view text_;
  bool more_;
  std::size_t pos_ = 0;
  std::size_t block_ = 0;  // the 64-byte block breaks_ covers
  std::uint64_t breaks_;
};

namespace textformat_detail {

// Bit i of the result: bytes[i] is a CR or an LF, for 64 bytes. Eight bytes
// per word: 0x80 in each byte equal to c (exactly: no carry crosses a byte),
// then the word's eight flags gathered by one multiply.
inline std::uint64_t PortableBreakMask(const char* bytes) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kLow7 = 0x7F7F7F7F7F7F7F7F;
  const auto equal = [](std::uint64_t w, std::uint8_t c) {
    const std::uint64_t y = w ^ (kOnes * c);
    return ~(((y & kLow7) + kLow7) | y | kLow7);
  };
  std::uint64_t mask = 0;
  for (int k = 0; k < 8; ++k) {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | static_cast<unsigned char>(bytes[8 * k + i]);
    const std::uint64_t flags = (equal(w, '\n') | equal(w, '\r')) >> 7;
    mask |= ((flags * 0x0102040810204080) >> 56) << (8 * k);
  }
  return mask;
}

inline std::uint64_t BreakMask(const char* bytes) noexcept {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  std::uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    const int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    mask |= std::uint64_t{static_cast<std::uint16_t>(m)} << (16 * k);
  }
  return mask;
#else
  return PortableBreakMask(bytes);
#endif
}

}  // namespace textformat_detail

inline std::uint64_t TLineSplitter::BreaksAt(std::size_t at) const noexcept {
  const std::size_t n = std::min<std::size_t>(64, text_.size() - at);
  if (n == 64) return textformat_detail::BreakMask(text_.data() + at);
  // The last block: its bytes in front of zeros, which are no breaks.
  char tail[64] = {};
  std::memcpy(tail, text_.data() + at, n);
  return textformat_detail::BreakMask(tail);
}

// Where a piece of text read so far may end, searching bytes[from, size):
// just after the last LF, or after the last CR that is not the final byte (an
// LF may still follow that one). 0 when there is no such place.
std::size_t LastLineEnd(std::string_view bytes, std::size_t from);

// Writes line and, when it has one, its break at out; returns the end.
inline char* PutLine(char* out, std::string_view line, bool hasBreak) {
  out = line.copy(out, line.size()) + out;
  if (hasBreak) out = kLineBreak.copy(out, kLineBreak.size()) + out;
  return out;
}
inline void AppendLine(std::string& out, std::string_view line, bool hasBreak) {
  out.append(line);
  if (hasBreak) out.append(kLineBreak);
}
constexpr std::size_t LineTextSize(std::size_t size, bool hasBreak) noexcept {
  return size + (hasBreak ? kLineBreak.size() : 0);
}

}  // namespace vestrane
