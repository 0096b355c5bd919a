// VSNwipe.h - overwriting key material in a way the optimiser cannot remove.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vestrane {

// Fills size bytes at p with value. The stores are kept even when the buffer
// is never read again (a dead-store eliminator may not drop them).
inline void SecureFill(void* p, std::size_t size, std::uint8_t value) noexcept {
  if (size == 0) return;
#if defined(__GNUC__) || defined(__clang__)
  std::memset(p, value, size);
  // The empty assembly statement claims to read the buffer through p, so the
  // memset above is observable and must be performed.
  __asm__ __volatile__("" : : "r"(p) : "memory");
#else
  volatile std::uint8_t* v = static_cast<volatile std::uint8_t*>(p);
  for (std::size_t i = 0; i < size; ++i) v[i] = value;
#endif
}

inline void SecureZero(void* p, std::size_t size) noexcept { SecureFill(p, size, 0x00); }

// Overwrites a whole object (an array, a struct of words) with value.
template <class T>
inline void SecureFillObject(T& object, std::uint8_t value) noexcept {
  SecureFill(&object, sizeof(T), value);
}

// Overwrites the stack below the caller's frame and the vector registers.
// Called after a passphrase, a digest or a key was used: the frames of the
// functions that used it are dead but keep what they held (locals, spilled
// registers, the state the dynamic linker or a signal saved), and registers
// keep what the last code left in them, until something else overwrites it.
void WipeStackAndRegisters() noexcept;

}  // namespace vestrane
