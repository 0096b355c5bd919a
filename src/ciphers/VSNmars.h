// VSNmars.h - the MARS block cipher (IBM, 1998): 128-bit blocks, 32 rounds
// (8 unkeyed forward mixing, 16 keyed core, 8 unkeyed backward mixing), keys of
// 1 to 39 words expanded with the key schedule of the first-round MARS design.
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
  // Many lines at once, several blocks interleaved: in x86-64 assembly where
  // the build has it, else in plain C++.
  void EncryptCfb8Lines(std::span<const TCfb8Line> lines) override;
  void DecryptCfb8Lines(std::span<const TCfb8Line> lines) override;
  std::string_view Provider() const override;

 protected:
  void ExpandKey(const void* key, std::uint32_t size) override;
  // A size below 32 bits gives no whole key word.
  bool AcceptsKeySize(std::uint32_t size) const override { return size >= 32; }

 private:
  friend struct TestAccess;

  void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt) const;

  // K[0..3] pre-whitening, K[4..35] the core rounds in pairs (added word,
  // multiplied word), K[36..39] post-whitening.
  std::uint32_t ExpandedKey[40];
};

}  // namespace vestrane
