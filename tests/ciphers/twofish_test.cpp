// Twofish: published known answers and nettle's answers for every key length
// and for the key sizes mapped onto them, the chained test, passphrase keying,
// the keyed table layout, the wipe and the shared MDS table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "TestAccess.h"
#include "TestUtil.h"
#include "VectorFile.h"
#include "ciphers/VSNtwofish.h"
#include "hash/VSNsha512.h"

using namespace vestrane;
using testutil::Hex;
using testutil::MessageOf;
using testutil::ToHex;

namespace {

std::vector<testutil::VectorRecord> Records(const char* field) {
  return testutil::ReadVectorFile(VESTRANE_TEST_DATA "/twofish.vec", field);
}

bool AllBytes(const void* p, std::size_t size, std::uint8_t value) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::all_of(b, b + size, [value](std::uint8_t x) { return x == value; });
}

}  // namespace

// The answers are checked with every cipher's (cipher_contract_test.cpp);
// here that the file covers the standard lengths and sizes mapped onto them.
TEST(Twofish, VectorFileCoversEveryKeySize) {
  const auto records = Records("Bits");
  ASSERT_EQ(records.size(), 22u);
  std::vector<std::string> sizes;
  for (const auto& r : records) sizes.push_back(r.at("Bits"));
  for (const char* bits : {"128", "192", "256", "8", "132", "252"})
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), bits), sizes.end()) << bits;
}

// 132 bits take the 192-bit schedule, so the same 16 bytes give another cipher.
TEST(Twofish, KeyLengthGoesByBits) {
  const auto key = Hex("0123456789abcdeffedcba9876543210");
  std::uint8_t a[16] = {}, b[16] = {};
  TVSN_twofish c(nullptr);
  c.SetKey(key.data(), 128);
  c.EncryptBlock(a, a);
  c.SetKey(key.data(), 132);
  c.EncryptBlock(b, b);
  EXPECT_NE(ToHex(a, 16), ToHex(b, 16));
}

// The chain as the self-test runs it, each length ending on its published block.
TEST(Twofish, ChainedTestAndSelfTest) {
  const auto records = Records("Chain");
  ASSERT_EQ(records.size(), 3u);
  TVSN_twofish c(nullptr);
  for (const auto& r : records) {
    SCOPED_TRACE(r.at("Chain"));
    const auto bits = static_cast<std::uint32_t>(std::stoul(r.at("Chain")));
    std::uint8_t key[32] = {}, block[16] = {};
    for (int step = 0; step < 49; ++step) {
      c.SetKey(key, bits);
      std::memmove(key + 16, key, bits == 192 ? 8 : bits == 256 ? 16 : 0);
      std::memcpy(key, block, 16);
      c.EncryptBlock(block, block);
      c.Wipe();
    }
    EXPECT_EQ(ToHex(block, 16), r.at("Last"));
  }

  const TVSN_cipherclass& ref = CipherClass<TVSN_twofish>();
  EXPECT_EQ(ref.Id(), 6);
  EXPECT_EQ(ref.Algorithm(), "Twofish");
  EXPECT_EQ(ref.MaxKeySize(), 256);
  EXPECT_EQ(ref.BlockSize(), 128);
  EXPECT_TRUE(ref.RunSelfTest());
}

TEST(Twofish, PassphraseKeyingRunsTwofish256OnTheDigestPrefix) {
  const auto records = Records("Passphrase");
  ASSERT_EQ(records.size(), 3u);
  for (const auto& r : records) {
    SCOPED_TRACE(r.at("Passphrase"));
    TVSN_twofish c(nullptr);
    c.SetKeyFromPassphrase(r.at("Passphrase"), HashClass<TVSN_sha512>());
    std::uint8_t iv[16];
    c.ReadIV(iv);
    EXPECT_EQ(ToHex(iv, 16), r.at("IV"));
  }
}

// Every key-dependent chain of h is a permutation of the byte, so table b,
// read at its interleaved places, holds exactly the words of MDS column b.
TEST(Twofish, KeyedTableIsInterleavedPerByteTable) {
  for (std::uint32_t bits : {128u, 192u, 256u}) {
    SCOPED_TRACE(bits);
    TVSN_twofish c(nullptr);
    const auto& mds = twofish_internal::MdsTable();
    const auto key = Hex("00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210");
    c.SetKey(key.data(), bits);
    const auto& keyed = TestAccess::KeyedTable(c);
    for (int b = 0; b < 4; ++b) {
      std::vector<std::uint32_t> table, column(mds[b], mds[b] + 256);
      for (int x = 0; x < 256; ++x) table.push_back(keyed[(b >> 1) * 512 + 2 * x + (b & 1)]);
      std::sort(table.begin(), table.end());
      std::sort(column.begin(), column.end());
      EXPECT_EQ(table, column) << "table " << b;
    }
  }
}

TEST(Twofish, WipeFillsTheScheduleWithFFAndKeepsTheMdsTable) {
  TVSN_twofish c(nullptr);
  const auto& mds = twofish_internal::MdsTable();
  std::vector<std::uint32_t> before(&mds[0][0], &mds[0][0] + 1024);

  std::uint8_t in[16] = {}, out[16];
  std::memset(out, 0x3C, sizeof out);
  EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { c.EncryptBlock(in, out); }), "Cipher not initialized");

  const std::uint8_t key[32] = {1, 2, 3};
  c.SetKey(key, 256);
  ASSERT_FALSE(AllBytes(TestAccess::KeyedTable(c), sizeof TestAccess::KeyedTable(c), 0xFF));
  c.Wipe();
  EXPECT_FALSE(c.IsInitialized());
  EXPECT_TRUE(AllBytes(TestAccess::ExpandedKey(c), sizeof TestAccess::ExpandedKey(c), 0xFF));
  EXPECT_TRUE(AllBytes(TestAccess::KeyedTable(c), sizeof TestAccess::KeyedTable(c), 0xFF));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), &mds[0][0]));

  EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { c.EncryptBlock(in, out); }), "Cipher not initialized");
  EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { c.DecryptBlock(in, out); }), "Cipher not initialized");
  EXPECT_TRUE(AllBytes(out, sizeof out, 0x3C));  // the output is not touched
  EXPECT_EQ(MessageOf<EVSN_cipher>([&] { c.SetKey(key, 260); }), "Invalid key size");
}

// Runs in a fresh process (the death test re-executes this program with only
// this test), so the table is not built yet when eight threads construct the
// first instances at the same moment.
TEST(TwofishDeathTest, MdsTableIsBuiltOnceEvenByConcurrentFirstConstructions) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (twofish_internal::MdsTableBuilds() != 0) std::_Exit(2);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
          threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) std::make_unique<TVSN_twofish>(nullptr);
          });
        for (auto& t : threads) t.join();
        std::_Exit(twofish_internal::MdsTableBuilds() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");

  for (int i = 0; i < 100; ++i) TVSN_twofish c(nullptr);
  EXPECT_EQ(twofish_internal::MdsTableBuilds(), 1);
}
