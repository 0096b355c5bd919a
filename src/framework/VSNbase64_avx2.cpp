// VSNbase64_avx2.cpp - Base64 with AVX2, after the methods of Wojciech Mula
// and Daniel Lemire: 24 bytes become 32 characters by one shuffle, two
// multiplications that move the 6-bit fields into bytes, and a table lookup
// by shuffle that adds each field's offset in the alphabet; decoding checks
// and translates 32 characters by lookups on their nibbles and packs the
// fields back by two multiply-adds. Only the functions marked with the target
// attribute use AVX2.
#include "framework/VSNbase64_avx2.h"

#include <cstring>
#include <initializer_list>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vestrane::base64_avx2 {

#if defined(__x86_64__)

#define VSN_AVX2 __attribute__((target("avx2")))

namespace {

// 24 bytes at in (read exactly) to 32 characters at out.
VSN_AVX2 inline void EncodeBlock(const std::uint8_t* in, char* out) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
  const __m256i bytes = _mm256_set_m128i(hi, lo);
  // Each group of three bytes a, b, c to the 32-bit word (b, a, c, b); the
  // high half's groups start at byte 4 of its 16 (byte 12 of the block).
  const __m256i groups = _mm256_shuffle_epi8(
      bytes, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                              5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14));
  // The four 6-bit fields of each word to the low bits of its four bytes.
  const __m256i ac = _mm256_mulhi_epu16(_mm256_and_si256(groups, _mm256_set1_epi32(0x0FC0FC00)),
                                        _mm256_set1_epi32(0x04000040));
  const __m256i bd = _mm256_mullo_epi16(_mm256_and_si256(groups, _mm256_set1_epi32(0x003F03F0)),
                                        _mm256_set1_epi32(0x01000010));
  const __m256i fields = _mm256_or_si256(ac, bd);
  // The offset from field to letter: A-Z (0-25), a-z (26-51), 0-9 (52-61),
  // + (62) and / (63), picked by a shuffle on an index of 0 to 13.
  __m256i index = _mm256_subs_epu8(fields, _mm256_set1_epi8(51));
  const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), fields);
  index = _mm256_or_si256(index, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
  const __m256i offsets = _mm256_setr_epi8(
      'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
      '+' - 62, '/' - 63, 'A', 0, 0,  //
      'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
      '+' - 62, '/' - 63, 'A', 0, 0);
  const __m256i text = _mm256_add_epi8(fields, _mm256_shuffle_epi8(offsets, index));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), text);
}

}  // namespace

VSN_AVX2 std::size_t Encode(const std::uint8_t* in, std::size_t size, char* out) noexcept {
  if (size < 24) return 0;
  std::size_t i = 0;
  for (; i + 24 <= size; i += 24) EncodeBlock(in + i, out + i / 3 * 4);
  // The last whole groups of three once more, overlapping what is done.
  const std::size_t whole = size - size % 3;
  if (whole > i) {
    EncodeBlock(in + whole - 24, out + (whole - 24) / 3 * 4);
    i = whole;
  }
  return i;
}

namespace {

// 32 characters at in to 24 bytes at out, if they are all letters of the
// alphabet (otherwise nothing is written); values receives their values.
VSN_AVX2 inline bool DecodeBlock(const std::uint8_t* in, std::uint8_t* out, __m256i& values) {
  // Nibble classes: a character is a letter of the alphabet exactly when the
  // classes of its low and its high nibble have no bit in common.
  const __m256i lowClasses = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                              0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                              0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i highClasses = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // The value minus the character, by the high nibble ("/" has its own).
  const __m256i shifts = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                          0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
  const __m256i lowClass = _mm256_shuffle_epi8(lowClasses, _mm256_and_si256(text, nibble));
  const __m256i highClass = _mm256_shuffle_epi8(highClasses, high);
  if (_mm256_testz_si256(lowClass, highClass) == 0) return false;
  const __m256i slash = _mm256_cmpeq_epi8(text, _mm256_set1_epi8('/'));
  values = _mm256_add_epi8(text, _mm256_shuffle_epi8(shifts, _mm256_add_epi8(slash, high)));
  // Four 6-bit values to three bytes: pairs to 12 bits, then to 24 bits,
  // then the bytes of each word into order and the two halves together.
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i ordered = _mm256_shuffle_epi8(
      words, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                              2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  const __m256i packed = _mm256_permutevar8x32_epi32(ordered, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
  return true;
}

}  // namespace

VSN_AVX2 std::size_t Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                            std::uint8_t last[4]) noexcept {
  std::size_t i = 0;
  __m256i values = _mm256_setzero_si256();
  while (i + 32 <= size && DecodeBlock(in + i, out + i / 4 * 3, values)) i += 32;
  // The last 32 characters once more, overlapping what is done, or those
  // before the last group (which usually holds the padding) - provided the
  // characters from there on are not yet overwritten by bytes (which reach
  // up to 3 / 4 of what is done) and the whole groups line up.
  if (i == size - size % 32 && i != 0 && i != size) {
    for (const std::size_t end : {size - size % 4, size - size % 4 - 4}) {
      if (end < i + 4 || end < 32) continue;
      const std::size_t start = end - 32;
      if (start < i / 4 * 3 || start % 4 != 0) continue;
      if (DecodeBlock(in + start, out + start / 4 * 3, values)) {
        i = end;
        break;
      }
    }
  }
  if (i != 0) {
    const auto lastFour = static_cast<std::uint32_t>(_mm256_extract_epi32(values, 7));
    std::memcpy(last, &lastFour, 4);
  }
  return i;
}

#else

std::size_t Encode(const std::uint8_t*, std::size_t, char*) noexcept { return 0; }
std::size_t Decode(const std::uint8_t*, std::size_t, std::uint8_t*, std::uint8_t*) noexcept { return 0; }

#endif

}  // namespace vestrane::base64_avx2
