// Keying, initial vector, CFB-8 and the text form of the block cipher bases,
// on a toy cipher so that the framework is tested apart from any algorithm.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "TestAccess.h"
#include "TestUtil.h"
#include "ciphers/VSNblowfish.h"
#include "ciphers/VSNmars.h"
#include "ciphers/VSNrijndael.h"
#include "ciphers/VSNserpent.h"
#include "ciphers/VSNtwofish.h"
#include "framework/VSNblockciphers.h"
#include "hash/VSNsha512.h"

using namespace vestrane;
using testutil::MessageOf;
using testutil::ToHex;

namespace {

// A keyed byte permutation, N bytes wide: out[i] = rotl(in[(i + 1) % N] ^ key[i], 1) + i.
// It is no cipher, but it is invertible and depends on key and position.
template <std::size_t N>
class ToyCipher final : public TVSN_blockcipherN<N> {
 public:
  static constexpr int kId = 99;
  static constexpr std::string_view kAlgorithm = "Toy";
  static constexpr int kMaxKeySize = 64;
  static bool RunSelfTest() { return true; }

  // Wiping here gives a new object the FF fill that the tests expect of any unkeyed cipher.
  explicit ToyCipher(TComponent* owner) : TVSN_blockcipherN<N>(owner) { Wipe(); }
  ~ToyCipher() override {
    // The wipe has to happen in this destructor: once it has finished, a virtual call from a base
    // destructor no longer reaches this class's Wipe, and key_ would keep the key.
    if (this->Initialized) Wipe();
  }
  const TVSN_cipherclass& ClassType() const override { return CipherClass<ToyCipher>(); }
  void Wipe() override {
    std::memset(key_, 0xFF, sizeof key_);
    TVSN_blockcipherN<N>::Wipe();
  }
  // With key bytes 1, 2, 3... a zero block gives 02 05 08 and so on: at i = 1, v = 0 ^ 2, rotated
  // to 4, plus 1 is 5.
  void EncryptBlock(const void* in, void* out) override {
    this->CheckInitialized();
    std::uint8_t x[N];
    // The copy lets in and out be the same buffer. Without it the last step would read byte 0
    // after the first step had overwritten it.
    std::memcpy(x, in, N);
    auto* y = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < N; ++i) {
      const std::uint8_t v = x[(i + 1) % N] ^ key_[i];
      y[i] = static_cast<std::uint8_t>(((v << 1) | (v >> 7)) + i);
    }
  }
  // Undoes the steps in reverse order: subtract the position, rotate right, xor the key, store one
  // place further on. The byte 5 at i = 1 becomes 4, then 2, and 2 ^ 2 gives back the 0 at place
  // 2.
  void DecryptBlock(const void* in, void* out) override {
    this->CheckInitialized();
    std::uint8_t y[N];
    std::memcpy(y, in, N);
    auto* x = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < N; ++i) {
      const std::uint8_t v = static_cast<std::uint8_t>(y[i] - i);
      x[(i + 1) % N] = static_cast<std::uint8_t>(((v >> 1) | (v << 7)) ^ key_[i]);
    }
  }
  // Counts the key expansions, so that a test can tell that one SetKey expands the key once.
  int expandCalls = 0;

 protected:
  // The size is in bits. A key shorter than the block is padded with zeros, and bytes beyond N are
  // ignored; a 4-bit size copies no byte at all and leaves an all-zero key.
  void ExpandKey(const void* key, std::uint32_t size) override {
    ++expandCalls;
    std::memset(key_, 0, sizeof key_);
    std::memcpy(key_, key, std::min<std::size_t>(size / 8, N));
  }

 private:
  std::uint8_t key_[N];
};

// Each typed test runs once with 8-byte and once with 16-byte blocks, so expected lengths are
// written in terms of kBlockBytes.
template <class T>
class BlockBase : public ::testing::Test {};
using Widths = ::testing::Types<ToyCipher<8>, ToyCipher<16>>;
TYPED_TEST_SUITE(BlockBase, Widths);

