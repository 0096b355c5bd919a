// VSNblockciphers.h - the bases for 8-byte and 16-byte block ciphers: the
// initial vector, the chaining value, keying and every chaining mode, written
// once for the block length N in bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/VSNcrypt.h"

namespace vestrane {

template <std::size_t N>
class TVSN_blockcipherN : public TVSN_blockcipher {
  static_assert(N == 8 || N == 16, "block ciphers have 8- or 16-byte blocks");

 public:
  static constexpr int kBlockSize = static_cast<int>(8 * N);
  static constexpr std::size_t kBlockBytes = N;

  explicit TVSN_blockcipherN(TComponent* owner);

  void SetKey(const void* key, std::uint32_t size, const void* iv = nullptr) override;
  void Wipe() override;
  void Rewind() override;
  void WriteIV(const void* src) override;
  void ReadIV(void* dst) override;

  void EncryptCbc(const void* in, void* out, std::uint32_t size) override;
  void DecryptCbc(const void* in, void* out, std::uint32_t size) override;
  void EncryptCfb8(const void* in, void* out, std::uint32_t size) override;
  void DecryptCfb8(const void* in, void* out, std::uint32_t size) override;
  void EncryptCfbBlock(const void* in, void* out, std::uint32_t size) override;
  void DecryptCfbBlock(const void* in, void* out, std::uint32_t size) override;
  void EncryptOfb(const void* in, void* out, std::uint32_t size) override;
  void DecryptOfb(const void* in, void* out, std::uint32_t size) override;
  void EncryptCtr(const void* in, void* out, std::uint32_t size) override;
  void DecryptCtr(const void* in, void* out, std::uint32_t size) override;
  // Portable many-line CFB-8 through EncryptBlock; ciphers with a faster
  // kernel override these.
  void EncryptCfb8Lines(std::span<const TCfb8Line> lines) override;
  void DecryptCfb8Lines(std::span<const TCfb8Line> lines) override;

 protected:
  // Raises "Cipher not initialized" on an unkeyed object.
  void CheckInitialized() const;
  // Adds one to ChainValue read as a big-endian number of N bytes.
  void IncrementCounter() noexcept;

  std::uint8_t InitVector[N];
  std::uint8_t ChainValue[N];

 private:
  friend struct TestAccess;

  void RegisterTail(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t t);
};

extern template class TVSN_blockcipherN<8>;
extern template class TVSN_blockcipherN<16>;

using TVSN_blockcipher64 = TVSN_blockcipherN<8>;
using TVSN_blockcipher128 = TVSN_blockcipherN<16>;

}  // namespace vestrane
