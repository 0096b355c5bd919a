// VSNmars_mask.h - internal to the MARS key schedule: the mask that marks the
// bits of a multiplication key word lying inside long runs of equal bits.
#pragma once

#include <cstdint>

namespace vestrane::mars {

// Bit l (2 <= l <= 31) of the result is set when bit l of w lies in a run of
// at least ten equal bits and equals both of its neighbours; the bit above bit
// 31 counts as 0, so bit 31 is set when bits 22 to 31 of w are all zero.
constexpr std::uint32_t FixingMask(std::uint32_t w) noexcept {
  // Bit l of Runs(x) is set when bits l to l+9 of x are all one.
  const auto runs = [](std::uint32_t x) {
    std::uint32_t u = x & (x >> 1);
    u &= u >> 2;
    u &= u >> 4;
    return u & (u >> 1) & (u >> 2);
  };
  const std::uint32_t c = runs(w) | runs(~w);
  std::uint32_t m = c;
  for (int s = 1; s <= 9; ++s) m |= c << s;
  m &= (~w ^ (w << 1)) & (~w ^ (w >> 1));
  return m & 0xFFFFFFFCu;
}

}  // namespace vestrane::mars
