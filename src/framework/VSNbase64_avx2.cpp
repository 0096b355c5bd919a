// VSNbase64_avx2.cpp - Base64 with AVX2, after the methods of Wojciech Mula
// and Daniel Lemire: 24 bytes become 32 characters by one shuffle, two
// multiplications that move the 6-bit fields into bytes, and a table lookup
// by shuffle that adds each field's offset in the alphabet; decoding checks
// and translates 32 characters by lookups on their nibbles and packs the
// fields back by two multiply-adds. Only the functions marked with the target
// attribute use AVX2.
#include "framework/VSNbase64_avx2.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vestrane::base64_avx2 {

#if defined(__x86_64__)

#define VSN_AVX2 __attribute__((target("avx2")))

namespace {

// kWindow + n, read as 32 bytes, marks the last n of them (0 <= n <= 32).
alignas(32) constexpr std::uint8_t kWindow[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// 24 bytes at in (read exactly): bytes 0-15 in the low half, 8-23 in the
// high half.
VSN_AVX2 inline __m256i Load24(const std::uint8_t* in) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
  return _mm256_set_m128i(hi, lo);
}

// Each group of three bytes a, b, c to the 32-bit word (b, a, c, b), the
// groups starting shift bytes into the block (the high half's at byte 4 + shift
// of its 16, byte 12 + shift of the block); bytes past the block give zero.
VSN_AVX2 inline __m256i Groups(__m256i bytes, int shift) {
  __m256i order = _mm256_add_epi8(_mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                                   5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14),
                                  _mm256_set1_epi8(static_cast<char>(shift)));
  order = _mm256_or_si256(order, _mm256_cmpgt_epi8(order, _mm256_set1_epi8(15)));
  return _mm256_shuffle_epi8(bytes, order);
}

// Eight words from Groups to their 32 characters.
VSN_AVX2 inline __m256i Letters(__m256i groups) {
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
  return _mm256_add_epi8(fields, _mm256_shuffle_epi8(offsets, index));
}

}  // namespace

// Blocks of 24 bytes from the start; the last block is the last eight groups,
// the last of them cut short where the size is no multiple of three: read as
// the last 24 bytes, its groups start one or two bytes in, the missing bytes
// are zero (as in the scalar code) and their characters become "=". It
// overlaps the block before where the groups are not a multiple of eight and
// writes the same characters there.
VSN_AVX2 std::size_t Encode(const std::uint8_t* in, std::size_t size, char* out) noexcept {
  if (size < 24) return 0;
  char* to = out;
  for (std::size_t i = 0; i + 24 < size; i += 24, to += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), Letters(Groups(Load24(in + i), 0)));
  }
  const int pads = static_cast<int>((3 - size % 3) % 3);
  const std::size_t length = 4 * ((size + 2) / 3);
  const __m256i text = Letters(Groups(Load24(in + size - 24), pads));
  const __m256i padded = _mm256_blendv_epi8(text, _mm256_set1_epi8('='),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kWindow + pads)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + length - 32), padded);
  return length;
}