// Holds 64 bits, the toy's maximum. The larger sizes passed with it below must be refused before
// the key is read.
const std::uint8_t kKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// One block through the bare permutation. It uses only the key, so calling it leaves the chaining
// value of c as it was.
template <class C>
std::vector<std::uint8_t> Encrypt(C& c, const std::vector<std::uint8_t>& block) {
  std::vector<std::uint8_t> out(block.size());
  c.EncryptBlock(block.data(), out.data());
  return out;
}

}  // namespace

TYPED_TEST(BlockBase, KeySizeChecks) {
  // Sizes in bits: accepted from 4 up to the maximum of 64 in steps of 4. 2 and 6 are off the step
  // and 68 is too large; 0xFFFFFFFC is on the step, but would pass an upper limit check if taken
  // as a signed -4.
  const std::pair<std::uint32_t, bool> sizes[] = {{0, false}, {2, false}, {6, false}, {4, true},
                                                  {64, true}, {68, false}, {0xFFFFFFFC, false}};
  for (const auto& entry : sizes) {
    const std::uint32_t size = entry.first;
    const bool ok = entry.second;
    SCOPED_TRACE(size);
    TypeParam c(nullptr);
    if (ok) {
      c.SetKey(kKey, size);
      EXPECT_TRUE(c.IsInitialized());
    } else {
      c.SetKey(kKey, 8);  // a failed keying also wipes the earlier key
      EXPECT_EQ(MessageOf<EVSN_cipher>([&] { c.SetKey(kKey, size); }), "Invalid key size");
      EXPECT_FALSE(c.IsInitialized());
      EXPECT_EQ(ToHex(TestAccess::InitVector(c), TypeParam::kBlockBytes),
                std::string(2 * TypeParam::kBlockBytes, 'f'));
    }
  }
}

TYPED_TEST(BlockBase, UnkeyedOperationsRaiseAndChangeNothing) {
  TypeParam c(nullptr);
  std::uint8_t buf[32] = {};
  // True only if the call throws with exactly this message.
  const auto raises = [&](auto&& f) { return MessageOf<EVSN_blockcipher>(f) == "Cipher not initialized"; };
  EXPECT_TRUE(raises([&] { c.Rewind(); }));
  EXPECT_TRUE(raises([&] { c.WriteIV(buf); }));
  EXPECT_TRUE(raises([&] { c.ReadIV(buf); }));
  EXPECT_TRUE(raises([&] { c.EncryptBlock(buf, buf); }));
  // A count of zero raises too, as does the empty text below: the key check comes before any
  // shortcut for empty input.
  EXPECT_TRUE(raises([&] { c.EncryptCfb8(buf, buf, 0); }));
  EXPECT_TRUE(raises([&] { c.DecryptCfb8(buf, buf, 5); }));
  EXPECT_TRUE(raises([&] { c.EncryptText(""); }));
  EXPECT_TRUE(raises([&] { c.DecryptText("QUJD"); }));
  for (std::uint8_t b : buf) EXPECT_EQ(b, 0);
  // The chaining value still has the fill from the constructor, so none of the refused calls
  // stored anything in it.
  EXPECT_EQ(ToHex(TestAccess::ChainValue(c), TypeParam::kBlockBytes), std::string(2 * TypeParam::kBlockBytes, 'f'));
}

TYPED_TEST(BlockBase, InitialVectorIsTheEncryptedZeroBlockOrTheGivenOne) {
  constexpr std::size_t n = TypeParam::kBlockBytes;
  TypeParam c(nullptr);
  c.SetKey(kKey, 64);
  EXPECT_EQ(c.expandCalls, 1);
  std::vector<std::uint8_t> iv(n);
  c.ReadIV(iv.data());
  // Right after keying, ReadIV gives the initial vector, since nothing has moved the chaining
  // value yet.
  EXPECT_EQ(iv, Encrypt(c, std::vector<std::uint8_t>(n, 0)));

  std::vector<std::uint8_t> given(n, 0x5A);
  c.SetKey(kKey, 64, given.data());
  c.ReadIV(iv.data());
  EXPECT_EQ(iv, given);

  c.Wipe();
  EXPECT_FALSE(c.IsInitialized());
  EXPECT_EQ(ToHex(TestAccess::InitVector(c), n), std::string(2 * n, 'f'));
  EXPECT_EQ(ToHex(TestAccess::ChainValue(c), n), std::string(2 * n, 'f'));
}

