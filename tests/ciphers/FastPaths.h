// FastPaths.h - the processor feature each cipher's many-line fast path
// needs, for the tests that run every path: where the build has such a path
// but the processor cannot run it, a pass "with all features" runs the
// portable code again, and the test says so by reporting itself skipped.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "framework/VSNcpu.h"

namespace vestrane::testutil {

struct TFastPath {
  std::string_view Cipher;  // the class's Algorithm name
  bool TCpuFeatures::*Feature;
  std::string_view FeatureName;
  std::string_view Name;  // what Provider() says on it
  bool TCpuFeatures::*Also = nullptr;  // a second feature the path needs
};

inline constexpr TFastPath kFastPaths[] = {
    {"Serpent", &TCpuFeatures::Avx2, "AVX2", "avx2"},
    {"Serpent", &TCpuFeatures::Avx512, "AVX-512", "avx512"},
    {"Rijndael", &TCpuFeatures::Ssse3, "SSSE3", "ssse3"},
    {"Rijndael", &TCpuFeatures::AesNi, "AES-NI", "aesni"},
    {"Rijndael", &TCpuFeatures::Vaes, "VAES", "vaes"},
    {"Rijndael", &TCpuFeatures::Avx512, "AVX-512", "vaes512", &TCpuFeatures::Vaes},
    {"Mars", &TCpuFeatures::X86_64, "x86-64", "x86-64-asm"},
};

// Marks the running test skipped (what it checked stands) when this
// processor lacks the feature of cipher's fast path.
inline void SkipWhereTheProcessorLacksTheFastPathOf(std::string_view cipher) {
  if (!VSN_X86_64_KERNELS) return;  // the build has no fast path to miss
  for (const TFastPath& path : kFastPaths) {
    if (path.Cipher == cipher && !(DetectedCpuFeatures().*(path.Feature))) {
      GTEST_SKIP() << "the processor lacks " << path.FeatureName << ": the " << cipher
                   << " path that needs it is not tested";
    }
  }
}

}  // namespace vestrane::testutil
