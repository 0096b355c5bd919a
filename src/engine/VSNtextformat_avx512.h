// VSNtextformat_avx512.h - the break list of ListBreaks (VSNtextformat.h)
// with AVX-512; call only when Avx512TextPathUsable() (framework/VSNcpu.h)
// is true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vestrane::textformat_avx512 {

std::size_t ListBreaks(std::string_view piece, std::vector<std::uint32_t>& breaks);

}  // namespace vestrane::textformat_avx512