// NIST SP 800-38A CFB-8 on the toy cipher, written out from its definition.
TYPED_TEST(BlockBase, Cfb8MatchesTheDefinitionAndLeavesTheRegisterAsSaid) {
  constexpr std::size_t n = TypeParam::kBlockBytes;
  // Less than a block, exactly one, and more: the register ends with part of the initial vector
  // still in it, with ciphertext alone, and with the first five ciphertext bytes already shifted
  // out.
  for (std::size_t k : {std::size_t{3}, n, n + 5}) {
    SCOPED_TRACE(k);
    TypeParam c(nullptr);
    c.SetKey(kKey, 64);
    std::vector<std::uint8_t> iv(n);
    c.ReadIV(iv.data());
    std::vector<std::uint8_t> plain(k);
    for (std::size_t i = 0; i < k; ++i) plain[i] = static_cast<std::uint8_t>(i * 37 + 1);

    std::vector<std::uint8_t> reg = iv, expected(k);
    for (std::size_t i = 0; i < k; ++i) {
      // The first byte of the encrypted register is the key stream; the register then drops its
      // oldest byte and takes in the new ciphertext byte. Decryption has to feed the ciphertext as
      // well, not the plain byte.
      expected[i] = plain[i] ^ Encrypt(c, reg)[0];
      reg.erase(reg.begin());
      reg.push_back(expected[i]);
    }
    std::vector<std::uint8_t> out(k);
    c.EncryptCfb8(plain.data(), out.data(), static_cast<std::uint32_t>(k));
    EXPECT_EQ(out, expected);
    std::vector<std::uint8_t> after(n);
    c.ReadIV(after.data());
    EXPECT_EQ(after, reg);  // last n bytes of IV followed by the ciphertext

    // Encryption has moved the register on, so decryption must first return to the initial vector
    // to meet the same key stream.
    c.Rewind();
    // In place, each ciphertext byte must be kept for the register before the plain byte
    // overwrites it.
    c.DecryptCfb8(out.data(), out.data(), static_cast<std::uint32_t>(k));  // in place
    EXPECT_EQ(out, plain);
  }
}

TYPED_TEST(BlockBase, TextFormContinuesTheStreamUntilRewind) {
  TypeParam c(nullptr);
  c.SetKey(kKey, 64);
  const std::string line = "Die Zeile ist lang genug";
  const std::string first = c.EncryptText(line);
  const std::string second = c.EncryptText(line);
  // The second call goes on from the register the first one left, so equal lines give different
  // texts.
  EXPECT_NE(first, second);
  c.Rewind();
  EXPECT_EQ(c.EncryptText(line), first);
  c.Rewind();
  EXPECT_EQ(c.DecryptText(first), line);
  EXPECT_EQ(c.EncryptText(""), "");

  c.Rewind();
  // Each text is one Base64 group: one byte gives two characters and "==", two bytes give three
  // and "=", three bytes fill all four.
  const std::string lengths[] = {c.EncryptText("a"), c.EncryptText("ab"), c.EncryptText("abc")};
  EXPECT_EQ(lengths[0].size(), 4u);
  EXPECT_EQ(lengths[0].substr(2), "==");
  EXPECT_EQ(lengths[1].substr(3), "=");
  EXPECT_EQ(lengths[2].find('='), std::string::npos);
}

TEST(Cipher, PublishedFactsReadTheClassAndIgnoreAssignment) {
  TVSN_blowfish c(nullptr);
  c.SetId(1);
  c.SetAlgorithm("x");
  c.SetMaxKeySize(1);
  c.SetBlockSize(1);
  EXPECT_EQ(c.Id(), 5);
  EXPECT_EQ(c.Algorithm(), "Blowfish");
  EXPECT_EQ(c.MaxKeySize(), 448);
  EXPECT_EQ(c.BlockSize(), 64);
  EXPECT_EQ(c.CipherMode, cmCBC);
  const TVSN_cipherclass& ref = CipherClass<TVSN_blowfish>();
  EXPECT_EQ(ref.BlockSize(), 64);
  std::unique_ptr<TVSN_cipher> made(ref.Create(nullptr));
  // Compares addresses: there is one class object per cipher class, and an instance made through
  // it refers back to that same object.
  EXPECT_EQ(&made->ClassType(), &ref);
  EXPECT_FALSE(made->IsInitialized());
}

