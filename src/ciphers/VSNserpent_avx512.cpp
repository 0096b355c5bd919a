// VSNserpent_avx512.cpp - many-line CFB-8 for Serpent with AVX-512. The
// bitslice of the AVX2 kernel on 512-bit registers: register i holds word Xi
// of sixteen blocks, one block per 32-bit lane. AVX-512 rotates a lane in one
// instruction and combines three inputs in any logic function in one
// (vpternlogd, which the compiler also forms from the S-boxes' gates), so a
// round takes about half the instructions of AVX2. Four sets of registers
// are interleaved, 64 lines advancing together, so that the long dependency
// chain of each round is hidden by the other sets.
//
// Only Step is compiled for AVX-512; the kernel's bookkeeping is plain code,
// and nothing shared with the rest of the program is compiled for AVX-512.
#include "ciphers/VSNserpent_avx512.h"

#include "ciphers/VSNserpent_registers.h"
#include "ciphers/VSNserpent_sboxes.h"
#include "framework/VSNcfb8lines.h"
#include "framework/VSNwipe.h"

#if VSN_X86_64_KERNELS

#include "framework/VSNimmintrin.h"

namespace vestrane::serpent_avx512 {
namespace {

using namespace serpent;

constexpr std::size_t kSets = 4;

#define VSN_AVX512 __attribute__((target("avx512f"), always_inline)) inline

using Sbox = void (*)(__m512i&, __m512i&, __m512i&, __m512i&) noexcept;

// a ^ b ^ c in one instruction.
VSN_AVX512 __m512i Xor3(__m512i a, __m512i b, __m512i c) { return _mm512_ternarylogic_epi32(a, b, c, 0x96); }

// The linear transformation between rounds, on every lane.
VSN_AVX512 void Transform(__m512i (&x)[4]) {
  x[0] = _mm512_rol_epi32(x[0], 13);
  x[2] = _mm512_rol_epi32(x[2], 3);
  x[1] = Xor3(x[1], x[0], x[2]);
  x[3] = Xor3(x[3], x[2], _mm512_slli_epi32(x[0], 3));
  x[1] = _mm512_rol_epi32(x[1], 1);
  x[3] = _mm512_rol_epi32(x[3], 7);
  x[0] = Xor3(x[0], x[1], x[3]);
  x[2] = Xor3(x[2], x[3], _mm512_slli_epi32(x[1], 7));
  x[0] = _mm512_rol_epi32(x[0], 5);
  x[2] = _mm512_rol_epi32(x[2], 22);
}

// Every subkey word is broadcast from memory as the XOR takes it.
VSN_AVX512 void AddKey(__m512i (&x)[4], const std::uint32_t (&k)[4]) {
  for (int i = 0; i < 4; ++i) x[i] = _mm512_xor_si512(x[i], _mm512_set1_epi32(static_cast<int>(k[i])));
}

// Round r of every set: subkey, S-box and, except in the last round, the
// linear transformation.
template <Sbox S, bool Last = false>
VSN_AVX512 void Round(__m512i (&x)[kSets][4], const std::uint32_t (&k)[4]) {
  for (std::size_t s = 0; s < kSets; ++s) {
    AddKey(x[s], k);
    S(x[s][0], x[s][1], x[s][2], x[s][3]);
    if constexpr (!Last) Transform(x[s]);
  }
}

class Kernel : public TBitsliceRegisters<16, kSets> {
 public:
  Kernel(const std::uint8_t* initVector, const std::uint32_t (&subKeys)[33][4]) : TBitsliceRegisters(initVector) {
    for (int r = 0; r < 33; ++r) {
      for (int i = 0; i < 4; ++i) keys_[r][i] = subKeys[r][i];
    }
  }
  ~Kernel() { SecureZero(keys_, sizeof keys_); }

  __attribute__((target("avx512f"), flatten)) void Step(std::uint8_t* first);

 private:
  std::uint32_t keys_[33][4];
};

void Kernel::Step(std::uint8_t* first) {
  __m512i x[kSets][4];
  for (std::size_t s = 0; s < kSets; ++s) {
    __m512i w[4];
    for (int i = 0; i < 4; ++i) w[i] = _mm512_load_si512(words_[s][i]);
    const __m512i c = _mm512_cvtepu8_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(next_ + 16 * s)));
    // The register drops byte 0 and takes c as byte 15; bytes are
    // little-endian in the words.
    for (int i = 0; i < 4; ++i) {
      const __m512i above = i < 3 ? w[i + 1] : c;
      x[s][i] = _mm512_or_si512(_mm512_srli_epi32(w[i], 8), _mm512_slli_epi32(above, 24));
      _mm512_store_si512(words_[s][i], x[s][i]);
    }
  }
  for (int r = 0; r < 32; r += 8) {
    Round<S0>(x, keys_[r]);
    Round<S1>(x, keys_[r + 1]);
    Round<S2>(x, keys_[r + 2]);
    Round<S3>(x, keys_[r + 3]);
    Round<S4>(x, keys_[r + 4]);
    Round<S5>(x, keys_[r + 5]);
    Round<S6>(x, keys_[r + 6]);
    if (r < 24) {
      Round<S7>(x, keys_[r + 7]);
    } else {
      // The last round mixes in K32 in place of the linear transformation.
      Round<S7, true>(x, keys_[r + 7]);
      for (std::size_t s = 0; s < kSets; ++s) AddKey(x[s], keys_[32]);
    }
  }
  // Byte 0 of each block is the low byte of its lane of X0.
  for (std::size_t s = 0; s < kSets; ++s) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first + 16 * s), _mm512_cvtepi32_epi8(x[s][0]));
  }
}

#undef VSN_AVX512

}  // namespace

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint32_t (&subKeys)[33][4]) {
  Kernel kernel(initVector, subKeys);
  RunCfb8Lines<Kernel::kLanes>(lines, decrypt, kernel);
}

}  // namespace vestrane::serpent_avx512

#endif
