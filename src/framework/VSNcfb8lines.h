// VSNcfb8lines.h - CFB-8 over many independent lines at once.
//
// Every line starts from the same initial vector, so the lines do not depend
// on each other: a block encryption for one line can run beside those of
// others. The scheduler below keeps a fixed number of lanes busy; each step
// encrypts one register per lane (the kernel decides how: several blocks in
// SIMD registers, or interleaved scalar code) and advances each lane by one
// byte. A lane whose line ends takes the next line.
//
// The register of a lane after i bytes is bytes i to i + N - 1 of the line's
// history "initial vector, then ciphertext", so the lane keeps that history
// instead of shifting a register.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "framework/VSNcrypt.h"
#include "framework/VSNwipe.h"

namespace vestrane {

// A kernel encrypts Lanes registers of N bytes, given by pointers, and
// returns the first byte of each result:
//   void operator()(const std::uint8_t* const* registers, std::uint8_t* firstBytes);
template <std::size_t N, std::size_t Lanes, class Kernel>
void RunCfb8Lines(const std::uint8_t* initVector, std::span<const TCfb8Line> lines, bool decrypt, Kernel&& kernel) {
  struct Lane {
    const std::uint8_t* in = nullptr;
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::vector<std::uint8_t> history;
  };
  Lane lanes[Lanes];
  const std::uint8_t* registers[Lanes];
  std::uint8_t firstBytes[Lanes];
  alignas(16) static constexpr std::uint8_t kIdle[N] = {};

  std::size_t next = 0;
  std::size_t active = 0;
  // Loads the next non-empty line into lane l; an idle lane encrypts zeros.
  const auto load = [&](std::size_t l) {
    while (next < lines.size() && lines[next].Size == 0) ++next;
    Lane& lane = lanes[l];
    if (next == lines.size()) {
      lane.size = 0;
      registers[l] = kIdle;
      return false;
    }
    const TCfb8Line& line = lines[next++];
    lane.in = line.In;
    lane.out = line.Out;
    lane.size = line.Size;
    lane.pos = 0;
    lane.history.resize(N + line.Size);
    std::memcpy(lane.history.data(), initVector, N);
    // Decrypting, the history is the ciphertext, known at once; this also
    // lets a line be decrypted in place.
    if (decrypt) std::memcpy(lane.history.data() + N, line.In, line.Size);
    registers[l] = lane.history.data();
    return true;
  };
  for (std::size_t l = 0; l < Lanes; ++l) active += load(l) ? 1 : 0;

  while (active > 0) {
    kernel(registers, firstBytes);
    for (std::size_t l = 0; l < Lanes; ++l) {
      Lane& lane = lanes[l];
      if (lane.size == 0) continue;
      const std::uint8_t x = lane.in[lane.pos];
      const std::uint8_t y = x ^ firstBytes[l];
      lane.out[lane.pos] = y;
      if (!decrypt) lane.history[N + lane.pos] = y;
      if (++lane.pos == lane.size) {
        if (!load(l)) --active;
      } else {
        registers[l] = lane.history.data() + lane.pos;
      }
    }
  }
  for (Lane& lane : lanes) SecureZero(lane.history.data(), lane.history.size());
  SecureZero(firstBytes, sizeof firstBytes);
}

}  // namespace vestrane
