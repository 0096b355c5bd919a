// VSNserpent.cpp - Serpent: key schedule and block operations in the bitslice
// description of the AES submission. The S-boxes are gate sequences on whole
// words (VSNserpent_sboxes.h), so no memory access depends on key or data.
#include "ciphers/VSNserpent.h"

#include <bit>
#include <cstring>
#include <memory>

#include "ciphers/VSNserpent_sboxes.h"
#include "framework/VSNwipe.h"

namespace vestrane {
namespace {

using namespace serpent;
using std::rotl;
using std::rotr;

constexpr std::uint32_t kPhi = 0x9E3779B9;  // fractional part of the golden ratio

inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The linear transformation between rounds and its inverse.
inline void Transform(std::uint32_t& x0, std::uint32_t& x1, std::uint32_t& x2, std::uint32_t& x3) {
  x0 = rotl(x0, 13);
  x2 = rotl(x2, 3);
  x1 ^= x0 ^ x2;
  x3 ^= x2 ^ (x0 << 3);
  x1 = rotl(x1, 1);
  x3 = rotl(x3, 7);
  x0 ^= x1 ^ x3;
  x2 ^= x3 ^ (x1 << 7);
  x0 = rotl(x0, 5);
  x2 = rotl(x2, 22);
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

inline void AddKey(std::uint32_t x[4], const std::uint32_t k[4]) {
  x[0] ^= k[0];
  x[1] ^= k[1];
  x[2] ^= k[2];
  x[3] ^= k[3];
}

using Sbox = void (*)(std::uint32_t&, std::uint32_t&, std::uint32_t&, std::uint32_t&) noexcept;

// A round of encryption without its linear transformation, and the inverse.
template <Sbox S>
inline void MixAndSubstitute(std::uint32_t x[4], const std::uint32_t k[4]) {
  AddKey(x, k);
  S(x[0], x[1], x[2], x[3]);
}

template <Sbox InvS>
inline void UnsubstituteAndMix(std::uint32_t x[4], const std::uint32_t k[4]) {
  InvS(x[0], x[1], x[2], x[3]);
  AddKey(x, k);
}

// A full round of encryption, and its inverse.
template <Sbox S>
inline void Round(std::uint32_t x[4], const std::uint32_t k[4]) {
  MixAndSubstitute<S>(x, k);
  Transform(x[0], x[1], x[2], x[3]);
}

template <Sbox InvS>
inline void InverseRound(std::uint32_t x[4], const std::uint32_t k[4]) {
  InverseTransform(x[0], x[1], x[2], x[3]);
  UnsubstituteAndMix<InvS>(x, k);
}

// A subkey: S applied to four prekey words.
template <Sbox S>
inline void MakeSubKey(const std::uint32_t w[4], std::uint32_t k[4]) {
  std::memcpy(k, w, 4 * sizeof *k);
  S(k[0], k[1], k[2], k[3]);
}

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
  std::uint32_t x[4] = {LoadLe32(src), LoadLe32(src + 4), LoadLe32(src + 8), LoadLe32(src + 12)};
  for (int r = 0; r < 32; r += 8) {
    Round<S0>(x, SubKeys[r]);
    Round<S1>(x, SubKeys[r + 1]);
    Round<S2>(x, SubKeys[r + 2]);
    Round<S3>(x, SubKeys[r + 3]);
    Round<S4>(x, SubKeys[r + 4]);
    Round<S5>(x, SubKeys[r + 5]);
    Round<S6>(x, SubKeys[r + 6]);
    MixAndSubstitute<S7>(x, SubKeys[r + 7]);
    // The last round mixes in K32 in place of the linear transformation.
    if (r < 24) {
      Transform(x[0], x[1], x[2], x[3]);
    } else {
      AddKey(x, SubKeys[32]);
    }
  }
  auto* dst = static_cast<std::uint8_t*>(out);
  for (int i = 0; i < 4; ++i) StoreLe32(dst + 4 * i, x[i]);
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
    cipher->EncryptBlock(kPlain, block);
    ok = ok && std::memcmp(block, kCipher[i], 16) == 0;
    cipher->DecryptBlock(block, block);
    cipher->Wipe();
    ok = ok && std::memcmp(block, kPlain, 16) == 0;
  }
  return ok;
}

}  // namespace vestrane
