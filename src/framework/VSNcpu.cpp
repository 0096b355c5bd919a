// VSNcpu.cpp - processor feature detection.
#include "framework/VSNcpu.h"

#include <atomic>

namespace vestrane {
namespace {

std::atomic<bool> allowAesNi{true};
std::atomic<bool> allowAvx2{true};
std::atomic<bool> allowX86_64{true};

}  // namespace

TCpuFeatures DetectedCpuFeatures() noexcept {
  static const TCpuFeatures detected = [] {
    TCpuFeatures f;
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    f.AesNi = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
    f.Avx2 = __builtin_cpu_supports("avx2");
#endif
    f.X86_64 = VSN_X86_64_KERNELS == 1;
    return f;
  }();
  return detected;
}

TCpuFeatures UsableCpuFeatures() noexcept {
  TCpuFeatures f = DetectedCpuFeatures();
  f.AesNi = f.AesNi && allowAesNi.load(std::memory_order_relaxed);
  f.Avx2 = f.Avx2 && allowAvx2.load(std::memory_order_relaxed);
  f.X86_64 = f.X86_64 && allowX86_64.load(std::memory_order_relaxed);
  return f;
}

void RestrictCpuFeatures(const TCpuFeatures& allowed) noexcept {
  allowAesNi.store(allowed.AesNi, std::memory_order_relaxed);
  allowAvx2.store(allowed.Avx2, std::memory_order_relaxed);
  allowX86_64.store(allowed.X86_64, std::memory_order_relaxed);
}

}  // namespace vestrane
