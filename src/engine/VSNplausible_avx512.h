// VSNplausible_avx512.h - the sums of the plausibility judgement over a line
// with AVX-512 VBMI; call only when Avx512BytePermutesUsable()
// (framework/VSNcpu.h) is true.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vestrane::plausible_avx512 {

struct TSums {
  std::uint64_t WeightsPlusBias;  // of every byte (VSNplausible_classes.h)
  std::uint64_t Controls;         // control and undefined bytes
  std::uint64_t High;             // other bytes of 0x80 and above
  std::uint64_t CaseChanges;      // upper-case letters straight after a lower-case one
};
TSums Sum(const unsigned char* bytes, std::size_t size) noexcept;

}  // namespace vestrane::plausible_avx512
