// VSNrijndael.h - the Rijndael block cipher with a 128-bit block, i.e. AES
// (FIPS 197): keys of 128, 192 and 256 bits, 10, 12 or 14 rounds. Other key
// sizes use their whole bytes, padded with zero bytes to the next AES size.
#pragma once

#include <cstdint>
#include <string_view>

#include "ciphers/VSNrijndael_ct.h"
#include "framework/VSNblockciphers.h"
#include "framework/VSNconst.h"

namespace vestrane {

class TVSN_rijndael final : public TVSN_blockcipher128 {
 public:
  static constexpr int kId = kIdRijndael;
  static constexpr std::string_view kAlgorithm = "Rijndael";
  static constexpr int kMaxKeySize = 256;
  static bool RunSelfTest();

  explicit TVSN_rijndael(TComponent* owner);
  ~TVSN_rijndael() override;

  const TVSN_cipherclass& ClassType() const override { return CipherClass<TVSN_rijndael>(); }
  void Wipe() override;
  // "vaes512", "vaes", "aesni", "ssse3" or "portable" (the last two the
  // bitsliced code, constant time): the path of EncryptCfb8Lines now.
  std::string_view Provider() const override;
  void EncryptBlock(const void* in, void* out) override;
  void DecryptBlock(const void* in, void* out) override;
  // Many lines at once: "vaes512" (four blocks per 512-bit AES instruction),
  // "vaes" (two blocks per 256-bit AES instruction),
  // "aesni" or, without AES instructions, bitsliced: "ssse3" (eight lanes in
  // 128-bit registers) or "portable" (in plain C++); see Provider().
  void EncryptCfb8Lines(std::span<const TCfb8Line> lines) override;
  void DecryptCfb8Lines(std::span<const TCfb8Line> lines) override;

 protected:
  void ExpandKey(const void* key, std::uint32_t size) override;

 private:
  friend struct TestAccess;

  static constexpr int kMaxRounds = 14;

  void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt);

  // Nr: 10, 12 or 14 while keyed, 0 when wiped.
  std::int32_t RoundCount;
  // Round key r, column c is the FIPS 197 word w[4r + c]; a word holds the
  // byte of row 0 in its low 8 bits.
  std::uint32_t RoundKeys[kMaxRounds + 1][4];
  // The round keys of the equivalent inverse cipher, in the same order: rows
  // 1 .. Nr-1 have InvMixColumns applied, rows 0 and Nr are unchanged.
  std::uint32_t InverseRoundKeys[kMaxRounds + 1][4];
  // The round keys as bit planes, for the bitsliced code.
  rijndael_ct::SlicedKey SlicedRoundKeys[kMaxRounds + 1];
};

}  // namespace vestrane
