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
#include <vector>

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

// Bit i of cr (lf): bytes[i] is a CR (an LF), for 64 bytes. Eight bytes per
// word: 0x80 in each byte equal to c (exactly: no carry crosses a byte), then
// the word's eight flags gathered by one multiply.
inline void PortableBreakMasks(const char* bytes, std::uint64_t& cr, std::uint64_t& lf) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kLow7 = 0x7F7F7F7F7F7F7F7F;
  const auto equal = [](std::uint64_t w, std::uint8_t c) {
    const std::uint64_t y = w ^ (kOnes * c);
    return (~(((y & kLow7) + kLow7) | y | kLow7) >> 7) * 0x0102040810204080 >> 56;
  };
  cr = lf = 0;
  for (int k = 0; k < 8; ++k) {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | static_cast<unsigned char>(bytes[8 * k + i]);
    cr |= equal(w, '\r') << (8 * k);
    lf |= equal(w, '\n') << (8 * k);
  }
}

inline void BreakMasks(const char* bytes, std::uint64_t& cr, std::uint64_t& lf) noexcept {
#if defined(__SSE2__)
  const __m128i lfs = _mm_set1_epi8('\n'), crs = _mm_set1_epi8('\r');
  cr = lf = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    cr |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs)))} << (16 * k);
    lf |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)))} << (16 * k);
  }
#else
  PortableBreakMasks(bytes, cr, lf);
#endif
}

// Bit i of the result: bytes[i] is a CR or an LF, for 64 bytes.
inline std::uint64_t BreakMask(const char* bytes) noexcept {
  std::uint64_t cr, lf;
  BreakMasks(bytes, cr, lf);
  return cr | lf;
}

// The breaks of a 64-byte block from its CR and LF masks: an LF right after
// a CR (crBefore, bit 0: the byte before the block) is part of that CR's
// break.
constexpr std::uint64_t BreakBits(std::uint64_t cr, std::uint64_t lf, std::uint64_t crBefore) noexcept {
  return cr | (lf & ~((cr << 1) | crBefore));
}

// ListBreaks goes through a piece in groups of this many bytes, 64 blocks:
// a group adds at most as many breaks, and a block's stores reach at most 64
// entries past its first, so the list grows only between groups.
inline constexpr std::size_t kBreakGroup = 64 * 64;
inline void MakeRoomForGroup(std::vector<std::uint32_t>& breaks, std::size_t n) {
  if (breaks.size() < n + kBreakGroup + 64) breaks.resize(std::max(2 * breaks.size(), n + kBreakGroup + 64));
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

// Where the breaks of a piece of text (of less than 4 GiB) begin, in order:
// one entry per break, a CR LF pair being one (at its CR). The first entries
// of breaks, which is resized as needed, are the result; returns their
// number. The line after the break at b begins at AfterBreak(piece, b). A
// piece of lines of random length costs no mispredicted branch per line
// here, where TLineSplitter costs one or two: the breaks of a 64-byte block
// are written several at a time, whatever their number up to that.
std::size_t ListBreaks(std::string_view piece, std::vector<std::uint32_t>& breaks);

inline std::size_t AfterBreak(std::string_view piece, std::size_t b) noexcept {
  const bool pair = piece[b] == '\r' && b + 1 < piece.size() && piece[b + 1] == '\n';
  return b + 1 + (pair ? 1 : 0);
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
