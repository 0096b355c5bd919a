// VSNutf8stream.cpp - UTF-8 text streams.
#include "engine/VSNutf8stream.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vestrane {

EUnusableText::EUnusableText(std::uint64_t line, std::uint64_t column, const TUnmappable& where)
    : Exception(where.Malformed ? "the text is not valid UTF-8" : "the text holds a character Windows-1252 lacks"),
      Line(line),
      Column(column),
      Where(where) {}

namespace {

// The line breaks in bytes: each LF, and each CR that no LF follows there.
std::uint64_t CountBreaks(const char* bytes, std::size_t size) noexcept {
  std::uint64_t breaks = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // 16 bytes at a time, and the 16 one byte on for the LF of a CR LF; a
  // count for each of the 16 places, added up before it can overflow.
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  while (i + 17 <= size) {
    __m128i counts = _mm_setzero_si128();
    for (int round = 0; round < 255 && i + 17 <= size; ++round, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
      const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr));
      counts = _mm_sub_epi8(counts, _mm_or_si128(_mm_cmpeq_epi8(v, lf), loneCr));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    breaks += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
              static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; i < size; ++i) {
    breaks += bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n'));
  }
  return breaks;
}

}  // namespace

void TUtf8Source::Advance(std::string_view bytes) noexcept {
  if (bytes.empty()) return;
  // A CR LF ends one line, also when the CR ended the bytes before.
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  std::uint64_t breaks = CountBreaks(begin, bytes.size());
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
