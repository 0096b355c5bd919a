// The chaining modes of both block bases: NIST SP 800-38A known answers with
// AES, and with Blowfish (8-byte blocks) and AES (16-byte blocks) the round
// trip for every size, the final partial block, splitting across calls, the
// counter, the register left behind and the refusal on unkeyed objects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestAccess.h"
#include "TestUtil.h"
#include "VectorFile.h"
#include "ciphers/VSNblowfish.h"
#include "ciphers/VSNrijndael.h"

using namespace vestrane;
using testutil::Hex;
using testutil::MessageOf;
using testutil::ToHex;

namespace {

using Bytes = std::vector<std::uint8_t>;
using ModeOp = void (TVSN_blockcipher::*)(const void*, void*, std::uint32_t);

// The tests call a mode directly through encrypt and decrypt; mode is the value to put into
// CipherMode when EncryptData and DecryptData are to choose it.
struct Mode {
  const char* name;
  TVSN_ciphermode mode;
  ModeOp encrypt;
  ModeOp decrypt;
};

// The order matters: kBlockModes and OfbAndCtrDecryptAsTheyEncrypt pick entries by index.
const Mode kModes[] = {
    {"CBC", cmCBC, &TVSN_blockcipher::EncryptCbc, &TVSN_blockcipher::DecryptCbc},
    {"CFB8", cmCFB8bit, &TVSN_blockcipher::EncryptCfb8, &TVSN_blockcipher::DecryptCfb8},
    {"CFB", cmCFBblock, &TVSN_blockcipher::EncryptCfbBlock, &TVSN_blockcipher::DecryptCfbBlock},
    {"OFB", cmOFB, &TVSN_blockcipher::EncryptOfb, &TVSN_blockcipher::DecryptOfb},
    {"CTR", cmCTR, &TVSN_blockcipher::EncryptCtr, &TVSN_blockcipher::DecryptCtr},
};
const Mode kBlockModes[] = {kModes[0], kModes[2], kModes[3], kModes[4]};  // all but CFB-8

// Returns a reference into kModes. An unknown name throws, so a misspelt record fails its test
// instead of being passed over.
const Mode& ModeNamed(const std::string& name) {
  for (const Mode& m : kModes)
    if (name == m.name) return m;
  throw std::invalid_argument(name);
}

// Byte i is 29 * i + 7 + seed modulo 256, so Pattern(3) is 7, 36, 65. As 29 is odd, 256 bytes in a
// row all differ, and swapped or repeated blocks show up. The seed keeps keys apart from data.
Bytes Pattern(std::size_t size, int seed = 0) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(29 * i + 7 + seed);
  return b;
}

constexpr std::uint8_t kCanary = 0xC5;

// Runs op on in into a fresh buffer and checks that no byte past in.size()
// is written.
Bytes Apply(TVSN_blockcipher& c, ModeOp op, const Bytes& in) {
  // The 16 spare bytes are one whole block of the larger cipher, enough to catch a tail written
  // out as a full block: with 8-byte blocks and size 21, that would touch 3 bytes past the end.
  Bytes out(in.size() + 16, kCanary);
  (c.*op)(in.data(), out.data(), static_cast<std::uint32_t>(in.size()));
  for (std::size_t i = in.size(); i < out.size(); ++i) EXPECT_EQ(out[i], kCanary) << "written past the end";
  out.resize(in.size());
  return out;
}

// Reads the register as the last call left it, not the vector that Rewind goes back to.
template <class C>
Bytes Register(C& c) {
  Bytes r(C::kBlockBytes);
  c.ReadIV(r.data());
  return r;
}

// Every test gets its own object, keyed with 128 bits and given no initial vector, so it chains
// from the default one. The tests rewind before each run that has to start from there.
template <class C>
class Modes : public ::testing::Test {
 protected:
  static constexpr std::size_t kBlockBytes = C::kBlockBytes;
  Modes() {
    const Bytes key = Pattern(16, 1);
    object.SetKey(key.data(), 128);
  }
  // The bare block encryption, from which the tests work out expected values without using the
  // mode they check.
  Bytes E(const Bytes& block) {
    Bytes out(kBlockBytes);
    object.EncryptBlock(block.data(), out.data());
    return out;
  }
  C object{nullptr};
};

