// VSNtwofish.h - the Twofish block cipher (Schneier, Kelsey, Whiting, Wagner,
// Hall, Ferguson, 1998): 128-bit blocks, 16 rounds, keys up to 256 bits, in
// its full-keying form (key-dependent S-boxes and MDS folded into one table).
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/VSNblockciphers.h"
#include "framework/VSNconst.h"

namespace vestrane {

class TVSN_twofish final : public TVSN_blockcipher128 {
 public:
  static constexpr int kId = kIdTwofish;
  static constexpr std::string_view kAlgorithm = "Twofish";
  static constexpr int kMaxKeySize = 256;
  static bool RunSelfTest();

  // Also fills the process-wide MDS table on the first construction.
  explicit TVSN_twofish(TComponent* owner);
  ~TVSN_twofish() override;

  const TVSN_cipherclass& ClassType() const override { return CipherClass<TVSN_twofish>(); }
  void Wipe() override;
  void EncryptBlock(const void* in, void* out) override;
  void DecryptBlock(const void* in, void* out) override;
  // Many lines at once, several blocks interleaved: in x86-64 assembly where
  // the build has it, else in plain C++.
  void EncryptCfb8Lines(std::span<const TCfb8Line> lines) override;
  void DecryptCfb8Lines(std::span<const TCfb8Line> lines) override;
  std::string_view Provider() const override;

 protected:
  // Key length by bits: up to 128 gives 128-bit Twofish, up to 192 gives
  // 192-bit, above that 256-bit; the size div 8 key bytes are zero-padded.
  void ExpandKey(const void* key, std::uint32_t size) override;

 private:
  friend struct TestAccess;

  void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt) const;

  std::uint32_t G(std::uint32_t x) const noexcept;
  std::uint32_t GRol8(std::uint32_t x) const noexcept;

  // K0..K3 input whitening, K4..K7 output whitening, K8..K39 round subkeys.
  std::uint32_t ExpandedKey[40];
  // The four key-dependent g tables; for byte value x, table 0 is at 2x,
  // table 1 at 2x + 1, table 2 at 512 + 2x and table 3 at 513 + 2x.
  std::uint32_t KeyedTable[1024];
};

namespace twofish_internal {

// The MDS table shared by every instance: entry [b][x] is column b of the
// MDS matrix times q(x), with the last q permutation of byte position b.
// Filled once by the first construction, read-only afterwards.
const std::uint32_t (&MdsTable())[4][256];
// How many times the MDS table has been built in this process (0 or 1).
int MdsTableBuilds();

}  // namespace twofish_internal

}  // namespace vestrane
