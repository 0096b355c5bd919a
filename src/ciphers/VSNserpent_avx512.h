// VSNserpent_avx512.h - many-line CFB-8 for Serpent with AVX-512, compiled for
// x86-64 only; call only when UsableCpuFeatures().Avx512 is true.
#pragma once

#include <cstdint>
#include <span>

#include "framework/VSNcpu.h"
#include "framework/VSNcrypt.h"

#if VSN_X86_64_KERNELS

namespace vestrane::serpent_avx512 {

// CFB-8 of every line from the 16-byte initVector under the subkeys K0 to K32.
void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint32_t (&subKeys)[33][4]);

}  // namespace vestrane::serpent_avx512

#endif
