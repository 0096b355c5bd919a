// Every cipher of the algorithm table against its vector file and the
// contract all block ciphers share, on every processor path the build has:
// known answers out of place, in place and on misaligned buffers, reading no
// key byte past the key size; many-line CFB-8 against one line at a time;
// refusal of unkeyed use, also after Wipe. What is particular to one cipher
// is tested in its own file.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FastPaths.h"
#include "TestUtil.h"
#include "VectorFile.h"
#include "engine/U_ciphers.h"
#include "framework/VSNcpu.h"
#include "hash/VSNsha512.h"

using namespace vestrane;
using testutil::Hex;
using testutil::MessageOf;
using testutil::ToHex;

namespace {

using Bytes = std::vector<std::uint8_t>;

const TAlgorithmInfo& Row(int index) { return AlgorithmInfo(index); }

std::unique_ptr<TVSN_blockcipher> Create(const TAlgorithmInfo& info) {
  return std::unique_ptr<TVSN_blockcipher>(dynamic_cast<TVSN_blockcipher*>(info.CipherClass().Create(nullptr)));
}

std::size_t BlockBytes(const TAlgorithmInfo& info) {
  return static_cast<std::size_t>(info.CipherClass().BlockSize() / 8);
}

// A block known answer of a vector file: Key, optional Bits (else the whole
// key), and In/Out or Plain/Cipher. Other records are the cipher's own.
struct BlockVector {
  std::string name;
  Bytes key;
  std::uint32_t bits;
  std::string plain, cipher;
};

std::vector<BlockVector> BlockVectors(const TAlgorithmInfo& info) {
  std::string file(info.TagName);
  for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::vector<BlockVector> out;
  for (const auto& r : testutil::ReadVectorFile(VESTRANE_TEST_DATA "/" + file + ".vec")) {
    if (!r.count("Key")) continue;
    const bool inOut = r.count("In") != 0;
    if (!inOut && !r.count("Plain")) continue;
    BlockVector v;
    v.name = r.count("Name") ? r.at("Name") : r.at("Key");
    v.key = Hex(r.at("Key"));
    v.bits = r.count("Bits") ? static_cast<std::uint32_t>(std::stoul(r.at("Bits")))
                             : static_cast<std::uint32_t>(8 * v.key.size());
    v.plain = r.at(inOut ? "In" : "Plain");
    v.cipher = r.at(inOut ? "Out" : "Cipher");
    out.push_back(std::move(v));
  }
  return out;
}

// The restrictions that reach every path: all features, none, and for each
// feature the processor has all but it and it alone (AES's SSSE3 path is
// taken only without AES-NI).
std::vector<TCpuFeatures> Restrictions() {
  const TCpuFeatures all = DetectedCpuFeatures();
  std::vector<TCpuFeatures> out{all, TCpuFeatures{}};
  for (bool TCpuFeatures::*flag : kCpuFeatureFlags) {
    if (!(all.*flag)) continue;
    TCpuFeatures allButOne = all, alone;
    allButOne.*flag = false;
    alone.*flag = true;
    out.push_back(allButOne);
    out.push_back(alone);
  }
  return out;
}

bool None(const TCpuFeatures& features) {
  for (bool TCpuFeatures::*flag : kCpuFeatureFlags)
    if (features.*flag) return false;
  return true;
}

class CipherContract : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { RestrictCpuFeatures(DetectedCpuFeatures()); }
  const TAlgorithmInfo& Info() const { return Row(GetParam()); }

  // Runs check on every path with a fresh object, traced by the path's name,
  // and returns the names; with no features the path is the portable one.
  // Skipped (after the checks) where the processor lacks a fast path.
  template <class Check>
  std::set<std::string> OnEveryPath(Check check) const {
    std::set<std::string> names;
    for (const TCpuFeatures& allowed : Restrictions()) {
      RestrictCpuFeatures(allowed);
      auto cipher = Create(Info());
      const std::string name(cipher->Provider());
      if (None(allowed)) {
        EXPECT_EQ(name, "portable");
      }
      names.insert(name);
      SCOPED_TRACE(name);
      check(*cipher);
    }
    testutil::SkipWhereTheProcessorLacksTheFastPathOf(Info().TagName);
    return names;
  }
};