namespace {

// Nibble classes: a character is a letter of the alphabet exactly when the
// classes of its low and its high nibble have no bit in common.
struct TClasses {
  __m256i Low, High;
};

VSN_AVX2 inline __m256i HighNibbles(__m256i text) {
  return _mm256_and_si256(_mm256_srli_epi32(text, 4), _mm256_set1_epi8(0x0F));
}

VSN_AVX2 inline TClasses ClassesOf(__m256i text) {
  const __m256i lowClasses = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                              0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                              0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i highClasses = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  return {_mm256_shuffle_epi8(lowClasses, _mm256_and_si256(text, _mm256_set1_epi8(0x0F))),
          _mm256_shuffle_epi8(highClasses, HighNibbles(text))};
}

// The values of the letters among 32 characters (others get some value).
VSN_AVX2 inline __m256i ValuesOf(__m256i text) {
  // The value minus the character, by the high nibble ("/" has its own).
  const __m256i shifts = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                          0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i slash = _mm256_cmpeq_epi8(text, _mm256_set1_epi8('/'));
  return _mm256_add_epi8(text, _mm256_shuffle_epi8(shifts, _mm256_add_epi8(slash, HighNibbles(text))));
}

// Eight groups of four 6-bit values to 24 bytes: bytes 0-15 in the low half,
// 16-23 at the start of the high half. Pairs go to 12 bits, then to 24 bits,
// then the bytes of each word into order and the two halves together.
VSN_AVX2 inline __m256i Pack(__m256i values) {
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i ordered = _mm256_shuffle_epi8(
      words, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                              2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  return _mm256_permutevar8x32_epi32(ordered, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
}

// The values of the last group of a block, for the scalar code to go on from.
VSN_AVX2 inline void KeepLastGroup(__m256i values, std::uint8_t last[4]) {
  const auto lastFour = static_cast<std::uint32_t>(_mm256_extract_epi32(values, 7));
  std::memcpy(last, &lastFour, 4);
}

}  // namespace

// Blocks of 32 characters from the start; the last block ends with the last
// whole group and overlaps the one before it where the groups are not a
// multiple of eight. Its characters are read before anything is written, so
// that decoding in place never reads a byte it wrote; those it shares with
// the block before take their values from there. Of its last group, the
// third or the fourth place may be "=": the group then gives one or two bytes
// as in the scalar code (the values after a "=" do not reach those bytes),
// and only those bytes are written.
VSN_AVX2 TDecoded Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::uint8_t last[4]) noexcept {
  const std::size_t end = size - size % 4;
  if (end < 32) return {0, 0};
  const __m256i lastText = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + end - 32));
  __m256i values = _mm256_setzero_si256();
  std::size_t i = 0;
  for (std::uint8_t* to = out; i + 32 < end; i += 32, to += 24) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const TClasses classes = ClassesOf(text);
    if (_mm256_testz_si256(classes.Low, classes.High) == 0) {
      if (i != 0) KeepLastGroup(values, last);
      return {i, i / 4 * 3};
    }
    values = ValuesOf(text);
    const __m256i bytes = Pack(values);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm256_extracti128_si256(bytes, 1));
  }

  const std::size_t fresh = end - i;  // 4 to 32 characters not yet decoded
  const __m256i isFresh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kWindow + fresh));
  const __m256i lastTwo = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1);
  const __m256i pad = _mm256_and_si256(_mm256_cmpeq_epi8(lastText, _mm256_set1_epi8('=')), lastTwo);
  const TClasses classes = ClassesOf(lastText);
  const __m256i strangers = _mm256_andnot_si256(pad, _mm256_and_si256(classes.Low, classes.High));
  if (_mm256_testz_si256(strangers, isFresh) == 0) {
    if (i != 0) KeepLastGroup(values, last);
    return {i, i / 4 * 3};
  }
  // The groups shared with the block before, moved down to their places.
  const __m256i shared = _mm256_permutevar8x32_epi32(
      values, _mm256_min_epu32(_mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                                _mm256_set1_epi32(static_cast<int>(fresh / 4))),
                               _mm256_set1_epi32(7)));
  const __m256i lastValues = _mm256_andnot_si256(pad, ValuesOf(lastText));
  const __m256i bytes = Pack(_mm256_blendv_epi8(shared, lastValues, isFresh));
  const __m128i low = _mm256_castsi256_si128(bytes);
  const __m128i high = _mm256_extracti128_si256(bytes, 1);
  std::uint8_t* const to = out + (end - 32) / 4 * 3;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), low);
  // The last 8 bytes written end drop bytes early: bytes 16 - drop to
  // 24 - drop of the block, the first ones written again.
  const unsigned drop = PaddingDrop(static_cast<unsigned>(_mm256_movemask_epi8(pad)) >> 30);
  const auto before = static_cast<std::uint64_t>(_mm_extract_epi64(low, 1));
  const auto after = static_cast<std::uint64_t>(_mm_cvtsi128_si64(high));
  const std::uint64_t tail = (after << (8 * drop)) | (before >> 1 >> (63 - 8 * drop));
  std::memcpy(to + 16 - drop, &tail, 8);
  const std::size_t written = end / 4 * 3 - drop;
  KeepLastGroup(_mm256_or_si256(lastValues, pad), last);
  return {end, written};
}

#else

std::size_t Encode(const std::uint8_t*, std::size_t, char*) noexcept { return 0; }
TDecoded Decode(const std::uint8_t*, std::size_t, std::uint8_t*, std::uint8_t*) noexcept { return {0, 0}; }

#endif

}  // namespace vestrane::base64_avx2
