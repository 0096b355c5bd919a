// VSNserpent.cpp - Serpent: key schedule and block operations in the bitslice
// description of the AES submission. The S-boxes are gate sequences on whole
// words (VSNserpent_sboxes.h), so no memory access depends on key or data.
#include "ciphers/VSNserpent.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>

#include "ciphers/VSNserpent_avx2.h"
#include "ciphers/VSNserpent_avx512.h"
#include "ciphers/VSNserpent_sboxes.h"
#include "framework/VSNbytes.h"
#include "framework/VSNcfb8lines.h"
#include "framework/VSNselftestseam.h"
#include "framework/VSNwipe.h"

namespace vestrane {
namespace {

using namespace serpent;
using std::rotl;
using std::rotr;

constexpr std::uint32_t kPhi = 0x9E3779B9;  // fractional part of the golden ratio

// Word i of several blocks side by side, for the many-line kernel: with GCC
// and Clang a vector of four lanes whose operators work lane by lane (one
// SIMD register where the target has them: SSE2 on x86-64, NEON on ARM), else
// a plain word. kSets of them run side by side, so the rounds of kLanes blocks
// interleave.
#if defined(__GNUC__)
constexpr std::size_t kVectorLanes = 4;
using TLaneWords = std::uint32_t __attribute__((vector_size(4 * kVectorLanes)));

template <int N>
inline TLaneWords Rotl(TLaneWords x) {
  return (x << N) | (x >> (32 - N));
}
#else
constexpr std::size_t kVectorLanes = 1;
using TLaneWords = std::uint32_t;
#endif
constexpr std::size_t kSets = 2;
constexpr std::size_t kLanes = kVectorLanes * kSets;
static_assert(sizeof(TLaneWords) == 4 * kVectorLanes);

template <int N>
inline std::uint32_t Rotl(std::uint32_t x) {
  return rotl(x, N);
}

// The linear transformation between rounds, on words of type W.
template <class W>
inline void Transform(W& x0, W& x1, W& x2, W& x3) {
  x0 = Rotl<13>(x0);
  x2 = Rotl<3>(x2);
  x1 ^= x0 ^ x2;
  x3 ^= x2 ^ (x0 << 3);
  x1 = Rotl<1>(x1);
  x3 = Rotl<7>(x3);
  x0 ^= x1 ^ x3;
  x2 ^= x3 ^ (x1 << 7);
  x0 = Rotl<5>(x0);
  x2 = Rotl<22>(x2);
}

inline void InverseTransform(std::uint32_t& x0, std::uint32_t& x1, std::uint32_t& x2, std::uint32_t& x3) {
  x2 = rotr(x2, 22);
  x0 = rotr(x0, 5);
  x2 ^= x3 ^ (x1 << 7);
  x0 ^= x1 ^ x3;
  x3 = rotr(x3, 7);
  x1 = rotr(x1, 1);
  x3 ^= x2 ^ (x0 << 3);
  x1 ^= x0 ^ x2;
  x2 = rotr(x2, 3);
  x0 = rotr(x0, 13);
}

// Subkey words are plain words for one block and lane vectors for many.
template <class W, class K>
inline void AddKey(W x[4], const K k[4]) {
  x[0] ^= k[0];
  x[1] ^= k[1];
  x[2] ^= k[2];
  x[3] ^= k[3];
}

template <class W>
using Sbox = void (*)(W&, W&, W&, W&) noexcept;

// A round of encryption without its linear transformation, and the inverse.
template <class W, Sbox<W> S, class K>
inline void MixAndSubstitute(W x[4], const K k[4]) {
  AddKey(x, k);
  S(x[0], x[1], x[2], x[3]);
}

template <Sbox<std::uint32_t> InvS>
inline void UnsubstituteAndMix(std::uint32_t x[4], const std::uint32_t k[4]) {
  InvS(x[0], x[1], x[2], x[3]);
  AddKey(x, k);
}

// A full round of encryption on each of Sets blocks (or sets of lanes), and
// the inverse on one block.
template <class W, Sbox<W> S, std::size_t Sets, class K>
inline void Round(W (&x)[Sets][4], const K k[4]) {
  for (std::size_t s = 0; s < Sets; ++s) {
    MixAndSubstitute<W, S>(x[s], k);
    Transform(x[s][0], x[s][1], x[s][2], x[s][3]);
  }
}

template <Sbox<std::uint32_t> InvS>
inline void InverseRound(std::uint32_t x[4], const std::uint32_t k[4]) {
  InverseTransform(x[0], x[1], x[2], x[3]);
  UnsubstituteAndMix<InvS>(x, k);
}

// The 32 rounds of encryption on X0 to X3 of Sets blocks (or sets of lanes)
// under the subkeys k, the rounds of the sets side by side.
template <class W, std::size_t Sets, class K>
inline void EncryptWords(W (&x)[Sets][4], const K (&k)[33][4]) {
  for (int r = 0; r < 32; r += 8) {
    Round<W, S0>(x, k[r]);
    Round<W, S1>(x, k[r + 1]);
    Round<W, S2>(x, k[r + 2]);
    Round<W, S3>(x, k[r + 3]);
    Round<W, S4>(x, k[r + 4]);
    Round<W, S5>(x, k[r + 5]);
    Round<W, S6>(x, k[r + 6]);
    for (std::size_t s = 0; s < Sets; ++s) {
      MixAndSubstitute<W, S7>(x[s], k[r + 7]);
      // The last round mixes in K32 in place of the linear transformation.
      if (r < 24) {
        Transform(x[s][0], x[s][1], x[s][2], x[s][3]);
      } else {
        AddKey(x[s], k[32]);
      }
    }
  }
}

// Many-line CFB-8 without processor-specific code: word i of the registers
// of kLanes lines in kSets lane vectors. Only reads the cipher object. A
// register is held as the four little-endian words of the block.
class SerpentLanes {
 public:
  SerpentLanes(const std::uint32_t (&subKeys)[33][4], const std::uint8_t* initVector) {
    for (int r = 0; r < 33; ++r) {
      for (int i = 0; i < 4; ++i) k_[r][i] = TLaneWords{} + subKeys[r][i];
    }
    for (int i = 0; i < 4; ++i) iv_[i] = LoadLe32(initVector + 4 * i);
  }
  ~SerpentLanes() {
    SecureZero(k_, sizeof k_);
    SecureZero(words_, sizeof words_);
    SecureZero(iv_, sizeof iv_);
  }

