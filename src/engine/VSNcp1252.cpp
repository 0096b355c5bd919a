// VSNcp1252.cpp - Windows-1252 to and from Unicode.
#include "engine/VSNcp1252.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/VSNwipe.h"

namespace vestrane {
namespace {

// Bytes 0x80 to 0x9F; the rest of the set equals ISO 8859-1.
// clang-format off
constexpr char16_t kHigh[32] = {
  0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

void AppendUtf8(std::string& out, char32_t c) {
  // The ranges give one to four bytes. U+20AC takes the third branch: 0xE0 | 2, 0x80 | 0x02 and
  // 0x80 | 0x2C make E2 82 AC.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 character at text[i]; returns its length, or 0 for a
// malformed sequence (overlong forms, surrogates and values above U+10FFFF
// included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c) {
  // The caller guarantees i < text.size(). The lead byte fixes the length n, the first payload
  // bits and min, the smallest value that needs that length. A stray continuation byte (80 to BF)
  // matches no pattern and gives 0.
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t n;
  char32_t min;
  if (b0 < 0x80) {
    c = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; this also keeps the loop below within
  // the text.
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // C1 81 decodes to 0x41, below the minimum 0x80 for two bytes, and is refused as overlong. F4 90
  // 80 80 gives 0x110000 and is refused as too large.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

// Whether rest, shorter than the character its first byte announces, holds
// nothing but that lead byte and continuation bytes: the start of a character
// whose other bytes have not arrived yet.
bool IsUnfinishedUtf8(std::string_view rest) {
  const auto b0 = static_cast<unsigned char>(rest[0]);
  const std::size_t n = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  if (n == 0 || rest.size() >= n) return false;
  for (std::size_t k = 1; k < rest.size(); ++k) {
    if ((static_cast<unsigned char>(rest[k]) & 0xC0) != 0x80) return false;
  }
  return true;
}


// The UTF-8 form of every byte in its first bytes, its length in the last.
using TForm = std::array<char, 4>;
constexpr std::array<TForm, 256> kForms = [] {
  std::array<TForm, 256> forms{};
  for (unsigned b = 0; b < 0x100; ++b) {
    const char32_t c = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char32_t{b};
    TForm& form = forms[b];
    if (c < 0x80) {
      form = {static_cast<char>(c), 0, 0, 1};
    } else if (c < 0x800) {
      form = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0, 2};
    } else {
      form = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F)), 3};
    }
  }
  return forms;
}();

// The most UTF-8 bytes that bytes can become: two for a byte from 0xA0 up,
// three for one from 0x80 to 0x9F (a few of those need only two).
std::size_t Utf8SizeBound(const char* bytes, std::size_t size) {
  std::size_t extra = 0, i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    const std::uint64_t high = word & 0x8080808080808080u;
    const std::uint64_t c1 = high & ~(word << 1) & ~(word << 2);  // 100x xxxx
    extra += static_cast<std::size_t>(std::popcount(high) + std::popcount(c1));
  }
  for (; i < size; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    extra += (b >= 0x80) + (b >= 0x80 && b < 0xA0);
  }
  return size + extra;
}

// A block of bytes is looked at a time: the bytes that are not copied as
// they are (those from 0x80 up, and a CR where it may begin a CR LF) are
// marked in a mask, of which Place gives the lowest one's byte. SSE2 is in
// every x86-64 (32 bytes in two registers); elsewhere (WebAssembly, for one)
// eight bytes go in a word.
#if defined(__SSE2__)
constexpr std::size_t kBlock = 32;
template <bool kCr>
std::uint64_t Specials(const char* bytes) {
  std::uint64_t mask = 0;
  for (int half = 0; half < 2; ++half) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * half));
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(v));
    if constexpr (kCr) bits |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
    mask |= std::uint64_t{bits} << (16 * half);
  }
  return mask;
}
std::size_t Place(std::uint64_t mask) { return static_cast<std::size_t>(std::countr_zero(mask)); }
#else
constexpr std::size_t kBlock = 8;
template <bool kCr>
std::uint64_t Specials(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::uint64_t mask = word & 0x8080808080808080u;
  if constexpr (kCr) {
    // The top bit of each byte that is a CR, exactly (no carry crosses bytes).
    const std::uint64_t t = word ^ 0x0D0D0D0D0D0D0D0Du;
    mask |= ~(((t & 0x7F7F7F7F7F7F7F7Fu) + 0x7F7F7F7F7F7F7F7Fu) | t) & 0x8080808080808080u;
  }
  return mask;
}
std::size_t Place(std::uint64_t mask) { return static_cast<std::size_t>(std::countr_zero(mask)) / 8; }
#endif

