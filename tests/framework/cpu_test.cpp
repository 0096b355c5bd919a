// cpu_test.cpp - restricting the usable processor features.
#include <gtest/gtest.h>

#include "framework/VSNcpu.h"

namespace vestrane {
namespace {

bool Same(const TCpuFeatures& a, const TCpuFeatures& b) {
  for (bool TCpuFeatures::*flag : kCpuFeatureFlags) {
    if (a.*flag != b.*flag) return false;
  }
  return true;
}

// Each restriction shows in the very next query, and lifting it gives back
// what the processor offers: tests rely on both to force each path.
TEST(CpuFeatures, RestrictionTakesEffectAtOnceAndLiftsAgain) {
  const TCpuFeatures detected = DetectedCpuFeatures();
  TCpuFeatures all;
  for (bool TCpuFeatures::*flag : kCpuFeatureFlags) all.*flag = true;
  EXPECT_TRUE(Same(UsableCpuFeatures(), detected));
  for (bool TCpuFeatures::*off : kCpuFeatureFlags) {
    TCpuFeatures allowed = all;
    allowed.*off = false;
    RestrictCpuFeatures(allowed);
    const TCpuFeatures usable = UsableCpuFeatures();
    EXPECT_FALSE(usable.*off);
    for (bool TCpuFeatures::*flag : kCpuFeatureFlags) {
      if (flag != off) {
        EXPECT_EQ(usable.*flag, detected.*flag);
      }
    }
  }
  RestrictCpuFeatures(TCpuFeatures{});
  EXPECT_TRUE(Same(UsableCpuFeatures(), TCpuFeatures{}));
  RestrictCpuFeatures(all);
  EXPECT_TRUE(Same(UsableCpuFeatures(), detected));
}

#if VSN_X86_64_KERNELS
// The detection reads CPUID itself, once; the compiler's own checks of the
// same features are the oracle. A detection that lost a feature would make
// the path tests skip its path instead of failing.
// The builtin takes a literal only.
#define VSN_HAS(feature) (__builtin_cpu_supports(feature) != 0)
TEST(CpuFeatures, DetectionAgreesWithTheCompilersChecks) {
  __builtin_cpu_init();
  const TCpuFeatures f = DetectedCpuFeatures();
  EXPECT_EQ(f.AesNi, VSN_HAS("aes") && VSN_HAS("sse4.1"));
  EXPECT_EQ(f.Avx2, VSN_HAS("avx2"));
  EXPECT_EQ(f.Vaes, f.AesNi && f.Avx2 && VSN_HAS("vaes"));
  EXPECT_EQ(f.Avx512, f.Avx2 && VSN_HAS("avx512f"));
  EXPECT_EQ(HasAvx512BwVl(), VSN_HAS("avx512bw") && VSN_HAS("avx512vl"));
  EXPECT_EQ(HasAvx512BytePermutes(), VSN_HAS("avx512bw") && VSN_HAS("avx512vl") && VSN_HAS("avx512vbmi") &&
                                         VSN_HAS("avx512vbmi2") && VSN_HAS("bmi2") && VSN_HAS("popcnt"));
  EXPECT_EQ(f.Ssse3, VSN_HAS("ssse3"));
  EXPECT_TRUE(f.X86_64);
}
#undef VSN_HAS
#endif

}  // namespace
}  // namespace vestrane
