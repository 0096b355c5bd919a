// VSNblowfish.cpp - Blowfish: key schedule and block operations, blocks as two
// big-endian 32-bit halves, left half first.
#include "ciphers/VSNblowfish.h"

#include <cstring>
#include <memory>

#include "ciphers/VSNlanes.h"
#include "framework/VSNbytes.h"
#include "framework/VSNcfb8lines.h"
#include "framework/VSNselftestseam.h"
#include "framework/VSNwipe.h"

namespace vestrane {
namespace {

#include "ciphers/VSNblowfish_tables.inc"

}  // namespace

TVSN_blowfish::TVSN_blowfish(TComponent* owner) : TVSN_blockcipher64(owner) { Wipe(); }

TVSN_blowfish::~TVSN_blowfish() {
  if (Initialized) Wipe();
}

void TVSN_blowfish::Wipe() {
  SecureFill(SBoxes, sizeof SBoxes, 0xFF);
  SecureFill(PArray, sizeof PArray, 0xFF);
  TVSN_blockcipher64::Wipe();
}

inline void TVSN_blowfish::Encrypt(std::uint32_t& xl, std::uint32_t& xr) const noexcept {
  const auto f = [this](std::uint32_t x) {
    return ((SBoxes[0][x >> 24] + SBoxes[1][(x >> 16) & 0xFF]) ^ SBoxes[2][(x >> 8) & 0xFF]) + SBoxes[3][x & 0xFF];
  };
  std::uint32_t l = xl;
  std::uint32_t r = xr;
  for (int i = 0; i < 16; i += 2) {
    l ^= PArray[i];
    r ^= f(l);
    r ^= PArray[i + 1];
    l ^= f(r);
  }
  xl = r ^ PArray[17];
  xr = l ^ PArray[16];
}

void TVSN_blowfish::ExpandKey(const void* key, std::uint32_t size) {
  const auto* k = static_cast<const std::uint8_t*>(key);
  const std::uint32_t length = size / 8;
  std::memcpy(SBoxes, kInitialS, sizeof SBoxes);
  std::memcpy(PArray, kInitialP, sizeof PArray);
  std::uint32_t j = 0;
  for (int i = 0; i < 18; ++i) {
    std::uint32_t word = 0;
    for (int b = 0; b < 4; ++b) word = (word << 8) | k[(j + b) % length];
    PArray[i] ^= word;
    j = (j + 4) % length;
  }
  std::uint32_t l = 0;
  std::uint32_t r = 0;
  for (int i = 0; i < 18; i += 2) {
    Encrypt(l, r);
    PArray[i] = l;
    PArray[i + 1] = r;
  }
  for (auto& box : SBoxes) {
    for (int i = 0; i < 256; i += 2) {
      Encrypt(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
  l = r = 0;
}

void TVSN_blowfish::EncryptBlock(const void* in, void* out) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  std::uint32_t l = LoadBe32(src);
  std::uint32_t r = LoadBe32(src + 4);
  Encrypt(l, r);
  auto* dst = static_cast<std::uint8_t*>(out);
  StoreBe32(dst, l);
  StoreBe32(dst + 4, r);
}

void TVSN_blowfish::DecryptBlock(const void* in, void* out) {
  CheckInitialized();
  const auto f = [this](std::uint32_t x) {
    return ((SBoxes[0][x >> 24] + SBoxes[1][(x >> 16) & 0xFF]) ^ SBoxes[2][(x >> 8) & 0xFF]) + SBoxes[3][x & 0xFF];
  };
  const auto* src = static_cast<const std::uint8_t*>(in);
  std::uint32_t l = LoadBe32(src);
  std::uint32_t r = LoadBe32(src + 4);
  for (int i = 17; i > 1; i -= 2) {
    l ^= PArray[i];
    r ^= f(l);
    r ^= PArray[i - 1];
    l ^= f(r);
  }
  auto* dst = static_cast<std::uint8_t*>(out);
  StoreBe32(dst, r ^ PArray[0]);
  StoreBe32(dst + 4, l ^ PArray[1]);
}

namespace {

// Many-line CFB-8 kernel: the rounds of kLanes blocks run side by side, since
// each round's S-box lookups wait for the round before and independent blocks
// fill that time. Four lanes keep all halves in registers; more spill them. A
// register is the 64-bit big-endian value of the block.
template <std::size_t kLanes>
class BlowfishLanes {
 public:
  BlowfishLanes(const std::uint32_t (&s)[4][256], const std::uint32_t (&p)[18], const std::uint8_t* iv)
      : s_(s), p_(p), iv_((std::uint64_t{LoadBe32(iv)} << 32) | LoadBe32(iv + 4)) {}
  ~BlowfishLanes() {
    SecureFill(registers_, sizeof registers_, 0xFF);
    SecureFill(&iv_, sizeof iv_, 0xFF);
  }

  void Reset(std::size_t lane) { registers_[lane] = iv_; }
  void Push(std::size_t lane, std::uint8_t c) { registers_[lane] = (registers_[lane] << 8) | c; }
  VSN_SCALAR_STEP void Step(std::uint8_t* first) {
    const std::uint32_t(&s)[4][256] = s_;
    const std::uint32_t* p = p_;
    std::uint32_t l[kLanes], r[kLanes];
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kLanes; ++i) {
      l[i] = static_cast<std::uint32_t>(registers_[i] >> 32) ^ p[0];
      r[i] = static_cast<std::uint32_t>(registers_[i]);
    }
    // Two rounds per pass, each P entry folded in with F; the last pass's
    // left half is not needed.
#pragma GCC unroll 16
    for (int round = 0; round < 16; round += 2) {
#pragma GCC unroll 16
      for (std::size_t i = 0; i < kLanes; ++i) r[i] ^= F(s, l[i]) ^ p[round + 1];
#pragma GCC unroll 16
      for (std::size_t i = 0; i < kLanes; ++i) l[i] ^= F(s, r[i]) ^ p[round + 2];
      RoundBarrier<kLanes>(l, r);
    }
    // The first output byte is the top byte of the left half, r ^ P17.
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kLanes; ++i) first[i] = static_cast<std::uint8_t>((r[i] ^ p[17]) >> 24);
  }

 private:
  // The indices are machine words, so each box's offset folds into the
  // address; as 32-bit values the compiler adds it to byte indices taken from
  // high-byte registers.
  [[gnu::always_inline]] static std::uint32_t F(const std::uint32_t (&s)[4][256], std::uint32_t x) {
    const std::size_t b0 = x >> 24, b1 = (x >> 16) & 0xFF, b2 = (x >> 8) & 0xFF, b3 = x & 0xFF;
    return ((s[0][b0] + s[1][b1]) ^ s[2][b2]) + s[3][b3];
  }

  const std::uint32_t (&s_)[4][256];
  const std::uint32_t (&p_)[18];
  std::uint64_t iv_;
  std::uint64_t registers_[kLanes] = {};
};

}  // namespace

void TVSN_blowfish::Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt) {
  CheckInitialized();
  constexpr std::size_t kLanes = 4;
  BlowfishLanes<kLanes> kernel(SBoxes, PArray, InitVector);
  RunCfb8Lines<kLanes>(lines, decrypt, kernel);
}

