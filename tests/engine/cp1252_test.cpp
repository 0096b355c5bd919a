// Windows-1252 and Unicode: every byte survives, nothing unmappable is replaced.
#include <gtest/gtest.h>

#include <string>

#include "engine/VSNcp1252.h"

using namespace vestrane;

TEST(Cp1252, EveryByteRoundTripsThroughUtf8AndUtf16) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
  EXPECT_EQ(Cp1252ToUtf8("\x80\xE4\x9F"), "\u20AC\u00E4\u0178");
}

TEST(Cp1252, UnmappableOrMalformedTextIsRefused) {
  TUnmappable where;
  EXPECT_EQ(Utf8ToCp1252("ab\u0100c", &where), std::nullopt);
  EXPECT_EQ(where.Offset, 2u);
  EXPECT_EQ(where.Character, U'\u0100');
  EXPECT_EQ(Utf8ToCp1252("a\xC3"), std::nullopt);     // truncated sequence
  EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), std::nullopt);  // overlong form
  EXPECT_EQ(Utf16ToCp1252(u"\U0001F600"), std::nullopt);
  EXPECT_EQ(Utf8ToCp1252("Gr\u00FC\u00DFe \u20AC"),
            "Gr\xFC\xDF"
            "e \x80");
}