namespace {

// A component owned by a cipher is destroyed by the cipher's base destructor,
// after the cipher's own destructor has run; this one copies, then, a buffer
// of the cipher (which is not yet freed).
class DestructionProbe final : public TComponent {
 public:
  // Passing the owner to TComponent ties the probe's lifetime to the cipher. The string seen must
  // outlive both.
  DestructionProbe(TComponent* owner, const void* bytes, std::size_t size, std::string& seen)
      : TComponent(owner), bytes_(static_cast<const char*>(bytes)), size_(size), seen_(seen) {}
  ~DestructionProbe() override { seen_.assign(bytes_, size_); }

 private:
  const char* bytes_;
  std::size_t size_;
  std::string& seen_;
};

// seen starts empty, so a probe that never ran shows up as a mismatch.
struct Watched {
  std::string what, expected, seen;
};

// A keyed C owned by owner, with probes on its key schedule (to be left as
// fill) and on its initial vector and chaining value (to be left as FF).
template <class C, class Schedule>
void KeyAndWatch(TComponent* owner, Schedule schedule, char fill, std::deque<Watched>& watched) {
  // The owner deletes the cipher, and the cipher deletes its probes; nothing here is to be freed
  // by hand.
  auto* c = static_cast<C*>(CipherClass<C>().Create(owner));
  c->SetKeyFromPassphrase("geheim", HashClass<TVSN_sha512>());
  // The buffer must arrive as a reference to the array, which is why the schedule lambdas return
  // auto&. A decayed pointer would make sizeof cover only the pointer.
  const auto watch = [&](const char* what, const auto& buffer, char value) {
    // A deque keeps references to its elements valid when it grows at the end. In a vector, growth
    // would move the strings and leave earlier probes writing to freed memory.
    Watched& w = watched.emplace_back(Watched{std::string(C::kAlgorithm) + " " + what, std::string(sizeof buffer, value), ""});
    new DestructionProbe(c, &buffer, sizeof buffer, w.seen);
  };
  watch("key schedule", schedule(*c), fill);
  watch("initial vector", TestAccess::InitVector(*c), '\xFF');
  watch("chaining value", TestAccess::ChainValue(*c), '\xFF');
}

}  // namespace

TEST(Cipher, OwnerDestroysItsCiphersAndKeyedOnesAreWiped) {
  auto* owner = new TComponent(nullptr);
  std::deque<Watched> watched;
  KeyAndWatch<TVSN_blowfish>(owner, [](auto& c) -> auto& { return TestAccess::PArray(c); }, '\xFF', watched);
  EXPECT_EQ(owner->ComponentCount(), 1u);  // the hash object is gone again
  KeyAndWatch<TVSN_twofish>(owner, [](auto& c) -> auto& { return TestAccess::ExpandedKey(c); }, '\xFF', watched);
  // Serpent and Rijndael clear their key schedules to zero, the other three ciphers to FF.
  KeyAndWatch<TVSN_serpent>(owner, [](auto& c) -> auto& { return TestAccess::SubKeys(c); }, '\0', watched);
  KeyAndWatch<TVSN_rijndael>(owner, [](auto& c) -> auto& { return TestAccess::RoundKeys(c); }, '\0', watched);
  KeyAndWatch<TVSN_mars>(owner, [](auto& c) -> auto& { return TestAccess::ExpandedKey(c); }, '\xFF', watched);
  delete owner;  // destroys the ciphers (ASan would report a leak otherwise)
  // Five ciphers with three buffers each. The count keeps the loop below from passing on an empty
  // list.
  ASSERT_EQ(watched.size(), 15u);
  for (const Watched& w : watched) EXPECT_EQ(ToHex(w.seen), ToHex(w.expected)) << w.what;
}

