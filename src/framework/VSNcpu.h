// VSNcpu.h - the processor features the fast paths may use, detected once at
// run time. Tests restrict them to force each path, so the portable code stays
// tested on processors that have the features.
//
// A cipher with more than one many-line path keeps each fast kernel in its own
// file, <cipher>_<isa>.cpp, compiled where the instruction set exists, picks
// the first path the usable features allow (see TCfb8LinesPath) and names it
// through Provider(): "portable" (plain C++), "avx2" (AVX2 intrinsics),
// "x86-64-asm" (x86-64 inline assembly); further paths are named after their
// instruction set.
#pragma once

#include <atomic>

// x86-64 with GCC-style extensions (inline assembly, target attributes): the
// build compiles the x86-64 kernels.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VSN_X86_64_KERNELS 1
#else
#define VSN_X86_64_KERNELS 0
#endif

namespace vestrane {

struct TCpuFeatures {
  bool AesNi = false;  // AES-NI with SSE4.1
  bool Avx2 = false;
  bool Vaes = false;  // 256-bit AES instructions (VAES with AVX2), the system saving the YMM registers
  bool X86_64 = false;  // the x86-64 base instruction set, for the assembly kernels
  bool Avx512 = false;  // AVX-512 F, the system saving the ZMM and mask registers
  bool Ssse3 = false;  // SSSE3 on x86-64, for the bitsliced AES of processors without AES-NI
};

// Every flag of TCpuFeatures, for code that goes through them all.
inline constexpr bool TCpuFeatures::*kCpuFeatureFlags[] = {&TCpuFeatures::AesNi,  &TCpuFeatures::Avx2,
                                                            &TCpuFeatures::Vaes,   &TCpuFeatures::X86_64,
                                                            &TCpuFeatures::Avx512, &TCpuFeatures::Ssse3};

// What the processor offers.
TCpuFeatures DetectedCpuFeatures() noexcept;
// Whether the processor has AVX-512 BW and VL (with the ZMM state saved).
bool HasAvx512BwVl() noexcept;
// Whether the processor has, beyond AVX-512 F, what the AVX-512 text path
// (Base64 and the list of a chunk's line breaks, which permute and compress
// the bytes of 512-bit registers) needs: AVX-512 BW, VL, VBMI and VBMI2, BMI2
// and POPCNT.
bool HasAvx512BytePermutes() noexcept;
// Allows only the features set in allowed (all are allowed at start).
void RestrictCpuFeatures(const TCpuFeatures& allowed) noexcept;

namespace cpu_detail {

// The usable features as bits, read inline by every caller: per-line code
// asks often, and an out-of-line call costs more than the question.
// kUnknown until the first query or restriction sets them. kBytePermutes
// stands for HasAvx512BytePermutes() and goes with kAvx512.
inline constexpr unsigned kAesNi = 1, kAvx2 = 2, kVaes = 4, kX86_64 = 8, kAvx512 = 16, kSsse3 = 32,
                          kBytePermutes = 64, kUnknown = 1u << 31;
inline std::atomic<unsigned> usable{kUnknown};
unsigned DetectUsable() noexcept;

inline unsigned UsableBits() noexcept {
  const unsigned bits = usable.load(std::memory_order_relaxed);
  if (bits & kUnknown) [[unlikely]]
    return DetectUsable();
  return bits;
}

}  // namespace cpu_detail

// What the processor offers and is allowed. Flag by flag, written out: a loop
// over kCpuFeatureFlags is not folded by the compiler and would assemble the
// struct in memory on every query.
static_assert(sizeof kCpuFeatureFlags / sizeof kCpuFeatureFlags[0] == 6, "a new flag needs its bit here and in Bits()");
inline TCpuFeatures UsableCpuFeatures() noexcept {
  using namespace cpu_detail;
  const unsigned bits = UsableBits();
  TCpuFeatures f;
  f.AesNi = (bits & kAesNi) != 0;
  f.Avx2 = (bits & kAvx2) != 0;
  f.Vaes = (bits & kVaes) != 0;
  f.X86_64 = (bits & kX86_64) != 0;
  f.Avx512 = (bits & kAvx512) != 0;
  f.Ssse3 = (bits & kSsse3) != 0;
  return f;
}

// The one selector of the AVX-512 text path: the processor has the byte
// permutes and UsableCpuFeatures() has Avx512, which a restriction can switch
// off. Base64 and the line list both ask it, so one decode takes the path
// whole or not at all. Asked per line, so inline.
inline bool Avx512TextPathUsable() noexcept {
  return (cpu_detail::UsableBits() & cpu_detail::kBytePermutes) != 0;
}

}  // namespace vestrane
