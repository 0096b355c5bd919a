// VSNmars.cpp - MARS: the first-round key expansion (47-word temporary array,
// keys of 1 to 39 words), the block operations with all 32 rounds unrolled and
// many-line CFB-8 with several blocks interleaved. A block is four
// little-endian 32-bit words D[0..3].
#include "ciphers/VSNmars.h"

#include <cstring>
#include <memory>

#include "ciphers/VSNmars_lanes.h"
#include "ciphers/VSNmars_mask.h"
#include "ciphers/VSNmars_x86_64.h"
#include "framework/VSNbytes.h"
#include "framework/VSNcfb8lines.h"
#include "framework/VSNselftestseam.h"
#include "framework/VSNwipe.h"

namespace vestrane {
namespace {

#include "ciphers/VSNmars_sbox.inc"

// S0 and S1 are the two halves of the one table.
constexpr const std::uint32_t* S0 = MarsSBox;
// The Undo rounds below read S0 and S1 directly, while the encrypting rounds take the table as a
// pointer, so that a kernel can pass its own copy.
constexpr const std::uint32_t* S1 = MarsSBox + 256;

using namespace mars;

// Exact inverse of ForwardMix, called with the same kMix and the same order of names as the round
// it undoes.
template <Mix kMix>
[[gnu::always_inline]] inline void UndoForwardMix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                                  std::uint32_t& d) {
  // The forward round added d or b after changing it, so the subtraction must come first, while
  // both still hold their changed values.
  if constexpr (kMix == Mix::kThird) a -= d;
  if constexpr (kMix == Mix::kFirst) a -= b;
  // Rotating left by 24 cancels the forward right rotation by 24. The lookups below then index
  // with the bytes the forward round used.
  a = Rol(a, 24);
  d ^= S1[B3(a)];
  c -= S0[B2(a)];
  // Forward was an XOR followed by an addition, so the subtraction comes before the XOR here.
  b = (b - S1[B1(a)]) ^ S0[B0(a)];
}

// Inverse of Core. The E-function itself is never inverted: its only data input is the source
// word, so once that is restored, l, m and r come out as before and are taken off again. k points
// at the round's pair, added word first and multiplied word second.
template <bool kFirstHalf>
[[gnu::always_inline]] inline void UndoCore(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                                            const std::uint32_t* k) {
  // Core ran the E-function on the source word before rotating it left by 13, so the rotation has
  // to be undone before the call.
  a = Ror(a, 13);
  std::uint32_t l, m, r;
  EFunction(MarsSBox, a, k[0], k[1], l, m, r);
  c -= m;
  if constexpr (kFirstHalf) {
    b -= l;
    d ^= r;
  } else {
    d -= l;
    b ^= r;
  }
}

// Inverse of BackwardMix, with the same kMix and name order as the round it undoes.
template <Mix kMix>
[[gnu::always_inline]] inline void UndoBackwardMix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                                   std::uint32_t& d) {
  a = Ror(a, 24);
  d = (d ^ S0[B1(a)]) + S1[B2(a)];
  c += S0[B3(a)];
  b ^= S1[B0(a)];
  // BackwardMix subtracted d or b before changing them, so they are added back last, once the
  // lines above have restored them.
  if constexpr (kMix == Mix::kThird) a += d;
  if constexpr (kMix == Mix::kFirst) a += b;
}

// The rounds of one block as plain C++.
struct PortableRounds {
  template <Mix kMix>
  [[gnu::always_inline]] static void Forward(const std::uint32_t* s, std::uint32_t& a, std::uint32_t& b,
                                             std::uint32_t& c, std::uint32_t& d) {
    ForwardMix<kMix>(s, a, b, c, d);
  }
  template <bool kFirstHalf>
  [[gnu::always_inline]] static void Keyed(const std::uint32_t* s, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                           std::uint32_t& d, const std::uint32_t& k1, const std::uint32_t& k2) {
    Core<kFirstHalf>(s, a, b, c, d, k1, k2);
  }
  template <Mix kMix>
  [[gnu::always_inline]] static void Backward(const std::uint32_t* s, std::uint32_t& a, std::uint32_t& b,
                                              std::uint32_t& c, std::uint32_t& d) {
    BackwardMix<kMix>(s, a, b, c, d);
  }
};

