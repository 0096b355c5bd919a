// fuzz_cp1252.cpp - the Windows-1252 mapping against an independent table
// (tests/data/cp1252.vec, from Python's codec). Every byte string round-trips
// through UTF-8 and UTF-16; arbitrary UTF-8 and UTF-16 input is refused
// exactly where a strict decoder finds a malformed sequence or a character
// the table lacks (never replaced), and otherwise converts to the table's
// bytes and back to the same text.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "VectorFile.h"
#include "engine/VSNcp1252.h"

using namespace vestrane;
using vestrane::fuzz::Check;

namespace {

constexpr char32_t kMalformed = 0xFFFD;

// The byte of each character the independent table has.
const std::map<char32_t, int>& ByteOf() {
  static const std::map<char32_t, int> table = [] {
    std::map<char32_t, int> t;
    for (const auto& r : testutil::ReadVectorTable(VESTRANE_TEST_DATA "/cp1252.vec", {"Byte", "Unicode"}))
      t[static_cast<char32_t>(std::stoul(r.at("Unicode"), nullptr, 16))] = std::stoi(r.at("Byte"), nullptr, 16);
    return t;
  }();
  return table;
}

int TableByte(char32_t c) {
  const auto it = ByteOf().find(c);
  return it == ByteOf().end() ? -1 : it->second;
}

// One character decoded from the front of a text: the character (kMalformed
// for a malformed sequence) and the code units it spans.
struct TDecoded {
  char32_t Character;
  std::size_t Units;
};

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above
// U+10FFFF.
TDecoded DecodeUtf8(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned b0 = at(i);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length;
  char32_t c;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return {kMalformed, 1};
  }
  if (i + length > s.size()) return {kMalformed, 1};
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned b = at(i + k);
    if ((b & 0xC0) != 0x80) return {kMalformed, 1};
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kMalformed, 1};
  return {c, length};
}

TDecoded DecodeUtf16(std::u16string_view s, std::size_t i) {
  const char32_t u = s[i];
  if (u < 0xD800 || u > 0xDFFF) return {u, 1};
  if (u >= 0xDC00 || i + 1 >= s.size()) return {kMalformed, 1};
  const char32_t low = s[i + 1];
  if (low < 0xDC00 || low > 0xDFFF) return {kMalformed, 1};
  return {0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), 2};
}

// What a conversion to Windows-1252 must give: the bytes, or where it stops.
struct TExpected {
  std::optional<std::string> Bytes;
  TUnmappable Where;
};

template <class Text, class Decode>
TExpected SlowToCp1252(Text text, Decode decode) {
  TExpected e;
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    const TDecoded d = decode(text, i);
    const int b = d.Character == kMalformed ? -1 : TableByte(d.Character);
    if (b < 0) {
      e.Where = {i, d.Character};
      return e;
    }
    bytes += static_cast<char>(b);
    i += d.Units;
  }
  e.Bytes = bytes;
  return e;
}

template <class Text, class Convert, class Back, class Decode>
void CheckConversion(Text text, Convert convert, Back back, Decode decode) {
  TUnmappable where;
  const std::optional<std::string> bytes = convert(text, &where);
  const TExpected expected = SlowToCp1252(text, decode);
  Check(bytes == expected.Bytes, "conversion differs from a strict decoder and the table");
  if (bytes) {
    Check(back(*bytes) == text, "converted text does not convert back to itself");
  } else {
    Check(where.Offset == expected.Where.Offset, "refusal at another offset");
    Check(where.Character == expected.Where.Character, "refusal names another character");
  }
}

bool ByteTableMatches() {
  if (ByteOf().size() != 256) return false;
  for (const auto& [c, b] : ByteOf()) {
    if (Cp1252ToUnicode(static_cast<std::uint8_t>(b)) != c || UnicodeToCp1252(c) != b) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool matches = ByteTableMatches();
  Check(matches, "the byte table differs from the independent one");

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(Utf8ToCp1252(Cp1252ToUtf8(bytes)) == bytes, "bytes do not round-trip through UTF-8");
  Check(Utf16ToCp1252(Cp1252ToUtf16(bytes)) == bytes, "bytes do not round-trip through UTF-16");

  CheckConversion(
      bytes, [](std::string_view t, TUnmappable* w) { return Utf8ToCp1252(t, w); },
      [](const std::string& b) { return Cp1252ToUtf8(b); }, DecodeUtf8);

  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  CheckConversion(
      std::u16string_view(units), [](std::u16string_view t, TUnmappable* w) { return Utf16ToCp1252(t, w); },
      [](const std::string& b) { return Cp1252ToUtf16(b); }, DecodeUtf16);
  return 0;
}
