// VSNcpu.h - the processor features the fast paths may use, detected once at
// run time. Tests restrict them to force each path, so the portable code stays
// tested on processors that have the features.
#pragma once

namespace vestrane {

struct TCpuFeatures {
  bool AesNi = false;  // AES-NI with SSE4.1
  bool Avx2 = false;
  bool Vaes = false;  // 256-bit AES instructions (VAES with AVX2), the system saving the YMM registers
};

// What the processor offers.
TCpuFeatures DetectedCpuFeatures() noexcept;
// What the processor offers and is allowed.
TCpuFeatures UsableCpuFeatures() noexcept;
// Allows only the features set in allowed (all are allowed at start).
void RestrictCpuFeatures(const TCpuFeatures& allowed) noexcept;

}  // namespace vestrane