// Builds a two-lane kernel for one call. The kernel copies the S-box and the round keys, and its
// destructors overwrite the key copy and the registers on return. Its Step only ever encrypts, so
// decrypt affects nothing but what RunCfb8Lines does with the lines.
void PortableCfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
                       const std::uint32_t (&expandedKey)[40]) {
  constexpr std::size_t kLanes = 2;
  MarsLanes<kLanes, PortableRounds> kernel(MarsSBox, expandedKey, initVector);
  RunCfb8Lines<kLanes>(lines, decrypt, kernel);
}

using Cfb8LinesRun = void(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint32_t (&)[40]);

// Fastest first.
constexpr TCfb8LinesPath<Cfb8LinesRun> kCfb8LinesPaths[] = {
#if VSN_X86_64_KERNELS
    {"x86-64-asm", [](const TCpuFeatures& f) { return f.X86_64; }, &mars_x86_64::Cfb8Lines},
#endif
    {"portable", nullptr, &PortableCfb8Lines},
};

}  // namespace

TVSN_mars::TVSN_mars(TComponent* owner) : TVSN_blockcipher128(owner) {
  // Gives the round keys a defined fill before any key is set.
  Wipe();
}

TVSN_mars::~TVSN_mars() {
  if (Initialized) Wipe();
}

void TVSN_mars::Wipe() {
  SecureFill(ExpandedKey, sizeof ExpandedKey, 0xFF);
  TVSN_blockcipher128::Wipe();
}

// Expands size / 32 key words into the 40 round keys. A trailing part of a word is ignored: 100
// bits give n = 3 and the last 4 bits have no effect. n must be at least 1, because it is used as
// a divisor, and must not exceed the 40 words of k; kMaxKeySize of 1248 bits gives 39.
void TVSN_mars::ExpandKey(const void* key, std::uint32_t size) {
  // Whole key words only; SetKey has refused sizes below one word.
  const std::uint32_t n = size / 32;
  const auto* bytes = static_cast<const std::uint8_t*>(key);
  std::uint32_t k[40] = {};
  for (std::uint32_t i = 0; i < n; ++i) k[i] = LoadLe32(bytes + 4 * i);

  std::uint32_t t[47];
  for (int i = 0; i < 7; ++i) t[i] = MarsSBox[i];
  // t is shifted by seven so that the recurrence can reach back seven words (t[i]) and two words
  // (t[i + 5]) from t[i + 7]. The key words repeat cyclically: with n = 4 and i = 5, t[12] =
  // Rol(t[5] ^ t[10], 3) ^ k[1] ^ 5.
  for (std::uint32_t i = 0; i < 39; ++i) t[i + 7] = Rol(t[i] ^ t[i + 5], 3) ^ k[i % n] ^ i;
  // Without the length, a four-word key and the same four words written twice would fill t
  // identically.
  t[46] = n;
  // Seven stirring passes over t[7..46], each step on the word just computed.
  for (int pass = 0; pass < 7; ++pass) {
    // The order matters: t[j - 1] already has its new value from this pass, and t[7] is stirred
    // last, from the new t[46], which closes the ring.
    for (int j = 8; j < 47; ++j) t[j] = Rol(t[j] + MarsSBox[t[j - 1] & 511], 9);
    t[7] = Rol(t[7] + MarsSBox[t[46] & 511], 9);
  }
  // 7 and 40 have no common factor, so every slot is written exactly once; for example i = 6 gives
  // 42 % 40 = 2, so K[2] = t[13].
  for (int i = 0; i < 40; ++i) ExpandedKey[(7 * i) % 40] = t[i + 7];

  // Multiplication keys: set the low two bits and break up long runs of
  // equal bits with a rotated word of the table B (S-box entries 265 to 268).
  for (int i = 5; i <= 35; i += 2) {
    // The table index needs the original low two bits, so it is read before they are forced to 1
    // in w.
    const std::uint32_t j = ExpandedKey[i] & 3;
    const std::uint32_t w = ExpandedKey[i] | 3;
    // i is odd, so i + 3 is even and names a word this loop never changes; K[5] takes its rotation
    // from K[8].
    const std::uint32_t r = ExpandedKey[i + 3] & 31;
    ExpandedKey[i] = w ^ (Rol(MarsSBox[265 + j], r) & mars::FixingMask(w));
  }

  // t[7..46] holds the round keys in another order and k holds the caller's key, so neither may
  // stay on the stack.
  SecureZero(t, sizeof t);
  SecureZero(k, sizeof k);
}

