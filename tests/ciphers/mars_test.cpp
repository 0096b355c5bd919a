// MARS: known answers of the first-round key schedule, block operations
// against an independent implementation fed with expanded keys, the key-fixing
// mask, the treatment of key lengths, passphrase keying and the wipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "TestAccess.h"
#include "TestUtil.h"
#include "VectorFile.h"
#include "ciphers/VSNmars.h"
#include "ciphers/VSNmars_mask.h"
#include "hash/VSNsha512.h"

using namespace vestrane;
using testutil::Hex;
using testutil::MessageOf;
using testutil::ToHex;

namespace {

// The expanded key and initial vector of an object keyed with size bits of key.
std::string Schedule(const std::vector<std::uint8_t>& key, std::uint32_t size) {
  TVSN_mars c(nullptr);
  c.SetKey(key.data(), size);
  return ToHex(TestAccess::ExpandedKey(c), sizeof TestAccess::ExpandedKey(c)) + "/" +
         ToHex(TestAccess::InitVector(c), sizeof TestAccess::InitVector(c));
}

// Encrypts and decrypts plain, out of place and in place, against cipher.
void ExpectBlock(TVSN_mars& c, const std::string& plain, const std::string& cipher) {
  const auto in = Hex(plain);
  std::uint8_t block[16];
  c.EncryptBlock(in.data(), block);
  EXPECT_EQ(ToHex(block, 16), cipher);
  c.DecryptBlock(block, block);
  EXPECT_EQ(ToHex(block, 16), plain);
  std::memcpy(block, in.data(), 16);
  c.EncryptBlock(block, block);
  EXPECT_EQ(ToHex(block, 16), cipher);
  const auto out = Hex(cipher);
  c.DecryptBlock(out.data(), block);
  EXPECT_EQ(ToHex(block, 16), plain);
}

// The mask of the key fixing written bit by bit from its definition.
std::uint32_t MaskByRuns(std::uint32_t w) {
  const auto bit = [w](int l) { return l < 32 ? (w >> l) & 1 : 0u; };
  std::uint32_t m = 0;
  int start = 0;
  while (start < 32) {
    int end = start;
    while (end + 1 < 32 && bit(end + 1) == bit(start)) ++end;
    if (end - start + 1 >= 10) {
      for (int l = std::max(start, 2); l <= end; ++l)
        if (bit(l) == bit(l - 1) && bit(l) == bit(l + 1)) m |= 1u << l;
    }
    start = end + 1;
  }
  return m;
}

}  // namespace

// The keyed answers are checked with every cipher's (cipher_contract_test.cpp);
// here the block operations alone: the expanded key is put in place of the
// one a dummy key gave.
TEST(Mars, KnownAnswersOnExpandedKeys) {
  const auto records = testutil::ReadVectorFile(VESTRANE_TEST_DATA "/mars.vec");
  ASSERT_EQ(records.size(), 23u);
  TVSN_mars c(nullptr);
  int keyed = 0, expanded = 0;
  for (const auto& r : records) {
    if (r.count("Key")) {
      ++keyed;
      continue;
    }
    SCOPED_TRACE(r.at("ExpandedKey"));
    const std::uint8_t dummy[4] = {};
    c.SetKey(dummy, 32);
    std::istringstream words(r.at("ExpandedKey"));
    for (auto& w : TestAccess::ExpandedKey(c)) words >> std::hex >> w;
    ASSERT_TRUE(words);
    ExpectBlock(c, r.at("In"), r.at("Out"));
    ++expanded;
  }
  EXPECT_EQ(keyed, 7);
  EXPECT_EQ(expanded, 16);
}

TEST(Mars, ClassFactsAndSelfTest) {
  const TVSN_cipherclass& cls = CipherClass<TVSN_mars>();
  EXPECT_EQ(cls.Id(), 13);
  EXPECT_EQ(cls.Algorithm(), "Mars");
  EXPECT_EQ(cls.MaxKeySize(), 1248);
  EXPECT_EQ(cls.BlockSize(), 128);
  EXPECT_TRUE(cls.RunSelfTest());
}

