// VSNserpent.h - the Serpent block cipher (Anderson, Biham, Knudsen, 1998) in
// its bitslice form: 128-bit blocks, 32 rounds, keys of 4 to 256 bits. Key,
// plaintext and ciphertext words are little-endian in the byte arrays (the
// byte order of the NESSIE test vectors).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "framework/VSNblockciphers.h"
#include "framework/VSNconst.h"

namespace vestrane {

class TVSN_serpent final : public TVSN_blockcipher128 {
 public:
  static constexpr int kId = kIdSerpent;
  static constexpr std::string_view kAlgorithm = "Serpent";
  static constexpr int kMaxKeySize = 256;
  static bool RunSelfTest();

  explicit TVSN_serpent(TComponent* owner);
  ~TVSN_serpent() override;

  const TVSN_cipherclass& ClassType() const override { return CipherClass<TVSN_serpent>(); }
  void Wipe() override;
  void EncryptBlock(const void* in, void* out) override;
  void DecryptBlock(const void* in, void* out) override;
  // Many lines at once: 64 blocks in AVX-512 registers or 32 in AVX2 ones
  // where the processor has them, else eight blocks side by side in portable
  // code.
  void EncryptCfb8Lines(std::span<const TCfb8Line> lines) override;
  void DecryptCfb8Lines(std::span<const TCfb8Line> lines) override;
  std::string_view Provider() const override;

 protected:
  void ExpandKey(const void* key, std::uint32_t size) override;

 private:
  friend struct TestAccess;

  void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt) const;

  // The subkeys K0 to K32, four words each.
  std::uint32_t SubKeys[33][4];
};

}  // namespace vestrane
