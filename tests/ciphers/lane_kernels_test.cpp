// The many-line CFB-8 kernels beyond what every cipher's paths are checked
// for: which path each cipher with several takes under which processor
// features, and the rule that the interleaved kernels of Blowfish, Twofish and
// MARS only read the cipher object, which several threads share.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "FastPaths.h"
#include "ciphers/VSNblowfish.h"
#include "ciphers/VSNserpent.h"
#include "ciphers/VSNmars.h"
#include "ciphers/VSNtwofish.h"
#include "framework/VSNcpu.h"

using namespace vestrane;

namespace {

struct Text {
  std::vector<std::vector<std::uint8_t>> plain;
  std::vector<std::vector<std::uint8_t>> expected;  // one line at a time
};

// Ragged lines, empty ones and one long one among them, and their CFB-8
// encryption one line at a time.
Text MakeText(TVSN_blockcipher& cipher, std::mt19937& rng) {
  Text text;
  const std::size_t fixed[] = {0, 1, 15, 16, 17, 3000};
  for (std::size_t n : fixed) text.plain.emplace_back(n);
  for (int i = 0; i < 40; ++i) text.plain.emplace_back(rng() % 200);
  for (auto& line : text.plain) {
    for (auto& b : line) b = static_cast<std::uint8_t>(rng());
  }
  text.expected = text.plain;
  for (auto& line : text.expected) {
    cipher.Rewind();
    cipher.EncryptCfb8(line.data(), line.data(), static_cast<std::uint32_t>(line.size()));
  }
  return text;
}

std::vector<TCfb8Line> Jobs(const std::vector<std::vector<std::uint8_t>>& in,
                            std::vector<std::vector<std::uint8_t>>& out) {
  std::vector<TCfb8Line> jobs;
  for (std::size_t i = 0; i < in.size(); ++i) jobs.push_back({in[i].data(), out[i].data(), in[i].size()});
  return jobs;
}

template <class C>
void KeyRandomly(C& cipher, std::mt19937& rng) {
  std::uint8_t key[64];
  for (auto& b : key) b = static_cast<std::uint8_t>(rng());
  const int bits = C::kMaxKeySize < 512 ? C::kMaxKeySize : 512;
  cipher.SetKey(key, static_cast<std::uint32_t>(bits));
}

template <class C>
class LaneKernels : public ::testing::Test {};

using Ciphers = ::testing::Types<TVSN_blowfish, TVSN_twofish, TVSN_mars>;
TYPED_TEST_SUITE(LaneKernels, Ciphers);

}  // namespace

// Each fast path is taken exactly when its feature is usable, and the path
// taken is the one named; with a feature forbidden the next path allowed runs
// (in the end the portable one).
TEST(Kernels, EachCipherTakesAndNamesThePathItsFeaturesAllow) {
  struct Path {
    bool TCpuFeatures::*feature;
    const char* name;
  };
  struct Case {
    const char* cipher;
    TVSN_blockcipher* object;
    std::vector<Path> paths;  // fastest first; "portable" where none is allowed
  };
  TVSN_twofish twofish(nullptr);
  TVSN_mars mars(nullptr);
  TVSN_serpent serpent(nullptr);
  TVSN_blowfish blowfish(nullptr);
  const Case cases[] = {
      {"Twofish", &twofish, {}},
      {"Mars", &mars, {{&TCpuFeatures::X86_64, "x86-64-asm"}}},
      {"Serpent", &serpent, {{&TCpuFeatures::Avx512, "avx512"}, {&TCpuFeatures::Avx2, "avx2"}}},
      {"Blowfish", &blowfish, {}},
  };
  const TCpuFeatures all = DetectedCpuFeatures();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cipher);
    // The fast kernels are compiled for x86-64 only.
    const auto expected = [&](const TCpuFeatures& allowed) -> std::string_view {
      for (const Path& path : c.paths) {
        if (VSN_X86_64_KERNELS && allowed.*(path.feature)) return path.name;
      }
      return "portable";
    };
    EXPECT_EQ(c.object->Provider(), expected(all));
    for (const Path& path : c.paths) {
      TCpuFeatures without = all;
      without.*(path.feature) = false;
      RestrictCpuFeatures(without);
      EXPECT_EQ(c.object->Provider(), expected(without)) << "without the feature of " << path.name;
      RestrictCpuFeatures(all);
    }
  }
#if VSN_X86_64_KERNELS
  EXPECT_TRUE(all.X86_64);
#else
  EXPECT_FALSE(all.X86_64);
#endif
  for (const Case& c : cases) testutil::SkipWhereTheProcessorLacksTheFastPathOf(c.cipher);
}

TYPED_TEST(LaneKernels, OnlyReadTheCipherObject) {
  std::mt19937 rng(5);
  TypeParam cipher(nullptr);
  KeyRandomly(cipher, rng);
  // A chaining value that differs from the initial vector would show a
  // kernel that starts from or writes it.
  std::uint8_t block[16] = {1, 2, 3};
  cipher.EncryptCfb8(block, block, sizeof block);
  Text text = MakeText(cipher, rng);
  cipher.EncryptCfb8(block, block, 3);

  std::vector<std::uint8_t> before(sizeof(TypeParam));
  std::memcpy(before.data(), static_cast<const void*>(&cipher), sizeof(TypeParam));
  std::vector<std::vector<std::uint8_t>> out = text.plain;
  cipher.EncryptCfb8Lines(Jobs(text.plain, out));
  EXPECT_EQ(out, text.expected);
  cipher.DecryptCfb8Lines(Jobs(out, out));
  EXPECT_EQ(out, text.plain);
  if (std::memcmp(before.data(), static_cast<const void*>(&cipher), sizeof(TypeParam)) != 0) {
    ADD_FAILURE() << "the cipher object changed";
  }
  testutil::SkipWhereTheProcessorLacksTheFastPathOf(TypeParam::kAlgorithm);
}
