// Serpent: known answers (published values and random keys from an independent
// implementation), the S-box gate sequences against the published tables, the
// padding of short keys, passphrase keying and the wipe.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestAccess.h"
#include "TestUtil.h"
#include "VectorFile.h"
#include "ciphers/VSNserpent.h"
#include "ciphers/VSNserpent_sboxes.h"
#include "hash/VSNsha512.h"

using namespace vestrane;
using testutil::Hex;
using testutil::MessageOf;
using testutil::ToHex;

namespace {

// The key schedule and initial vector of an object keyed with size bits of key.
std::string Schedule(const std::vector<std::uint8_t>& key, std::uint32_t size) {
  TVSN_serpent c(nullptr);
  c.SetKey(key.data(), size);
  // Joining both into one string lets a single comparison cover the subkeys and the initial
  // vector.
  return ToHex(TestAccess::SubKeys(c), sizeof TestAccess::SubKeys(c)) + "/" +
         ToHex(TestAccess::InitVector(c), sizeof TestAccess::InitVector(c));
}

}  // namespace

// The answers are checked with every cipher's (cipher_contract_test.cpp).
TEST(Serpent, VectorFileHoldsTheKnownAnswers) {
  // The exact count makes a record lost from the file show up here.
  EXPECT_EQ(testutil::ReadVectorFile(VESTRANE_TEST_DATA "/serpent.vec").size(), 41u);
}

TEST(Serpent, ClassFactsAndSelfTest) {
  const TVSN_cipherclass& cls = CipherClass<TVSN_serpent>();
  EXPECT_EQ(cls.Id(), 26);
  EXPECT_EQ(cls.Algorithm(), "Serpent");
  EXPECT_EQ(cls.MaxKeySize(), 256);
  EXPECT_EQ(cls.BlockSize(), 128);
  EXPECT_TRUE(cls.RunSelfTest());
  TVSN_serpent c(nullptr);
  // 260 bits reach into a 33rd byte, so the array holds as many bytes as the refused size asks
  // for.
  const std::uint8_t key[33] = {};
  EXPECT_EQ(MessageOf<EVSN_cipher>([&] { c.SetKey(key, 260); }), "Invalid key size");
}

TEST(Serpent, SboxGateSequencesComputeThePublishedTables) {
  using Sbox = void (*)(std::uint32_t&, std::uint32_t&, std::uint32_t&, std::uint32_t&) noexcept;
  // S0 to S7 of the Serpent paper.
  static const int kTables[8][16] = {
      {3, 8, 15, 1, 10, 6, 5, 11, 14, 13, 4, 2, 7, 0, 9, 12}, {15, 12, 2, 7, 9, 0, 5, 10, 1, 11, 14, 8, 6, 13, 3, 4},
      {8, 6, 7, 9, 3, 12, 10, 15, 13, 1, 14, 4, 0, 11, 5, 2}, {0, 15, 11, 8, 12, 9, 6, 3, 13, 1, 2, 4, 10, 7, 5, 14},
      {1, 15, 8, 3, 12, 0, 11, 6, 2, 5, 4, 10, 9, 14, 7, 13}, {15, 5, 2, 11, 4, 10, 9, 12, 0, 3, 14, 8, 13, 6, 7, 1},
      {7, 2, 12, 5, 8, 4, 6, 11, 14, 9, 1, 15, 13, 3, 10, 0}, {1, 13, 15, 0, 14, 8, 2, 11, 7, 4, 12, 10, 9, 3, 5, 6},
  };
  static const Sbox kForward[8] = {serpent::S0, serpent::S1, serpent::S2, serpent::S3,
                                   serpent::S4, serpent::S5, serpent::S6, serpent::S7};
  static const Sbox kInverse[8] = {serpent::InvS0, serpent::InvS1, serpent::InvS2, serpent::InvS3,
                                   serpent::InvS4, serpent::InvS5, serpent::InvS6, serpent::InvS7};
  // Bit position j of the four input words carries the 4-bit value j mod 16,
  // so one call covers all 16 inputs, twice over.
  const auto check = [](Sbox sbox, const int(&table)[16]) {
    std::uint32_t x[4] = {};
    // Input 5 is binary 0101, so bits 5 and 21 are set in x[0] and x[2] and stay clear in x[1] and
    // x[3].
    for (int j = 0; j < 32; ++j)
      for (int k = 0; k < 4; ++k) x[k] |= std::uint32_t((j % 16 >> k) & 1) << j;
    sbox(x[0], x[1], x[2], x[3]);
    for (int j = 0; j < 32; ++j) {
      int y = 0;
      // Collects bit j of the four output words back into one 4-bit value, with x[0] giving the
      // lowest bit.
      for (int k = 0; k < 4; ++k) y |= int((x[k] >> j) & 1) << k;
      EXPECT_EQ(y, table[j % 16]) << "input " << j % 16;
    }
  };
  for (int s = 0; s < 8; ++s) {
    SCOPED_TRACE(testing::Message() << "S" << s);
    int inverse[16];
    // Each table is a permutation of 0 to 15, so this fills the whole array: S0 sends 0 to 3,
    // hence inverse[3] = 0.
    for (int v = 0; v < 16; ++v) inverse[kTables[s][v]] = v;
    check(kForward[s], kTables[s]);
    check(kInverse[s], inverse);
  }
}

