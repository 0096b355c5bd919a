// Windows-1252 and Unicode: every byte survives, nothing unmappable is replaced.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "VectorFile.h"
#include "engine/VSNcp1252.h"

using namespace vestrane;

namespace {

// The character of every byte, from Python's codec (tools/gen_cp1252_vectors.py).
std::map<int, char32_t> IndependentTable() {
  std::map<int, char32_t> table;
  // Both columns hold hexadecimal digits without regard to a prefix, hence base 16: "E4" becomes
  // key 228.
  for (const auto& r : testutil::ReadVectorTable(VESTRANE_TEST_DATA "/cp1252.vec", {"Byte", "Unicode"}))
    table[std::stoi(r.at("Byte"), nullptr, 16)] = static_cast<char32_t>(std::stoul(r.at("Unicode"), nullptr, 16));
  return table;
}

// Covers one to three bytes, so only characters up to U+FFFF. U+20AC takes the last branch: 0x20AC
// >> 12 is 2 and gives E2, the middle six bits give 82, the low six give AC.
std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

}  // namespace

// Each byte gives the character of an independent table, in every form; each
// character of the Basic Multilingual Plane gives its byte or none.
TEST(Cp1252, EveryByteAndCharacterMatchesAnIndependentTable) {
  const std::map<int, char32_t> table = IndependentTable();
  // The strings built below hold one character per row, so a gap in the table would leave bytes
  // untested.
  ASSERT_EQ(table.size(), 256u);
  std::map<char32_t, int> byteOf;
  std::string all, utf8;
  std::u16string utf16;
  for (const auto& [b, c] : table) {
    SCOPED_TRACE(b);
    EXPECT_EQ(Cp1252ToUnicode(static_cast<std::uint8_t>(b)), c);
    // The reverse map for the loop over characters; a character absent from it is one without a
    // byte.
    byteOf[c] = b;
    all += static_cast<char>(b);
    utf8 += Utf8(c);
    utf16 += static_cast<char16_t>(c);
  }
  EXPECT_EQ(Cp1252ToUtf8(all), utf8);
  EXPECT_EQ(Cp1252ToUtf16(all), utf16);
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
  EXPECT_EQ(Utf16ToCp1252(utf16), all);
  for (char32_t c = 0; c < 0x10000; ++c) {
    // Surrogates are no characters, and Utf8 would make malformed sequences of them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const auto it = byteOf.find(c);
    const int expected = it == byteOf.end() ? -1 : it->second;
    ASSERT_EQ(UnicodeToCp1252(c), expected) << CodePointName(c);
    const std::optional<std::string> converted = Utf8ToCp1252(Utf8(c));
    // The optional holds a string of exactly one byte, so U+0000 expects a string with one NUL,
    // not an empty one.
    ASSERT_EQ(converted, expected < 0 ? std::nullopt : std::optional<std::string>(std::in_place, 1, static_cast<char>(expected)))
        << CodePointName(c);
  }
  for (char32_t c : {0x10000, 0x1F600, 0x10FFFF}) EXPECT_EQ(UnicodeToCp1252(c), -1);
}

TEST(Cp1252, EveryByteRoundTripsThroughUtf8AndUtf16) {
  std::string all;
  // Starts with NUL, so the conversions must go by the length of the string and not stop at a
  // terminator.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
  EXPECT_EQ(Cp1252ToUtf8("\x80\xE4\x9F"), "\u20AC\u00E4\u0178");
}

TEST(Cp1252, UnmappableOrMalformedTextIsRefused) {
  TUnmappable where;
  EXPECT_EQ(Utf8ToCp1252("ab\u0100c", &where), std::nullopt);
  // The offset counts the bytes before the refused character, here "ab".
  EXPECT_EQ(where.Offset, 2u);
  EXPECT_EQ(where.Character, U'\u0100');
  EXPECT_EQ(Utf8ToCp1252("a\xC3"), std::nullopt);     // truncated sequence
  EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), std::nullopt);  // overlong form
  EXPECT_EQ(Utf16ToCp1252(u"\U0001F600"), std::nullopt);
  // The expected literal is split because a hexadecimal escape takes in each hexadecimal digit
  // that follows: the "e" would become part of \xDF.
  EXPECT_EQ(Utf8ToCp1252("Gr\u00FC\u00DFe \u20AC"),
            "Gr\xFC\xDF"
            "e \x80");
}

// A refusal tells a malformed sequence from a character of the text, also
// from a U+FFFD that stands in the text itself; Utf8Of writes any character.
TEST(Cp1252, RefusalsTellMalformedTextFromCharacters) {
  // Each text begins with one good byte, so the refusal is expected at offset 1. U+FFFD alone does
  // not tell the cases apart; only Malformed does.
  const struct {
    std::string Utf8;
    char32_t Character;
    bool Malformed;
  } utf8Cases[] = {
      {"a\xFF", 0xFFFD, true},
      {"a\xC3", 0xFFFD, true},
      {"a\xEF\xBF\xBD", 0xFFFD, false},
      {"a\xCE\xA9", 0x03A9, false},
      {"a\xF0\x9F\x98\x80", 0x1F600, false},
  };
  for (const auto& c : utf8Cases) {
    TUnmappable where;
    EXPECT_EQ(Utf8ToCp1252(c.Utf8, &where), std::nullopt);
    EXPECT_EQ(where.Offset, 1u);
    EXPECT_EQ(where.Character, c.Character) << CodePointName(where.Character);
    EXPECT_EQ(where.Malformed, c.Malformed) << CodePointName(c.Character);
  }
  TUnmappable lone, replacement;
  // A universal character name cannot denote a surrogate, so the lone one is appended as a number.
  EXPECT_EQ(Utf16ToCp1252(std::u16string(u"a") + char16_t(0xD800), &lone), std::nullopt);
  EXPECT_TRUE(lone.Malformed);
  EXPECT_EQ(Utf16ToCp1252(u"a\uFFFD", &replacement), std::nullopt);
  EXPECT_FALSE(replacement.Malformed);

  // One character for each UTF-8 length, from one byte to four.
  EXPECT_EQ(Utf8Of(U'A'), "A");
  EXPECT_EQ(Utf8Of(U'\u00E4'), "\xC3\xA4");
  EXPECT_EQ(Utf8Of(U'\u20AC'), "\xE2\x82\xAC");
  EXPECT_EQ(Utf8Of(U'\U0001F600'), "\xF0\x9F\x98\x80");
}
