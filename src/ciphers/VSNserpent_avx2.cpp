// VSNserpent_avx2.cpp - many-line CFB-8 for Serpent with AVX2. The bitslice
// rounds run on 256-bit registers: register i holds word Xi of eight blocks,
// one block per 32-bit lane, so the gate sequences of the S-boxes serve eight
// blocks at once, the rotations of the linear transformation become pairs of
// lane shifts and every subkey word is broadcast to all lanes. Four such sets
// of registers are interleaved, so 32 lines advance together and the
// independent instructions of the sets fill each other's latency (a round's
// gates and shifts form one long chain; two sets left the processor idle a
// third of the time, more than four spill registers to memory).
//
// Only Step is compiled for AVX2; the kernel's bookkeeping (Reset, Push, the
// broadcast of the subkeys) is plain code, and nothing shared with the rest of
// the program is compiled for AVX2.
#include "ciphers/VSNserpent_avx2.h"

#include "ciphers/VSNserpent_registers.h"
#include "ciphers/VSNserpent_sboxes.h"
#include "framework/VSNcfb8lines.h"
#include "framework/VSNwipe.h"

#if VSN_X86_64_KERNELS

#include <immintrin.h>

namespace vestrane::serpent_avx2 {
namespace {

using namespace serpent;

constexpr std::size_t kSets = 4;

#define VSN_AVX2 __attribute__((target("avx2"), always_inline)) inline

using Sbox = void (*)(__m256i&, __m256i&, __m256i&, __m256i&) noexcept;

template <int N>
VSN_AVX2 __m256i Rotl(__m256i x) {
  // Doubling instead of a shift for N = 1: more execution ports add than shift.
  const __m256i left = N == 1 ? _mm256_add_epi32(x, x) : _mm256_slli_epi32(x, N);
  return _mm256_or_si256(left, _mm256_srli_epi32(x, 32 - N));
}

// The linear transformation between rounds, on every lane.
VSN_AVX2 void Transform(__m256i (&x)[4]) {
  x[0] = Rotl<13>(x[0]);
  x[2] = Rotl<3>(x[2]);
  x[1] = _mm256_xor_si256(_mm256_xor_si256(x[1], x[0]), x[2]);
  x[3] = _mm256_xor_si256(_mm256_xor_si256(x[3], x[2]), _mm256_slli_epi32(x[0], 3));
  x[1] = Rotl<1>(x[1]);
  x[3] = Rotl<7>(x[3]);
  x[0] = _mm256_xor_si256(_mm256_xor_si256(x[0], x[1]), x[3]);
  x[2] = _mm256_xor_si256(_mm256_xor_si256(x[2], x[3]), _mm256_slli_epi32(x[1], 7));
  x[0] = Rotl<5>(x[0]);
  x[2] = Rotl<22>(x[2]);
}

VSN_AVX2 void AddKey(__m256i (&x)[4], const __m256i (&k)[4]) {
  for (int i = 0; i < 4; ++i) x[i] = _mm256_xor_si256(x[i], k[i]);
}

// Round r of every set: subkey, S-box and, except in the last round, the
// linear transformation.
template <Sbox S, bool Last = false>
VSN_AVX2 void Round(__m256i (&x)[kSets][4], const __m256i (&k)[4]) {
  for (std::size_t s = 0; s < kSets; ++s) {
    AddKey(x[s], k);
    S(x[s][0], x[s][1], x[s][2], x[s][3]);
    if constexpr (!Last) Transform(x[s]);
  }
}

class Kernel : public TBitsliceRegisters<8, kSets> {
 public:
  Kernel(const std::uint8_t* initVector, const std::uint32_t (&subKeys)[33][4]) : TBitsliceRegisters(initVector) {
    for (int r = 0; r < 33; ++r) {
      for (int i = 0; i < 4; ++i) {
        for (std::size_t l = 0; l < 8; ++l) keys_[r][i][l] = subKeys[r][i];
      }
    }
  }
  ~Kernel() { SecureZero(keys_, sizeof keys_); }

  __attribute__((target("avx2"), flatten)) void Step(std::uint8_t* first);

 private:
  // Word i of subkey r in all eight lanes.
  alignas(32) std::uint32_t keys_[33][4][8];
};

void Kernel::Step(std::uint8_t* first) {
  __m256i x[kSets][4];
  for (std::size_t s = 0; s < kSets; ++s) {
    __m256i w[4];
    for (int i = 0; i < 4; ++i) w[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(words_[s][i]));
    const __m256i c = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(next_ + 8 * s)));
    // The register drops byte 0 and takes c as byte 15; bytes are
    // little-endian in the words.
    for (int i = 0; i < 4; ++i) {
      const __m256i above = i < 3 ? w[i + 1] : c;
      x[s][i] = _mm256_or_si256(_mm256_srli_epi32(w[i], 8), _mm256_slli_epi32(above, 24));
      _mm256_store_si256(reinterpret_cast<__m256i*>(words_[s][i]), x[s][i]);
    }
  }
  const auto* k = reinterpret_cast<const __m256i(*)[4]>(keys_);
  for (int r = 0; r < 32; r += 8) {
    Round<S0>(x, k[r]);
    Round<S1>(x, k[r + 1]);
    Round<S2>(x, k[r + 2]);
    Round<S3>(x, k[r + 3]);
    Round<S4>(x, k[r + 4]);
    Round<S5>(x, k[r + 5]);
    Round<S6>(x, k[r + 6]);
    if (r < 24) {
      Round<S7>(x, k[r + 7]);
    } else {
      // The last round mixes in K32 in place of the linear transformation.
      Round<S7, true>(x, k[r + 7]);
      for (std::size_t s = 0; s < kSets; ++s) AddKey(x[s], k[32]);
    }
  }
  // Byte 0 of each block is the low byte of its lane of X0.
  const __m256i pick = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                        0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  for (std::size_t s = 0; s < kSets; ++s) {
    const __m256i bytes = _mm256_shuffle_epi8(x[s][0], pick);
    const __m128i lanes = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(first + 8 * s), lanes);
  }
}

#undef VSN_AVX2

}  // namespace

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint32_t (&subKeys)[33][4]) {
  Kernel kernel(initVector, subKeys);
  RunCfb8Lines<Kernel::kLanes>(lines, decrypt, kernel);
}

}  // namespace vestrane::serpent_avx2

#endif
