// VSNbase64_avx2.h - Base64 of whole blocks with AVX2; call only when
// UsableCpuFeatures().Avx2 is true. Each does the leading part it can and
// leaves the rest to the scalar code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vestrane::base64_avx2 {

// Encodes the longest prefix of in that is a multiple of 24 bytes, and may
// rewrite characters the scalar code writes the same; returns the number of
// bytes encoded (a multiple of 3; out holds 4 / 3 characters per byte).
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
