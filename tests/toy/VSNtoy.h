// VSNtoy.h - a toy 64-bit block cipher, NOT secure: it exists to show that a
// cipher joins the program through its own files and one row of the
// algorithm table (tools/check-toy-cipher.sh builds such a tree).
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/VSNblockciphers.h"

namespace vestrane {

class TVSN_toy final : public TVSN_blockcipher64 {
 public:
  static constexpr int kId = 99;
  static constexpr std::string_view kAlgorithm = "Toy";
  static constexpr int kMaxKeySize = 128;
  static bool RunSelfTest();

  explicit TVSN_toy(TComponent* owner);
  ~TVSN_toy() override;

  const TVSN_cipherclass& ClassType() const override { return CipherClass<TVSN_toy>(); }
  void Wipe() override;
  void EncryptBlock(const void* in, void* out) override;
  void DecryptBlock(const void* in, void* out) override;

 protected:
  void ExpandKey(const void* key, std::uint32_t size) override;

 private:
  std::uint64_t Keys[2];
};

}  // namespace vestrane
