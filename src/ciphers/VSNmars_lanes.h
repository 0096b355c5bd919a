// VSNmars_lanes.h - internal to MARS: the encrypting rounds and the
// many-line CFB-8 kernel, a template over the rounds of one block, shared by
// the plain C++ kernel (VSNmars.cpp) and the x86-64 one (VSNmars_x86_64.cpp).
// A block is four little-endian 32-bit words D[0..3].
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ciphers/VSNlanes.h"
#include "framework/VSNwipe.h"

namespace vestrane::mars {

[[gnu::always_inline]] inline std::uint32_t Rol(std::uint32_t x, unsigned r) {
  return (x << (r & 31)) | (x >> ((32 - r) & 31));
}
[[gnu::always_inline]] inline std::uint32_t Ror(std::uint32_t x, unsigned r) {
  return (x >> (r & 31)) | (x << ((32 - r) & 31));
}

// Byte indices as machine words, so a table offset folds into the address.
[[gnu::always_inline]] inline std::size_t B0(std::uint32_t x) {
  return x & 0xFF;
}
[[gnu::always_inline]] inline std::size_t B1(std::uint32_t x) {
  return (x >> 8) & 0xFF;
}
[[gnu::always_inline]] inline std::size_t B2(std::uint32_t x) {
  return (x >> 16) & 0xFF;
}
[[gnu::always_inline]] inline std::size_t B3(std::uint32_t x) {
  return x >> 24;
}

// Which of its neighbours a mixing round adds to (forward) or subtracts from
// (backward) its source word: none, the third word after it, or the first.
enum class Mix { kNone, kThird, kFirst };

// Each round works on the words (a, b, c, d) in the roles of D[0..3]; the next
// round is called with the names rotated, (b, c, d, a), so no words move.
//
// The encrypting rounds take the S-box as a pointer s to its 512 words (S0,
// then S1): the many-line kernel passes its own copy. S1 is reached through
// its own pointer s + 256, which the compiler folds into the address; as an
// index offset it would add 256 to a byte index taken from a high-byte
// register.

template <Mix kMix>
[[gnu::always_inline]] inline void ForwardMix(const std::uint32_t* s, std::uint32_t& a, std::uint32_t& b,
                                              std::uint32_t& c, std::uint32_t& d) {
  // Bytes 2 and 3 are taken from the rotated word, which holds them at its
  // ends: a shift and a byte move instead of two shifts and a mask.
  const std::uint32_t* s1 = s + 256;
  const std::uint32_t rotated = Ror(a, 24);
  b = (b ^ s[B0(a)]) + s1[B1(a)];
  c += s[B3(rotated)];
  d ^= s1[B0(rotated)];
  a = rotated;
  if constexpr (kMix == Mix::kThird) a += d;
  if constexpr (kMix == Mix::kFirst) a += b;
}

// The E-function: l, m and r from x and the key pair k1 (added), k2
// (multiplied); s is the whole 512-word table.
[[gnu::always_inline]] inline void EFunction(const std::uint32_t* s, std::uint32_t x, std::uint32_t k1,
                                             std::uint32_t k2, std::uint32_t& l, std::uint32_t& m, std::uint32_t& r) {
  m = x + k1;
  r = Rol(x, 13) * k2;
  l = s[m & 511];
  r = Rol(r, 5);
  m = Rol(m, r & 31);
  l ^= r;
  r = Rol(r, 5);
  l ^= r;
  l = Rol(l, r & 31);
}

// Core round; kFirstHalf for rounds 0 to 7, which add l to b and xor r into d
// (rounds 8 to 15 swap the two).
template <bool kFirstHalf>
[[gnu::always_inline]] inline void Core(const std::uint32_t* s, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                        std::uint32_t& d, std::uint32_t k1, std::uint32_t k2) {
  std::uint32_t l, m, r;
  EFunction(s, a, k1, k2, l, m, r);
  a = Rol(a, 13);
  c += m;
  if constexpr (kFirstHalf) {
    b += l;
    d ^= r;
  } else {
    d += l;
    b ^= r;
  }
}

template <Mix kMix>
[[gnu::always_inline]] inline void BackwardMix(const std::uint32_t* s, std::uint32_t& a, std::uint32_t& b,
                                               std::uint32_t& c, std::uint32_t& d) {
  if constexpr (kMix == Mix::kThird) a -= d;
  if constexpr (kMix == Mix::kFirst) a -= b;
  // Bytes 1 and 2 are taken from the rotated word (see ForwardMix).
  const std::uint32_t* s1 = s + 256;
  const std::uint32_t rotated = Rol(a, 24);
  b ^= s1[B0(a)];
  c -= s[B3(a)];
  d = (d - s1[B1(rotated)]) ^ s[B0(rotated)];
  a = rotated;
}

template <std::size_t kLanes>
using Words = std::uint32_t[kLanes];

// One round over all lanes.
template <Mix kMix, class Rounds, std::size_t kLanes>
[[gnu::always_inline]] inline void ForwardLanes(const std::uint32_t* s, Words<kLanes>& a, Words<kLanes>& b,
                                                Words<kLanes>& c, Words<kLanes>& d) {
#pragma GCC unroll 16
  for (std::size_t i = 0; i < kLanes; ++i) Rounds::template Forward<kMix>(s, a[i], b[i], c[i], d[i]);
  RoundBarrier<kLanes>(a, b, c, d);
}
template <bool kFirstHalf, class Rounds, std::size_t kLanes>
[[gnu::always_inline]] inline void KeyedLanes(const std::uint32_t* s, Words<kLanes>& a, Words<kLanes>& b,
                                              Words<kLanes>& c, Words<kLanes>& d, const std::uint32_t* k) {
#pragma GCC unroll 16
  for (std::size_t i = 0; i < kLanes; ++i) Rounds::template Keyed<kFirstHalf>(s, a[i], b[i], c[i], d[i], k[0], k[1]);
  RoundBarrier<kLanes>(a, b, c, d);
}
template <Mix kMix, class Rounds, std::size_t kLanes>
[[gnu::always_inline]] inline void BackwardLanes(const std::uint32_t* s, Words<kLanes>& a, Words<kLanes>& b,
                                                 Words<kLanes>& c, Words<kLanes>& d) {
#pragma GCC unroll 16
  for (std::size_t i = 0; i < kLanes; ++i) Rounds::template Backward<kMix>(s, a[i], b[i], c[i], d[i]);
  RoundBarrier<kLanes>(a, b, c, d);
}

// EncryptBlock's rounds over kLanes blocks given as words: every round runs
// over all lanes before the next, so the multiplies, rotations and lookups of
// independent blocks overlap each block's latency chain. s is the S-box, k the
// expanded key. (EncryptBlock keeps its own listing: for a single block the
// compiler makes slower code of this one.)
template <class Rounds, std::size_t kLanes>
[[gnu::always_inline]] inline void EncryptWords(const std::uint32_t* s, const std::uint32_t* k, Words<kLanes>& a,
                                                Words<kLanes>& b, Words<kLanes>& c, Words<kLanes>& d) {
#pragma GCC unroll 16
  for (std::size_t i = 0; i < kLanes; ++i) {
    a[i] += k[0];
    b[i] += k[1];
    c[i] += k[2];
    d[i] += k[3];
  }

  ForwardLanes<Mix::kThird, Rounds>(s, a, b, c, d);
  ForwardLanes<Mix::kFirst, Rounds>(s, b, c, d, a);
  ForwardLanes<Mix::kNone, Rounds>(s, c, d, a, b);
  ForwardLanes<Mix::kNone, Rounds>(s, d, a, b, c);
  ForwardLanes<Mix::kThird, Rounds>(s, a, b, c, d);
  ForwardLanes<Mix::kFirst, Rounds>(s, b, c, d, a);
  ForwardLanes<Mix::kNone, Rounds>(s, c, d, a, b);
  ForwardLanes<Mix::kNone, Rounds>(s, d, a, b, c);

  KeyedLanes<true, Rounds>(s, a, b, c, d, k + 4);
  KeyedLanes<true, Rounds>(s, b, c, d, a, k + 6);
  KeyedLanes<true, Rounds>(s, c, d, a, b, k + 8);
  KeyedLanes<true, Rounds>(s, d, a, b, c, k + 10);
  KeyedLanes<true, Rounds>(s, a, b, c, d, k + 12);
  KeyedLanes<true, Rounds>(s, b, c, d, a, k + 14);
  KeyedLanes<true, Rounds>(s, c, d, a, b, k + 16);
  KeyedLanes<true, Rounds>(s, d, a, b, c, k + 18);
  KeyedLanes<false, Rounds>(s, a, b, c, d, k + 20);
  KeyedLanes<false, Rounds>(s, b, c, d, a, k + 22);
  KeyedLanes<false, Rounds>(s, c, d, a, b, k + 24);
  KeyedLanes<false, Rounds>(s, d, a, b, c, k + 26);
  KeyedLanes<false, Rounds>(s, a, b, c, d, k + 28);
  KeyedLanes<false, Rounds>(s, b, c, d, a, k + 30);
  KeyedLanes<false, Rounds>(s, c, d, a, b, k + 32);
  KeyedLanes<false, Rounds>(s, d, a, b, c, k + 34);

  BackwardLanes<Mix::kNone, Rounds>(s, a, b, c, d);
  BackwardLanes<Mix::kNone, Rounds>(s, b, c, d, a);
  BackwardLanes<Mix::kThird, Rounds>(s, c, d, a, b);
  BackwardLanes<Mix::kFirst, Rounds>(s, d, a, b, c);
  BackwardLanes<Mix::kNone, Rounds>(s, a, b, c, d);
  BackwardLanes<Mix::kNone, Rounds>(s, b, c, d, a);
  // The last two rounds in C++ whatever the policy: where only D[0] is used
  // afterwards, the compiler drops the lookups that do not reach it.
#pragma GCC unroll 16
  for (std::size_t i = 0; i < kLanes; ++i) {
    BackwardMix<Mix::kThird>(s, c[i], d[i], a[i], b[i]);
    BackwardMix<Mix::kFirst>(s, d[i], a[i], b[i], c[i]);
  }

#pragma GCC unroll 16
  for (std::size_t i = 0; i < kLanes; ++i) {
    a[i] -= k[36];
    b[i] -= k[37];
    c[i] -= k[38];
    d[i] -= k[39];
  }
}

// Many-line CFB-8 kernel. It keeps its own copy of the S-box and the
// expanded key side by side, so one register reaches both.
template <std::size_t kLanes, class Rounds>
class MarsLanes {
 public:
  MarsLanes(const std::uint32_t (&sbox)[512], const std::uint32_t (&key)[40], const std::uint8_t* initVector)
      : registers_(initVector) {
    std::memcpy(table_, sbox, sizeof sbox);
    std::memcpy(table_ + 512, key, sizeof key);
  }
  ~MarsLanes() { SecureFill(table_ + 512, 40 * sizeof(std::uint32_t), 0xFF); }

  void Reset(std::size_t lane) { registers_.Reset(lane); }
  void Push(std::size_t lane, std::uint8_t c) { registers_.Push(lane, c); }
  VSN_SCALAR_STEP void Step(std::uint8_t* first) {
    Words<kLanes> a, b, c, d;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kLanes; ++i) {
      a[i] = registers_.template Word<0>(i);
      b[i] = registers_.template Word<1>(i);
      c[i] = registers_.template Word<2>(i);
      d[i] = registers_.template Word<3>(i);
    }
    EncryptWords<Rounds>(table_, table_ + 512, a, b, c, d);
    // The first output byte is the low byte of D[0].
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kLanes; ++i) first[i] = static_cast<std::uint8_t>(a[i]);
  }

 private:
  std::uint32_t table_[512 + 40];
  TWordRegisters<kLanes> registers_;
};

}  // namespace vestrane::mars
