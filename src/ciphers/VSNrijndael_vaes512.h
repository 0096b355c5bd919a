// VSNrijndael_vaes512.h - many-line CFB-8 with the 512-bit AES instructions
// (VAES with AVX-512); call only when UsableCpuFeatures() has Vaes and Avx512
// and Usable() is true.
#pragma once

#include <cstdint>
#include <span>

#include "framework/VSNcrypt.h"

namespace vestrane::vaes512 {

// The AVX-512 subset the kernel needs beyond AVX-512 F: BW (byte shifts and
// alignments of 512-bit registers).
bool Usable() noexcept;

// CFB-8 of every line from initVector under the rounds + 1 round keys at
// roundKeys (16 bytes each, FIPS 197 byte order).
void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds);

}  // namespace vestrane::vaes512