// All four words are loaded before anything is stored, so in and out may be the same buffer. Each
// phase has a multiple of four rounds, so the rotated names are back in place at its end and a is
// D[0] again.
void TVSN_mars::EncryptBlock(const void* in, void* out) {
  CheckInitialized();
  const std::uint32_t* K = ExpandedKey;
  const std::uint32_t* s = MarsSBox;
  const auto* src = static_cast<const std::uint8_t*>(in);
  std::uint32_t a = LoadLe32(src) + K[0];
  std::uint32_t b = LoadLe32(src + 4) + K[1];
  std::uint32_t c = LoadLe32(src + 8) + K[2];
  std::uint32_t d = LoadLe32(src + 12) + K[3];

  // The mix kinds repeat every four rounds: D[0] also takes in D[3], D[1] takes in D[2], and the
  // next two source words take in nothing extra.
  ForwardMix<Mix::kThird>(s, a, b, c, d);
  ForwardMix<Mix::kFirst>(s, b, c, d, a);
  ForwardMix<Mix::kNone>(s, c, d, a, b);
  ForwardMix<Mix::kNone>(s, d, a, b, c);
  ForwardMix<Mix::kThird>(s, a, b, c, d);
  ForwardMix<Mix::kFirst>(s, b, c, d, a);
  ForwardMix<Mix::kNone>(s, c, d, a, b);
  ForwardMix<Mix::kNone>(s, d, a, b, c);

  // Core round r uses K[4 + 2r] and K[5 + 2r]; round 5, with b as its source, takes K[14] and
  // K[15].
  Core<true>(s, a, b, c, d, K[4], K[5]);
  Core<true>(s, b, c, d, a, K[6], K[7]);
  Core<true>(s, c, d, a, b, K[8], K[9]);
  Core<true>(s, d, a, b, c, K[10], K[11]);
  Core<true>(s, a, b, c, d, K[12], K[13]);
  Core<true>(s, b, c, d, a, K[14], K[15]);
  Core<true>(s, c, d, a, b, K[16], K[17]);
  Core<true>(s, d, a, b, c, K[18], K[19]);
  Core<false>(s, a, b, c, d, K[20], K[21]);
  Core<false>(s, b, c, d, a, K[22], K[23]);
  Core<false>(s, c, d, a, b, K[24], K[25]);
  Core<false>(s, d, a, b, c, K[26], K[27]);
  Core<false>(s, a, b, c, d, K[28], K[29]);
  Core<false>(s, b, c, d, a, K[30], K[31]);
  Core<false>(s, c, d, a, b, K[32], K[33]);
  Core<false>(s, d, a, b, c, K[34], K[35]);

  // Here the extra step falls on the third and fourth rounds of each group: D[2] loses D[1], then
  // D[3] loses D[0].
  BackwardMix<Mix::kNone>(s, a, b, c, d);
  BackwardMix<Mix::kNone>(s, b, c, d, a);
  BackwardMix<Mix::kThird>(s, c, d, a, b);
  BackwardMix<Mix::kFirst>(s, d, a, b, c);
  BackwardMix<Mix::kNone>(s, a, b, c, d);
  BackwardMix<Mix::kNone>(s, b, c, d, a);
  BackwardMix<Mix::kThird>(s, c, d, a, b);
  BackwardMix<Mix::kFirst>(s, d, a, b, c);

  auto* dst = static_cast<std::uint8_t*>(out);
  StoreLe32(dst, a - K[36]);
  StoreLe32(dst + 4, b - K[37]);
  StoreLe32(dst + 8, c - K[38]);
  StoreLe32(dst + 12, d - K[39]);
}

