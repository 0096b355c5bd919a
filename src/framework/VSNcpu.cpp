// VSNcpu.cpp - processor feature detection.
#include "framework/VSNcpu.h"

#include <atomic>
#include <cstdint>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define VSN_CPU_X86 1
#else
#define VSN_CPU_X86 0
#endif

namespace vestrane {
namespace {

using namespace cpu_detail;

// What is allowed, as bits; the usable features are these and the detected
// ones, recomputed whenever either is set.
std::atomic<unsigned> allowed{kAesNi | kAvx2 | kVaes | kX86_64 | kAvx512};

unsigned Bits(const TCpuFeatures& f) {
  return (f.AesNi ? kAesNi : 0) | (f.Avx2 ? kAvx2 : 0) | (f.Vaes ? kVaes : 0) | (f.X86_64 ? kX86_64 : 0) |
         (f.Avx512 ? kAvx512 : 0);
}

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

// AVX-512 F (CPUID leaf 7, EBX bit 16) with the operating system saving the
// SSE, YMM, mask and ZMM state (OSXSAVE, then XCR0 bits 1, 2 and 5 to 7).
bool HasAvx512() {
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1u << 27)) == 0) return false;
  unsigned xcr0Low, xcr0High;
  __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  if ((xcr0Low & 0xe6u) != 0xe6u) return false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return (b & (1u << 16)) != 0;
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
    f.Avx512 = f.Avx2 && HasAvx512();
#endif
    f.X86_64 = VSN_X86_64_KERNELS == 1;
    return f;
  }();
  return detected;
}

bool HasAvx512BytePermutes() noexcept {
#if VSN_X86_64_KERNELS
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  }();
  return has;
#else
  return false;
#endif
}

namespace {

unsigned DetectedBits() {
  static const unsigned detected = Bits(DetectedCpuFeatures());
  return detected;
}

}  // namespace

namespace cpu_detail {

// The first query: a restriction made meanwhile stands.
unsigned DetectUsable() noexcept {
  unsigned expected = kUnknown;
  const unsigned bits = DetectedBits() & allowed.load(std::memory_order_relaxed);
  return usable.compare_exchange_strong(expected, bits, std::memory_order_relaxed) ? bits : expected;
}

}  // namespace cpu_detail

void RestrictCpuFeatures(const TCpuFeatures& features) noexcept {
  allowed.store(Bits(features), std::memory_order_relaxed);
  usable.store(DetectedBits() & Bits(features), std::memory_order_relaxed);
}

bool Avx512BytePermutesUsable() noexcept { return UsableCpuFeatures().Avx512 && HasAvx512BytePermutes(); }

}  // namespace vestrane