TEST(Mars, FixingMask) {
  struct Case {
    std::uint32_t w, mask;
  };
  const Case cases[] = {
      {0x00000003, 0xFFFFFFF8},  // bit 31 of a zero run at the top is kept
      {0xFFFFFFFF, 0x7FFFFFFC},  // the bit above bit 31 counts as zero
      {0x00000000, 0xFFFFFFFC},  // one run of 32
      {0xAAAAAAAA, 0},           // no runs at all
      {0x55555555, 0},           // nor here
      {0xAAAFFDAA, 0x0007F800},  // a run of exactly ten ones, its ends excluded
      {0xAAA7FDAA, 0},           // a run of nine
      {0xFFCAAAAA, 0x7F800000},  // ten ones at the top
      {0x002AAAAA, 0xFF800000},  // ten zeros at the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    EXPECT_EQ(mars::FixingMask(c.w), c.mask);
    EXPECT_EQ(MaskByRuns(c.w), c.mask);
  }
  // Words made of random runs, so that long runs occur everywhere.
  std::uint32_t state = 1;
  const auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (int n = 0; n < 20000; ++n) {
    std::uint32_t w = 0;
    int pos = 0;
    std::uint32_t value = next() >> 31;
    while (pos < 32) {
      const int length = 1 + static_cast<int>((next() >> 16) % 14);
      for (int i = 0; i < length && pos < 32; ++i, ++pos) w |= value << pos;
      value ^= 1;
    }
    ASSERT_EQ(mars::FixingMask(w), MaskByRuns(w)) << std::hex << w;
  }
}

TEST(Mars, KeyLengths) {
  std::vector<std::uint8_t> key(156);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(37 * i + 11);
  // Only whole key words are read: a trailing byte or half byte has no effect.
  EXPECT_EQ(Schedule(key, 40), Schedule(key, 32));
  EXPECT_EQ(Schedule(key, 1244), Schedule(key, 1216));
  EXPECT_NE(Schedule(key, 1248), Schedule(key, 1216));
  EXPECT_NE(Schedule(key, 64), Schedule(key, 32));

  // Every whole-word length round-trips, in place.
  TVSN_mars c(nullptr);
  for (std::uint32_t size = 32; size <= 1248; size += 32) {
    SCOPED_TRACE(size);
    c.SetKey(key.data(), size);
    std::uint8_t block[16], original[16];
    for (int i = 0; i < 16; ++i) block[i] = original[i] = static_cast<std::uint8_t>(size + i);
    c.EncryptBlock(block, block);
    EXPECT_NE(std::memcmp(block, original, 16), 0);
    c.DecryptBlock(block, block);
    EXPECT_EQ(std::memcmp(block, original, 16), 0);
  }

  // Sizes without a whole key word, and the ones SetKey refuses for all
  // ciphers, leave even a keyed object unkeyed.
  for (std::uint32_t size : {4u, 8u, 16u, 28u, 0u, 30u, 1252u}) {
    SCOPED_TRACE(size);
    c.SetKey(key.data(), 128);
    EXPECT_EQ(MessageOf<EVSN_cipher>([&] { c.SetKey(key.data(), size); }), "Invalid key size");
    std::uint8_t block[16] = {};
    EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { c.EncryptBlock(block, block); }), "Cipher not initialized");
  }
}

TEST(Mars, PassphraseKeyingUsesTheWhole512BitDigest) {
  const std::string passphrase = "Korrektes Pferd Batterie";
  TVSN_mars c(nullptr);
  c.SetKeyFromPassphrase(passphrase, HashClass<TVSN_sha512>());
  EXPECT_EQ(ToHex(TestAccess::ExpandedKey(c), sizeof TestAccess::ExpandedKey(c)) + "/" +
                ToHex(TestAccess::InitVector(c), sizeof TestAccess::InitVector(c)),
            Schedule(testutil::Sha512Digest(passphrase), 512));
}

TEST(Mars, WipeFillsTheExpandedKeyWithOnesAndUnkeysTheObject) {
  const std::string ones(2 * 160, 'f');
  TVSN_mars c(nullptr);
  EXPECT_EQ(ToHex(TestAccess::ExpandedKey(c), 160), ones);
  c.SetKey(Hex("00112233445566778899aabbccddeeff").data(), 128);
  EXPECT_NE(ToHex(TestAccess::ExpandedKey(c), 160), ones);
  c.Wipe();
  EXPECT_EQ(ToHex(TestAccess::ExpandedKey(c), 160), ones);
  std::uint8_t in[16] = {1, 2, 3}, out[16] = {};
  EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { c.EncryptBlock(in, out); }), "Cipher not initialized");
  EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { c.DecryptBlock(in, out); }), "Cipher not initialized");
  EXPECT_EQ(ToHex(out, 16), std::string(32, '0'));
}
