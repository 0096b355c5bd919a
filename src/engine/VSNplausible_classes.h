// VSNplausible_classes.h - the classes of bytes the plausibility judgement
// counts, and what each byte adds (see VSNplausible.cpp), for its scalar and
// its SIMD code.
#pragma once

#include <array>
#include <cstdint>

namespace vestrane::plausible_detail {

enum TByteClass : unsigned char {
  kControl,
  kAsciiLower,
  kAsciiUpper,
  kBlank,
  kNeutral,  // digits and ASCII punctuation
  kHighLower,
  kHighUpper,
  kTextSign,
  kRareSign,
};

constexpr std::array<int, 9> kWeight = {0, -2, -1, -5, 0, 2, 3, 2, 8};
constexpr int kCaseChange = 4;

constexpr bool IsLower(TByteClass c) { return c == kAsciiLower || c == kHighLower; }
constexpr bool IsUpper(TByteClass c) { return c == kAsciiUpper || c == kHighUpper; }

constexpr TByteClass ClassOf(unsigned b) {
  if (b == 0x09 || b == 0x20) return kBlank;
  if (b < 0x20 || b == 0x7F) return kControl;
  if (b >= 'a' && b <= 'z') return kAsciiLower;
  if (b >= 'A' && b <= 'Z') return kAsciiUpper;
  if (b < 0x80) return kNeutral;
  switch (b) {
    case 0x81: case 0x8D: case 0x8F: case 0x90: case 0x9D:  // undefined
      return kControl;
    case 0x9A: case 0x9C: case 0x9E:  // š œ ž
      return kHighLower;
    case 0x8A: case 0x8C: case 0x8E: case 0x9F:  // Š Œ Ž Ÿ
      return kHighUpper;
    case 0x80: case 0x82: case 0x84: case 0x85: case 0x91: case 0x92: case 0x93: case 0x94:  // € ‚ „ … ‘ ’ “ ”
    case 0x95: case 0x96: case 0x97: case 0x99: case 0xA0: case 0xA1: case 0xA3: case 0xA7:  // • – — ™ nbsp ¡ £ §
    case 0xA9: case 0xAA: case 0xAB: case 0xAE: case 0xB0: case 0xB1: case 0xB2: case 0xB3:  // © ª « ® ° ± ² ³
    case 0xB4: case 0xB5: case 0xB7: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE:  // ´ µ · º » ¼ ½ ¾
    case 0xBF: case 0xD7:                                                                    // ¿ ×
      return kTextSign;
    case 0xF7:  // ÷
      return kRareSign;
    default:
      break;
  }
  if (b >= 0xDF) return kHighLower;
  if (b >= 0xC0) return kHighUpper;
  return kRareSign;
}

// A byte's weight plus kBias, never negative.
constexpr int kBias = 8;

// A class's weight plus kBias (WeightPlusBiasOf) and its flags (FlagsOf):
// kFlagControl (a control byte or one Windows-1252 leaves undefined),
// kFlagHigh (another byte of 0x80 and above), kFlagLower and kFlagUpper (a
// letter of either case).
constexpr unsigned kFlagControl = 1, kFlagHigh = 2, kFlagLower = 4, kFlagUpper = 8;
// The classes of 0x80 and above but control bytes are exactly those no ASCII
// byte has, so a byte's flags follow from its class alone.
constexpr bool IsHigh(TByteClass c) { return c == kHighLower || c == kHighUpper || c == kTextSign || c == kRareSign; }
static_assert([] {
  for (unsigned b = 0; b < 256; ++b) {
    if (IsHigh(ClassOf(b)) != (b >= 0x80 && ClassOf(b) != kControl)) return false;
  }
  return true;
}());
constexpr std::uint8_t WeightPlusBiasOf(TByteClass c) { return static_cast<std::uint8_t>(kWeight[c] + kBias); }
constexpr std::uint8_t FlagsOf(TByteClass c) {
  return static_cast<std::uint8_t>((c == kControl ? kFlagControl : 0) | (IsHigh(c) ? kFlagHigh : 0) |
                                   (IsLower(c) ? kFlagLower : 0) | (IsUpper(c) ? kFlagUpper : 0));
}

// What the SIMD codes sum over a line, for CountLine to turn into its counts.
struct TSums {
  std::uint64_t WeightsPlusBias;  // of every byte
  std::uint64_t Controls;         // control and undefined bytes
  std::uint64_t High;             // other bytes of 0x80 and above
  std::uint64_t CaseChanges;      // upper-case letters straight after a lower-case one
};

}  // namespace vestrane::plausible_detail