  void Reset(std::size_t lane) {
    for (int i = 0; i < 4; ++i) Word(lane, i) = iv_[i];
  }
  void Push(std::size_t lane, std::uint8_t c) {
    // The register drops byte 0 and takes c as byte 15.
    for (int i = 0; i < 3; ++i) Word(lane, i) = (Word(lane, i) >> 8) | (Word(lane, i + 1) << 24);
    Word(lane, 3) = (Word(lane, 3) >> 8) | (std::uint32_t{c} << 24);
  }
  // Everything inlined, so that the lane vectors stay in registers.
  [[gnu::flatten]] void Step(std::uint8_t* first) {
    TLaneWords x[kSets][4];
    std::memcpy(x, words_, sizeof x);
    EncryptWords(x, k_);
    // Byte 0 of each block is the low byte of its X0.
    for (std::size_t s = 0; s < kSets; ++s) {
      std::uint32_t x0[kVectorLanes];
      std::memcpy(x0, &x[s][0], sizeof x0);
      for (std::size_t l = 0; l < kVectorLanes; ++l) first[kVectorLanes * s + l] = static_cast<std::uint8_t>(x0[l]);
    }
  }

 private:
  std::uint32_t& Word(std::size_t lane, int i) { return words_[lane / kVectorLanes][i][lane % kVectorLanes]; }

