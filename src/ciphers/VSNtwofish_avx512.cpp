// VSNtwofish_avx512.cpp - Twofish's keyed table 64 bytes at a time: each
// stage looks 64 bytes up in its 256-byte permutation by two two-register
// byte permutes (one per half, chosen by the top bit) and XORs the key byte;
// gathers from the MDS table then give the words, and a dword permute lays
// two byte positions' words side by side as the table holds them. The
// lookups by key-dependent bytes are register permutes, not memory loads; the
// gathers index the MDS table as the scalar schedule does. Only the function
// marked with the target attribute uses AVX-512.
#include "ciphers/VSNtwofish_avx512.h"

#include <cstddef>

#if defined(__x86_64__)
#include "framework/VSNimmintrin.h"
#endif

namespace vestrane::twofish_avx512 {

#if defined(__x86_64__)

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void BuildKeyedTable(
    int k, const std::uint32_t (&s)[4], const std::uint8_t* const (&stages)[4][4],
    const std::uint32_t (&mds)[4][256], std::uint32_t (&keyed)[1024]) noexcept {
  const __m512i iota = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                                       44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25,
                                       24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
                                       2, 1, 0);
  // Words 0 to 7 of the two positions' words in turn, and words 8 to 15.
  const __m512i firstHalves = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
  const __m512i secondHalves = _mm512_set_epi32(31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
  for (int pair = 0; pair < 2; ++pair) {
    // y[c][g]: the bytes x = 64 g to 64 g + 63 through the stages of
    // position 2 pair + c.
    __m512i y[2][4];
    for (int c = 0; c < 2; ++c) {
      const int b = 2 * pair + c;
      for (int g = 0; g < 4; ++g) y[c][g] = _mm512_add_epi8(iota, _mm512_set1_epi8(static_cast<char>(64 * g)));
      for (int i = k - 1; i >= 0; --i) {
        const std::uint8_t* const q = stages[b][3 - i];
        const __m512i q0 = _mm512_loadu_si512(q), q1 = _mm512_loadu_si512(q + 64);
        const __m512i q2 = _mm512_loadu_si512(q + 128), q3 = _mm512_loadu_si512(q + 192);
        const __m512i key = _mm512_set1_epi8(static_cast<char>(s[i] >> (8 * b)));
        for (int g = 0; g < 4; ++g) {
          const __m512i low = _mm512_permutex2var_epi8(q0, y[c][g], q1);
          const __m512i high = _mm512_permutex2var_epi8(q2, y[c][g], q3);
          y[c][g] = _mm512_xor_si512(_mm512_mask_blend_epi8(_mm512_movepi8_mask(y[c][g]), low, high), key);
        }
      }
    }
    std::uint32_t* const out = keyed + 512 * pair;
    for (int g = 0; g < 4; ++g) {
      for (int quarter = 0; quarter < 4; ++quarter) {
        __m512i words[2];
        for (int c = 0; c < 2; ++c) {
          __m128i part;
          switch (quarter) {
            case 0: part = _mm512_extracti32x4_epi32(y[c][g], 0); break;
            case 1: part = _mm512_extracti32x4_epi32(y[c][g], 1); break;
            case 2: part = _mm512_extracti32x4_epi32(y[c][g], 2); break;
            default: part = _mm512_extracti32x4_epi32(y[c][g], 3); break;
          }
          words[c] = _mm512_i32gather_epi32(_mm512_cvtepu8_epi32(part), mds[2 * pair + c], 4);
        }
        std::uint32_t* const to = out + 2 * (64 * g + 16 * quarter);
        _mm512_storeu_si512(to, _mm512_permutex2var_epi32(words[0], firstHalves, words[1]));
        _mm512_storeu_si512(to + 16, _mm512_permutex2var_epi32(words[0], secondHalves, words[1]));
      }
    }
  }
}

#else

void BuildKeyedTable(int, const std::uint32_t (&)[4], const std::uint8_t* const (&)[4][4],
                     const std::uint32_t (&)[4][256], std::uint32_t (&)[1024]) noexcept {}

#endif

}  // namespace vestrane::twofish_avx512
