// VSNcp1252.cpp - Windows-1252 to and from Unicode.
#include "engine/VSNcp1252.h"

#include <array>
#include <cstdio>
#include <cstring>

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
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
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

}  // namespace

std::string Utf8Of(char32_t character) {
  std::string out;
  AppendUtf8(out, character);
  return out;
}

char32_t Cp1252ToUnicode(std::uint8_t byte) noexcept {
  return (byte >= 0x80 && byte < 0xA0) ? kHigh[byte - 0x80] : char32_t{byte};
}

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

void AppendCp1252AsUtf8(std::string_view bytes, std::string& out) {
  // The UTF-8 form of every byte: its length, then its bytes.
  static const auto kForms = [] {
    std::array<std::array<char, 4>, 256> forms{};
    for (int b = 0; b < 0x100; ++b) {
      const std::string form = Utf8Of(Cp1252ToUnicode(static_cast<std::uint8_t>(b)));
      forms[b][0] = static_cast<char>(form.size());
      std::memcpy(forms[b].data() + 1, form.data(), form.size());
    }
    return forms;
  }();
  // The exact size first: a buffer larger than the text would stay so.
  std::size_t size = 0;
  for (const char ch : bytes) size += static_cast<std::size_t>(kForms[static_cast<unsigned char>(ch)][0]);
  const std::size_t start = out.size();
  out.resize(start + size);
  char* to = out.data() + start;
  for (std::size_t i = 0; i < bytes.size();) {
    // Eight ASCII bytes at a time: the most of most texts.
    if (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & 0x8080808080808080u) == 0) {
        std::memcpy(to, &word, 8);
        i += 8;
        to += 8;
        continue;
      }
    }
    const std::array<char, 4>& form = kForms[static_cast<unsigned char>(bytes[i++])];
    to[0] = form[1];
    if (form[0] > 1) to[1] = form[2];
    if (form[0] > 2) to[2] = form[3];
    to += form[0];
  }
}

std::u16string Cp1252ToUtf16(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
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
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

}  // namespace vestrane