  // Word i of subkey r in every lane.
  TLaneWords k_[33][4];
  // Word i of the register of lane kVectorLanes * s + l.
  std::uint32_t words_[kSets][4][kVectorLanes] = {};
  std::uint32_t iv_[4];
};

// A subkey: S applied to four prekey words.
template <Sbox<std::uint32_t> S>
inline void MakeSubKey(const std::uint32_t w[4], std::uint32_t k[4]) {
  std::memcpy(k, w, 4 * sizeof *k);
  S(k[0], k[1], k[2], k[3]);
}

void PortableCfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
                       const std::uint32_t (&subKeys)[33][4]) {
  SerpentLanes kernel(subKeys, initVector);
  RunCfb8Lines<kLanes>(lines, decrypt, kernel);
}

using Cfb8LinesRun = void(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint32_t (&)[33][4]);

// Fastest first.
constexpr TCfb8LinesPath<Cfb8LinesRun> kCfb8LinesPaths[] = {
#if VSN_X86_64_KERNELS
    {"avx512", [](const TCpuFeatures& f) { return f.Avx512; }, &serpent_avx512::Cfb8Lines},
    {"avx2", [](const TCpuFeatures& f) { return f.Avx2; }, &serpent_avx2::Cfb8Lines},
#endif
    {"portable", nullptr, &PortableCfb8Lines},
};

}  // namespace

TVSN_serpent::TVSN_serpent(TComponent* owner) : TVSN_blockcipher128(owner) {
  Wipe();
}

TVSN_serpent::~TVSN_serpent() {
  if (Initialized) Wipe();
}

void TVSN_serpent::Wipe() {
  SecureZero(SubKeys, sizeof SubKeys);
  TVSN_blockcipher128::Wipe();
}

void TVSN_serpent::ExpandKey(const void* key, std::uint32_t size) {
  // Words 0 to 7 are the key padded to 256 bits, word 8 + i is prekey word i.
  std::uint32_t w[140] = {};
  const auto* k = static_cast<const std::uint8_t*>(key);
  for (std::uint32_t i = 0; i < size / 8; ++i) w[i / 4] |= std::uint32_t{k[i]} << (8 * (i % 4));
  // A key shorter than 256 bits is followed by a single 1 bit.
  if (size < 256) w[size / 32] |= std::uint32_t{1} << (size % 32);
  for (std::uint32_t i = 0; i < 132; ++i) w[i + 8] = rotl(w[i] ^ w[i + 3] ^ w[i + 5] ^ w[i + 7] ^ kPhi ^ i, 11);
  const std::uint32_t* prekey = w + 8;
  for (int i = 0; i < 32; i += 8) {
    MakeSubKey<S3>(prekey + 4 * i, SubKeys[i]);
    MakeSubKey<S2>(prekey + 4 * i + 4, SubKeys[i + 1]);
    MakeSubKey<S1>(prekey + 4 * i + 8, SubKeys[i + 2]);
    MakeSubKey<S0>(prekey + 4 * i + 12, SubKeys[i + 3]);
    MakeSubKey<S7>(prekey + 4 * i + 16, SubKeys[i + 4]);
    MakeSubKey<S6>(prekey + 4 * i + 20, SubKeys[i + 5]);
    MakeSubKey<S5>(prekey + 4 * i + 24, SubKeys[i + 6]);
    MakeSubKey<S4>(prekey + 4 * i + 28, SubKeys[i + 7]);
  }
  MakeSubKey<S3>(prekey + 128, SubKeys[32]);
  SecureZero(w, sizeof w);
}

void TVSN_serpent::EncryptBlock(const void* in, void* out) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  std::uint32_t x[1][4] = {{LoadLe32(src), LoadLe32(src + 4), LoadLe32(src + 8), LoadLe32(src + 12)}};
  EncryptWords(x, SubKeys);
  auto* dst = static_cast<std::uint8_t*>(out);
  for (int i = 0; i < 4; ++i) StoreLe32(dst + 4 * i, x[0][i]);
}

