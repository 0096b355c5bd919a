// VSNcpu.cpp - processor feature detection.
#include "framework/VSNcpu.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define VSN_CPU_X86 1
#else
#define VSN_CPU_X86 0
#endif

namespace vestrane {
namespace {

// The features as bits, so that a query is two loads and an AND (a struct
// assembled byte by byte on the stack would stall every caller on reading it).
constexpr unsigned kAesNi = 1, kAvx2 = 2, kVaes = 4, kX86_64 = 8, kAvx512 = 16;
std::atomic<unsigned> allowed{kAesNi | kAvx2 | kVaes | kX86_64 | kAvx512};

unsigned Bits(const TCpuFeatures& f) {
  return (f.AesNi ? kAesNi : 0) | (f.Avx2 ? kAvx2 : 0) | (f.Vaes ? kVaes : 0) | (f.X86_64 ? kX86_64 : 0) |
         (f.Avx512 ? kAvx512 : 0);
}

// The struct's bools are its five bytes in order: bit k goes to byte k.
TCpuFeatures FromBits(unsigned bits) {
  static_assert(sizeof(TCpuFeatures) == 5);
  std::uint64_t bytes = 0;
  for (unsigned k = 0; k < 5; ++k) {
    const std::uint64_t bit = (bits >> k) & 1u;
    bytes |= std::endian::native == std::endian::little ? bit << (8 * k) : bit << (8 * (7 - k));
  }
  TCpuFeatures f;
  std::memcpy(static_cast<void*>(&f), &bytes, sizeof f);
  return f;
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

TCpuFeatures UsableCpuFeatures() noexcept {
  static const unsigned detected = Bits(DetectedCpuFeatures());
  return FromBits(detected & allowed.load(std::memory_order_relaxed));
}

void RestrictCpuFeatures(const TCpuFeatures& features) noexcept {
  allowed.store(Bits(features), std::memory_order_relaxed);
}

}  // namespace vestrane
