// VSNlanes.h - pieces shared by the interleaved scalar many-line CFB-8 kernels
// (Blowfish, Twofish, MARS): how their Step is compiled and its rounds kept
// interleaved, and the registers of the two that work on a 16-byte block as
// four little-endian words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/VSNwipe.h"

// On a kernel's Step: GCC's straight-line vectoriser would pack the lanes'
// words into SSE registers, only to take them out again for every lookup.
#if defined(__GNUC__) && !defined(__clang__)
#define VSN_SCALAR_STEP [[gnu::optimize("no-tree-vectorize")]]
#else
#define VSN_SCALAR_STEP
#endif

namespace vestrane {

// Between the rounds of an interleaved kernel: on WebAssembly, an empty asm
// statement that takes and gives back every lane's words, so no lane's next
// round can start before all lanes have finished this one. LLVM's WebAssembly
// backend otherwise lays the unrolled lanes out one after the other, and the
// browser's compiler does not interleave them again: each lane's lookups then
// wait for its own round before, and the lanes gain nothing (half the speed in
// a browser). Elsewhere the compilers keep the rounds interleaved and this is
// nothing.
template <std::size_t kLanes, class... Words>
[[gnu::always_inline]] inline void RoundBarrier([[maybe_unused]] Words&... words) {
#if defined(__wasm__)
  const auto hold = [](std::uint32_t(&w)[kLanes]) {
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kLanes; ++i) asm volatile("" : "+r"(w[i]));
  };
  (hold(words), ...);
#endif
}

// The CFB-8 registers of kLanes lanes of a 16-byte block, each kept as the
// block's four little-endian words: lo holds words 0 and 1, hi words 2 and 3,
// so shifting a byte in is two shifts and an OR per half.
template <std::size_t kLanes>
class TWordRegisters {
 public:
  explicit TWordRegisters(const std::uint8_t* initVector) : ivLo_(Le64(initVector)), ivHi_(Le64(initVector + 8)) {}
  ~TWordRegisters() {
    SecureFill(lo_, sizeof lo_, 0xFF);
    SecureFill(hi_, sizeof hi_, 0xFF);
    SecureFill(&ivLo_, sizeof ivLo_, 0xFF);
    SecureFill(&ivHi_, sizeof ivHi_, 0xFF);
  }
  TWordRegisters(const TWordRegisters&) = delete;
  TWordRegisters& operator=(const TWordRegisters&) = delete;

  void Reset(std::size_t lane) {
    lo_[lane] = ivLo_;
    hi_[lane] = ivHi_;
  }
  void Push(std::size_t lane, std::uint8_t c) {
    lo_[lane] = (lo_[lane] >> 8) | (hi_[lane] << 56);
    hi_[lane] = (hi_[lane] >> 8) | (std::uint64_t{c} << 56);
  }
  // Word 0 to 3 of a lane's register.
  template <int kWord>
  std::uint32_t Word(std::size_t lane) const {
    const std::uint64_t half = kWord < 2 ? lo_[lane] : hi_[lane];
    return static_cast<std::uint32_t>(kWord % 2 == 0 ? half : half >> 32);
  }

 private:
  static std::uint64_t Le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }

  std::uint64_t ivLo_, ivHi_;
  std::uint64_t lo_[kLanes] = {};
  std::uint64_t hi_[kLanes] = {};
};

}  // namespace vestrane
