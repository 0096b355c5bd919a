// VSNbase64.cpp - Base64 encoding and the lenient decoder.
#include "framework/VSNbase64.h"

#include <array>

#include "framework/VSNbase64_avx2.h"
#include "framework/VSNbase64_avx512.h"
#include "framework/VSNcpu.h"

namespace vestrane {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kPad = kBase64PadValue;  // value of "=" in the arithmetic
constexpr std::uint8_t kSkip = 254;     // a character outside the alphabet

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kSkip;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  table[static_cast<unsigned char>('=')] = kPad;
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = MakeDecodeTable();

// The SIMD code Base64 takes now: the AVX-512 text path (VSNcpu.h), else
// AVX2, else none.
enum class TCode { Avx512, Avx2, Portable };
TCode UsableCode() noexcept {
  if (Avx512TextPathUsable()) return TCode::Avx512;
  return UsableCpuFeatures().Avx2 ? TCode::Avx2 : TCode::Portable;
}

// Its name, as the paths are named.
std::string_view PathName() noexcept {
  switch (UsableCode()) {
    case TCode::Avx512:
      return "avx512";
    case TCode::Avx2:
      return "avx2";
    case TCode::Portable:
      break;
  }
  return "portable";
}

std::size_t Encode(const std::uint8_t* in, char* out, std::size_t size) noexcept {
  const TCode code = UsableCode();
  if (code == TCode::Avx512) return base64_avx512::Encode(in, size, out);
  if (code == TCode::Avx2 && size >= 24) return base64_avx2::Encode(in, size, out);
  std::size_t i = 0;
  std::size_t o = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  const std::size_t rest = size - i;
  if (rest == 1) {
    out[o++] = kAlphabet[in[i] >> 2];
    out[o++] = kAlphabet[(in[i] & 3) << 4];
    out[o++] = '=';
    out[o++] = '=';
  } else if (rest == 2) {
    out[o++] = kAlphabet[in[i] >> 2];
    out[o++] = kAlphabet[((in[i] & 3) << 4) | (in[i + 1] >> 4)];
    out[o++] = kAlphabet[(in[i + 1] & 15) << 2];
    out[o++] = '=';
  }
  return o;
}

// Reads the first 4 * (size / 4) characters in groups of four. A character
// outside the alphabet leaves its position with the value that position had
// in the previous group (zero before the first group); "=" is the marker 255
// and ends the group's output early.
//
// Plain Base64 goes through the AVX-512 or the AVX2 code where there is one,
// as far as it reaches (a whole line of it, padding included); the rest
// continues here from the values of its last group.

std::size_t Decode(const std::uint8_t* in, std::uint8_t* out, std::size_t size) noexcept {
  std::uint8_t x[4] = {0, 0, 0, 0};
  const std::size_t groups = size / 4;
  const TCode code = UsableCode();
  const base64_avx2::TDecoded done = code == TCode::Avx512 ? base64_avx512::Decode(in, 4 * groups, out, x)
                                     : code == TCode::Avx2 ? base64_avx2::Decode(in, 4 * groups, out, x)
                                                           : base64_avx2::TDecoded{0, 0};
  std::size_t o = done.Bytes;
  in += done.Chars;
  for (std::size_t g = done.Chars / 4; g < groups; ++g, in += 4) {
    for (int k = 0; k < 4; ++k) {
      const std::uint8_t v = kDecode[in[k]];
      if (v != kSkip) x[k] = v;
    }
    out[o++] = static_cast<std::uint8_t>((x[0] << 2) | (x[1] >> 4));
    if (x[2] == kPad) continue;
    out[o++] = static_cast<std::uint8_t>((x[1] << 4) | (x[2] >> 2));
    if (x[3] == kPad) continue;
    out[o++] = static_cast<std::uint8_t>((x[2] << 6) | x[3]);
  }
  return o;
}

}  // namespace

std::string_view Base64DecoderPath() noexcept {
  return PathName();
}

std::string_view Base64EncoderPath() noexcept {
  return PathName();
}

std::uint32_t Base64EncodeBuffer(const void* in, void* out, std::uint32_t size) noexcept {
  return static_cast<std::uint32_t>(Encode(static_cast<const std::uint8_t*>(in), static_cast<char*>(out), size));
}

std::uint32_t Base64DecodeBuffer(const void* in, void* out, std::uint32_t size) noexcept {
  return static_cast<std::uint32_t>(
      Decode(static_cast<const std::uint8_t*>(in), static_cast<std::uint8_t*>(out), size));
}

std::string Base64EncodeText(std::string_view text) {
  std::string result(Base64EncodedLength(text.size()), '\0');
  Encode(reinterpret_cast<const std::uint8_t*>(text.data()), result.data(), text.size());
  return result;
}

std::string Base64DecodeText(std::string_view text) {
  std::string result(Base64DecodedMaxLength(text.size()), '\0');
  const std::size_t n = Decode(reinterpret_cast<const std::uint8_t*>(text.data()),
                               reinterpret_cast<std::uint8_t*>(result.data()), text.size());
  result.resize(n);
  return result;
}

void Base64DecodeInPlace(std::string& text) noexcept {
  text.resize(Base64DecodeInPlace(text.data(), text.size()));
}

std::size_t Base64EncodeTo(const void* in, std::size_t size, char* out) noexcept {
  return Encode(static_cast<const std::uint8_t*>(in), out, size);
}

std::size_t Base64DecodeInPlace(char* text, std::size_t size) noexcept { return Base64DecodeTo(text, size, text); }

std::size_t Base64DecodeTo(const char* text, std::size_t size, void* out) noexcept {
  return Decode(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint8_t*>(out), size);
}

int Base64ValueOf(char c) noexcept {
  const std::uint8_t v = kDecode[static_cast<unsigned char>(c)];
  return v == kSkip ? -1 : v;
}

char Base64CharOf(std::uint8_t value) noexcept {
  return value == kPad ? '=' : kAlphabet[value & 63];
}

}  // namespace vestrane
