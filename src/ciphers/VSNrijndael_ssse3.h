// VSNrijndael_ssse3.h - many-line CFB-8 with bitsliced AES on SSSE3, for
// x86-64 processors without AES instructions: constant time, no table.
#pragma once

#include <cstdint>
#include <span>

#include "framework/VSNcrypt.h"

namespace vestrane::rijndael_ssse3 {

// CFB-8 of every line from initVector under the rounds + 1 round keys at
// roundKeys (16 bytes each, FIPS 197 byte order).
void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds);

}  // namespace vestrane::rijndael_ssse3
