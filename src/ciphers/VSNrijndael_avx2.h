// VSNrijndael_avx2.h - many-line CFB-8 with bitsliced AES on AVX2, for
// x86-64 processors that have AVX2 but no AES instructions (virtual machines
// of the x86-64-v3 level, for one): constant time, no table.
#pragma once

#include <cstdint>
#include <span>

#include "framework/VSNcrypt.h"

namespace vestrane::rijndael_avx2 {

// CFB-8 of every line from initVector under the rounds + 1 round keys at
// roundKeys (16 bytes each, FIPS 197 byte order). Only for a processor with
// AVX2.
void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds);

}  // namespace vestrane::rijndael_avx2
