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

// The AVX2 code against the scalar code: the same characters for every
// length, and the same bytes from every text, plain or with any byte value at
// any position (outside the alphabet, "=", padding in mid-text), decoded into
// another buffer and in place.
class Base64Avx2 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DetectedCpuFeatures().Avx2) GTEST_SKIP() << "the processor lacks AVX2";
  }
  void TearDown() override { RestrictCpuFeatures(DetectedCpuFeatures()); }

  template <class F>
  static auto Scalar(F f) {
    RestrictCpuFeatures({true, false, true});
    auto result = f();
    RestrictCpuFeatures(DetectedCpuFeatures());
    return result;
  }
};

TEST_F(Base64Avx2, EncodesEveryLengthAsTheScalarCode) {
  std::mt19937 rng(11);
  for (std::size_t n = 0; n <= 200; ++n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    EXPECT_EQ(Base64EncodeText(bytes), Scalar([&] { return Base64EncodeText(bytes); })) << n;
  }
}

TEST_F(Base64Avx2, DecodesEveryTextAsTheScalarCode) {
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
