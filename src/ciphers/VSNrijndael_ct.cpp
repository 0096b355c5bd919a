// VSNrijndael_ct.cpp - bitsliced AES. The state of up to four blocks lives in
// eight 64-bit planes: plane b holds bit b of every byte, block g in bits
// 16g .. 16g+15, its byte i = 4c + r (column c, row r) at bit i of that group.
// SubBytes is a Boolean circuit on the planes, ShiftRows and the row
// rotations of MixColumns move bits within each group, and a round key is
// eight planes to XOR. Nothing depends on the values but the values.
//
// The many-line kernel keeps its lanes' CFB-8 registers as planes: shifting a
// byte in is a shift of each group by one bit, the new byte's bits entering at
// bit 15, and byte 0 of the encrypted registers is bit 0 of each group.
#include "ciphers/VSNrijndael_ct.h"

#include "ciphers/VSNrijndael_slices.h"

#include <type_traits>

#include "framework/VSNcfb8lines.h"
#include "framework/VSNwipe.h"

namespace vestrane::rijndael_ct {
namespace {

using U64 = std::uint64_t;

// Two words of planes side by side, for eight lanes at once where the
// compiler offers vectors (SSE2 on x86-64, NEON on ARM, plain words elsewhere).
#if defined(__GNUC__) || defined(__clang__)
using Wide = U64 __attribute__((vector_size(16)));
constexpr std::size_t kWideWords = 2;
#else
using Wide = U64;
constexpr std::size_t kWideWords = 1;
#endif

template <class W>
inline W Splat(U64 v) {
  if constexpr (std::is_same_v<W, U64>) {
    return v;
  } else {
    return W{v, v};
  }
}

template <class W>
inline U64 WordOf(const W& w, std::size_t i) {
  if constexpr (std::is_same_v<W, U64>) {
    return w;
  } else {
    return w[i];
  }
}

constexpr U64 Groups(U64 pattern16) {
  return pattern16 * 0x0001000100010001ull;
}

inline U64 Load64(const std::uint8_t* p) {
  U64 v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

inline void Store64(std::uint8_t* p, U64 v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One block into the planes' group 0, and back.
inline void Pack(const std::uint8_t* block, U64* q) {
  const U64 lo = Transpose8(Load64(block)), hi = Transpose8(Load64(block + 8));
  for (int b = 0; b < 8; ++b) q[b] = ((lo >> (8 * b)) & 0xFF) | (((hi >> (8 * b)) & 0xFF) << 8);
}

inline void Unpack(const U64* q, std::uint8_t* block) {
  U64 lo = 0, hi = 0;
  for (int b = 0; b < 8; ++b) {
    lo |= (q[b] & 0xFF) << (8 * b);
    hi |= ((q[b] >> 8) & 0xFF) << (8 * b);
  }
  Store64(block, Transpose8(lo));
  Store64(block + 8, Transpose8(hi));
}

// The rotation right by K bits of each 16-bit group.
template <int K, class W>
inline W RotateGroups(W y) {
  return ((y >> K) & Splat<W>(Groups(0xFFFFu >> K))) | ((y << (16 - K)) & Splat<W>(Groups((0xFFFFu << (16 - K)) & 0xFFFF)));
}

// ShiftRows: row r of column c comes from column c + r, i.e. bit 4c + r from
// bit 4c + r + 4r, a rotation of row r's bits by 4r.
template <class W>
inline void ShiftRows(W* q) {
  for (int b = 0; b < 8; ++b) {
    const W x = q[b];
    q[b] = (x & Splat<W>(Groups(0x1111))) | RotateGroups<4>(x & Splat<W>(Groups(0x2222))) |
           RotateGroups<8>(x & Splat<W>(Groups(0x4444))) | RotateGroups<12>(x & Splat<W>(Groups(0x8888)));
  }
}

template <class W>
inline void InvShiftRows(W* q) {
  for (int b = 0; b < 8; ++b) {
    const W x = q[b];
    q[b] = (x & Splat<W>(Groups(0x1111))) | RotateGroups<12>(x & Splat<W>(Groups(0x2222))) |
           RotateGroups<8>(x & Splat<W>(Groups(0x4444))) | RotateGroups<4>(x & Splat<W>(Groups(0x8888)));
  }
}

// Row r of each column takes row r + 1 (RotateRows1) or r + 2 (RotateRows2).
template <class W>
inline W RotateRows1(W x) {
  return ((x >> 1) & Splat<W>(Groups(0x7777))) | ((x << 3) & Splat<W>(Groups(0x8888)));
}

template <class W>
inline W RotateRows2(W x) {
  return ((x >> 2) & Splat<W>(Groups(0x3333))) | ((x << 2) & Splat<W>(Groups(0xCCCC)));
}

// MixColumns: row r becomes 02 a_r + 03 a_r+1 + a_r+2 + a_r+3
//   = 02 (a_r + a_r+1) + a_r+1 + (a_r+2 + a_r+3).
template <class W>
inline void MixColumns(W* q) {
  W next[8], t[8], doubled[8];
  for (int b = 0; b < 8; ++b) {
    next[b] = RotateRows1(q[b]);
    t[b] = q[b] ^ next[b];
  }
  XTime(t, doubled);
  for (int b = 0; b < 8; ++b) q[b] = doubled[b] ^ next[b] ^ RotateRows2(t[b]);
}

// InvMixColumns is MixColumns after multiplying by 04 x^2 + 05:
// a_r + 04 (a_r + a_r+2).
template <class W>
inline void InvMixColumns(W* q) {
  W t[8], twice[8], fourfold[8];
  for (int b = 0; b < 8; ++b) t[b] = q[b] ^ RotateRows2(q[b]);
  XTime(t, twice);
  XTime(twice, fourfold);
  for (int b = 0; b < 8; ++b) q[b] ^= fourfold[b];
  MixColumns(q);
}

// The inverse of the S-box's affine map: bit i of y becomes
// y[i+2] + y[i+5] + y[i+7] + bit i of 05. InvSubBytes = A' S A'.
template <class W>
inline void InverseAffine(W* q) {
  W y[8];
  for (int b = 0; b < 8; ++b) y[b] = q[b];
  for (int b = 0; b < 8; ++b) q[b] = y[(b + 2) & 7] ^ y[(b + 5) & 7] ^ y[(b + 7) & 7];
  q[0] = ~q[0];
  q[2] = ~q[2];
}

template <class W>
inline void InvSubBytes(W* q) {
  InverseAffine(q);
  SubBytes(q);
  InverseAffine(q);
}

template <class W>
inline void AddRoundKey(W* q, const SlicedKey& k) {
  for (int b = 0; b < 8; ++b) q[b] ^= Splat<W>(k[b]);
}

template <class W>
inline void EncryptPlanes(W* q, const SlicedKey* keys, int rounds) {
  AddRoundKey(q, keys[0]);
  for (int r = 1; r < rounds; ++r) {
    SubBytes(q);
    ShiftRows(q);
    MixColumns(q);
    AddRoundKey(q, keys[r]);
  }
  SubBytes(q);
  ShiftRows(q);
  AddRoundKey(q, keys[rounds]);
}

template <class W>
inline void DecryptPlanes(W* q, const SlicedKey* keys, int rounds) {
  AddRoundKey(q, keys[rounds]);
  for (int r = rounds - 1; r > 0; --r) {
    InvShiftRows(q);
    InvSubBytes(q);
    AddRoundKey(q, keys[r]);
    InvMixColumns(q);
  }
  InvShiftRows(q);
  InvSubBytes(q);
  AddRoundKey(q, keys[0]);
}

// The many-line kernel: 4 * kWideWords lanes, lane l in group l % 4 of word
// l / 4 of each plane. Push and Reset are recorded and carried out at the next
// Step for all lanes together: between two steps every working lane is pushed
// once, then perhaps reset, so shifting every lane and then loading the initial
// vector into the reset ones gives each its register.
class Kernel {
 public:
  static constexpr std::size_t kLanes = 4 * kWideWords;

  Kernel(const std::uint8_t* initVector, const SlicedKey* keys, int rounds) : keys_(keys), rounds_(rounds) {
    U64 iv[8];
    Pack(initVector, iv);
    for (int b = 0; b < 8; ++b) initVector_[b] = Splat<Wide>(Groups(iv[b] & 0xFFFF));
    SecureZero(iv, sizeof iv);
  }
  ~Kernel() {
    SecureZero(registers_, sizeof registers_);
    SecureZero(initVector_, sizeof initVector_);
    SecureZero(pushed_, sizeof pushed_);
  }
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  void Reset(std::size_t lane) { resetting_[lane / 4] |= U64{0xFFFF} << (16 * (lane % 4)); }
  void Push(std::size_t lane, std::uint8_t c) { pushed_[lane] = c; }

  void Step(std::uint8_t* first) {
    // Bit b of every pushed byte, lane l at bit l of byte b.
    U64 pushed = 0;
    for (std::size_t l = 0; l < kLanes; ++l) pushed |= U64{pushed_[l]} << (8 * l);
    pushed = Transpose8(pushed);
    Wide resetting = MakeWide(resetting_[0], resetting_[kWideWords - 1]);
    for (int b = 0; b < 8; ++b) {
      const U64 bits = pushed >> (8 * b);
      // The four bits of word w to bit 15 of the four groups.
      const auto spread = [&](std::size_t w) {
        return ((bits >> (4 * w)) & 0xF) * 0x1000200040008000ull & 0x8000800080008000ull;
      };
      const Wide shifted = ((registers_[b] >> 1) & Splat<Wide>(Groups(0x7FFF))) | MakeWide(spread(0), spread(kWideWords - 1));
      registers_[b] = (shifted & ~resetting) | (initVector_[b] & resetting);
    }
    for (U64& r : resetting_) r = 0;

    Wide x[8];
    for (int b = 0; b < 8; ++b) x[b] = registers_[b];
    EncryptPlanes(x, keys_, rounds_);
    // Bit 0 of the four groups of word w to bits 4w .. 4w + 3 of byte b.
    U64 bytes = 0;
    for (int b = 0; b < 8; ++b) {
      for (std::size_t w = 0; w < kWideWords; ++w) {
        const U64 nibble = ((WordOf(x[b], w) & 0x0001000100010001ull) * 0x0000200040008001ull >> 45) & 0xF;
        bytes |= nibble << (8 * b + 4 * w);
      }
    }
    bytes = Transpose8(bytes);
    for (std::size_t l = 0; l < kLanes; ++l) first[l] = static_cast<std::uint8_t>(bytes >> (8 * l));
    SecureZero(x, sizeof x);
  }

 private:
  static Wide MakeWide(U64 a, [[maybe_unused]] U64 b) {
#if defined(__GNUC__) || defined(__clang__)
    return Wide{a, b};
#else
    return a;
#endif
  }

  const SlicedKey* keys_;
  int rounds_;
  Wide initVector_[8];
  Wide registers_[8] = {};
  U64 resetting_[kWideWords] = {};
  std::uint8_t pushed_[kLanes] = {};
};

}  // namespace

void SliceRoundKey(const std::uint8_t* key, SlicedKey& sliced) {
  Pack(key, sliced);
  for (U64& plane : sliced) plane = Groups(plane & 0xFFFF);
}

std::uint32_t SubWord(std::uint32_t w) {
  const U64 bytes = Transpose8(w);
  U64 q[8];
  for (int b = 0; b < 8; ++b) q[b] = bytes >> (8 * b);
  SubBytes(q);
  U64 out = 0;
  for (int b = 0; b < 8; ++b) out |= (q[b] & 0xF) << (8 * b);
  const auto result = static_cast<std::uint32_t>(Transpose8(out));
  SecureZero(q, sizeof q);
  return result;
}

std::uint32_t InvMixColumn(std::uint32_t w) {
  const auto xtime = [](std::uint32_t x) { return ((x & 0x7F7F7F7Fu) << 1) ^ (((x >> 7) & 0x01010101u) * 0x1B); };
  // Row r takes row r + k.
  const auto rotate = [](std::uint32_t x, int k) { return (x >> (8 * k)) | (x << (32 - 8 * k)); };
  const std::uint32_t u = w ^ xtime(xtime(w ^ rotate(w, 2)));
  const std::uint32_t next = rotate(u, 1), t = u ^ next;
  return xtime(t) ^ next ^ rotate(t, 2);
}

void EncryptBlock(const SlicedKey* keys, int rounds, const std::uint8_t* in, std::uint8_t* out) {
  U64 q[8];
  Pack(in, q);
  EncryptPlanes(q, keys, rounds);
  Unpack(q, out);
  SecureZero(q, sizeof q);
}

void DecryptBlock(const SlicedKey* keys, int rounds, const std::uint8_t* in, std::uint8_t* out) {
  U64 q[8];
  Pack(in, q);
  DecryptPlanes(q, keys, rounds);
  Unpack(q, out);
  SecureZero(q, sizeof q);
}

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector, const SlicedKey* keys,
               int rounds) {
  Kernel kernel(initVector, keys, rounds);
  RunCfb8Lines<Kernel::kLanes>(lines, decrypt, kernel);
}

}  // namespace vestrane::rijndael_ct
