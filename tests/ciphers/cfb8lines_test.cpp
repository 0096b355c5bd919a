// Many-line CFB-8 against one line at a time, for every cipher: ragged sets
// of lines under random keys, encrypting and decrypting, also in place.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/U_ciphers.h"
#include "framework/VSNcpu.h"

using namespace vestrane;

namespace {

// Every cipher of the algorithm table.
std::vector<const TVSN_cipherclass*> Classes() {
  std::vector<const TVSN_cipherclass*> classes;
  for (const TAlgorithmInfo& info : kAlgorithms) classes.push_back(&info.CipherClass());
  return classes;
}

class Cfb8Lines : public ::testing::TestWithParam<const TVSN_cipherclass*> {};

// The key takes the cipher's maximum size, given in bits, but at most 64 bytes: 448 bits give 56
// bytes. Its bytes come from rng, so the caller's seed and earlier draws fix the key.
std::unique_ptr<TVSN_blockcipher> Keyed(const TVSN_cipherclass& ref, std::mt19937& rng) {
  std::unique_ptr<TVSN_blockcipher> c(static_cast<TVSN_blockcipher*>(ref.Create(nullptr)));
  std::vector<std::uint8_t> key(ref.MaxKeySize() / 8 < 64 ? ref.MaxKeySize() / 8 : 64);
  for (auto& b : key) b = static_cast<std::uint8_t>(rng());
  c->SetKey(key.data(), static_cast<std::uint32_t>(8 * key.size()));
  return c;
}

}  // namespace

// Every processor-feature path: all detected features, then none (portable).
class Cfb8LinesPaths : public Cfb8Lines {
 protected:
  // The test's last pass leaves its restriction in force, and a failed ASSERT returns early.
  // TearDown runs in both cases, so later tests do not inherit the setting.
  void TearDown() override { RestrictCpuFeatures({true, true}); }
};

TEST_P(Cfb8LinesPaths, EqualsOneLineAtATime) {
  for (const TCpuFeatures allowed : {TCpuFeatures{true, true}, TCpuFeatures{false, false}}) {
    RestrictCpuFeatures(allowed);
    SCOPED_TRACE(allowed.AesNi ? "all features" : "portable");
    // Seeding inside the loop gives both passes the same keys and lines.
    std::mt19937 rng(2024);
    const std::size_t counts[] = {1, 2, 3, 7, 8, 9, 16, 17, 33, 64};
    for (std::size_t count : counts) {
      SCOPED_TRACE(count);
      auto cipher = Keyed(*GetParam(), rng);
      std::vector<std::vector<std::uint8_t>> plain(count);
      for (auto& line : plain) {
        const std::size_t kind = rng() % 10;
        // One line in ten is empty, seven have up to 199 bytes and two up to 2999, on average, so
        // short lines end while long ones still run.
        line.resize(kind == 0 ? 0 : kind < 8 ? rng() % 200 : rng() % 3000);
        for (auto& b : line) b = static_cast<std::uint8_t>(rng());
      }
      std::vector<std::vector<std::uint8_t>> expected = plain;
      for (auto& line : expected) {
        // Without this, a line would continue from the chaining state the previous one left. The
        // many-line call below gets no Rewind, so equality also shows that it starts its lines
        // afresh.
        cipher->Rewind();
        cipher->EncryptCfb8(line.data(), line.data(), static_cast<std::uint32_t>(line.size()));
      }

      std::vector<std::vector<std::uint8_t>> out(count);
      std::vector<TCfb8Line> jobs;
      for (std::size_t i = 0; i < count; ++i) {
        // Sized before its pointer is taken, since a later resize could move the buffer the job
        // points to.
        out[i].resize(plain[i].size());
        jobs.push_back({plain[i].data(), out[i].data(), plain[i].size()});
      }
      cipher->EncryptCfb8Lines(jobs);
      ASSERT_EQ(out, expected);

      // Decrypting in place.
      jobs.clear();
      // Source and destination are the same buffer; the assertion above has already shown that it
      // holds the right ciphertext.
      for (auto& line : out) jobs.push_back({line.data(), line.data(), line.size()});
      cipher->DecryptCfb8Lines(jobs);
      ASSERT_EQ(out, plain);
    }
  }
}

TEST_P(Cfb8Lines, UnkeyedRaisesAndNoLinesIsFine) {
  std::unique_ptr<TVSN_blockcipher> c(static_cast<TVSN_blockcipher*>(GetParam()->Create(nullptr)));
  // An empty list still raises, so the missing key is noticed even with no work to do.
  EXPECT_THROW(c->EncryptCfb8Lines({}), EVSN_blockcipher);
  std::mt19937 rng(1);
  auto keyed = Keyed(*GetParam(), rng);
  // No assertion is needed: an exception from either call would fail the test.
  keyed->EncryptCfb8Lines({});
  keyed->DecryptCfb8Lines({});
}

const auto kName = [](const auto& info) { return info.param->Algorithm(); };
// A TEST_P belongs to its exact fixture, so the derived one needs its own instantiation. The names
// must be unique within a suite.
INSTANTIATE_TEST_SUITE_P(AllCiphers, Cfb8Lines, ::testing::ValuesIn(Classes()), kName);
INSTANTIATE_TEST_SUITE_P(AllCiphers, Cfb8LinesPaths, ::testing::ValuesIn(Classes()), kName);
