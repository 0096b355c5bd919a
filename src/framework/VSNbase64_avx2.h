// VSNbase64_avx2.h - Base64 of whole lines with AVX2; call only when
// UsableCpuFeatures().Avx2 is true. Each leaves to the scalar code what it
// cannot do.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vestrane::base64_avx2 {

// Encodes all of in, padding included, if it holds at least 24 bytes (and
// nothing otherwise); returns the number of characters written.
std::size_t Encode(const std::uint8_t* in, std::size_t size, char* out) noexcept;

// Decodes plain Base64 (the 64 letters only, and "=" in the third or fourth
// place of the last whole group) from the start in blocks of 32 characters,
// stopping before the first block with any other character and doing nothing
// below 32 characters; out may be in. Writes exactly the bytes the scalar
// code writes for the characters decoded; last receives the values of the
// last group decoded ("=" as 255) for the scalar code to go on from.
struct TDecoded {
  std::size_t Chars;  // characters decoded, a multiple of 4
  std::size_t Bytes;  // bytes written
};
TDecoded Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::uint8_t last[4]) noexcept;

// The bytes a last group leaves out of its three for its padding, pads: bit 0
// a "=" in its third place, bit 1 in its fourth. "=" third gives one byte,
// "=" fourth (only) two. A two-bit table, so that the SIMD decoders need no
// branch on the padding, which follows a line's length and no predictor
// knows.
constexpr unsigned PaddingDrop(unsigned pads) noexcept { return (0x98u >> (2 * pads)) & 3u; }
static_assert(PaddingDrop(0) == 0 && PaddingDrop(1) == 2 && PaddingDrop(2) == 1 && PaddingDrop(3) == 2);

}  // namespace vestrane::base64_avx2
