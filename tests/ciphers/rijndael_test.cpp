// Rijndael (AES): known answers from OpenSSL for every AES size and for the
// key sizes padded to one, passphrase keying, the layout of the round keys,
// the self-test and the wipe; then every implementation path (bitsliced,
// AES-NI, VAES) on the known answers, against each other on random keys and
// blocks, and on ragged sets of lines against one line at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "TestAccess.h"
#include "TestUtil.h"
#include "VectorFile.h"
#include "ciphers/VSNrijndael.h"
#include "ciphers/VSNrijndael_ct.h"
#include "ciphers/VSNrijndael_ssse3.h"
#include "ciphers/VSNrijndael_vaes512.h"
#include "framework/VSNcpu.h"
#include "hash/VSNsha512.h"

using namespace vestrane;
using testutil::Hex;
using testutil::MessageOf;
using testutil::ToHex;

namespace {

std::vector<testutil::VectorRecord> Records(const char* key) {
  std::vector<testutil::VectorRecord> out;
  for (auto& r : testutil::ReadVectorFile(VESTRANE_TEST_DATA "/rijndael.vec"))
    if (r.count(key)) out.push_back(r);
  return out;
}

bool AllZero(const void* p, std::size_t size) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  for (std::size_t i = 0; i < size; ++i)
    if (b[i] != 0) return false;
  return true;
}

}  // namespace

// The key bytes are followed by other bytes: a schedule that read past
// size div 8 bytes would not match AES on the zero-padded key.
TEST(Rijndael, KnownAnswersReadOnlyTheWholeKeyBytes) {
  const auto records = Records("Bits");
  ASSERT_EQ(records.size(), 29u);
  TVSN_rijndael c(nullptr);
  for (const auto& r : records) {
    SCOPED_TRACE(r.at("Name"));
    std::vector<std::uint8_t> key = Hex(r.at("Key"));
    key.resize(40, 0xA5);
    c.SetKey(key.data(), static_cast<std::uint32_t>(std::stoul(r.at("Bits"))));
    EXPECT_EQ(TestAccess::RoundCount(c), std::stoi(r.at("Rounds")));

    auto block = Hex(r.at("Plain"));
    c.EncryptBlock(block.data(), block.data());
    EXPECT_EQ(ToHex(block), r.at("Cipher"));
    std::uint8_t plain[16];
    c.DecryptBlock(block.data(), plain);
    EXPECT_EQ(ToHex(plain, 16), r.at("Plain"));
    c.DecryptBlock(block.data(), block.data());
    EXPECT_EQ(ToHex(block), r.at("Plain"));
  }
}

TEST(Rijndael, PassphraseKeyingRunsAes256OnTheDigestPrefix) {
  const auto records = Records("Passphrase");
  ASSERT_EQ(records.size(), 3u);
  for (const auto& r : records) {
    SCOPED_TRACE(r.at("Passphrase"));
    TVSN_rijndael c(nullptr);
    c.SetKeyFromPassphrase(r.at("Passphrase"), HashClass<TVSN_sha512>());
    EXPECT_EQ(TestAccess::RoundCount(c), 14);
    std::uint8_t iv[16];
    c.ReadIV(iv);
    EXPECT_EQ(ToHex(iv, 16), r.at("IV"));
  }
}

TEST(Rijndael, ClassFactsAndSelfTest) {
  const TVSN_cipherclass& ref = CipherClass<TVSN_rijndael>();
  EXPECT_EQ(ref.Id(), 9);
  EXPECT_EQ(ref.Algorithm(), "Rijndael");
  EXPECT_EQ(ref.MaxKeySize(), 256);
  EXPECT_EQ(ref.BlockSize(), 128);
  EXPECT_TRUE(ref.RunSelfTest());
}

