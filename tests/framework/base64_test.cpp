// Base64: RFC 4648 encoding and the lenient decoder.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TestUtil.h"
#include "framework/VSNbase64.h"
#include "framework/VSNcpu.h"

using namespace vestrane;

TEST(Base64, EncodesTheRfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(Base64EncodeText(plain), encoded);
    EXPECT_EQ(Base64DecodeText(encoded), plain);
  }
  EXPECT_EQ(Base64EncodeText(std::string("\xff\xfe\x00\x80", 4)), "//4AgA==");
}

TEST(Base64, BufferOperationsReturnTheirCounts) {
  char out[8];
  EXPECT_EQ(Base64EncodeBuffer("abcd", out, 4), 8u);
  std::uint8_t bytes[6];
  EXPECT_EQ(Base64DecodeBuffer("YWJjZA==", bytes, 8), 4u);
  EXPECT_EQ(Base64DecodeBuffer("YWJ", bytes, 3), 0u);
}

TEST(Base64, LenientDecoderFollowsItsRules) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  const Case cases[] = {
      {"QQ==QUJD", "AABC"},              // "=" shortens only its own group
      {"QUJDRA", "ABC"},                 // up to three trailing characters are ignored
      {"QUJ", ""},                       // fewer than four characters give nothing
      {"QQ=A", "A"},                     // "=" third: the first byte alone, whatever follows
      {"QUI=", "AB"},                    // "=" fourth: two bytes
      {"====", "\xff"},                  // "=" enters the arithmetic as 255
      {"=QUJ", "\xfd\x05\x09"},         // "=" first: (255 << 2 | x1 >> 4) cut to 8 bits
      {"QUJD QUJ", "ABCA\x05\x09"},      // a blank keeps the previous group's value there
      {"-_!~", std::string(3, '\0')},    // no valid character before: the start values are zero
      {"QQ==QU A", "AA"},                // a skipped third place keeps the "=" before it: one byte
      {"QQ==QUJ ", "AAB"},               // a skipped fourth place keeps its "=": two bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(testutil::ToHex(Base64DecodeText(c.text)), testutil::ToHex(c.bytes));
  }
}

TEST(Base64, NeverWritesMoreThanThreeBytesPerGroupAndDecodesInPlaceAlike) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string text(rng() % 40, '\0');
    for (char& ch : text) ch = static_cast<char>(round % 2 ? rng() : "AQz+/=9 "[rng() % 8]);
    const std::string decoded = Base64DecodeText(text);
    EXPECT_LE(decoded.size(), 3 * (text.size() / 4));
    Base64DecodeInPlace(text);
    EXPECT_EQ(text, decoded);
  }
}

TEST(Base64, RoundTripsEveryLength) {
  std::mt19937 rng(1);
  for (std::size_t n = 0; n < 100; ++n) {
    std::string bytes(n, '\0');
    for (char& ch : bytes) ch = static_cast<char>(rng());
    const std::string text = Base64EncodeText(bytes);
    ASSERT_EQ(text.size(), 4 * ((n + 2) / 3));
    ASSERT_EQ(Base64DecodeText(text), bytes);
  }
}

// The SIMD code (AVX2 and AVX-512) against the scalar code:
// the same characters for every length, and the same bytes from every text,
// plain or with any byte value at any position (outside the alphabet, "=",
// padding in mid-text), decoded into another buffer and in place.
struct TBase64Path {
  const char* Name;
  bool Avx512;
};

class Base64Simd : public ::testing::TestWithParam<TBase64Path> {
 protected:
  void SetUp() override {
    if (!DetectedCpuFeatures().Avx2) GTEST_SKIP() << "the processor lacks AVX2";
    if (GetParam().Avx512 && !(DetectedCpuFeatures().Avx512 && HasAvx512BytePermutes())) {
      GTEST_SKIP() << "the processor lacks AVX-512 VBMI or VBMI2";
    }
    RestrictCpuFeatures(Simd());
  }
  void TearDown() override { RestrictCpuFeatures(DetectedCpuFeatures()); }

