// VSNbase64_avx512.h - Base64 of whole lines with AVX-512 VBMI; call
// only when Avx512TextPathUsable() (framework/VSNcpu.h) is true.
// Decoding leaves to the scalar code what it cannot do, as the AVX2 decoder
// does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/VSNbase64_avx2.h"

namespace vestrane::base64_avx512 {

// As base64_avx2::Decode, in blocks of 64 characters and for any length:
// plain Base64 from the start, stopping before the first block with any other
// character; out may be in.
base64_avx2::TDecoded Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                             std::uint8_t last[4]) noexcept;
// Encodes all of in, padding included, into 4 * ((size + 2) / 3) characters
// at out; returns their number.
std::size_t Encode(const std::uint8_t* in, std::size_t size, char* out) noexcept;

}  // namespace vestrane::base64_avx512