namespace {

// Hash classes that fail, to check the replacement of every failure.
template <int Size, bool Throw>
class BadHash final : public TVSN_hash {
 public:
  static constexpr int kId = 77;
  static constexpr std::string_view kAlgorithm = "Bad";
  static constexpr int kHashSize = Size;
  static bool RunSelfTest() { return false; }
  explicit BadHash(TComponent* owner) : TVSN_hash(owner) {}
  const TVSN_hashclass& ClassType() const override { return HashClass<BadHash>(); }
  void Finish(void* digest) override {
    // Thrown as EVSN_hash, so the test can see it come out of the keying as EVSN_cipher with
    // another message.
    if (Throw) throw EVSN_hash(kMsgHashNotInitialized);
    std::memset(digest, 0x11, Size / 8);
  }
};

}  // namespace

TEST(Cipher, PassphraseKeyingReplacesEveryFailure) {
  TVSN_blowfish c(nullptr);
  // Keyed first, so that the check after the failure shows the earlier key is gone too.
  c.SetKey(kKey, 64);
  EXPECT_EQ(MessageOf<EVSN_cipher>([&] { c.SetKeyFromPassphrase("x", HashClass<BadHash<512, true>>()); }),
            "Unable to allocate sufficient memory for hash digest");
  EXPECT_FALSE(c.IsInitialized());
  // A 4-bit digest gives a key size that SetKey refuses; that refusal is replaced too.
  EXPECT_EQ(MessageOf<EVSN_cipher>([&] { c.SetKeyFromPassphrase("x", HashClass<BadHash<4, false>>()); }),
            "Unable to allocate sufficient memory for hash digest");
  EXPECT_FALSE(c.IsInitialized());
  // A 16-bit digest keys with its two bytes.
  c.SetKeyFromPassphrase("x", HashClass<BadHash<16, false>>());
  TVSN_blowfish expected(nullptr);
  const std::uint8_t key[2] = {0x11, 0x11};
  expected.SetKey(key, 16);
  std::uint8_t a[8], b[8];
  // The keys are compared through the initial vectors, which are made by encrypting a zero block
  // when none is given.
  c.ReadIV(a);
  expected.ReadIV(b);
  EXPECT_EQ(ToHex(a, 8), ToHex(b, 8));
}

TEST(Cipher, PassphraseKeyingUsesTheDigestPrefix) {
  const std::string passphrase = "Passwort \xe4\xf6\xfc";  // bytes, no conversion
  std::uint8_t digest[64];
  TVSN_sha512 h(nullptr);
  h.Start();
  h.FeedText(passphrase);
  h.Finish(digest);

  TVSN_blowfish fromPassphrase(nullptr), fromKey(nullptr);
  fromPassphrase.SetKeyFromPassphrase(passphrase, HashClass<TVSN_sha512>());
  // 448 bits is Blowfish's maximum: the first 56 of the 64 digest bytes are the key and the last 8
  // go unused.
  fromKey.SetKey(digest, 448);
  std::uint8_t a[8], b[8];
  fromPassphrase.ReadIV(a);
  fromKey.ReadIV(b);
  EXPECT_EQ(ToHex(a, 8), ToHex(b, 8));
  fromKey.SetKey(digest, 440);  // the 56th byte matters
  fromKey.ReadIV(b);
  EXPECT_NE(ToHex(a, 8), ToHex(b, 8));
}

TEST(Cipher, XorBuffer) {
  std::uint8_t d[3] = {0x0F, 0xF0, 0xAA};
  const std::uint8_t s[3] = {0xFF, 0xFF, 0x0A};
  // A count of zero must leave the target untouched.
  XorBuffer(d, s, 0);
  EXPECT_EQ(d[0], 0x0F);
  XorBuffer(d, s, 3);
  // Byte by byte: 0F ^ FF = F0, F0 ^ FF = 0F, AA ^ 0A = A0.
  EXPECT_EQ(ToHex(d, 3), "f00fa0");
}
