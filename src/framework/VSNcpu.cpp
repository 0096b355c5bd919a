// VSNcpu.cpp - processor feature detection.
#include "framework/VSNcpu.h"

#include <atomic>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define VSN_CPU_X86 1
#else
#define VSN_CPU_X86 0
#endif

namespace vestrane {
namespace {

std::atomic<bool> allowAesNi{true};
std::atomic<bool> allowAvx2{true};
std::atomic<bool> allowVaes{true};

#if VSN_CPU_X86
// VAES (CPUID leaf 7, ECX bit 9) with the operating system saving the SSE and
// YMM state (OSXSAVE, then XCR0 bits 1 and 2).
bool HasVaes() {
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1u << 27)) == 0) return false;
  unsigned xcr0Low, xcr0High;
  __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  if ((xcr0Low & 6u) != 6u) return false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return (c & (1u << 9)) != 0;
}
#endif

}  // namespace

TCpuFeatures DetectedCpuFeatures() noexcept {
  static const TCpuFeatures detected = [] {
    TCpuFeatures f;
#if VSN_CPU_X86
    __builtin_cpu_init();
    f.AesNi = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
    f.Avx2 = __builtin_cpu_supports("avx2");
    f.Vaes = f.AesNi && f.Avx2 && HasVaes();
#endif
    return f;
  }();
  return detected;
}

TCpuFeatures UsableCpuFeatures() noexcept {
  TCpuFeatures f = DetectedCpuFeatures();
  f.AesNi = f.AesNi && allowAesNi.load(std::memory_order_relaxed);
  f.Avx2 = f.Avx2 && allowAvx2.load(std::memory_order_relaxed);
  f.Vaes = f.Vaes && allowVaes.load(std::memory_order_relaxed);
  return f;
}

void RestrictCpuFeatures(const TCpuFeatures& allowed) noexcept {
  allowAesNi.store(allowed.AesNi, std::memory_order_relaxed);
  allowAvx2.store(allowed.Avx2, std::memory_order_relaxed);
  allowVaes.store(allowed.Vaes, std::memory_order_relaxed);
}

}  // namespace vestrane
