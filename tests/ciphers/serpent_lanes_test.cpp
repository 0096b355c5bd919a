// Serpent's many-line CFB-8 on shapes of text that work the lanes of its
// kernels (64 with AVX-512, 32 with AVX2, eight without) in ways random lines rarely do:
// lines ending at every step, all lanes ending at once, one long line beside
// idle lanes. Each against one line at a time, on every processor path.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FastPaths.h"
#include "ciphers/VSNserpent.h"
#include "framework/VSNcpu.h"

using namespace vestrane;

namespace {

class SerpentLanes : public ::testing::Test {
 protected:
  // The restriction set in the loop below lasts beyond the test, so the detected features are put
  // back for whatever test runs next in this process.
  void TearDown() override { RestrictCpuFeatures(DetectedCpuFeatures()); }
};

std::vector<std::size_t> Repeat(std::size_t count, std::size_t length) {
  return std::vector<std::size_t>(count, length);
}

}  // namespace

TEST_F(SerpentLanes, ShapesEqualOneLineAtATime) {
  struct Shape {
    const char* name;
    std::vector<std::size_t> lengths;
  };
  // Braces make {3000} a list holding one length of 3000, where parentheses would make 3000 empty
  // lines.
  std::vector<std::size_t> cycling, longAmongShort{3000}, staggered;
  for (std::size_t i = 0; i < 50; ++i) cycling.push_back(i % 4);
  for (std::size_t i = 0; i < 30; ++i) longAmongShort.push_back(5);
  // The lengths are 1, 8, 15 and so on up to 134, so each line ends at a step of its own.
  for (std::size_t i = 0; i < 20; ++i) staggered.push_back(1 + 7 * i);
  const Shape shapes[] = {
      {"one byte each", Repeat(40, 1)},
      {"lengths 0 to 3", cycling},
      {"sixteen end at once, then one", Repeat(17, 48)},
      {"one lane short of sixteen", Repeat(15, 33)},
      {"32 end at once, then one", Repeat(33, 20)},
      {"one lane short of 32", Repeat(31, 9)},
      {"64 end at once, then one", Repeat(65, 20)},
      {"one lane short of 64", Repeat(63, 9)},
      {"one long line among short ones", longAmongShort},
      {"staggered lengths", staggered},
  };

  std::uint8_t key[32];
  for (std::size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<std::uint8_t>(0x3c + 29 * i);
  TVSN_serpent cipher(nullptr);
  cipher.SetKey(key, 256);

  TCpuFeatures noAvx512 = DetectedCpuFeatures();
  noAvx512.Avx512 = false;
  // The three rounds allow everything detected, everything but AVX-512, and nothing. On an AVX-512
  // machine each kernel thus gets its turn; a lesser machine repeats a path.
  for (const TCpuFeatures allowed : {DetectedCpuFeatures(), noAvx512, TCpuFeatures{}}) {
    RestrictCpuFeatures(allowed);
    SCOPED_TRACE(cipher.Provider());
    EXPECT_EQ(cipher.Provider(), !VSN_X86_64_KERNELS ? "portable"
                                 : allowed.Avx512    ? "avx512"
                                 : allowed.Avx2      ? "avx2"
                                                     : "portable");
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(shape.name);
      std::vector<std::vector<std::uint8_t>> plain, expected;
      for (std::size_t n : shape.lengths) {
        std::vector<std::uint8_t> line(n);
        for (std::size_t k = 0; k < n; ++k) line[k] = static_cast<std::uint8_t>(plain.size() * 31 + k * 7);
        plain.push_back(line);
        // Without the rewind, a line would carry on from the chain state the line before it left.
        cipher.Rewind();
        cipher.EncryptCfb8(line.data(), line.data(), static_cast<std::uint32_t>(n));
        expected.push_back(line);
      }

      std::vector<std::vector<std::uint8_t>> out = plain;
      std::vector<TCfb8Line> jobs;
      // Each job points into out for both input and output, so the later decryption through the
      // same jobs turns out back into plain.
      for (auto& line : out) jobs.push_back({line.data(), line.data(), line.size()});
      cipher.EncryptCfb8Lines(jobs);
      EXPECT_EQ(out, expected);
      cipher.DecryptCfb8Lines(jobs);
      EXPECT_EQ(out, plain);
    }
  }
  testutil::SkipWhereTheProcessorLacksTheFastPathOf("Serpent");
}