using Ciphers = ::testing::Types<TVSN_blowfish, TVSN_rijndael>;
TYPED_TEST_SUITE(Modes, Ciphers);

}  // namespace

TYPED_TEST(Modes, EverySizeDecryptsBackAlsoInPlace) {
  constexpr std::size_t n = TestFixture::kBlockBytes;
  auto& c = this->object;
  for (const Mode& m : kModes) {
    // Both sides of the block boundary, then whole blocks with and without a tail: for 8-byte
    // blocks 0, 1, 7, 8, 9, 16 and 21.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, n - 1, n, n + 1, 2 * n, 2 * n + 5}) {
      SCOPED_TRACE(testing::Message() << m.name << " size " << size);
      const Bytes plain = Pattern(size);
      c.Rewind();
      const Bytes cipher = Apply(c, m.encrypt, plain);
      // Shorter outputs may equal the input by chance: one keystream byte is zero about once in
      // 256 keys.
      if (size >= n) {
        EXPECT_NE(cipher, plain);
      }
      c.Rewind();
      EXPECT_EQ(Apply(c, m.decrypt, cipher), plain);

      // In place, input and output are the same memory. CBC and CFB decryption need each
      // ciphertext block for the next step after the plaintext has overwritten it, so a mode that
      // doesn't keep a copy fails here.
      Bytes buf = plain;
      c.Rewind();
      (c.*m.encrypt)(buf.data(), buf.data(), static_cast<std::uint32_t>(size));
      EXPECT_EQ(buf, cipher);
      c.Rewind();
      (c.*m.decrypt)(buf.data(), buf.data(), static_cast<std::uint32_t>(size));
      EXPECT_EQ(buf, plain);
    }
  }
}

TYPED_TEST(Modes, SizeZeroLeavesTheRegister) {
  auto& c = this->object;
  const Bytes data = Pattern(TestFixture::kBlockBytes + 3);
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    Apply(c, m.encrypt, data);  // a register that is not the initial vector
    const Bytes before = Register(c);
    // An empty vector's data() may be null, so this also passes a possibly null input with size 0.
    Apply(c, m.encrypt, {});
    Apply(c, m.decrypt, {});
    EXPECT_EQ(Register(c), before);
  }
}

// After the whole blocks the register R is the mode's; a tail of t bytes is
// XORed with the first t bytes of E(R), which then is the register (CTR: the
// counter R + 1 instead).
TYPED_TEST(Modes, TailIsXoredWithOneMoreRegisterBlock) {
  constexpr std::size_t n = TestFixture::kBlockBytes;
  auto& c = this->object;
  const Bytes plain = Pattern(2 * n + 5);
  const Bytes whole(plain.begin(), plain.begin() + 2 * n);
  for (const Mode& m : kBlockModes) {
    for (ModeOp op : {m.encrypt, m.decrypt}) {
      SCOPED_TRACE(testing::Message() << m.name << (op == m.encrypt ? " encrypt" : " decrypt"));
      c.Rewind();
      // This run stops at the block boundary so that R can be read; the second run repeats it with
      // the tail added.
      const Bytes head = Apply(c, op, whole);
      const Bytes r = Register(c);
      const Bytes er = this->E(r);
      c.Rewind();
      const Bytes out = Apply(c, op, plain);
      EXPECT_EQ(Bytes(out.begin(), out.begin() + 2 * n), head);
      for (std::size_t j = 0; j < 5; ++j) EXPECT_EQ(out[2 * n + j], plain[2 * n + j] ^ er[j]) << j;
      Bytes next = r;  // R + 1 as a big-endian number
      // Adds one from the last byte leftwards and goes on only while a byte wraps to zero: 01 ff
      // first becomes 01 00, then 02 00, and stops there.
      for (std::size_t i = n; i-- > 0 && ++next[i] == 0;) {
      }
      EXPECT_EQ(Register(c), m.mode == cmCTR ? next : er);
    }
  }
}

