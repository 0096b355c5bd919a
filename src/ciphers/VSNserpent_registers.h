// VSNserpent_registers.h - the CFB-8 registers of Serpent's bitsliced
// many-line kernels, laid out for SIMD loads: word i of the register of lane
// l stands at words_[l / SetLanes][i][l % SetLanes], so one load takes word i
// of a whole set of SetLanes blocks.
//
// A register is shifted by one byte at the start of every step, taking in the
// byte of next_; Push only records that byte, and Reset leaves the register
// one byte behind the initial vector, so that the shift turns it into the
// initial vector. Plain code: the kernels compile only their Step for their
// instruction set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/VSNwipe.h"

namespace vestrane::serpent {

template <std::size_t SetLanes, std::size_t Sets>
class TBitsliceRegisters {
 public:
  static constexpr std::size_t kLanes = SetLanes * Sets;

  explicit TBitsliceRegisters(const std::uint8_t* initVector) {
    // The register bytes 0, IV0 to IV14 with IV15 to come.
    std::uint8_t bytes[16] = {};
    for (int b = 0; b < 15; ++b) bytes[b + 1] = initVector[b];
    for (int i = 0; i < 4; ++i) {
      preset_[i] = std::uint32_t{bytes[4 * i]} | (std::uint32_t{bytes[4 * i + 1]} << 8) |
                   (std::uint32_t{bytes[4 * i + 2]} << 16) | (std::uint32_t{bytes[4 * i + 3]} << 24);
    }
    presetNext_ = initVector[15];
    SecureZero(bytes, sizeof bytes);
  }
  ~TBitsliceRegisters() {
    SecureZero(words_, sizeof words_);
    SecureZero(next_, sizeof next_);
    SecureZero(preset_, sizeof preset_);
    SecureZero(&presetNext_, sizeof presetNext_);
  }
  TBitsliceRegisters(const TBitsliceRegisters&) = delete;
  TBitsliceRegisters& operator=(const TBitsliceRegisters&) = delete;

  void Reset(std::size_t lane) {
    for (int i = 0; i < 4; ++i) words_[lane / SetLanes][i][lane % SetLanes] = preset_[i];
    next_[lane] = presetNext_;
  }
  void Push(std::size_t lane, std::uint8_t c) { next_[lane] = c; }

 protected:
  alignas(64) std::uint32_t words_[Sets][4][SetLanes] = {};
  alignas(16) std::uint8_t next_[kLanes] = {};

 private:
  std::uint32_t preset_[4];
  std::uint8_t presetNext_;
};

}  // namespace vestrane::serpent
