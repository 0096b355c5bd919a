// VSNplausible_avx512.h - the plausibility score of a run of bytes, 64 at a
// time with AVX-512 VBMI (see VSNplausible_avx512.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vestrane::plausible_avx512 {

// Whether the AVX-512 text path is usable (Avx512TextPathUsable), so a
// decode scores its text with the same instructions it decodes it with.
bool Usable() noexcept;

// The sum of the weights of bytes[0, n), the first scored after bytes of the
// classes c2, c1: the same as the portable loop.
std::int64_t Score(const unsigned char* bytes, std::size_t n, unsigned c2, unsigned c1) noexcept;

}  // namespace vestrane::plausible_avx512
