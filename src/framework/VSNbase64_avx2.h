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

}  // namespace vestrane::base64_avx2