// FIPS 197 Appendix A.1: round key r, column c is w[4r + c], row 0 in the low byte.
TEST(Rijndael, RoundKeysAreTheKeyExpansionWords) {
  TVSN_rijndael c(nullptr);
  c.SetKey(Hex("2b7e151628aed2a6abf7158809cf4f3c").data(), 128);
  const auto& w = TestAccess::RoundKeys(c);
  EXPECT_EQ(w[0][0], 0x16157e2bu);
  EXPECT_EQ(w[1][0], 0x17fefaa0u);   // w[4] = a0fafe17
  EXPECT_EQ(w[10][3], 0xa60c63b6u);  // w[43] = b6630ca6
  EXPECT_TRUE(AllZero(w[11], 4 * sizeof w[0]));
  const auto& inv = TestAccess::InverseRoundKeys(c);
  EXPECT_EQ(std::memcmp(inv[0], w[0], sizeof w[0]), 0);
  EXPECT_EQ(std::memcmp(inv[10], w[10], sizeof w[0]), 0);
}

TEST(Rijndael, WipeZeroesTheScheduleAndUnkeysTheObject) {
  TVSN_rijndael c(nullptr);
  const std::uint8_t key[32] = {1, 2, 3};
  c.SetKey(key, 256);
  ASSERT_FALSE(AllZero(TestAccess::RoundKeys(c), sizeof TestAccess::RoundKeys(c)));
  c.Wipe();
  EXPECT_FALSE(c.IsInitialized());
  EXPECT_EQ(TestAccess::RoundCount(c), 0);
  EXPECT_TRUE(AllZero(TestAccess::RoundKeys(c), sizeof TestAccess::RoundKeys(c)));
  EXPECT_TRUE(AllZero(TestAccess::InverseRoundKeys(c), sizeof TestAccess::InverseRoundKeys(c)));
  EXPECT_TRUE(AllZero(TestAccess::SlicedRoundKeys(c), sizeof TestAccess::SlicedRoundKeys(c)));

  std::uint8_t in[16] = {}, out[16];
  std::memset(out, 0x3C, sizeof out);
  EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { c.EncryptBlock(in, out); }), "Cipher not initialized");
  EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { c.DecryptBlock(in, out); }), "Cipher not initialized");
  for (std::uint8_t b : out) EXPECT_EQ(b, 0x3C);  // the output is not touched

  EXPECT_EQ(MessageOf<EVSN_cipher>([&] { c.SetKey(key, 260); }), "Invalid key size");
  EXPECT_FALSE(c.IsInitialized());
}

namespace {

struct Path {
  const char* name;
  TCpuFeatures allowed;
  bool (*available)(const TCpuFeatures& detected);
};

const Path kPaths[] = {
    {"portable", {}, [](const TCpuFeatures&) { return true; }},
    {"ssse3", {.Ssse3 = true}, [](const TCpuFeatures& d) { return d.Ssse3; }},
    {"aesni", {true, true, false}, [](const TCpuFeatures& d) { return d.AesNi; }},
    {"vaes", {true, true, true}, [](const TCpuFeatures& d) { return d.Vaes; }},
    {"vaes512",
     {true, true, true, true, true},
     [](const TCpuFeatures& d) { return d.Vaes && d.Avx512 && vaes512::Usable(); }},
};

void PrintTo(const Path& path, std::ostream* os) { *os << path.name; }

const TCpuFeatures kAll{true, true, true, true, true, true};

class RijndaelPaths : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!GetParam().available(DetectedCpuFeatures())) GTEST_SKIP() << "the processor lacks " << GetParam().name;
    RestrictCpuFeatures(GetParam().allowed);
  }
  void TearDown() override { RestrictCpuFeatures(kAll); }
};

std::vector<std::uint8_t> RandomBytes(std::mt19937& rng, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

}  // namespace

TEST_P(RijndaelPaths, NamesItselfAndMeetsTheKnownAnswers) {
  TVSN_rijndael c(nullptr);
  EXPECT_EQ(c.Provider(), GetParam().name);
  for (const auto& r : Records("Bits")) {
    SCOPED_TRACE(r.at("Name"));
    const auto key = Hex(r.at("Key"));
    c.SetKey(key.data(), static_cast<std::uint32_t>(std::stoul(r.at("Bits"))));
    auto block = Hex(r.at("Plain"));
    c.EncryptBlock(block.data(), block.data());
    EXPECT_EQ(ToHex(block), r.at("Cipher"));
    c.DecryptBlock(block.data(), block.data());
    EXPECT_EQ(ToHex(block), r.at("Plain"));
  }
  for (const auto& r : Records("Passphrase")) {
    c.SetKeyFromPassphrase(r.at("Passphrase"), HashClass<TVSN_sha512>());
    std::uint8_t iv[16];
    c.ReadIV(iv);
    EXPECT_EQ(ToHex(iv, 16), r.at("IV"));
  }
  EXPECT_TRUE(TVSN_rijndael::RunSelfTest());
}

