// VSNmars.h - the MARS block cipher (placeholder until its implementation lands).
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/VSNblockciphers.h"
#include "framework/VSNconst.h"

namespace vestrane {

class TVSN_mars final : public TVSN_blockcipher128 {
 public:
  static constexpr int kId = kIdMars;
  static constexpr std::string_view kAlgorithm = "Mars";
  static constexpr int kMaxKeySize = 1248;
  static bool RunSelfTest();

  explicit TVSN_mars(TComponent* owner);
  ~TVSN_mars() override;

  const TVSN_cipherclass& ClassType() const override { return CipherClass<TVSN_mars>(); }
  void Wipe() override;
  void EncryptBlock(const void* in, void* out) override;
  void DecryptBlock(const void* in, void* out) override;

 protected:
  void ExpandKey(const void* key, std::uint32_t size) override;

 private:
  friend struct TestAccess;
};

}  // namespace vestrane
