// VSNbytes.h - 32- and 64-bit words to and from bytes in a fixed order,
// whatever the machine's own order.
#pragma once

#include <cstdint>

namespace vestrane {

// Converts words to and from byte arrays by shifting single bytes, so the pointers need no
// alignment and the host's byte order has no effect. The 64-bit pair is built on the 32-bit
// big-endian pair, high half first.
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before its shift; left to promote to int, a top byte of 0x80
  // or more would be shifted into the sign bit.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint32_t LoadBe32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline void StoreBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

inline std::uint64_t LoadBe64(const std::uint8_t* p) {
  // The high half is widened first, since shifting a 32-bit value by 32 is undefined.
  return (std::uint64_t{LoadBe32(p)} << 32) | LoadBe32(p + 4);
}

inline void StoreBe64(std::uint8_t* p, std::uint64_t v) {
  StoreBe32(p, static_cast<std::uint32_t>(v >> 32));
  StoreBe32(p + 4, static_cast<std::uint32_t>(v));
}

}  // namespace vestrane