// Random keys of every size class: the same schedule, initial vector and
// blocks as the bitsliced path, which the known answers anchor.
TEST_P(RijndaelPaths, EqualsTheBitslicedPathOnRandomKeysAndBlocks) {
  std::mt19937 rng(97);
  for (const std::uint32_t bits : {8u, 120u, 128u, 136u, 192u, 200u, 256u}) {
    for (int trial = 0; trial < 20; ++trial) {
      SCOPED_TRACE(testing::Message() << bits << " bits, trial " << trial);
      const auto key = RandomBytes(rng, 32);
      auto blocks = RandomBytes(rng, 16 * 8);
      TVSN_rijndael path(nullptr), reference(nullptr);
      path.SetKey(key.data(), bits);
      RestrictCpuFeatures({});
      reference.SetKey(key.data(), bits);
      auto expected = blocks;
      for (std::size_t i = 0; i < blocks.size(); i += 16) reference.EncryptBlock(&expected[i], &expected[i]);
      RestrictCpuFeatures(GetParam().allowed);

      EXPECT_EQ(std::memcmp(TestAccess::RoundKeys(path), TestAccess::RoundKeys(reference),
                            sizeof TestAccess::RoundKeys(path)), 0);
      EXPECT_EQ(std::memcmp(TestAccess::InverseRoundKeys(path), TestAccess::InverseRoundKeys(reference),
                            sizeof TestAccess::InverseRoundKeys(path)), 0);
      std::uint8_t iv[16], ivReference[16];
      path.ReadIV(iv);
      reference.ReadIV(ivReference);
      EXPECT_EQ(ToHex(iv, 16), ToHex(ivReference, 16));

      const auto plain = blocks;
      for (std::size_t i = 0; i < blocks.size(); i += 16) path.EncryptBlock(&blocks[i], &blocks[i]);
      EXPECT_EQ(blocks, expected);
      for (std::size_t i = 0; i < blocks.size(); i += 16) path.DecryptBlock(&blocks[i], &blocks[i]);
      EXPECT_EQ(blocks, plain);
    }
  }
}