void TVSN_serpent::DecryptBlock(const void* in, void* out) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  std::uint32_t x[4] = {LoadLe32(src), LoadLe32(src + 4), LoadLe32(src + 8), LoadLe32(src + 12)};
  for (int r = 24; r >= 0; r -= 8) {
    if (r == 24) {
      AddKey(x, SubKeys[32]);
    } else {
      InverseTransform(x[0], x[1], x[2], x[3]);
    }
    UnsubstituteAndMix<InvS7>(x, SubKeys[r + 7]);
    InverseRound<InvS6>(x, SubKeys[r + 6]);
    InverseRound<InvS5>(x, SubKeys[r + 5]);
    InverseRound<InvS4>(x, SubKeys[r + 4]);
    InverseRound<InvS3>(x, SubKeys[r + 3]);
    InverseRound<InvS2>(x, SubKeys[r + 2]);
    InverseRound<InvS1>(x, SubKeys[r + 1]);
    InverseRound<InvS0>(x, SubKeys[r]);
  }
  auto* dst = static_cast<std::uint8_t*>(out);
  for (int i = 0; i < 4; ++i) StoreLe32(dst + 4 * i, x[i]);
}

std::string_view TVSN_serpent::Provider() const { return ChooseCfb8LinesPath(kCfb8LinesPaths).Name; }

void TVSN_serpent::Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt) const {
  CheckInitialized();
  ChooseCfb8LinesPath(kCfb8LinesPaths).Cfb8Lines(lines, decrypt, InitVector, SubKeys);
}

void TVSN_serpent::EncryptCfb8Lines(std::span<const TCfb8Line> lines) { Cfb8Lines(lines, false); }
void TVSN_serpent::DecryptCfb8Lines(std::span<const TCfb8Line> lines) { Cfb8Lines(lines, true); }

bool TVSN_serpent::RunSelfTest() {
  struct Vector {
    std::uint32_t size;
    std::uint8_t key[32];
  };
  // Known answers for 128-, 192- and 256-bit keys, all with the same
  // plaintext, in this class's byte order.
  static constexpr Vector kVectors[3] = {
      {128, {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00}},
      {192, {0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0xff, 0xee, 0xdd, 0xcc,
             0xbb, 0xaa, 0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00}},
      {256, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff,
             0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00}},
  };
  static constexpr std::uint8_t kPlain[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                              0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
  static constexpr std::uint8_t kCipher[3][16] = {
      {0xd5, 0xba, 0xa0, 0x0a, 0x4b, 0xb9, 0xd8, 0xa7, 0xc9, 0x81, 0xc8, 0xdc, 0x90, 0xd8, 0x9d, 0x92},
      {0xda, 0x86, 0x08, 0x42, 0xb7, 0x20, 0x80, 0x2b, 0xf4, 0x04, 0xa4, 0xc7, 0x10, 0x34, 0x87, 0x9a},
      {0x93, 0xdf, 0x9a, 0x3c, 0xaf, 0xe3, 0x87, 0xbd, 0x99, 0x9e, 0xeb, 0xe3, 0x93, 0xa1, 0x7f, 0xca},
  };
  const auto cipher = std::make_unique<TVSN_serpent>(nullptr);
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    std::uint8_t block[16];
    cipher->SetKey(kVectors[i].key, kVectors[i].size, nullptr);
    BreakForSelfTest(*cipher);
    cipher->EncryptBlock(kPlain, block);
    ok = ok && std::memcmp(block, kCipher[i], 16) == 0;
    cipher->DecryptBlock(block, block);
    cipher->Wipe();
    ok = ok && std::memcmp(block, kPlain, 16) == 0;
  }
  return ok;
}

}  // namespace vestrane
