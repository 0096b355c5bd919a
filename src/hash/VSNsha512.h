// VSNsha512.h - SHA-512 (FIPS 180-2) as a hash component.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/VSNconst.h"
#include "framework/VSNcrypt.h"

namespace vestrane {

// The SHA-512 state, the feeding of bytes and the compression function.
class TVSN_sha512base : public TVSN_hash {
 public:
  explicit TVSN_sha512base(TComponent* owner) : TVSN_hash(owner) {}
  ~TVSN_sha512base() override;

  void Wipe() override;
  void Feed(const void* buffer, std::uint32_t size) override;

 protected:
  // Compresses MessageBlock into ChainState and clears the block.
  void TransformBlock() noexcept;

  std::uint64_t BitCountHigh = 0;
  std::uint64_t BitCountLow = 0;
  std::uint32_t BufferUsed = 0;
  std::uint64_t ChainState[8] = {};
  std::uint8_t MessageBlock[128] = {};

 private:
  friend struct TestAccess;
};

class TVSN_sha512 final : public TVSN_sha512base {
 public:
  static constexpr int kId = kIdSha512;
  static constexpr std::string_view kAlgorithm = "SHA512";
  static constexpr int kHashSize = 512;
  static bool RunSelfTest();

  explicit TVSN_sha512(TComponent* owner) : TVSN_sha512base(owner) {}

  const TVSN_hashclass& ClassType() const override { return HashClass<TVSN_sha512>(); }
  void Start() override;
  void Finish(void* digest) override;
};

}  // namespace vestrane
