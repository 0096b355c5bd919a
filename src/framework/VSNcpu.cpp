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
std::atomic<unsigned> allowed{kAesNi | kAvx2 | kVaes | kX86_64 | kAvx512 | kSsse3 | kBytePermutes};

// Allowing Avx512 allows the byte permutes too.
unsigned Bits(const TCpuFeatures& f) {
  return (f.AesNi ? kAesNi : 0) | (f.Avx2 ? kAvx2 : 0) | (f.Vaes ? kVaes : 0) | (f.X86_64 ? kX86_64 : 0) |
         (f.Avx512 ? kAvx512 | kBytePermutes : 0) | (f.Ssse3 ? kSsse3 : 0);
}

#if VSN_CPU_X86
// The CPUID and XCR0 bits the paths ask about, read once (leaves 0, 1 and 7,
// and XGETBV where the system enables it): where a hypervisor intercepts
// CPUID, each one costs microseconds, so nothing else asks the processor.
struct TCpuid {
  unsigned Leaf1Ecx = 0, Leaf7Ebx = 0, Leaf7Ecx = 0;
  unsigned Xcr0 = 0;  // the low half, all that is asked

  bool Leaf1(int bit) const { return (Leaf1Ecx >> bit) & 1u; }
  bool Leaf7B(int bit) const { return (Leaf7Ebx >> bit) & 1u; }
  bool Leaf7C(int bit) const { return (Leaf7Ecx >> bit) & 1u; }
  // The system saves the SSE and YMM state (XCR0 bits 1 and 2), and also the
  // mask and ZMM state (bits 5 to 7).
  bool YmmState() const { return (Xcr0 & 0x06u) == 0x06u; }
  bool ZmmState() const { return (Xcr0 & 0xE6u) == 0xE6u; }
};

const TCpuid& Cpuid() {
  static const TCpuid bits = [] {
    TCpuid r;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    const unsigned maxLeaf = a;
    if (maxLeaf >= 1) {
      __cpuid(1, a, b, c, d);
      r.Leaf1Ecx = c;
    }
    if (maxLeaf >= 7) {
      __cpuid_count(7, 0, a, b, c, d);
      r.Leaf7Ebx = b;
      r.Leaf7Ecx = c;
    }
    if (r.Leaf1(27)) {  // OSXSAVE
      unsigned high;
      __asm__("xgetbv" : "=a"(r.Xcr0), "=d"(high) : "c"(0));
    }
    return r;
  }();
  return bits;
}
#endif

}  // namespace

TCpuFeatures DetectedCpuFeatures() noexcept {
  static const TCpuFeatures detected = [] {
    TCpuFeatures f;
#if VSN_CPU_X86
    const TCpuid& id = Cpuid();
    f.AesNi = id.Leaf1(25) && id.Leaf1(19);  // AES, SSE4.1
    f.Avx2 = id.YmmState() && id.Leaf7B(5);
    f.Vaes = f.AesNi && f.Avx2 && id.Leaf7C(9);
    f.Avx512 = f.Avx2 && id.ZmmState() && id.Leaf7B(16);  // AVX-512 F
    f.Ssse3 = VSN_X86_64_KERNELS == 1 && id.Leaf1(9);
#endif
    f.X86_64 = VSN_X86_64_KERNELS == 1;
    return f;
  }();
  return detected;
}

bool HasAvx512BwVl() noexcept {
#if VSN_X86_64_KERNELS
  const TCpuid& id = Cpuid();
  return id.ZmmState() && id.Leaf7B(30) && id.Leaf7B(31);
#else
  return false;
#endif
}

bool HasAvx512BytePermutes() noexcept {
#if VSN_X86_64_KERNELS
  const TCpuid& id = Cpuid();
  // VBMI, VBMI2, BMI2, POPCNT
  return HasAvx512BwVl() && id.Leaf7C(1) && id.Leaf7C(6) && id.Leaf7B(8) && id.Leaf1(23);
#else
  return false;
#endif
}

namespace {

unsigned DetectedBits() {
  static const unsigned detected = [] {
    const TCpuFeatures f = DetectedCpuFeatures();
    return (Bits(f) & ~kBytePermutes) | (f.Avx512 && HasAvx512BytePermutes() ? kBytePermutes : 0);
  }();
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

}  // namespace vestrane
