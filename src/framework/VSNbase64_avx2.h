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

// Decodes 32-character blocks of plain Base64 (the 64 letters only) from the
// start, stopping at the first block with any other character; out may be in.
// Returns the number of characters decoded (a multiple of 32; 3 bytes written
// per 4 characters); last holds the values of the last four of them.
std::size_t Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::uint8_t last[4]) noexcept;

}  // namespace vestrane::base64_avx2
