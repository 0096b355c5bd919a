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

}  // namespace
}  // namespace vestrane