TEST(Serpent, ShortKeysArePaddedWithASingleOneBit) {
  const auto k32 = Hex("0f1e2d3c4b5a69788796a5b4c3d2e1f0ffeeddccbbaa99887766554433221100");
  const auto prefix = [&](std::size_t n) { return std::vector<std::uint8_t>(k32.begin(), k32.begin() + n); };
  // Spells out the 32-byte key that a short one should amount to: padded(16, 0x01) is 16 key
  // bytes, one 01 and 15 zero bytes.
  const auto padded = [&](std::size_t n, std::uint8_t next) {
    auto key = prefix(n);
    key.push_back(next);
    key.resize(32, 0);
    return key;
  };
  struct Case {
    std::uint32_t size;
    std::vector<std::uint8_t> key, equivalent;
  };
  // A size in whole bytes puts the marker bit at the bottom of the next byte, 0x01. A size ending
  // in a half byte gives 0x10: 100 bits are 12 bytes and 4 bits, so byte 12 becomes 0x10 whatever
  // the key held there. 4 bits leave no whole byte, which is why the last two keys, different as
  // they are, must equal the same padded key.
  const Case cases[] = {
      {128, prefix(16), padded(16, 0x01)},
      {192, prefix(24), padded(24, 0x01)},
      {8, prefix(1), padded(1, 0x01)},
      {100, prefix(13), padded(12, 0x10)},  // the half byte 13 is not read
      {252, k32, padded(31, 0x10)},         // nor is byte 31
      {4, k32, padded(0, 0x10)},            // nor any key byte at all
      {4, std::vector<std::uint8_t>(32, 0), padded(0, 0x10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(Schedule(c.key, c.size), Schedule(c.equivalent, 256));
  }
  // Guards the marker itself: a 128-bit key must differ from the same bytes filled up with zeros
  // to 256 bits.
  EXPECT_NE(Schedule(prefix(16), 128), Schedule(padded(16, 0x00), 256));
}

TEST(Serpent, PassphraseKeyingUsesTheFirst32DigestBytesAsA256BitKey) {
  const std::string passphrase = "Korrektes Pferd Batterie";
  TVSN_serpent c(nullptr);
  c.SetKeyFromPassphrase(passphrase, HashClass<TVSN_sha512>());
  // Schedule gets the whole digest but a size of 256 bits, so it keys with the first 32 bytes.
  EXPECT_EQ(ToHex(TestAccess::SubKeys(c), sizeof TestAccess::SubKeys(c)) + "/" +
                ToHex(TestAccess::InitVector(c), sizeof TestAccess::InitVector(c)),
            Schedule(testutil::Sha512Digest(passphrase), 256));
}

TEST(Serpent, WipeZeroesTheSubkeysAndUnkeysTheObject) {
  const auto allZero = [](TVSN_serpent& c) {
    for (const auto& k : TestAccess::SubKeys(c))
      for (std::uint32_t w : k)
        if (w != 0) return false;
    return true;
  };
  TVSN_serpent c(nullptr);
  // A new object starts with zero subkeys, so the check after SetKey shows that there was
  // something to wipe.
  EXPECT_TRUE(allZero(c));
  // The vector from Hex lives until the end of this statement, long enough for the pointer passed
  // to SetKey.
  c.SetKey(Hex("00112233445566778899aabbccddeeff").data(), 128);
  EXPECT_FALSE(allZero(c));
  c.Wipe();
  EXPECT_TRUE(allZero(c));
  std::uint8_t in[16] = {1, 2, 3}, out[16] = {};
  EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { c.EncryptBlock(in, out); }), "Cipher not initialized");
  EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { c.DecryptBlock(in, out); }), "Cipher not initialized");
  // 32 zero digits are 16 zero bytes: the two refused calls left out as it was.
  EXPECT_EQ(ToHex(out, 16), std::string(32, '0'));
}
