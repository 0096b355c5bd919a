// VSNbase64_avx512.cpp - Base64 with AVX-512 VBMI, after Wojciech Mula and
// Daniel Lemire. Decoding: one two-register byte permute translates 64
// characters at once (every character outside the alphabet, "=" among them,
// to a value with its top bit set), two multiply-adds pack the 6-bit fields
// and one more permute puts the 48 bytes in order. Encoding: a byte permute
// spreads 48 bytes over 16 words, one multishift picks the 64 fields and a
// permute of the alphabet gives their characters. The last block is read and
// written under byte masks, so no line is too short and nothing outside the
// line is touched. Only the functions marked with the target attribute use
// AVX-512.
#include "framework/VSNbase64_avx512.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include "framework/VSNimmintrin.h"
#endif

namespace vestrane::base64_avx512 {

using base64_avx2::TDecoded;

#if defined(__x86_64__)

#define VSN_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2")))

namespace {

// The value of each of the 128 ASCII characters, 0x80 for those outside the
// alphabet.
alignas(64) constexpr auto kValues = [] {
  std::array<std::uint8_t, 128> values{};
  for (auto& v : values) v = 0x80;
  for (int i = 0; i < 26; ++i) {
    values['A' + i] = static_cast<std::uint8_t>(i);
    values['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<std::uint8_t>(52 + i);
  values['+'] = 62;
  values['/'] = 63;
  return values;
}();

// Byte 3g + k of the output is byte 2 - k of the 32-bit word of group g.
alignas(64) constexpr auto kOrder = [] {
  std::array<std::uint8_t, 64> order{};
  for (std::size_t p = 0; p < 48; ++p) order[p] = static_cast<std::uint8_t>(4 * (p / 3) + 2 - p % 3);
  return order;
}();

VSN_VBMI inline __mmask64 FirstBytes(std::size_t n) { return _cvtu64_mask64(_bzhi_u64(~0ull, static_cast<unsigned>(n))); }

// Sixteen groups of four 6-bit values to 48 bytes, in order.
VSN_VBMI inline __m512i Pack(__m512i values) {
  const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
  const __m512i words = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
  return _mm512_permutexvar_epi8(_mm512_load_si512(kOrder.data()), words);
}

// The values of group g of a block, for the scalar code to go on from.
VSN_VBMI inline void KeepGroup(__m512i values, std::size_t g, std::uint8_t last[4]) {
  const __m512i group = _mm512_permutexvar_epi32(_mm512_set1_epi32(static_cast<int>(g)), values);
  const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(group)));
  std::memcpy(last, &four, 4);
}

// Each 32-bit word of an encoding block holds the bytes 1, 0, 2, 1 of its
// group of three, so that one multishift picks the four 6-bit fields.
alignas(64) constexpr auto kEncodeOrder = [] {
  std::array<std::uint8_t, 64> order{};
  for (std::size_t g = 0; g < 16; ++g) {
    const auto first = static_cast<std::uint8_t>(3 * g);
    order[4 * g] = static_cast<std::uint8_t>(first + 1);
    order[4 * g + 1] = first;
    order[4 * g + 2] = static_cast<std::uint8_t>(first + 2);
    order[4 * g + 3] = static_cast<std::uint8_t>(first + 1);
  }
  return order;
}();
alignas(64) constexpr char kAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 64 characters of the 48 bytes x.
VSN_VBMI inline __m512i Letters(__m512i x) {
  const __m512i words = _mm512_permutexvar_epi8(_mm512_load_si512(kEncodeOrder.data()), x);
  // Per 64-bit half of two words: the fields at bits 10, 4, 22 and 16 of the
  // first word and 42, 36, 54 and 48 of the second, in character order.
  const __m512i fields = _mm512_multishift_epi64_epi8(_mm512_set1_epi64(0x3036242a1016040a), words);
  return _mm512_permutexvar_epi8(fields, _mm512_load_si512(kAlphabet));
}

}  // namespace

// 48 bytes to 64 characters a block; the last block, of fewer bytes, is read
// and written under masks, its padding put in by a mask of its own, so that
// no line needs the scalar code and nothing past its end is touched.
VSN_VBMI std::size_t Encode(const std::uint8_t* in, std::size_t size, char* out) noexcept {
  std::size_t i = 0;
  char* to = out;
  for (; size - i >= 48; i += 48, to += 64) {
    _mm512_storeu_si512(to, Letters(_mm512_maskz_loadu_epi8(FirstBytes(48), in + i)));
  }
  const std::size_t rest = size - i;  // 0 to 47 bytes
  const std::size_t chars = 4 * ((rest + 2) / 3), pads = (3 - rest % 3) % 3;
  const __m512i letters = Letters(_mm512_maskz_loadu_epi8(FirstBytes(rest), in + i));
  const __mmask64 padding = _kandn_mask64(FirstBytes(chars - pads), FirstBytes(chars));
  _mm512_mask_storeu_epi8(to, FirstBytes(chars), _mm512_mask_mov_epi8(letters, padding, _mm512_set1_epi8('=')));
  return static_cast<std::size_t>(to - out) + chars;
}

// Block by block from the start; each block's characters are read before
// its bytes are written, 48 bytes for 64 characters, so decoding in place
// never reads a byte it wrote. Of the last group, the third or the fourth
// place may be "=": the group then gives one or two bytes as in the scalar
// code, and only those bytes are written.
VSN_VBMI TDecoded Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::uint8_t last[4]) noexcept {
  const std::size_t end = size - size % 4;
  if (end == 0) return {0, 0};
  const __m512i low = _mm512_load_si512(kValues.data()), high = _mm512_load_si512(kValues.data() + 64);
  __m512i values = _mm512_setzero_si512();
  std::size_t i = 0;
  std::uint8_t* to = out;
  for (; i + 64 < end; i += 64, to += 48) {
    const __m512i text = _mm512_loadu_si512(in + i);
    const __m512i v = _mm512_permutex2var_epi8(low, text, high);
    if (_mm512_movepi8_mask(_mm512_or_si512(v, text)) != 0) {
      if (i != 0) KeepGroup(values, 15, last);
      return {i, i / 4 * 3};
    }
    values = v;
    _mm512_mask_storeu_epi8(to, FirstBytes(48), Pack(v));
  }

  const std::size_t fresh = end - i;  // 4 to 64 characters
  const __m512i text = _mm512_maskz_loadu_epi8(FirstBytes(fresh), in + i);
  const __m512i v = _mm512_permutex2var_epi8(low, text, high);
  const __mmask64 third = _cvtu64_mask64(1ull << (fresh - 2)), fourth = _cvtu64_mask64(1ull << (fresh - 1));
  const __mmask64 pad = _kand_mask64(_mm512_cmpeq_epi8_mask(text, _mm512_set1_epi8('=')), _kor_mask64(third, fourth));
  const __mmask64 strangers =
      _kandn_mask64(pad, _kand_mask64(_mm512_movepi8_mask(_mm512_or_si512(v, text)), FirstBytes(fresh)));
  if (!_ktestz_mask64_u8(strangers, strangers)) {
    if (i != 0) KeepGroup(values, 15, last);
    return {i, i / 4 * 3};
  }
  const __m512i lastValues = _mm512_maskz_mov_epi8(_knot_mask64(pad), v);
  const std::size_t written =
      fresh / 4 * 3 - base64_avx2::PaddingDrop(static_cast<unsigned>(_cvtmask64_u64(pad) >> (fresh - 2)));
  _mm512_mask_storeu_epi8(to, FirstBytes(written), Pack(lastValues));
  KeepGroup(_mm512_mask_mov_epi8(lastValues, pad, _mm512_set1_epi8(-1)), fresh / 4 - 1, last);
  return {end, i / 4 * 3 + written};
}

#else

TDecoded Decode(const std::uint8_t*, std::size_t, std::uint8_t*, std::uint8_t*) noexcept { return {0, 0}; }
std::size_t Encode(const std::uint8_t*, std::size_t, char*) noexcept { return 0; }

#endif

}  // namespace vestrane::base64_avx512
