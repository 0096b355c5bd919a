// VSNtextformat_avx512.cpp - the breaks of a piece 64 bytes at a time: two
// compares give the CR and LF masks, the last block is read under a mask,
// and a byte compress (VBMI2) gathers the positions. Only the function marked
// with the target attribute uses AVX-512.
#include "engine/VSNtextformat_avx512.h"

#include "engine/VSNtextformat.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__)
#include "framework/VSNimmintrin.h"
#endif

namespace vestrane::textformat_avx512 {

#if defined(__x86_64__)

__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2,popcnt"))) std::size_t ListBreaks(
    std::string_view piece, std::vector<std::uint32_t>& breaks) {
  const __m512i crs = _mm512_set1_epi8('\r'), lfs = _mm512_set1_epi8('\n');
  alignas(64) static constexpr std::uint8_t kIota[64] = {
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
      22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
      44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
  const __m512i iota = _mm512_load_si512(kIota);
  std::size_t n = 0;
  std::uint64_t crBefore = 0;  // bit 0: the byte before the block is a CR
  using textformat_detail::kBreakGroup;
  for (std::size_t group = 0; group < piece.size(); group += kBreakGroup) {
    textformat_detail::MakeRoomForGroup(breaks, n);
    std::uint32_t* const list = breaks.data();
    const std::size_t groupEnd = std::min(piece.size(), group + kBreakGroup);
    for (std::size_t at = group; at < groupEnd; at += 64) {
      const __m512i x =
          piece.size() - at >= 64
              ? _mm512_loadu_si512(piece.data() + at)
              : _mm512_maskz_loadu_epi8(_cvtu64_mask64(_bzhi_u64(~0ull, static_cast<unsigned>(piece.size() - at))),
                                        piece.data() + at);
      std::uint64_t cr = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(x, crs));
      std::uint64_t lf = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(x, lfs));
      // The masks stay in general registers: folded into a masked compare,
      // the CR carried from the block before would chain every block's
      // compare to the one before, through two mask moves each.
      __asm__("" : "+r"(cr), "+r"(lf));
      const std::uint64_t bits = textformat_detail::BreakBits(cr, lf, crBefore);
      crBefore = cr >> 63;
      const std::size_t count = static_cast<std::size_t>(__builtin_popcountll(bits));
      std::uint32_t* const out = list + n;
      // The block's break positions as bytes, in order, widened to 32 bits
      // and offset by the block's: sixteen whatever their number (those past
      // it lie beyond the result), more only for a block of short lines.
      const __m512i places = _mm512_maskz_compress_epi8(_cvtu64_mask64(bits), iota);
      const __m512i base = _mm512_set1_epi32(static_cast<int>(at));
      _mm512_storeu_si512(out, _mm512_add_epi32(base, _mm512_cvtepu8_epi32(_mm512_castsi512_si128(places))));
      if (count > 16) [[unlikely]] {
        _mm512_storeu_si512(out + 16,
                            _mm512_add_epi32(base, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(places, 1))));
        _mm512_storeu_si512(out + 32,
                            _mm512_add_epi32(base, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(places, 2))));
        _mm512_storeu_si512(out + 48,
                            _mm512_add_epi32(base, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(places, 3))));
      }
      n += count;
    }
  }
  return n;
}

#else

std::size_t ListBreaks(std::string_view, std::vector<std::uint32_t>&) {
  return 0;
}

#endif

}  // namespace vestrane::textformat_avx512
