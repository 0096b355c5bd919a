// VSNutf8stream.cpp - UTF-8 text streams.
#include "engine/VSNutf8stream.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace vestrane {

EUnusableText::EUnusableText(std::uint64_t line, std::uint64_t column, const TUnmappable& where)
    : Exception(where.Malformed ? "the text is not valid UTF-8" : "the text holds a character Windows-1252 lacks"),
      Line(line),
      Column(column),
      Where(where) {}

void TUtf8Source::Advance(std::string_view bytes) noexcept {
  if (bytes.empty()) return;
  // Breaks are found with memchr, which is fast where lines are long; a
  // CR LF ends one line, also when the CR ended the bytes before.
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  std::uint64_t breaks = 0;
  for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) ++breaks;
  for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', end - p))) != nullptr; ++p) {
    if (p + 1 == end || p[1] != '\n') ++breaks;
  }
  if (afterCr_ && begin[0] == '\n') --breaks;
  line_ += breaks;
  const void* lf = ::memrchr(begin, '\n', bytes.size());
  const void* cr = ::memrchr(begin, '\r', bytes.size());
  const char* last = static_cast<const char*>(std::max(lf, cr, std::less<>()));
  column_ = last == nullptr ? column_ + bytes.size() : static_cast<std::size_t>(end - last);
  afterCr_ = bytes.back() == '\r';
}

std::size_t TUtf8Source::Read(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  for (;;) {
    // The characters of kept_ bytes and size bytes more are at most size.
    in_.resize(kept_ + size);
    const std::size_t n = source_.Read(in_.data() + kept_, size);
    std::string_view text(in_.data(), kept_ + n);
    // A byte order mark before the text only says that it is UTF-8.
    if (!started_ && text.starts_with("\xEF\xBB\xBF")) {
      text.remove_prefix(3);
      started_ = true;
    }
    TUnmappable where;
    std::size_t used = 0;
    const std::optional<std::size_t> written = n == 0 ? std::nullopt : Utf8PieceToCp1252(text, buffer, used, &where);
    if (n == 0) {
      if (kept_ == 0) return 0;
      where = {0, char32_t{0xFFFD}, true};  // the text ends inside a character
    }
    if (!written) {
      Advance(text.substr(0, where.Offset));
      throw EUnusableText(line_, column_, where);
    }
    Advance(text.substr(0, used));
    started_ = started_ || used > 0;
    kept_ = text.size() - used;
    std::memmove(in_.data(), text.data() + used, kept_);
    if (*written > 0) return *written;
  }
}

void AppendUtf8Lines(std::string_view bytes, std::string& out) { AppendCp1252AsUtf8(bytes, out, true); }

}  // namespace vestrane
