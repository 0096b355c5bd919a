// VSNblowfish.h - the Blowfish block cipher (Schneier, 1993): 64-bit blocks,
// 16 rounds, keys of 8 to 448 bits.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/VSNblockciphers.h"
#include "framework/VSNconst.h"

namespace vestrane {

class TVSN_blowfish final : public TVSN_blockcipher64 {
 public:
  static constexpr int kId = kIdBlowfish;
  static constexpr std::string_view kAlgorithm = "Blowfish";
  static constexpr int kMaxKeySize = 448;
  static bool RunSelfTest();

  explicit TVSN_blowfish(TComponent* owner);
  ~TVSN_blowfish() override;

  const TVSN_cipherclass& ClassType() const override { return CipherClass<TVSN_blowfish>(); }
  void Wipe() override;
  void EncryptBlock(const void* in, void* out) override;
  void DecryptBlock(const void* in, void* out) override;
  // Many lines at once, several blocks interleaved.
  void EncryptCfb8Lines(std::span<const TCfb8Line> lines) override;
  void DecryptCfb8Lines(std::span<const TCfb8Line> lines) override;

 protected:
  void ExpandKey(const void* key, std::uint32_t size) override;
  // A size below 8 bits gives no whole key byte.
  bool AcceptsKeySize(std::uint32_t size) const override { return size >= 8; }

 private:
  friend struct TestAccess;

  void Encrypt(std::uint32_t& xl, std::uint32_t& xr) const noexcept;
  void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt);

  std::uint32_t SBoxes[4][256];
  std::uint32_t PArray[18];
};

}  // namespace vestrane