// Appends the UTF-8 form of bytes to out, with each CR LF as LF if kLines,
// in one pass. The output gets room for the ASCII of most texts and some
// more at first; should a text need more, the most its rest can need.
template <bool kLines>
void AppendCp1252Utf8(std::string_view bytes, std::string& out) {
  // Room for what a block or the last bytes write, and what the block
  // copied or the four of a form write beyond it.
  constexpr std::size_t kSlack = 4 * kBlock;
  const char* const in = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  std::size_t at = out.size();
  out.resize(at + size + size / 16 + kSlack);
  char* to = out.data() + at;
  char* limit = out.data() + out.size();
  const auto makeRoom = [&] {
    if (static_cast<std::size_t>(limit - to) >= kSlack) return;
    at = static_cast<std::size_t>(to - out.data());
    out.resize(at + Utf8SizeBound(in + i, size - i) + kSlack);
    to = out.data() + at;
    limit = out.data() + out.size();
  };
  // One byte that is not copied as it is; returns how many it was.
  const auto convert = [&](std::size_t k) -> std::size_t {
    const auto b = static_cast<unsigned char>(in[k]);
    if (kLines && b == '\r' && k + 1 < size && in[k + 1] == '\n') {
      *to++ = '\n';
      return 2;
    }
    std::memcpy(to, kForms[b].data(), 4);
    to += kForms[b][3];
    return 1;
  };
  while (size - i >= kBlock) {
    makeRoom();
    std::uint64_t special = Specials<kLines>(in + i);
    if (special == 0) {
      std::memcpy(to, in + i, kBlock);
      i += kBlock;
      to += kBlock;
      continue;
    }
    // The plain bytes between those are copied a block at a time from a
    // copy twice as long, whatever their number.
    char block[2 * kBlock];
    std::memcpy(block, in + i, kBlock);
    std::memcpy(block + kBlock, in + i, kBlock);  // never written out
    std::size_t p = 0;  // the next byte of the block to write
    do {
      const std::size_t k = Place(special);
      special &= special - 1;
      std::memcpy(to, block + p, kBlock);
      to += k - p;
      p = k + convert(i + k);
    } while (special != 0);
    if (p < kBlock) {
      std::memcpy(to, block + p, kBlock);
      to += kBlock - p;
    }
    i += std::max(p, kBlock);  // a CR LF may end after the block
  }
  makeRoom();
  while (i < size) i += convert(i);
  out.resize(static_cast<std::size_t>(to - out.data()));
}

}  // namespace

std::string Utf8Of(char32_t character) {
  std::string out;
  AppendUtf8(out, character);
  return out;
}

char32_t Cp1252ToUnicode(std::uint8_t byte) noexcept {
  return (byte >= 0x80 && byte < 0xA0) ? kHigh[byte - 0x80] : char32_t{byte};
}

// Characters that equal their byte return at once; the others are searched in kHigh, where the
// position gives the byte: U+20AC is entry 0, so 0x80. U+0080 is in neither place and gives -1,
// while U+0081 is entry 1 and gives 0x81.
int UnicodeToCp1252(char32_t c) noexcept {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == c) return 0x80 + i;
  }
  return -1;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  AppendCp1252AsUtf8(bytes, out);
  return out;
}

void AppendCp1252AsUtf8(std::string_view bytes, std::string& out, bool crLfAsLf) {
  if (crLfAsLf) {
    AppendCp1252Utf8<true>(bytes, out);
  } else {
    AppendCp1252Utf8<false>(bytes, out);
  }
}

std::u16string Cp1252ToUtf16(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // No value from Cp1252ToUnicode exceeds 0xFFFF, so one code unit per byte is enough and the
    // cast loses nothing.
    out[i] = static_cast<char16_t>(Cp1252ToUnicode(static_cast<std::uint8_t>(bytes[i])));
  }
  return out;
}

std::optional<std::size_t> Utf8PieceToCp1252(std::string_view text, char* out, std::size_t& used,
                                             TUnmappable* where) {
  std::size_t o = 0;
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    // Eight ASCII bytes at a time: the most of most texts.
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080u) != 0) break;
      std::memcpy(out + o, &word, 8);
      i += 8;
      o += 8;
    }
    if (i == size) break;
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      out[o++] = static_cast<char>(b0);
      ++i;
      continue;
    }
    // U+00A0 to U+00FF, the letters of Latin-1, have the byte of their number.
    if ((b0 == 0xC2 || b0 == 0xC3) && i + 1 < size) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      if ((b1 & 0xC0) == 0x80 && (b0 == 0xC3 || b1 >= 0xA0)) {
        out[o++] = static_cast<char>(((b0 & 0x03) << 6) | (b1 & 0x3F));
        i += 2;
        continue;
      }
    }
    char32_t c = 0;
    const std::size_t n = DecodeUtf8(text, i, c);
    if (n == 0 && IsUnfinishedUtf8(text.substr(i))) break;
    const int b = n == 0 ? -1 : UnicodeToCp1252(c);
    if (b < 0) {
      if (where != nullptr) *where = {i, n == 0 ? char32_t{0xFFFD} : c, n == 0};
      used = i;
      return std::nullopt;
    }
    out[o++] = static_cast<char>(b);
    i += n;
  }
  used = i;
  return o;
}

std::optional<std::string> Utf8ToCp1252(std::string_view text, TUnmappable* where) {
  std::string out(text.size(), '\0');
  std::size_t used = 0;
  std::optional<std::size_t> size = Utf8PieceToCp1252(text, out.data(), used, where);
  // An unfinished character at the end is malformed in a whole text.
  if (size && used < text.size()) {
    if (where != nullptr) *where = {used, char32_t{0xFFFD}, true};
    size.reset();
  }
  if (!size) {
    SecureZero(out.data(), out.size());  // the text may be a passphrase
    return std::nullopt;
  }
  out.resize(*size);
  return out;
}

std::optional<std::string> Utf16ToCp1252(std::u16string_view text, TUnmappable* where) {
  std::string out(text.size(), '\0');
  std::size_t o = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    bool malformed = false;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The index need not skip the
      // second unit: no character above U+FFFF has a byte, so the function returns below.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
      malformed = true;
    }
    const int b = UnicodeToCp1252(c);
    if (b < 0) {
      if (where != nullptr) *where = {i, c, malformed};
      SecureZero(out.data(), out.size());  // the text may be a passphrase
      return std::nullopt;
    }
    out[o++] = static_cast<char>(b);
  }
  out.resize(o);
  return out;
}

std::string CodePointName(char32_t c) {
  char buffer[16];
  // At least four digits, more when needed: U+0041, U+1F600. Even eight digits with the prefix and
  // the final zero fit the buffer.
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

}  // namespace vestrane
