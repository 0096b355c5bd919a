// VSNsecretmemory.cpp - a small pool of protected pages for secret objects.
// Objects are few and live long (a keyed cipher per run or per line, a
// passphrase), so freed blocks are kept in lists by size and reused; pages
// are never given back to the system while the process runs.
#include "framework/VSNsecretmemory.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "framework/VSNwipe.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define VSN_SECRET_PAGES 1
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#undef VSN_SECRET_PAGES
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#undef VSN_SECRET_PAGES
#endif
#endif

namespace vestrane {
namespace {

#if defined(VSN_SECRET_PAGES)

// Blocks are powers of two from 64 bytes to 1 MiB; larger ones get pages of their own.
constexpr int kClasses = 15;
constexpr std::size_t kSmallest = 64;
constexpr std::size_t kLargest = kSmallest << (kClasses - 1);
// A region is locked, and so faulted in, whole when it is mapped. Most runs
// need a few blocks of a class, so a class's first region is small and each
// further one twice the one before, up to kRegion.
constexpr std::size_t kFirstRegion = std::size_t{16} << 10;
constexpr std::size_t kRegion = std::size_t{256} << 10;

struct TFree {
  TFree* Next;
};

std::mutex gLock;
TFree* gFree[kClasses] = {};
std::size_t gNextRegion[kClasses] = {};  // 0: none mapped yet

int ClassOf(std::size_t size) {
  int c = 0;
  for (std::size_t block = kSmallest; block < size; block <<= 1) ++c;
  return c;
}

std::size_t PageRounded(std::size_t size) {
  constexpr std::size_t kPage = 4096;
  return (size + kPage - 1) / kPage * kPage;
}

void* MapProtected(std::size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_DONTDUMP)
  ::madvise(p, size, MADV_DONTDUMP);
#endif
  ::mlock(p, size);  // may fail under RLIMIT_MEMLOCK: then the pages may be swapped
  return p;
}

#endif

}  // namespace

bool SecretMemoryIsProtected() noexcept {
#if defined(VSN_SECRET_PAGES)
  return true;
#else
  return false;
#endif
}

void* AllocateSecret(std::size_t size) {
  if (size == 0) size = 1;
#if defined(VSN_SECRET_PAGES)
  if (size > kLargest) return MapProtected(PageRounded(size));
  const int c = ClassOf(size);
  const std::size_t block = kSmallest << c;
  const std::lock_guard<std::mutex> guard(gLock);
  if (gFree[c] == nullptr) {
    std::size_t& next = gNextRegion[c];
    next = next == 0 ? kFirstRegion : std::min(2 * next, kRegion);
    const std::size_t region = block > next ? block : next;
    auto* bytes = static_cast<unsigned char*>(MapProtected(region));
    for (std::size_t at = region; at >= block; at -= block) {
      auto* free = reinterpret_cast<TFree*>(bytes + at - block);
      free->Next = gFree[c];
      gFree[c] = free;
    }
  }
  TFree* free = gFree[c];
  gFree[c] = free->Next;
  free->Next = nullptr;
  return free;
#else
  return ::operator new (size, std::align_val_t{kSecretAlignment});
#endif
}

void FreeSecret(void* p, std::size_t size) noexcept {
  if (p == nullptr) return;
  if (size == 0) size = 1;
#if defined(VSN_SECRET_PAGES)
  if (size > kLargest) {
    SecureZero(p, PageRounded(size));
    ::munlock(p, PageRounded(size));
    ::munmap(p, PageRounded(size));
    return;
  }
  const int c = ClassOf(size);
  SecureZero(p, kSmallest << c);
  const std::lock_guard<std::mutex> guard(gLock);
  auto* free = static_cast<TFree*>(p);
  free->Next = gFree[c];
  gFree[c] = free;
#else
  SecureZero(p, size);
  ::operator delete (p, std::align_val_t{kSecretAlignment});
#endif
}

}  // namespace vestrane