  static TCpuFeatures Simd() {
    TCpuFeatures allowed = DetectedCpuFeatures();
    allowed.Avx512 = GetParam().Avx512;
    return allowed;
  }
  template <class F>
  static auto Scalar(F f) {
    RestrictCpuFeatures({true, false, true});
    auto result = f();
    RestrictCpuFeatures(Simd());
    return result;
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, Base64Simd, ::testing::Values(TBase64Path{"avx2", false}, TBase64Path{"avx512", true}),
                         [](const auto& p) { return std::string(p.param.Name); });

// Encoding and decoding take the path the features allow, and the portable
// code once they forbid the SIMD ones.
TEST_P(Base64Simd, BothWaysTakeThePathTheFeaturesAllow) {
  EXPECT_EQ(Base64DecoderPath(), GetParam().Name);
  EXPECT_EQ(Base64EncoderPath(), GetParam().Name);
  EXPECT_EQ(Scalar([] { return Base64DecoderPath(); }), "portable");
  EXPECT_EQ(Scalar([] { return Base64EncoderPath(); }), "portable");
}

TEST_P(Base64Simd, EncodesEveryLengthAsTheScalarCode) {
  std::mt19937 rng(11);
  for (std::size_t n = 0; n <= 200; ++n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    EXPECT_EQ(Base64EncodeText(bytes), Scalar([&] { return Base64EncodeText(bytes); })) << n;
    // Into a buffer with room to spare: the count, and nothing written past it.
    const auto encodeInto = [&] {
      std::string out(Base64EncodedLength(n) + 32, '\xA5');
      return std::make_pair(Base64EncodeTo(bytes.data(), n, out.data()), out);
    };
    EXPECT_EQ(encodeInto(), Scalar(encodeInto)) << n;
  }
}

TEST_P(Base64Simd, DecodesEveryTextAsTheScalarCode) {
  std::mt19937 rng(12);
  const auto check = [&](const std::string& text) {
    const std::string expected = Scalar([&] { return Base64DecodeText(text); });
    EXPECT_EQ(Base64DecodeText(text), expected) << text;
    std::string inPlace = text;
    Base64DecodeInPlace(inPlace);
    EXPECT_EQ(inPlace, expected) << text;
  };
  // Plain text of letters decodes, in place, to bytes that are themselves
  // letters of the alphabet: no part of the text may be read once overwritten.
  for (std::size_t n = 0; n <= 300; ++n) {
    std::string bytes(n / 2, '\0');
    for (char& c : bytes) c = n % 2 == 0 ? static_cast<char>(rng()) : static_cast<char>('A' + rng() % 26);
    const std::string text = Base64EncodeText(bytes);
    check(text);
    check(text.substr(0, text.size() - text.size() % 7));  // cut inside a group
    if (text.empty()) continue;
    for (int trial = 0; trial < 8; ++trial) {
      std::string bad = text;
      bad[rng() % bad.size()] = static_cast<char>(rng());
      check(bad);
    }
  }
  // Every byte value at the first, a middle and the last position of the
  // blocks of a 108-character line.
  const std::string line = Base64EncodeText(std::string(80, 'x'));
  for (int value = 0; value < 256; ++value) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{70}, line.size() - 5}) {
      std::string bad = line;
      bad[at] = static_cast<char>(value);
      check(bad);
    }
  }
}

// The last block of a line, which overlaps the one before it and may end in
// padding, against the scalar code: for ragged lengths, any character at any
// place, every byte value in a 108-character line (80 bytes). Both buffers
// are compared whole, so a byte written past the count shows as well.
TEST_P(Base64Simd, DecodesAnyCharacterAtAnyPlaceOfTheLastBlocksAsTheScalarCode) {
  // The count and the whole buffer, in place and into a buffer with room
  // to spare.
  const auto decodeInPlace = [](std::string text) {
    const std::size_t n = Base64DecodeInPlace(text.data(), text.size());
    return std::make_pair(n, text);
  };
  const auto decodeInto = [](const std::string& text) {
    std::string out(Base64DecodedMaxLength(text.size()) + 4, '\xA5');
    const std::uint32_t n = Base64DecodeBuffer(text.data(), out.data(), static_cast<std::uint32_t>(text.size()));
    return std::make_pair(std::size_t{n}, out);
  };
  const auto check = [&](const std::string& text) {
    ASSERT_EQ(decodeInPlace(text), Scalar([&] { return decodeInPlace(text); })) << text;
    ASSERT_EQ(decodeInto(text), Scalar([&] { return decodeInto(text); })) << text;
  };
  // The edges of the nibble classes, padding, and letters of each range.
  const std::string strangers = {'\0', ' ', '*', ',', '-', '.', ':', '@', '[', '`', '{', '\x7f', '\x80', '\xff',
                                 '=',  'A', 'z', '0', '+', '/'};
  std::mt19937 rng(13);
  for (std::size_t bytes = GetParam().Avx512 ? 1 : 22; bytes <= 100; ++bytes) {
    std::string plain(bytes, '\0');
    for (char& c : plain) c = static_cast<char>(rng());
    const std::string line = Base64EncodeText(plain);
    for (const std::string& text : {line, line + "Q", line + "QU=", line.substr(0, line.size() - 4) + "QQ=A"}) {
      for (std::size_t at = 0; at < text.size(); ++at) {
        for (const char c : strangers) {
          std::string bad = text;
          bad[at] = c;
          check(bad);
        }
      }
    }
  }
  const std::string line = Base64EncodeText(std::string(80, 'y'));
  for (std::size_t at = 0; at < line.size(); ++at) {
    for (int value = 0; value < 256; ++value) {
      std::string bad = line;
      bad[at] = static_cast<char>(value);
      check(bad);
    }
  }
}
