// VSNutf8stream.h - a text stream in UTF-8 on the user's side: a source that
// gives the Windows-1252 bytes of UTF-8 input a piece at a time, so a stream
// keeps its memory bound (a character split between two pieces is put
// together), and the conversion of decoded text to UTF-8 with LF breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/VSNcp1252.h"
#include "engine/VSNstream.h"
#include "framework/VSNcomponent.h"

namespace vestrane {

// Input that is not UTF-8, or holds a character Windows-1252 lacks. Line and
// Column count from 1; a column counts bytes, and CR LF, CR and LF each end
// a line. Where.Offset means nothing here.
class EUnusableText : public Exception {
 public:
  EUnusableText(std::uint64_t line, std::uint64_t column, const TUnmappable& where);
  std::uint64_t Line;
  std::uint64_t Column;
  TUnmappable Where;
};

// The Windows-1252 bytes of the UTF-8 text source gives, without a byte
// order mark that begins it; Read throws EUnusableText where the text cannot
// be converted.
class TUtf8Source final : public TByteSource {
 public:
  explicit TUtf8Source(TByteSource& source) : source_(source) {}
  std::size_t Read(char* buffer, std::size_t size) override;

 private:
  // Moves the position of the next byte over bytes of the input.
  void Advance(std::string_view bytes) noexcept;

  TByteSource& source_;
  std::string in_;        // the bytes read; an unfinished character first
  std::size_t kept_ = 0;  // the bytes of that character
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 1;
  bool afterCr_ = false;  // the last byte was a CR: an LF now ends no other line
  bool started_ = false;  // a character, or a byte order mark, has been taken
};

// Appends Windows-1252 text to out as UTF-8, each CR LF as LF (a CR alone
// stays: the lines a decoder writes end with CR LF, and their bytes hold no
// CR unless a wrong passphrase made them).
void AppendUtf8Lines(std::string_view bytes, std::string& out);

}  // namespace vestrane