void TVSN_blowfish::EncryptCfb8Lines(std::span<const TCfb8Line> lines) { Cfb8Lines(lines, false); }
void TVSN_blowfish::DecryptCfb8Lines(std::span<const TCfb8Line> lines) { Cfb8Lines(lines, true); }

bool TVSN_blowfish::RunSelfTest() {
  struct Vector {
    std::uint8_t key[8], plain[8], cipher[8];
  };
  // From the published Blowfish test vectors (Schneier).
  static constexpr Vector kVectors[2] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0x4e, 0xf9, 0x97, 0x45, 0x61, 0x98, 0xdd, 0x78}},
      {{0x7c, 0xa1, 0x10, 0x45, 0x4a, 0x1a, 0x6e, 0x57},
       {0x01, 0xa1, 0xd6, 0xd0, 0x39, 0x77, 0x67, 0x42},
       {0x59, 0xc6, 0x82, 0x45, 0xeb, 0x05, 0x28, 0x2b}},
  };
  const auto cipher = std::make_unique<TVSN_blowfish>(nullptr);
  bool ok = true;
  for (const Vector& v : kVectors) {
    std::uint8_t block[8];
    cipher->SetKey(v.key, 64, nullptr);
    BreakForSelfTest(*cipher);
    cipher->EncryptBlock(v.plain, block);
    ok = ok && std::memcmp(block, v.cipher, 8) == 0;
    cipher->Rewind();
    cipher->DecryptBlock(block, block);
    ok = ok && std::memcmp(block, v.plain, 8) == 0;
    cipher->Wipe();
  }
  return ok;
}

}  // namespace vestrane
