// VSNrijndael_avx512.h - many-line CFB-8 with bitsliced AES on AVX-512, for
// x86-64 processors that have AVX-512 but no AES instructions (virtual
// machines of the x86-64-v4 level, for one): constant time, no table.
#pragma once

#include <cstdint>
#include <span>

#include "framework/VSNcrypt.h"

namespace vestrane::rijndael_avx512 {

// Whether the processor has the AVX-512 subset the kernel needs beyond F (BW).
bool Usable() noexcept;

// CFB-8 of every line from initVector under the rounds + 1 round keys at
// roundKeys (16 bytes each, FIPS 197 byte order). Only where Usable() and
// AVX-512 may run.
void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds);

}  // namespace vestrane::rijndael_avx512
