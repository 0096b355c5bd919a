// Memory for secrets: out of core dumps, locked where allowed, wiped on release.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ciphers/VSNrijndael.h"
#include "framework/VSNsecretmemory.h"
#include "hash/VSNsha512.h"

using namespace vestrane;

namespace {

// The kernel's flags of the mapping that holds p ("dd": not dumped, "lo": locked).
std::string MappingFlags(const void* p) {
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = begin <= address && address < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.substr(8) + " ";
    }
  }
  return "";
}

TEST(SecretMemory, KeyedObjectsAndSecretBuffersAreKeptOutOfDumps) {
  if (!SecretMemoryIsProtected()) GTEST_SKIP() << "plain allocation in this build (sanitizers)";
  const std::unique_ptr<TVSN_cipher> cipher(CipherClass<TVSN_rijndael>().Create(nullptr));
  const std::unique_ptr<TVSN_hash> hash(HashClass<TVSN_sha512>().Create(nullptr));
  std::basic_string<char, std::char_traits<char>, TSecretAllocator<char>> passphrase(300, 'p');
  for (const void* p : {static_cast<const void*>(cipher.get()), static_cast<const void*>(hash.get()),
                        static_cast<const void*>(passphrase.data())}) {
    const std::string flags = MappingFlags(p);
    EXPECT_NE(flags.find(" dd "), std::string::npos) << flags;
    // Locking may fail for want of RLIMIT_MEMLOCK; root is never short of it.
    if (::geteuid() == 0) {
      EXPECT_NE(flags.find(" lo "), std::string::npos) << flags;
    }
  }
}

TEST(SecretMemory, ReleasedBlocksAreWipedBeforeTheyAreGivenOutAgain) {
  if (!SecretMemoryIsProtected()) GTEST_SKIP() << "plain allocation in this build (sanitizers)";
  for (const std::size_t size : {std::size_t{1}, std::size_t{4200}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    auto* p = static_cast<unsigned char*>(AllocateSecret(size));
    std::memset(p, 0xA5, size);
    FreeSecret(p, size);
    auto* q = static_cast<unsigned char*>(AllocateSecret(size));
    if (q == p) {  // the same block again: it must hold nothing of the old bytes
      for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(q[i], 0) << i;
    }
    FreeSecret(q, size);
  }
}

}  // namespace