// Runs EncryptBlock backwards: the final subtraction of K[36..39] is undone by adding, and the
// first addition by subtracting. Any change to a round's order, mix kind or key pair in
// EncryptBlock needs its mirror image here.
void TVSN_mars::DecryptBlock(const void* in, void* out) {
  CheckInitialized();
  const std::uint32_t* K = ExpandedKey;
  const auto* src = static_cast<const std::uint8_t*>(in);
  std::uint32_t a = LoadLe32(src) + K[36];
  std::uint32_t b = LoadLe32(src + 4) + K[37];
  std::uint32_t c = LoadLe32(src + 8) + K[38];
  std::uint32_t d = LoadLe32(src + 12) + K[39];

  // The rounds of EncryptBlock undone in reverse order, each on the same names.
  UndoBackwardMix<Mix::kFirst>(d, a, b, c);
  UndoBackwardMix<Mix::kThird>(c, d, a, b);
  UndoBackwardMix<Mix::kNone>(b, c, d, a);
  UndoBackwardMix<Mix::kNone>(a, b, c, d);
  UndoBackwardMix<Mix::kFirst>(d, a, b, c);
  UndoBackwardMix<Mix::kThird>(c, d, a, b);
  UndoBackwardMix<Mix::kNone>(b, c, d, a);
  UndoBackwardMix<Mix::kNone>(a, b, c, d);

  // The key pairs run down from K[34] to K[4], and the <false> rounds come first because
  // encryption ran them last.
  UndoCore<false>(d, a, b, c, K + 34);
  UndoCore<false>(c, d, a, b, K + 32);
  UndoCore<false>(b, c, d, a, K + 30);
  UndoCore<false>(a, b, c, d, K + 28);
  UndoCore<false>(d, a, b, c, K + 26);
  UndoCore<false>(c, d, a, b, K + 24);
  UndoCore<false>(b, c, d, a, K + 22);
  UndoCore<false>(a, b, c, d, K + 20);
  UndoCore<true>(d, a, b, c, K + 18);
  UndoCore<true>(c, d, a, b, K + 16);
  UndoCore<true>(b, c, d, a, K + 14);
  UndoCore<true>(a, b, c, d, K + 12);
  UndoCore<true>(d, a, b, c, K + 10);
  UndoCore<true>(c, d, a, b, K + 8);
  UndoCore<true>(b, c, d, a, K + 6);
  UndoCore<true>(a, b, c, d, K + 4);

  UndoForwardMix<Mix::kNone>(d, a, b, c);
  UndoForwardMix<Mix::kNone>(c, d, a, b);
  UndoForwardMix<Mix::kFirst>(b, c, d, a);
  UndoForwardMix<Mix::kThird>(a, b, c, d);
  UndoForwardMix<Mix::kNone>(d, a, b, c);
  UndoForwardMix<Mix::kNone>(c, d, a, b);
  UndoForwardMix<Mix::kFirst>(b, c, d, a);
  UndoForwardMix<Mix::kThird>(a, b, c, d);

  auto* dst = static_cast<std::uint8_t*>(out);
  StoreLe32(dst, a - K[0]);
  StoreLe32(dst + 4, b - K[1]);
  StoreLe32(dst + 8, c - K[2]);
  StoreLe32(dst + 12, d - K[3]);
}

// Names the path by the same choice that Cfb8Lines makes. It says nothing about EncryptBlock and
// DecryptBlock, which are the plain C++ above on every platform.
std::string_view TVSN_mars::Provider() const { return ChooseCfb8LinesPath(kCfb8LinesPaths).Name; }

// Shared by both directions. The initial vector and round keys are only read here, so a batch
// leaves the object's own state as it was.
void TVSN_mars::Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt) const {
  CheckInitialized();
  ChooseCfb8LinesPath(kCfb8LinesPaths).Cfb8Lines(lines, decrypt, InitVector, ExpandedKey);
}

