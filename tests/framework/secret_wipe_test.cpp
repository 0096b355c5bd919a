// TSecret: its bytes are wiped wherever they were, in the buffer it keeps and
// in every buffer it gives back to the allocator; the vector registers are
// wiped after keying.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/VSNcpu.h"
#include "framework/VSNsecret.h"
#include "framework/VSNsecretmemory.h"
#include "framework/VSNwipe.h"

using vestrane::TSecret;

// This program's allocator: every block carries its size in front, so that a
// test can see what a block held when it was freed. While a test watches, new
// blocks are filled with a pattern, and every freed block is recorded with
// whether it was clean: nothing but zeros and the pattern of bytes never
// written.
namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::uint8_t kPattern = 0xA5;

struct FreedBlock {
  const void* Address;
  bool Clean;
};

bool watching = false;
FreedBlock freed[64];
std::size_t freedCount = 0;

bool Clean(const void* p, std::size_t size) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  for (std::size_t i = 0; i < size; ++i)
    if (b[i] != 0 && b[i] != kPattern) return false;
  return true;
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  auto* block = static_cast<std::uint8_t*>(p) - kHeader;
  std::size_t size;
  std::memcpy(&size, block, sizeof size);
  if (watching && freedCount < std::size(freed)) freed[freedCount++] = {p, Clean(p, size)};
  std::free(block);
}

// How the block at address was when it was freed, or nullptr if it was not.
const FreedBlock* Freed(const void* address) {
  for (std::size_t i = 0; i < freedCount; ++i)
    if (freed[i].Address == address) return &freed[i];
  return nullptr;
}

class Watch {
 public:
  Watch() {
    freedCount = 0;
    watching = true;
  }
  ~Watch() { watching = false; }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};

}  // namespace

void* operator new(std::size_t size) {
  auto* block = static_cast<std::uint8_t*>(std::malloc(kHeader + size));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  if (watching) std::memset(block + kHeader, kPattern, size);
  return block + kHeader;
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }

// The aligned forms (secret memory asks for them where it is not protected,
// as in the sanitizer builds): the header is one alignment long.
void* operator new(std::size_t size, std::align_val_t align) {
  const std::size_t header = std::max(kHeader, static_cast<std::size_t>(align));
  const std::size_t total = (header + size + header - 1) / header * header;
  auto* block = static_cast<std::uint8_t*>(std::aligned_alloc(header, total));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block + header - kHeader, &size, sizeof size);
  if (watching) std::memset(block + header, kPattern, size);
  return block + header;
}

void operator delete(void* p, std::align_val_t align) noexcept {
  if (p == nullptr) return;
  const std::size_t header = std::max(kHeader, static_cast<std::size_t>(align));
  auto* bytes = static_cast<std::uint8_t*>(p);
  std::size_t size;
  std::memcpy(&size, bytes - kHeader, sizeof size);
  if (watching && freedCount < std::size(freed)) freed[freedCount++] = {p, Clean(p, size)};
  std::free(bytes - header);
}
void operator delete(void* p, std::size_t, std::align_val_t align) noexcept { operator delete(p, align); }

namespace {

// The bytes [from, to) of the buffer that view points into are zero.
bool ZeroBetween(std::string_view view, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (view.data()[i] != 0) return false;
  return true;
}

}  // namespace

TEST(Secret, WipesItsBytesOnGrowthTruncationWipeAndDestruction) {
  const Watch watch;
  auto secret = std::make_unique<TSecret>("geheim");
  EXPECT_EQ(secret->View(), "geheim");

  // Growing moves the bytes into a larger buffer and wipes the one before.
  const void* first = secret->View().data();
  secret->Append(std::string(300, 'x'));
  const void* second = secret->View().data();
  for (int i = 0; i < 600; ++i) secret->Push('y');
  EXPECT_EQ(secret->Size(), 906u);
  EXPECT_EQ(secret->View().substr(0, 7), "geheimx");
  // Where secret memory is protected, the buffers come from its own pool,
  // which wipes what it is given back (tested with the pool); elsewhere (the
  // sanitizer builds) they pass through this program's allocator.
  if (!vestrane::SecretMemoryIsProtected()) {
    for (const void* buffer : {first, second}) {
      const FreedBlock* old = Freed(buffer);
      ASSERT_NE(old, nullptr) << "a smaller buffer was kept";
      EXPECT_TRUE(old->Clean) << "a smaller buffer was freed unwiped";
    }
  }

  // Truncation wipes the bytes it cuts off.
  const std::string_view before = secret->View();
  secret->Truncate(4);
  EXPECT_EQ(secret->View(), "gehe");
  EXPECT_TRUE(ZeroBetween(before, 4, before.size()));

  // Taking over a string wipes that string's whole buffer.
  std::string other = "anderes Geheimnis";
  const std::string_view otherBuffer(other.data(), other.capacity());
  secret->Assign(other);
  EXPECT_EQ(secret->View(), "anderes Geheimnis");
  EXPECT_TRUE(other.empty());
  EXPECT_TRUE(ZeroBetween(otherBuffer, 0, otherBuffer.size()));

  // Wipe clears the whole buffer it keeps (the same buffer all along since
  // the growth).
  ASSERT_EQ(secret->View().data(), before.data());
  secret->Wipe();
  EXPECT_EQ(secret->Size(), 0u);
  EXPECT_TRUE(ZeroBetween(before, 0, before.size()));

  // Destruction frees the buffer wiped.
  secret->Append("noch einmal");
  const void* last = secret->View().data();
  secret.reset();
  if (!vestrane::SecretMemoryIsProtected()) {
    const FreedBlock* end = Freed(last);
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->Clean) << "the buffer was freed unwiped";
  }
}

#if VSN_X86_64_KERNELS
// The last vector register of each width the processor has holds a pattern
// across the wipe, and holds zeros after it. The compiler of this file uses
// none of them between the three steps: they are the caller's to lose.
TEST(WipeStackAndRegisters, ClearsTheVectorRegisters) {
  const vestrane::TCpuFeatures cpu = vestrane::DetectedCpuFeatures();
  alignas(64) std::uint8_t pattern[64];
  std::memset(pattern, 0xC3, sizeof pattern);
  alignas(64) std::uint8_t after[64];
  const auto expectZero = [&](const char* name, std::size_t bytes) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after), bytes), std::string(bytes, '\0')) << name;
  };
  __asm__ __volatile__("movdqa %0, %%xmm15" ::"m"(pattern) : "xmm15");
  vestrane::WipeStackAndRegisters();
  __asm__ __volatile__("movdqa %%xmm15, %0" : "=m"(after));
  expectZero("xmm15", 16);
  if (cpu.Avx2) {
    __asm__ __volatile__("vmovdqa %0, %%ymm15" ::"m"(pattern) : "xmm15");
    vestrane::WipeStackAndRegisters();
    __asm__ __volatile__("vmovdqa %%ymm15, %0\n\tvzeroupper" : "=m"(after));
    expectZero("ymm15", 32);
  }
  if (cpu.Avx512) {
    __asm__ __volatile__("vmovdqa64 %0, %%zmm31" ::"m"(pattern) : "memory");
    vestrane::WipeStackAndRegisters();
    __asm__ __volatile__("vmovdqa64 %%zmm31, %0\n\tvzeroupper" : "=m"(after));
    expectZero("zmm31", 64);
  }
}
#endif
