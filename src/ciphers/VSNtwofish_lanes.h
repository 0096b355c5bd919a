// VSNtwofish_lanes.h - internal to Twofish (VSNtwofish.cpp): the g function
// on the keyed table and the many-line CFB-8 kernel, a template over the
// round of one block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ciphers/VSNlanes.h"
#include "framework/VSNwipe.h"

namespace vestrane::twofish {

inline std::uint32_t Rol(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
inline std::uint32_t Ror(std::uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }

// g and g(ROL(x, 8)) on the tables t interleaved as in KeyedTable. Each
// table has its own pointer and the indices are machine words, so the tables'
// offsets fold into the addresses (as index offsets the compiler would add
// them to byte indices taken from high-byte registers).
[[gnu::always_inline]] inline std::uint32_t TableG(const std::uint32_t* t, std::uint32_t x) {
  const std::uint32_t *t1 = t + 1, *t2 = t + 512, *t3 = t + 513;
  const std::size_t b0 = x & 0xFF, b1 = (x >> 8) & 0xFF, b2 = (x >> 16) & 0xFF, b3 = x >> 24;
  return t[2 * b0] ^ t1[2 * b1] ^ t2[2 * b2] ^ t3[2 * b3];
}
[[gnu::always_inline]] inline std::uint32_t TableGRol8(const std::uint32_t* t, std::uint32_t x) {
  const std::uint32_t *t1 = t + 1, *t2 = t + 512, *t3 = t + 513;
  const std::size_t b0 = x & 0xFF, b1 = (x >> 8) & 0xFF, b2 = (x >> 16) & 0xFF, b3 = x >> 24;
  return t[2 * b3] ^ t1[2 * b0] ^ t2[2 * b1] ^ t3[2 * b2];
}

// Many-line CFB-8 kernel: every round runs over all kLanes blocks before the
// next, so the table lookups of independent blocks overlap each block's
// latency chain. The kernel keeps its own copy of the g tables and the
// subkeys side by side, so one register reaches both.
template <std::size_t kLanes, class Rounds>
class TwofishLanes {
 public:
  TwofishLanes(const std::uint32_t (&key)[40], const std::uint32_t (&table)[1024], const std::uint8_t* initVector)
      : registers_(initVector) {
    std::memcpy(table_, table, sizeof table);
    std::memcpy(table_ + 1024, key, sizeof key);
  }
  ~TwofishLanes() { SecureFill(table_, sizeof table_, 0xFF); }

  void Reset(std::size_t lane) { registers_.Reset(lane); }
  void Push(std::size_t lane, std::uint8_t c) { registers_.Push(lane, c); }
  VSN_SCALAR_STEP void Step(std::uint8_t* first) {
    const std::uint32_t* t = table_;
    const std::uint32_t* k = table_ + 1024;
    std::uint32_t r0[kLanes], r1[kLanes], r2[kLanes], r3[kLanes];
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kLanes; ++i) {
      r0[i] = registers_.template Word<0>(i) ^ k[0];
      r1[i] = registers_.template Word<1>(i) ^ k[1];
      r2[i] = registers_.template Word<2>(i) ^ k[2];
      r3[i] = registers_.template Word<3>(i) ^ k[3];
    }
    // Two rounds per pass, as in EncryptBlock.
#pragma GCC unroll 16
    for (int r = 0; r < 14; r += 2) {
#pragma GCC unroll 16
      for (std::size_t i = 0; i < kLanes; ++i) Rounds::Round(t, r0[i], r1[i], r2[i], r3[i], k + 2 * r + 8);
      RoundBarrier<kLanes>(r0, r1, r2, r3);
#pragma GCC unroll 16
      for (std::size_t i = 0; i < kLanes; ++i) Rounds::Round(t, r2[i], r3[i], r0[i], r1[i], k + 2 * r + 10);
      RoundBarrier<kLanes>(r0, r1, r2, r3);
    }
    // Of the last two rounds only word 0 of the output is used, r2 ^ K4, and
    // of that the first byte.
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kLanes; ++i) {
      const std::uint32_t x = TableG(t, r0[i]) + TableGRol8(t, r1[i]) + k[36];
      first[i] = static_cast<std::uint8_t>(Ror(r2[i] ^ x, 1) ^ k[4]);
    }
  }

 private:
  // On a cache line boundary: off it, the kernel's speed followed where the
  // stack happened to put the table (22-35 MB/s against 35-39 aligned).
  alignas(64) std::uint32_t table_[1024 + 40];
  TWordRegisters<kLanes> registers_;
};

}  // namespace vestrane::twofish
