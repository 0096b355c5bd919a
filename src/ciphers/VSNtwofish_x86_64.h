// VSNtwofish_x86_64.h - many-line CFB-8 for Twofish in x86-64 assembly,
// compiled for x86-64 only; call only when UsableCpuFeatures().X86_64 is true.
#pragma once

#include <cstdint>
#include <span>

#include "framework/VSNcpu.h"
#include "framework/VSNcrypt.h"

#if VSN_X86_64_KERNELS

namespace vestrane::twofish_x86_64 {

// CFB-8 of every line from the 16-byte initVector under the expanded key and
// the keyed g tables.
void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint32_t (&expandedKey)[40], const std::uint32_t (&keyedTable)[1024]);

}  // namespace vestrane::twofish_x86_64

#endif
