// VSNsecretmemory.h - memory for key schedules and passphrases: kept out of
// core dumps and locked against swapping where the system allows it (failing
// to lock is no error), and wiped when it is given back.
#pragma once

#include <cstddef>
#include <new>

namespace vestrane {

// size bytes aligned to kSecretAlignment; raises std::bad_alloc.
void* AllocateSecret(std::size_t size);
// Wipes and releases what AllocateSecret(size) gave.
void FreeSecret(void* p, std::size_t size) noexcept;

inline constexpr std::size_t kSecretAlignment = 64;

// Whether AllocateSecret protects its memory in this build and on this
// system (not under the sanitizers, which must see every allocation).
bool SecretMemoryIsProtected() noexcept;

// An allocator for containers of secret bytes.
template <class T>
struct TSecretAllocator {
  using value_type = T;
  TSecretAllocator() noexcept = default;
  template <class U>
  TSecretAllocator(const TSecretAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateSecret(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeSecret(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TSecretAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace vestrane