TYPED_TEST(Modes, SplittingMatchesOneCallOnlyAtBlockBoundaries) {
  constexpr std::size_t n = TestFixture::kBlockBytes;
  auto& c = this->object;
  const Bytes plain = Pattern(2 * n);
  const auto part = [&](std::size_t from, std::size_t to) { return Bytes(plain.begin() + from, plain.begin() + to); };
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    c.Rewind();
    const Bytes one = Apply(c, m.encrypt, plain);
    c.Rewind();
    Bytes halves = Apply(c, m.encrypt, part(0, n));
    const Bytes second = Apply(c, m.encrypt, part(n, 2 * n));
    halves.insert(halves.end(), second.begin(), second.end());
    EXPECT_EQ(halves, one);
    c.Rewind();
    // Five bytes are less than a block of either cipher, so a block mode treats them as a final
    // partial block and uses up one register block on them. The next call starts on a new one, and
    // the output no longer matches the single call.
    Bytes uneven = Apply(c, m.encrypt, part(0, 5));
    const Bytes rest = Apply(c, m.encrypt, part(5, 2 * n));
    uneven.insert(uneven.end(), rest.begin(), rest.end());
    if (m.mode == cmCFB8bit) {
      EXPECT_EQ(uneven, one);  // CFB-8 feeds back byte by byte
    } else {
      EXPECT_NE(uneven, one);
    }
  }
}

TYPED_TEST(Modes, OfbAndCtrDecryptAsTheyEncrypt) {
  auto& c = this->object;
  const Bytes data = Pattern(2 * TestFixture::kBlockBytes + 5);
  for (const Mode& m : {kModes[3], kModes[4]}) {
    SCOPED_TRACE(m.name);
    c.Rewind();
    const Bytes encrypted = Apply(c, m.encrypt, data);
    c.Rewind();
    // The plaintext goes into decrypt on purpose. Both modes XOR the data with a keystream that
    // doesn't depend on it, so the two directions must give the same output for any input.
    EXPECT_EQ(Apply(c, m.decrypt, data), encrypted);
  }
}

TYPED_TEST(Modes, CbcWithTheDefaultInitialVector) {
  constexpr std::size_t n = TestFixture::kBlockBytes;
  auto& c = this->object;
  const Bytes x = Pattern(n, 3);
  // The default initial vector is the encrypted zero block, so the first CBC block is E(E(0) ^ x).
  Bytes expected = this->E(Bytes(n, 0));
  for (std::size_t i = 0; i < n; ++i) expected[i] ^= x[i];
  expected = this->E(expected);
  c.Rewind();
  EXPECT_EQ(Apply(c, &TVSN_blockcipher::EncryptCbc, x), expected);
  EXPECT_EQ(Register(c), expected);
}

TYPED_TEST(Modes, IncrementCounterCarries) {
  constexpr std::size_t n = TestFixture::kBlockBytes;
  auto& c = this->object;
  // Pads with zeros in front to 2 * n hex digits, so the same short case fits both block sizes:
  // with n = 8, "ff" becomes 14 zeros and ff.
  const auto counter = [&](std::string high, const std::string& low) {
    high.insert(0, 2 * n - high.size() - low.size(), '0');
    return high + low;
  };
  const std::pair<std::string, std::string> cases[] = {
      {counter("", "12fe"), counter("", "12ff")},
      {counter("", "ff"), counter("", "0100")},
      {counter("", "01ffff"), counter("", "020000")},
      {"00" + std::string(2 * n - 2, 'f'), "01" + std::string(2 * n - 2, '0')},
      {std::string(2 * n, 'f'), std::string(2 * n, '0')},
  };
  // The cases run from no carry, through one and two bytes, to a carry that reaches the first byte
  // and a counter that wraps to zero.
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(before);
    c.WriteIV(Hex(before).data());
    TestAccess::IncrementCounter(c);
    EXPECT_EQ(ToHex(TestAccess::ChainValue(c), n), after);
  }
}