// Encrypts (or decrypts) in to the expected text out of place, in place and at
// every offset of a block, so an aligned load in a kernel would show.
void ExpectEveryPlacement(TVSN_blockcipher& c, bool decrypt, const std::string& in, const std::string& expected) {
  const Bytes source = Hex(in);
  const std::size_t n = source.size();
  const auto run = [&](const std::uint8_t* from, std::uint8_t* to) {
    decrypt ? c.DecryptBlock(from, to) : c.EncryptBlock(from, to);
  };
  Bytes out(n, 0x3C);
  run(source.data(), out.data());
  EXPECT_EQ(ToHex(out), expected) << "out of place";
  Bytes block = source;
  run(block.data(), block.data());
  EXPECT_EQ(ToHex(block), expected) << "in place";
  for (std::size_t offset = 1; offset < n; ++offset) {
    Bytes from(n + offset), to(n + offset);
    std::memcpy(from.data() + offset, source.data(), n);
    run(from.data() + offset, to.data() + offset);
    EXPECT_EQ(ToHex(to.data() + offset, n), expected) << "misaligned by " << offset;
  }
}

}  // namespace

// The key is followed by other bytes: a schedule that read past size div 8
// bytes would not match.
TEST_P(CipherContract, KnownAnswersOnEveryPath) {
  const auto vectors = BlockVectors(Info());
  ASSERT_FALSE(vectors.empty());
  const std::set<std::string> reached = OnEveryPath([&](TVSN_blockcipher& c) {
    for (const BlockVector& v : vectors) {
      SCOPED_TRACE(v.name);
      Bytes key = v.key;
      key.resize(key.size() + static_cast<std::size_t>(c.MaxKeySize() / 8) + 4, 0xA5);
      c.SetKey(key.data(), v.bits);
      ExpectEveryPlacement(c, false, v.plain, v.cipher);
      ExpectEveryPlacement(c, true, v.cipher, v.plain);
    }
  });
  // Every fast path the processor can run was among them.
  EXPECT_TRUE(reached.count("portable"));
  const TCpuFeatures cpu = DetectedCpuFeatures();
  for (const testutil::TFastPath& path : testutil::kFastPaths) {
    if (VSN_X86_64_KERNELS && path.Cipher == Info().TagName && cpu.*(path.Feature) &&
        (path.Also == nullptr || cpu.*(path.Also))) {
      EXPECT_TRUE(reached.count(std::string(path.Name))) << path.Name;
    }
  }
}

// Ragged sets of lines under random keys, encrypted out of place (misaligned
// for every other set) and decrypted in place, against one line at a time.
TEST_P(CipherContract, ManyLinesEqualOneLineAtATimeOnEveryPath) {
  // Lengths 0, 1, around one block and one long line, then random ones.
  const std::size_t fixed[] = {0, 1, 15, 16, 17, 3000};
  const std::size_t counts[] = {1, 2, 3, 7, 8, 9, 16, 17, 33, 64, 46};
  OnEveryPath([&](TVSN_blockcipher& cipher) {
    std::mt19937 rng(2024);
    for (std::size_t count : counts) {
      SCOPED_TRACE(count);
      std::vector<std::uint8_t> key(std::min(cipher.MaxKeySize() / 8, 64));
      for (auto& b : key) b = static_cast<std::uint8_t>(rng());
      cipher.SetKey(key.data(), static_cast<std::uint32_t>(8 * key.size()));

      std::vector<Bytes> plain(count);
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t kind = rng() % 10;
        const std::size_t size = count == 46 ? (i < 6 ? fixed[i] : rng() % 200)
                                 : kind == 0 ? 0
                                 : kind < 8  ? rng() % 200
                                             : rng() % 3000;
        plain[i].resize(size);
        for (auto& b : plain[i]) b = static_cast<std::uint8_t>(rng());
      }
      std::vector<Bytes> expected = plain;
      for (auto& line : expected) {
        cipher.Rewind();
        cipher.EncryptCfb8(line.data(), line.data(), static_cast<std::uint32_t>(line.size()));
      }

      const std::size_t offset = count % 2;
      std::vector<Bytes> in(count), out(count);
      std::vector<TCfb8Line> jobs;
      for (std::size_t i = 0; i < count; ++i) {
        in[i].resize(plain[i].size() + offset);
        out[i].resize(plain[i].size() + offset);
        std::copy(plain[i].begin(), plain[i].end(), in[i].begin() + static_cast<std::ptrdiff_t>(offset));
        jobs.push_back({in[i].data() + offset, out[i].data() + offset, plain[i].size()});
      }
      cipher.EncryptCfb8Lines(jobs);
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(Bytes(out[i].begin() + static_cast<std::ptrdiff_t>(offset), out[i].end()), expected[i]) << i;
      }

      jobs.clear();
      for (auto& line : expected) jobs.push_back({line.data(), line.data(), line.size()});
      cipher.DecryptCfb8Lines(jobs);
      ASSERT_EQ(expected, plain);
    }
    // Empty sets of lines touch neither the register nor the key: the stream
    // goes on as if they had not been made.
    Bytes stream(2 * BlockBytes(Info()) + 3, 0x6B), whole = stream;
    cipher.Rewind();
    cipher.EncryptCfb8(whole.data(), whole.data(), static_cast<std::uint32_t>(whole.size()));
    cipher.Rewind();
    cipher.EncryptCfb8(stream.data(), stream.data(), 5);
    cipher.EncryptCfb8Lines({});
    cipher.DecryptCfb8Lines({});
    cipher.EncryptCfb8(stream.data() + 5, stream.data() + 5, static_cast<std::uint32_t>(stream.size() - 5));
    EXPECT_TRUE(cipher.IsInitialized());
    EXPECT_EQ(stream, whole);
  });
}

