// VSNrijndael_vaes.h - many-line CFB-8 with the 256-bit AES instructions
// (VAES); call only when UsableCpuFeatures().Vaes is true.
#pragma once

#include <cstdint>
#include <span>

#include "framework/VSNcrypt.h"

namespace vestrane::vaes {

// CFB-8 of every line from initVector under the rounds + 1 round keys at
// roundKeys (16 bytes each, FIPS 197 byte order).
void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds);

}  // namespace vestrane::vaes
