// Blowfish: known answers from an independent implementation, the key
// schedule's use of the key bytes, the wipe, and refused key sizes.
#include <gtest/gtest.h>

#include <cstring>

#include "TestAccess.h"
#include "TestUtil.h"
#include "VectorFile.h"
#include "ciphers/VSNblowfish.h"

using namespace vestrane;
using testutil::Hex;
using testutil::MessageOf;
using testutil::ToHex;

// The answers are checked with every cipher's (cipher_contract_test.cpp);
// here that the file has one for each key length of 1 to 56 bytes.
TEST(Blowfish, VectorFileHasAKnownAnswerForEveryKeyLength) {
  const auto records = testutil::ReadVectorFile(VESTRANE_TEST_DATA "/blowfish.vec");
  ASSERT_EQ(records.size(), 56u);
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(Hex(records[i].at("Key")).size(), i + 1);
}

TEST(Blowfish, PublishedVectorsAndSelfTest) {
  EXPECT_TRUE(TVSN_blowfish::RunSelfTest());
  TVSN_blowfish c(nullptr);
  const auto key = Hex("7ca110454a1a6e57");
  c.SetKey(key.data(), 64);
  auto block = Hex("01a1d6d039776742");
  c.EncryptBlock(block.data(), block.data());
  EXPECT_EQ(ToHex(block), "59c68245eb05282b");

  const std::uint8_t zero[8] = {};
  c.SetKey(zero, 64);
  std::uint8_t iv[8];
  c.ReadIV(iv);
  EXPECT_EQ(ToHex(iv, 8), "4ef997456198dd78");
}

TEST(Blowfish, KeyBytesEnterTheScheduleAsSaid) {
  const auto schedule = [](const std::vector<std::uint8_t>& key, std::uint32_t bits) {
    auto c = std::make_unique<TVSN_blowfish>(nullptr);
    c->SetKey(key.data(), bits);
    return ToHex(TestAccess::PArray(*c), sizeof TestAccess::PArray(*c));
  };
  std::vector<std::uint8_t> key(56, 0x42);
  std::vector<std::uint8_t> other = key;
  other[55] ^= 1;
  EXPECT_NE(schedule(key, 448), schedule(other, 448));  // all 56 bytes are used
  EXPECT_EQ(schedule(Hex("01020304"), 32), schedule(Hex("0102030401020304"), 64));  // repeated cyclically
  EXPECT_EQ(schedule(Hex("a5ff"), 12), schedule(Hex("a5"), 8));  // half bytes are ignored
}

TEST(Blowfish, WipeFillsTheScheduleWithFF) {
  TVSN_blowfish c(nullptr);
  c.SetKey(Hex("0011223344556677").data(), 64);
  c.Wipe();
  for (const auto& box : TestAccess::SBoxes(c))
    for (std::uint32_t w : box) ASSERT_EQ(w, 0xFFFFFFFFu);
  for (std::uint32_t w : TestAccess::PArray(c)) ASSERT_EQ(w, 0xFFFFFFFFu);
  std::uint8_t block[8] = {};
  EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { c.EncryptBlock(block, block); }), "Cipher not initialized");
  EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { c.DecryptBlock(block, block); }), "Cipher not initialized");
}

TEST(Blowfish, KeySizesWithoutAWholeByteOrAboveTheMaximumAreRefused) {
  TVSN_blowfish c(nullptr);
  const std::uint8_t key[60] = {1};
  for (std::uint32_t bits : {4u, 452u, 0u, 10u}) {
    SCOPED_TRACE(bits);
    EXPECT_EQ(MessageOf<EVSN_cipher>([&] { c.SetKey(key, bits); }), "Invalid key size");
    EXPECT_FALSE(c.IsInitialized());
  }
  c.SetKey(key, 448);
  EXPECT_TRUE(c.IsInitialized());
}