// Unkeyed, and keyed then wiped, every operation refuses and leaves the
// output alone; even an empty set of lines is refused.
TEST_P(CipherContract, UnkeyedAndWipedObjectsRefuseWork) {
  const std::size_t n = BlockBytes(Info());
  OnEveryPath([&](TVSN_blockcipher& c) {
    const auto expectRefusals = [&](const char* state) {
      SCOPED_TRACE(state);
      EXPECT_FALSE(c.IsInitialized());
      Bytes in(n, 0x11), out(n, 0x3C);
      const TCfb8Line line{in.data(), out.data(), n};
      const auto refused = [](auto&& f) { return MessageOf<EVSN_blockcipher>(f) == "Cipher not initialized"; };
      EXPECT_TRUE(refused([&] { c.EncryptBlock(in.data(), out.data()); }));
      EXPECT_TRUE(refused([&] { c.DecryptBlock(in.data(), out.data()); }));
      EXPECT_TRUE(refused([&] { c.EncryptCfb8(in.data(), out.data(), static_cast<std::uint32_t>(n)); }));
      EXPECT_TRUE(refused([&] { c.DecryptCfb8(in.data(), out.data(), static_cast<std::uint32_t>(n)); }));
      EXPECT_TRUE(refused([&] { c.EncryptCfb8Lines({&line, 1}); }));
      EXPECT_TRUE(refused([&] { c.DecryptCfb8Lines({&line, 1}); }));
      EXPECT_TRUE(refused([&] { c.EncryptCfb8Lines({}); }));
      EXPECT_EQ(out, Bytes(n, 0x3C));
    };
    expectRefusals("unkeyed");
    const Bytes key(static_cast<std::size_t>(std::min(c.MaxKeySize(), 256) / 8), 0x5A);
    c.SetKey(key.data(), static_cast<std::uint32_t>(8 * key.size()));
    EXPECT_TRUE(c.IsInitialized());
    Bytes block(n);
    c.EncryptBlock(block.data(), block.data());
    c.Wipe();
    expectRefusals("wiped");
  });
}

// A passphrase keys the cipher with the first min(MaxKeySize, 512) bits of
// its SHA-512 digest; the key derives the initial vector.
TEST_P(CipherContract, PassphraseKeyIsTheDigestPrefix) {
  const std::size_t n = BlockBytes(Info());
  std::set<std::string> vectors;
  for (const std::string passphrase : {"", "Vestrane", "Korrektes Pferd Batterie", "\xE4\xF6\xFC \x80"}) {
    SCOPED_TRACE(passphrase);
    const Bytes digest = testutil::Sha512Digest(passphrase);
    auto fromPassphrase = Create(Info()), fromDigest = Create(Info());
    fromPassphrase->SetKeyFromPassphrase(passphrase, HashClass<TVSN_sha512>());
    fromDigest->SetKey(digest.data(), static_cast<std::uint32_t>(std::min(fromDigest->MaxKeySize(), 512)));
    Bytes a(n), b(n), block(n, 0x42);
    fromPassphrase->ReadIV(a.data());
    fromDigest->ReadIV(b.data());
    EXPECT_EQ(a, b);
    vectors.insert(ToHex(a));
    fromPassphrase->EncryptBlock(block.data(), a.data());
    fromDigest->EncryptBlock(block.data(), b.data());
    EXPECT_EQ(a, b);
  }
  EXPECT_EQ(vectors.size(), 4u);
}

TEST_P(CipherContract, ClassMatchesItsRowAndPassesItsSelfTest) {
  const TVSN_cipherclass& cls = Info().CipherClass();
  EXPECT_EQ(cls.Algorithm(), Info().TagName);
  EXPECT_TRUE(cls.BlockSize() == 64 || cls.BlockSize() == 128) << cls.BlockSize();
  EXPECT_TRUE(cls.RunSelfTest());
  auto c = Create(Info());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(&c->ClassType(), &cls);
}

INSTANTIATE_TEST_SUITE_P(AlgorithmTable, CipherContract, ::testing::Range(0, kAlgorithmCount),
                         [](const auto& p) { return std::string(Row(p.param).TagName); });
