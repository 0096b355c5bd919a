// VSNplausible_avx2.h - the sums of the plausibility judgement over a line
// with AVX2; call only when UsableCpuFeatures().Avx2 (framework/VSNcpu.h) is
// true.
#pragma once

#include <cstddef>

#include "engine/VSNplausible_classes.h"

namespace vestrane::plausible_avx2 {

using plausible_detail::TSums;
TSums Sum(const unsigned char* bytes, std::size_t size) noexcept;

}  // namespace vestrane::plausible_avx2
