// FailingCipher.h - a cipher that is no block cipher, counts its live
// objects and wipes, and fails in EncryptText: for the tests of who destroys
// and wipes cipher objects.
#pragma once

#include <string>
#include <string_view>

#include "framework/VSNcrypt.h"

namespace vestrane::testutil {

class FailingCipher final : public TVSN_cipher {
 public:
  static constexpr int kId = 98;
  static constexpr std::string_view kAlgorithm = "Failing";
  static constexpr int kMaxKeySize = 128;
  static bool RunSelfTest() { return true; }
  static inline int live = 0;
  static inline int wipes = 0;

  explicit FailingCipher(TComponent* owner) : TVSN_cipher(owner) { ++live; }
  ~FailingCipher() override { --live; }
  const TVSN_cipherclass& ClassType() const override { return CipherClass<FailingCipher>(); }
  void Wipe() override {
    ++wipes;
    TVSN_cipher::Wipe();
  }
  std::string EncryptText(std::string_view) override { throw EVSN_cipher("failed"); }
};

}  // namespace vestrane::testutil
