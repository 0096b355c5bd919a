// VSNutf8stream.cpp - UTF-8 text streams.
#include "engine/VSNutf8stream.h"

#include <algorithm>
#include <cstring>

namespace vestrane {

EUnusableText::EUnusableText(std::uint64_t line, std::uint64_t column, const TUnmappable& where)
    : Exception(where.Malformed ? "the text is not valid UTF-8" : "the text holds a character Windows-1252 lacks"),
      Line(line),
      Column(column),
      Where(where) {}

void TUtf8Source::Advance(std::string_view bytes) noexcept {
  if (bytes.empty()) return;
  const auto lf = static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  const auto cr = static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\r'));
  // A CR LF ends one line, not two.
  std::uint64_t pairs = afterCr_ && bytes[0] == '\n' ? 1 : 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string_view::npos; at = bytes.find("\r\n", at + 2)) ++pairs;
  line_ += lf + cr - pairs;
  const std::size_t last = bytes.find_last_of("\r\n");
  column_ = last == std::string_view::npos ? column_ + bytes.size() : bytes.size() - last;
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

void TUtf8Sink::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  out_.clear();
  std::size_t i = 0;
  if (heldCr_) {
    heldCr_ = false;
    if (bytes[0] != '\n') out_ += '\r';
  }
  for (;;) {
    const std::size_t cr = bytes.find('\r', i);
    AppendCp1252AsUtf8(bytes.substr(i, cr == std::string_view::npos ? cr : cr - i), out_);
    if (cr == std::string_view::npos) break;
    if (cr + 1 == bytes.size()) {
      heldCr_ = true;
      break;
    }
    if (bytes[cr + 1] != '\n') out_ += '\r';
    i = cr + 1;
  }
  sink_.Write(out_);
}

void TUtf8Sink::Finish() {
  if (heldCr_) sink_.Write("\r");
  heldCr_ = false;
}

}  // namespace vestrane