TYPED_TEST(Modes, UnkeyedObjectsRaiseAndWriteNothing) {
  constexpr std::size_t n = TestFixture::kBlockBytes;
  TypeParam fresh(nullptr);
  // Had a key once: Wipe must bring an object back to the same refusing state as one that was
  // never keyed.
  TypeParam wiped(nullptr);
  wiped.SetKey(Pattern(16).data(), 128);
  wiped.Wipe();
  const Bytes in = Pattern(n);
  for (TypeParam* c : {&fresh, &wiped}) {
    for (const Mode& m : kModes) {
      c->CipherMode = m.mode;
      // The last two choose the mode by CipherMode, so the refusal is checked on the direct and on
      // the dispatched way.
      const ModeOp ops[] = {m.encrypt, m.decrypt, &TVSN_blockcipher::EncryptData, &TVSN_blockcipher::DecryptData};
      for (ModeOp op : ops) {
        // Size 0 must raise too, although there would be nothing to process.
        for (std::uint32_t size : {0u, static_cast<std::uint32_t>(n)}) {
          SCOPED_TRACE(testing::Message() << m.name << " size " << size);
          Bytes out(n, kCanary);
          EXPECT_EQ(MessageOf<EVSN_blockcipher>([&] { (c->*op)(in.data(), out.data(), size); }),
                    "Cipher not initialized");
          EXPECT_EQ(out, Bytes(n, kCanary));
          // Without a key the register is all FF bytes, and a refused call must leave it so.
          EXPECT_EQ(ToHex(TestAccess::ChainValue(*c), n), std::string(2 * n, 'f'));
        }
      }
    }
  }
}

// Known answers through EncryptData and DecryptData, so the dispatch on
// CipherMode is checked as well. The initial vector is given through WriteIV
// for encryption and through SetKey for decryption.
TEST(ModesKnownAnswers, NistSp800_38aWithAes) {
  const auto records = testutil::ReadVectorFile(VESTRANE_TEST_DATA "/modes.vec");
  // The exact count keeps a shortened file from passing with fewer records checked.
  ASSERT_EQ(records.size(), 9u);
  for (const auto& r : records) {
    SCOPED_TRACE(r.at("Name"));
    const Mode& m = ModeNamed(r.at("Mode"));
    const Bytes key = Hex(r.at("Key")), iv = Hex(r.at("IV")), plain = Hex(r.at("Plain"));
    const auto bits = static_cast<std::uint32_t>(8 * key.size());

    TVSN_rijndael enc(nullptr);
    enc.SetKey(key.data(), bits);
    enc.WriteIV(iv.data());
    enc.CipherMode = m.mode;
    const Bytes cipher = Apply(enc, &TVSN_blockcipher::EncryptData, plain);
    EXPECT_EQ(ToHex(cipher), r.at("Cipher"));

    // The register left behind: the last ciphertext block (CBC, both CFB),
    // the last keystream block (OFB) or the next counter value (CTR).
    Bytes expected(cipher.end() - 16, cipher.end());
    if (m.mode == cmOFB) {
      // Ciphertext XOR plaintext gives back the keystream, here its last 16 bytes.
      for (std::size_t i = 0; i < 16; ++i) expected[i] ^= plain[plain.size() - 16 + i];
    } else if (m.mode == cmCTR) {
      // Fits four blocks counted from a value ending in feff: feff + 4 = ff03, with a carry out of
      // the last byte.
      expected = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdff03");
    }
    EXPECT_EQ(Register(enc), expected);

    // A second object, so that decryption can't lean on a register or key left by encryption.
    TVSN_rijndael dec(nullptr);
    dec.SetKey(key.data(), bits, iv.data());
    dec.CipherMode = m.mode;
    EXPECT_EQ(ToHex(Apply(dec, &TVSN_blockcipher::DecryptData, cipher)), r.at("Plain"));
  }
}
