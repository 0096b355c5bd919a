// VSNplausible_avx512.h - the sums of the plausibility judgement over a line
// with AVX-512 VBMI; call only when Avx512BytePermutesUsable()
// (framework/VSNcpu.h) is true.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/VSNplausible_classes.h"

namespace vestrane::plausible_avx512 {

using plausible_detail::TSums;
TSums Sum(const unsigned char* bytes, std::size_t size) noexcept;

}  // namespace vestrane::plausible_avx512