// Ragged lines around the lane counts (4 and 8 bitsliced, 12 AES-NI, 28
// VAES, 32 VAES-512) against CFB-8 one line at a time on the bitsliced one-block path;
// count 0 stands for 200 lines of 0 to 199 bytes, every way a line can end
// in or after the 16-byte chunks the AES instruction kernels read and write
// and the 16 to 64 bytes groups of their decryption. Decryption runs in place
// and into other buffers.
TEST_P(RijndaelPaths, ManyLinesEqualOneLineAtATime) {
  std::mt19937 rng(5);
  for (const std::size_t count : {1u, 3u, 8u, 11u, 12u, 13u, 14u, 15u, 23u, 24u, 25u, 28u, 29u, 32u, 33u, 60u, 0u}) {
    for (const std::uint32_t bits : {128u, 192u, 256u}) {
      SCOPED_TRACE(testing::Message() << count << " lines, " << bits << " bits");
      const auto key = RandomBytes(rng, 32);
      std::vector<std::vector<std::uint8_t>> plain(count == 0 ? 200 : count);
      for (std::size_t i = 0; i < plain.size(); ++i) {
        plain[i] = RandomBytes(rng, count == 0 ? i : rng() % 5 == 0 ? rng() % 3 : rng() % 300);
      }
      TVSN_rijndael c(nullptr);
      c.SetKey(key.data(), bits);

      RestrictCpuFeatures({});
      auto expected = plain;
      for (auto& line : expected) {
        c.Rewind();
        c.EncryptCfb8(line.data(), line.data(), static_cast<std::uint32_t>(line.size()));
      }
      RestrictCpuFeatures(GetParam().allowed);

      std::vector<std::vector<std::uint8_t>> out = plain;
      std::vector<TCfb8Line> jobs;
      for (std::size_t i = 0; i < plain.size(); ++i) jobs.push_back({plain[i].data(), out[i].data(), out[i].size()});
      c.EncryptCfb8Lines(jobs);
      ASSERT_EQ(out, expected);
      std::vector<std::vector<std::uint8_t>> back = plain;
      jobs.clear();
      for (std::size_t i = 0; i < out.size(); ++i) {
        std::fill(back[i].begin(), back[i].end(), 0);
        jobs.push_back({out[i].data(), back[i].data(), out[i].size()});
      }
      c.DecryptCfb8Lines(jobs);
      ASSERT_EQ(back, plain);
      jobs.clear();
      for (auto& line : out) jobs.push_back({line.data(), line.data(), line.size()});
      c.DecryptCfb8Lines(jobs);
      ASSERT_EQ(out, plain);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, RijndaelPaths, ::testing::ValuesIn(kPaths),
                         [](const auto& p) { return std::string(p.param.name); });

// A register kernel (SSSE3) on an object's round keys, from its
// initial vector.
template <auto Cfb8Lines>
void RegisterKernel(TVSN_rijndael& c, std::span<const TCfb8Line> lines, bool decrypt) {
  std::uint8_t iv[16];
  c.Rewind();
  c.ReadIV(iv);
  Cfb8Lines(lines, decrypt, iv, reinterpret_cast<const std::uint8_t*>(TestAccess::RoundKeys(c)),
            TestAccess::RoundCount(c));
}

// The bitsliced many-line kernels called directly, the plain one (for
// processors without SSSE3) and the SSSE3 one, against one line at a time.
TEST(RijndaelBitslicedKernels, EqualOneLineAtATime) {
  struct Kernel {
    const char* name;
    void (*run)(TVSN_rijndael&, std::span<const TCfb8Line>, bool);
    bool available;
    const char* feature;  // what a processor without it lacks
  };
  const Kernel kernels[] = {
      {"plain",
       [](TVSN_rijndael& c, std::span<const TCfb8Line> lines, bool decrypt) {
         std::uint8_t iv[16];
         c.Rewind();
         c.ReadIV(iv);
         rijndael_ct::Cfb8Lines(lines, decrypt, iv, TestAccess::SlicedRoundKeys(c), TestAccess::RoundCount(c));
       },
       true, ""},
      {"ssse3", RegisterKernel<rijndael_ssse3::Cfb8Lines>, DetectedCpuFeatures().Ssse3, "SSSE3"},
  };
  std::mt19937 rng(8);
  for (const Kernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    if (!kernel.available) {
      // Not gtest's skip marker: ctest would take the whole test for skipped.
      std::cout << "Not run: the processor lacks " << kernel.feature << "\n";
      continue;
    }
    for (const std::size_t count : {1u, 4u, 5u, 8u, 9u, 16u, 17u, 30u, 32u, 33u, 70u}) {
      for (const std::uint32_t bits : {128u, 192u, 256u}) {
        const auto key = RandomBytes(rng, 32);
        std::vector<std::vector<std::uint8_t>> plain(count);
        for (auto& line : plain) line = RandomBytes(rng, rng() % 4 == 0 ? rng() % 3 : rng() % 200);
        TVSN_rijndael c(nullptr);
        c.SetKey(key.data(), bits);
        auto expected = plain;
        for (auto& line : expected) {
          c.Rewind();
          c.EncryptCfb8(line.data(), line.data(), static_cast<std::uint32_t>(line.size()));
        }
        std::vector<std::vector<std::uint8_t>> out = plain;
        std::vector<TCfb8Line> jobs;
        for (std::size_t i = 0; i < plain.size(); ++i) jobs.push_back({plain[i].data(), out[i].data(), out[i].size()});
        kernel.run(c, jobs, false);
        ASSERT_EQ(out, expected) << count << " lines, " << bits << " bits";
        jobs.clear();
        for (auto& line : out) jobs.push_back({line.data(), line.data(), line.size()});
        kernel.run(c, jobs, true);
        ASSERT_EQ(out, plain) << count << " lines, " << bits << " bits";
      }
    }
  }
}
