// VSNtextformat.h - the text format every path reads and writes: CR LF, a
// lone CR and a lone LF each end a line on reading; CR LF is written after
// every line that has a break, the tag line included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
class TLineSplitter {
 public:
  explicit TLineSplitter(std::string_view piece, bool more = false)
      : text_(piece), more_(more), lf_(Find('\n')), cr_(Find('\r')) {}

  bool Next(TLinePart& part) {
    if (pos_ >= text_.size()) return false;
    if (lf_ < pos_) lf_ = Find('\n');
    if (cr_ < pos_) cr_ = Find('\r');
    const std::size_t stop = lf_ < cr_ ? lf_ : cr_;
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
  // The next c at or after pos_, or the end; every byte is searched once.
  std::size_t Find(char c) const {
    const std::size_t found = text_.find(c, pos_);
    return found == std::string_view::npos ? text_.size() : found;
  }

  std::string_view text_;
  bool more_;
  std::size_t pos_ = 0;
  std::size_t lf_, cr_;  // the next LF and CR at or after pos_ once found
};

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
