// VSNcfb8lines.h - CFB-8 over many independent lines at once.
//
// Every line starts from the same initial vector, so the lines do not depend
// on each other, and the block encryption of one line can run beside those of
// others. The scheduler keeps a fixed number of lanes busy, each lane working
// through one line; every step the kernel encrypts the registers of all lanes
// together (several blocks in SIMD registers, or interleaved scalar code) and
// each lane advances by one byte. Steps run in stretches as long as the
// shortest remaining line, so the inner loop has no per-byte checks; a lane
// whose line has ended then takes the next one.
//
// A kernel provides:
//   void Reset(std::size_t lane);                  register := initial vector
//   void Step(std::uint8_t* first);                encrypt every register;
//                                                  first[lane] := byte 0
//   void Push(std::size_t lane, std::uint8_t c);   shift ciphertext byte c in
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include <string_view>

#include "framework/VSNcpu.h"
#include "framework/VSNcrypt.h"
#include "framework/VSNwipe.h"

namespace vestrane {

template <std::size_t Lanes, class Kernel>
void RunCfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, Kernel& kernel) {
  struct Lane {
    const std::uint8_t* in;
    std::uint8_t* out;
    std::size_t remaining;  // 0: idle
  };
  Lane lanes[Lanes] = {};
  std::uint8_t first[Lanes];
  std::size_t next = 0;

  // Gives lane l the next non-empty line; false when there is none left.
  const auto load = [&](std::size_t l) {
    while (next < lines.size() && lines[next].Size == 0) ++next;
    if (next == lines.size()) {
      lanes[l].remaining = 0;
      return false;
    }
    const TCfb8Line& line = lines[next++];
    lanes[l] = {line.In, line.Out, line.Size};
    kernel.Reset(l);
    return true;
  };

  std::size_t active = 0;
  for (std::size_t l = 0; l < Lanes; ++l) active += load(l) ? 1 : 0;

  while (active > 0) {
    std::size_t stretch = std::numeric_limits<std::size_t>::max();
    for (const Lane& lane : lanes) {
      if (lane.remaining != 0) stretch = std::min(stretch, lane.remaining);
    }
    const auto advance = [&](std::size_t l) {
      Lane& lane = lanes[l];
      const std::uint8_t x = *lane.in++;
      const std::uint8_t y = x ^ first[l];
      *lane.out++ = y;
      kernel.Push(l, decrypt ? x : y);
    };
    if (active == Lanes) {
      for (std::size_t s = 0; s < stretch; ++s) {
        kernel.Step(first);
        for (std::size_t l = 0; l < Lanes; ++l) advance(l);
      }
    } else {
      // Near the end some lanes are idle; their registers are encrypted but
      // not used.
      for (std::size_t s = 0; s < stretch; ++s) {
        kernel.Step(first);
        for (std::size_t l = 0; l < Lanes; ++l) {
          if (lanes[l].remaining != 0) advance(l);
        }
      }
    }
    for (std::size_t l = 0; l < Lanes; ++l) {
      Lane& lane = lanes[l];
      if (lane.remaining == 0) continue;
      lane.remaining -= stretch;
      if (lane.remaining == 0 && !load(l)) --active;
    }
  }
  SecureZero(first, sizeof first);
}

// A kernel over byte registers for any block function that encrypts Lanes
// blocks of N bytes: encrypt(const std::uint8_t (*in)[N], std::uint8_t* first).
template <std::size_t N, std::size_t Lanes, class BlockFunction>
class TByteRegisterKernel {
 public:
  TByteRegisterKernel(const std::uint8_t* initVector, BlockFunction encrypt)
      : initVector_(initVector), encrypt_(encrypt) {}
  ~TByteRegisterKernel() { SecureZero(registers_, sizeof registers_); }

  void Reset(std::size_t lane) { std::memcpy(registers_[lane], initVector_, N); }
  void Step(std::uint8_t* first) { encrypt_(registers_, first); }
  void Push(std::size_t lane, std::uint8_t c) {
    std::memmove(registers_[lane], registers_[lane] + 1, N - 1);
    registers_[lane][N - 1] = c;
  }

 private:
  const std::uint8_t* initVector_;
  BlockFunction encrypt_;
  std::uint8_t registers_[Lanes][N] = {};
};

// One many-line path of a cipher: its name (see VSNcpu.h), whether the usable
// processor features allow it (null: always) and its kernel entry, a function
// of the lines, the direction and the cipher's key state.
template <class Run>
struct TCfb8LinesPath {
  std::string_view Name;
  bool (*Usable)(const TCpuFeatures&);
  Run* Cfb8Lines;
};

// The first path of paths, fastest first, that the features allow now; the
// last one must be always usable. A cipher's Provider() and its many-line
// calls both ask this, so the name reported is the path taken.
template <class Run, std::size_t N>
const TCfb8LinesPath<Run>& ChooseCfb8LinesPath(const TCfb8LinesPath<Run> (&paths)[N]) {
  static_assert(N > 0);
  const TCpuFeatures usable = UsableCpuFeatures();
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (paths[i].Usable == nullptr || paths[i].Usable(usable)) return paths[i];
  }
  return paths[N - 1];
}

}  // namespace vestrane
