// VSNmars.cpp - MARS: the first-round key expansion (47-word temporary array,
// keys of 1 to 39 words), the block operations with all 32 rounds unrolled and
// many-line CFB-8 with several blocks interleaved. A block is four
// little-endian 32-bit words D[0..3].
#include "ciphers/VSNmars.h"

#include <cstring>
#include <memory>

#include "ciphers/VSNlanes.h"
#include "ciphers/VSNmars_mask.h"
#include "framework/VSNbytes.h"
#include "framework/VSNcfb8lines.h"
#include "framework/VSNwipe.h"

namespace vestrane {
namespace {

#include "ciphers/VSNmars_sbox.inc"

// S0 and S1 are the two halves of the one table.
constexpr const std::uint32_t* S0 = MarsSBox;
constexpr const std::uint32_t* S1 = MarsSBox + 256;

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

template <Mix kMix>
[[gnu::always_inline]] inline void UndoForwardMix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                                  std::uint32_t& d) {
  if constexpr (kMix == Mix::kThird) a -= d;
  if constexpr (kMix == Mix::kFirst) a -= b;
  a = Rol(a, 24);
  d ^= S1[B3(a)];
  c -= S0[B2(a)];
  b = (b - S1[B1(a)]) ^ S0[B0(a)];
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

template <bool kFirstHalf>
[[gnu::always_inline]] inline void UndoCore(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                                            const std::uint32_t* k) {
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

template <Mix kMix>
[[gnu::always_inline]] inline void UndoBackwardMix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                                   std::uint32_t& d) {
  a = Ror(a, 24);
  d = (d ^ S0[B1(a)]) + S1[B2(a)];
  c += S0[B3(a)];
  b ^= S1[B0(a)];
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

#if VSN_LANES_X86_64

// The same rounds with their lookups and rotations in x86-64 assembly, for
// the many-line kernel. Left to itself the compiler spends about a third of
// the interleaved lanes' instructions on moves and spills; here a round needs
// at most two scratch registers and ECX, which holds the E-function's r and so
// is its own rotation count. A mixing round reaches the bytes of its source
// word by rotating it by 8 three times, which leaves the word rotated as the
// round needs.
struct X64Rounds {
  template <Mix kMix>
  [[gnu::always_inline]] static void Forward(const std::uint32_t* s, std::uint32_t& a, std::uint32_t& b,
                                             std::uint32_t& c, std::uint32_t& d) {
    std::uint64_t t;
    __asm__(
        "movzbl %b[a], %k[t]\n\t"
        "xorl (%[s],%[t],4), %[b]\n\t"
        "rorl $8, %[a]\n\t"
        "movzbl %b[a], %k[t]\n\t"
        "addl 1024(%[s],%[t],4), %[b]\n\t"
        "rorl $8, %[a]\n\t"
        "movzbl %b[a], %k[t]\n\t"
        "addl (%[s],%[t],4), %[c]\n\t"
        "rorl $8, %[a]\n\t"
        "movzbl %b[a], %k[t]\n\t"
        "xorl 1024(%[s],%[t],4), %[d]"
        : [a] "+r"(a), [b] "+r"(b), [c] "+r"(c), [d] "+r"(d), [t] "=&r"(t)
        : [s] "r"(s), "m"(*reinterpret_cast<const std::uint32_t(*)[512]>(s))
        : "cc");
    if constexpr (kMix == Mix::kThird) a += d;
    if constexpr (kMix == Mix::kFirst) a += b;
  }

  // The E-function on a, which becomes ROL(a, 13), then c += m and the
  // round's tail: l added to one of b and d, r xored into the other.
#define VSN_MARS_E_ASM            \
  "movl %[k1], %[m]\n\t"          \
  "addl %[a], %[m]\n\t"           \
  "roll $13, %[a]\n\t"            \
  "movl %[a], %[r]\n\t"           \
  "imull %[k2], %[r]\n\t"         \
  "movl %[m], %k[l]\n\t"          \
  "andl $511, %k[l]\n\t"          \
  "movl (%[s],%[l],4), %k[l]\n\t" \
  "roll $5, %[r]\n\t"             \
  "roll %%cl, %[m]\n\t"           \
  "xorl %[r], %k[l]\n\t"          \
  "roll $5, %[r]\n\t"             \
  "xorl %[r], %k[l]\n\t"          \
  "roll %%cl, %k[l]\n\t"          \
  "addl %[m], %[c]\n\t"
#define VSN_MARS_E_OPERANDS                                                                         \
  : [a] "+r"(a), [b] "+rm"(b), [c] "+rm"(c), [d] "+rm"(d), [m] "=&r"(m), [r] "=&c"(r), [l] "=&r"(l) \
  : [s] "r"(s), [k1] "m"(k1), [k2] "m"(k2), "m"(*reinterpret_cast<const std::uint32_t(*)[512]>(s))      \
  : "cc"

  template <bool kFirstHalf>
  [[gnu::always_inline]] static void Keyed(const std::uint32_t* s, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                           std::uint32_t& d, const std::uint32_t& k1, const std::uint32_t& k2) {
    std::uint32_t m, r;
    std::uint64_t l;
    if constexpr (kFirstHalf) {
      __asm__(VSN_MARS_E_ASM "addl %k[l], %[b]\n\txorl %[r], %[d]" VSN_MARS_E_OPERANDS);
    } else {
      __asm__(VSN_MARS_E_ASM "addl %k[l], %[d]\n\txorl %[r], %[b]" VSN_MARS_E_OPERANDS);
    }
  }
#undef VSN_MARS_E_ASM
#undef VSN_MARS_E_OPERANDS

  template <Mix kMix>
  [[gnu::always_inline]] static void Backward(const std::uint32_t* s, std::uint32_t& a, std::uint32_t& b,
                                              std::uint32_t& c, std::uint32_t& d) {
    if constexpr (kMix == Mix::kThird) a -= d;
    if constexpr (kMix == Mix::kFirst) a -= b;
    std::uint64_t t, u;
    __asm__(
        "movzbl %b[a], %k[t]\n\t"
        "xorl 1024(%[s],%[t],4), %[b]\n\t"
        "rorl $8, %[a]\n\t"
        "movzbl %b[a], %k[u]\n\t"
        "rorl $8, %[a]\n\t"
        "movzbl %b[a], %k[t]\n\t"
        "subl 1024(%[s],%[t],4), %[d]\n\t"
        "xorl (%[s],%[u],4), %[d]\n\t"
        "rorl $8, %[a]\n\t"
        "movzbl %b[a], %k[t]\n\t"
        "subl (%[s],%[t],4), %[c]\n\t"
        "rorl $16, %[a]"
        : [a] "+r"(a), [b] "+r"(b), [c] "+r"(c), [d] "+r"(d), [t] "=&r"(t), [u] "=&r"(u)
        : [s] "r"(s), "m"(*reinterpret_cast<const std::uint32_t(*)[512]>(s))
        : "cc");
  }
};

#endif

template <std::size_t kLanes>
using Words = std::uint32_t[kLanes];

// One round over all lanes.
template <Mix kMix, class Rounds, std::size_t kLanes>
[[gnu::always_inline]] inline void ForwardLanes(const std::uint32_t* s, Words<kLanes>& a, Words<kLanes>& b,
                                                Words<kLanes>& c, Words<kLanes>& d) {
#pragma GCC unroll 16
  for (std::size_t i = 0; i < kLanes; ++i) Rounds::template Forward<kMix>(s, a[i], b[i], c[i], d[i]);
}
template <bool kFirstHalf, class Rounds, std::size_t kLanes>
[[gnu::always_inline]] inline void KeyedLanes(const std::uint32_t* s, Words<kLanes>& a, Words<kLanes>& b,
                                              Words<kLanes>& c, Words<kLanes>& d, const std::uint32_t* k) {
#pragma GCC unroll 16
  for (std::size_t i = 0; i < kLanes; ++i) Rounds::template Keyed<kFirstHalf>(s, a[i], b[i], c[i], d[i], k[0], k[1]);
}
template <Mix kMix, class Rounds, std::size_t kLanes>
[[gnu::always_inline]] inline void BackwardLanes(const std::uint32_t* s, Words<kLanes>& a, Words<kLanes>& b,
                                                 Words<kLanes>& c, Words<kLanes>& d) {
#pragma GCC unroll 16
  for (std::size_t i = 0; i < kLanes; ++i) Rounds::template Backward<kMix>(s, a[i], b[i], c[i], d[i]);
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
  MarsLanes(const std::uint32_t (&key)[40], const std::uint8_t* initVector) : registers_(initVector) {
    std::memcpy(table_, MarsSBox, sizeof MarsSBox);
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

}  // namespace

TVSN_mars::TVSN_mars(TComponent* owner) : TVSN_blockcipher128(owner) {
  Wipe();
}

TVSN_mars::~TVSN_mars() {
  if (Initialized) Wipe();
}

void TVSN_mars::Wipe() {
  SecureFill(ExpandedKey, sizeof ExpandedKey, 0xFF);
  TVSN_blockcipher128::Wipe();
}

void TVSN_mars::ExpandKey(const void* key, std::uint32_t size) {
  // Whole key words only; SetKey has refused sizes below one word.
  const std::uint32_t n = size / 32;
  const auto* bytes = static_cast<const std::uint8_t*>(key);
  std::uint32_t k[40] = {};
  for (std::uint32_t i = 0; i < n; ++i) k[i] = LoadLe32(bytes + 4 * i);

  std::uint32_t t[47];
  for (int i = 0; i < 7; ++i) t[i] = MarsSBox[i];
  for (std::uint32_t i = 0; i < 39; ++i) t[i + 7] = Rol(t[i] ^ t[i + 5], 3) ^ k[i % n] ^ i;
  t[46] = n;
  // Seven stirring passes over t[7..46], each step on the word just computed.
  for (int pass = 0; pass < 7; ++pass) {
    for (int j = 8; j < 47; ++j) t[j] = Rol(t[j] + MarsSBox[t[j - 1] & 511], 9);
    t[7] = Rol(t[7] + MarsSBox[t[46] & 511], 9);
  }
  for (int i = 0; i < 40; ++i) ExpandedKey[(7 * i) % 40] = t[i + 7];

  // Multiplication keys: set the low two bits and break up long runs of
  // equal bits with a rotated word of the table B (S-box entries 265 to 268).
  for (int i = 5; i <= 35; i += 2) {
    const std::uint32_t j = ExpandedKey[i] & 3;
    const std::uint32_t w = ExpandedKey[i] | 3;
    const std::uint32_t r = ExpandedKey[i + 3] & 31;
    ExpandedKey[i] = w ^ (Rol(MarsSBox[265 + j], r) & mars::FixingMask(w));
  }

  SecureZero(t, sizeof t);
  SecureZero(k, sizeof k);
}

void TVSN_mars::EncryptBlock(const void* in, void* out) {
  CheckInitialized();
  const std::uint32_t* K = ExpandedKey;
  const std::uint32_t* s = MarsSBox;
  const auto* src = static_cast<const std::uint8_t*>(in);
  std::uint32_t a = LoadLe32(src) + K[0];
  std::uint32_t b = LoadLe32(src + 4) + K[1];
  std::uint32_t c = LoadLe32(src + 8) + K[2];
  std::uint32_t d = LoadLe32(src + 12) + K[3];

  ForwardMix<Mix::kThird>(s, a, b, c, d);
  ForwardMix<Mix::kFirst>(s, b, c, d, a);
  ForwardMix<Mix::kNone>(s, c, d, a, b);
  ForwardMix<Mix::kNone>(s, d, a, b, c);
  ForwardMix<Mix::kThird>(s, a, b, c, d);
  ForwardMix<Mix::kFirst>(s, b, c, d, a);
  ForwardMix<Mix::kNone>(s, c, d, a, b);
  ForwardMix<Mix::kNone>(s, d, a, b, c);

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

void TVSN_mars::Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt) {
  CheckInitialized();
#if VSN_LANES_X86_64
  constexpr std::size_t kLanes = 3;
  MarsLanes<kLanes, X64Rounds> kernel(ExpandedKey, InitVector);
  RunCfb8Lines<kLanes>(lines, decrypt, kernel);
#else
  PortableCfb8Lines(lines, decrypt);
#endif
}

void TVSN_mars::PortableCfb8Lines(std::span<const TCfb8Line> lines, bool decrypt) {
  CheckInitialized();
  constexpr std::size_t kLanes = 2;
  MarsLanes<kLanes, PortableRounds> kernel(ExpandedKey, InitVector);
  RunCfb8Lines<kLanes>(lines, decrypt, kernel);
}

void TVSN_mars::EncryptCfb8Lines(std::span<const TCfb8Line> lines) {
  Cfb8Lines(lines, false);
}
void TVSN_mars::DecryptCfb8Lines(std::span<const TCfb8Line> lines) {
  Cfb8Lines(lines, true);
}

bool TVSN_mars::RunSelfTest() {
  struct Vector {
    std::uint32_t size;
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
    cipher->EncryptBlock(v.plain, block);
    ok = std::memcmp(block, v.cipher, 16) == 0 && ok;
    cipher->DecryptBlock(block, block);
    ok = std::memcmp(block, v.plain, 16) == 0 && ok;
    cipher->Wipe();
  }
  return ok;
}

}  // namespace vestrane