void TVSN_mars::EncryptCfb8Lines(std::span<const TCfb8Line> lines) {
  Cfb8Lines(lines, false);
}
void TVSN_mars::DecryptCfb8Lines(std::span<const TCfb8Line> lines) {
  Cfb8Lines(lines, true);
}

// For each of three key sizes, encrypts a known block, compares it, then decrypts the result and
// compares that with the plaintext. It covers the single-block operations, not the many-line
// kernels.
bool TVSN_mars::RunSelfTest() {
  struct Vector {
    std::uint32_t size;
    // Sized for the longest key; shorter keys are padded with zeros that ExpandKey does not read,
    // since it stops at size bits.
    std::uint8_t key[32], plain[16], cipher[16];
  };
  // Known answers of the first-round MARS key schedule.
  static constexpr Vector kVectors[3] = {
      {128,
       {0x32, 0x51, 0xb3, 0xde, 0xde, 0x96, 0xc2, 0x83, 0x6b, 0x9e, 0x06, 0x39, 0x38, 0x24, 0x4c, 0x99},
       {0x32, 0x51, 0xb3, 0xde, 0xde, 0x96, 0xc2, 0x83, 0x6b, 0x9e, 0x06, 0x39, 0x38, 0x24, 0x4c, 0x99},
       {0xf9, 0x45, 0x12, 0xa9, 0xb4, 0x2d, 0x03, 0x4e, 0xc4, 0x79, 0x22, 0x04, 0xd7, 0x08, 0xa6, 0x9b}},
      {192,
       {0x79, 0x17, 0x39, 0xa5, 0x8b, 0x04, 0x58, 0x1a, 0x93, 0xa9, 0x53, 0xa8,
        0x2c, 0x10, 0x41, 0x1d, 0xd1, 0x58, 0x86, 0x08, 0x38, 0x87, 0x4d, 0x95},
       {0x67, 0x61, 0xc4, 0x2d, 0x3e, 0x61, 0x42, 0xd2, 0xa8, 0x4f, 0xbf, 0xad, 0xb3, 0x83, 0x15, 0x8f},
       {0xcb, 0x34, 0x03, 0x26, 0x45, 0x7f, 0x58, 0x6d, 0x54, 0xbd, 0xd2, 0xe0, 0x57, 0x1c, 0x19, 0xbd}},
      {256,
       {0xfb, 0xa1, 0x67, 0x98, 0x3e, 0x7a, 0xef, 0x22, 0x31, 0x7c, 0xe2, 0x8c, 0x02, 0xaa, 0xe1, 0xa3,
        0xe8, 0xe5, 0xcc, 0x3c, 0xed, 0xbe, 0xa8, 0x2a, 0x99, 0xdb, 0xc3, 0x9a, 0xd6, 0x5e, 0x72, 0x27},
       {0x13, 0x44, 0xab, 0xa4, 0xd3, 0xc4, 0x47, 0x08, 0xa8, 0xa7, 0x21, 0x16, 0xd4, 0xf4, 0x93, 0x84},
       {0xdd, 0xac, 0xa1, 0x67, 0xe3, 0x63, 0x31, 0xbe, 0x2c, 0x1c, 0x9f, 0x5f, 0xe3, 0x8f, 0xa4, 0xb8}},
  };
  const auto cipher = std::make_unique<TVSN_mars>(nullptr);
  bool ok = true;
  for (const Vector& v : kVectors) {
    std::uint8_t block[16];
    cipher->SetKey(v.key, v.size, nullptr);
    BreakForSelfTest(*cipher);
    cipher->EncryptBlock(v.plain, block);
    // The comparison stands left of && so that it still runs after an earlier failure, and ok can
    // never return to true.
    ok = std::memcmp(block, v.cipher, 16) == 0 && ok;
    // Decrypting in place also checks that the input and output may overlap completely.
    cipher->DecryptBlock(block, block);
    ok = std::memcmp(block, v.plain, 16) == 0 && ok;
    cipher->Wipe();
  }
  return ok;
}

}  // namespace vestrane
