// VSNserpent.h - the Serpent block cipher (placeholder until its implementation lands).
#pragma once

#include <cstdint>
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

 protected:
  void ExpandKey(const void* key, std::uint32_t size) override;

 private:
  friend struct TestAccess;
};

}  // namespace vestrane
