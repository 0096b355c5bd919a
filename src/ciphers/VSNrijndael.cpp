// VSNrijndael.cpp - AES (FIPS 197): the key expansion and the choice of the
// implementation. Every path is free of tables indexed by key or data: with
// AES-NI (VSNrijndael_aesni.cpp, and VAES for many lines in
// VSNrijndael_vaes512.cpp and VSNrijndael_vaes.cpp) the processor does the
// rounds and the S-box of the key expansion; without, bitsliced code does:
// VSNrijndael_ct.cpp for one block, the key expansion and many lines on any
// processor, VSNrijndael_ssse3.cpp for many lines on x86-64 with SSSE3 (the
// processors without AES-NI have no AVX2 or AVX-512).
#include "ciphers/VSNrijndael.h"

#include <array>
#include <cstring>
#include <memory>

#include "ciphers/VSNrijndael_aesni.h"
#include "ciphers/VSNrijndael_ct.h"
#include "ciphers/VSNrijndael_ssse3.h"
#include "ciphers/VSNrijndael_vaes.h"
#include "ciphers/VSNrijndael_vaes512.h"
#include "framework/VSNbytes.h"
#include "framework/VSNcfb8lines.h"
#include "framework/VSNcpu.h"
#include "framework/VSNselftestseam.h"
#include "framework/VSNwipe.h"

namespace vestrane {
namespace {

using Word = std::uint32_t;

// Rcon: x^i in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1, in the byte of row 0.
constexpr std::array<Word, 10> RoundConstant = [] {
  std::array<Word, 10> rc{};
  Word x = 1;
  for (auto& w : rc) {
    w = x;
    x = (x << 1) ^ ((x & 0x80) != 0 ? 0x11B : 0);
  }
  return rc;
}();
static_assert(RoundConstant[8] == 0x1B && RoundConstant[9] == 0x36);

// RotWord of FIPS 197 5.2: [a0, a1, a2, a3] becomes [a1, a2, a3, a0].
inline Word RotWord(Word w) {
  return (w >> 8) | (w << 24);
}

// The 512-bit VAES kernel: VAES and AVX-512 usable, and the processor has the
// AVX-512 subset the kernel needs beyond F.
bool Vaes512(const TCpuFeatures& cpu) {
  static const bool subset = vaes512::Usable();
  return cpu.Vaes && cpu.Avx512 && subset;
}

// A many-line run on an object's keys: the register kernels take the round
// keys as bytes in FIPS 197 order, the plain bitsliced one its sliced keys.
using Cfb8LinesRun = void(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*,
                          const rijndael_ct::SlicedKey*, int);

template <auto Kernel>
void OnByteKeys(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
                const std::uint8_t* keys, const rijndael_ct::SlicedKey*, int rounds) {
  Kernel(lines, decrypt, initVector, keys, rounds);
}

void OnSlicedKeys(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
                  const std::uint8_t*, const rijndael_ct::SlicedKey* slicedKeys, int rounds) {
  rijndael_ct::Cfb8Lines(lines, decrypt, initVector, slicedKeys, rounds);
}

// Fastest first.
constexpr TCfb8LinesPath<Cfb8LinesRun> kCfb8LinesPaths[] = {
    {"vaes512", &Vaes512, &OnByteKeys<vaes512::Cfb8Lines>},
    {"vaes", [](const TCpuFeatures& f) { return f.Vaes; }, &OnByteKeys<vaes::Cfb8Lines>},
    {"aesni", [](const TCpuFeatures& f) { return f.AesNi; }, &OnByteKeys<aesni::Cfb8Lines>},
    {"ssse3", [](const TCpuFeatures& f) { return f.Ssse3; }, &OnByteKeys<rijndael_ssse3::Cfb8Lines>},
    {"portable", nullptr, &OnSlicedKeys},
};

}  // namespace

TVSN_rijndael::TVSN_rijndael(TComponent* owner) : TVSN_blockcipher128(owner) {
  Wipe();
}

TVSN_rijndael::~TVSN_rijndael() {
  if (Initialized) Wipe();
}

void TVSN_rijndael::Wipe() {
  RoundCount = 0;
  SecureZero(RoundKeys, sizeof RoundKeys);
  SecureZero(InverseRoundKeys, sizeof InverseRoundKeys);
  SecureZero(SlicedRoundKeys, sizeof SlicedRoundKeys);
  TVSN_blockcipher128::Wipe();
}

std::string_view TVSN_rijndael::Provider() const {
  return ChooseCfb8LinesPath(kCfb8LinesPaths).Name;
}

// KeyExpansion of FIPS 197 5.2. Only the whole bytes of the key are used; the
// number of bytes picks AES-128, -192 or -256, whose key is those bytes
// followed by zero bytes. SetKey has checked that size is at most 256.
void TVSN_rijndael::ExpandKey(const void* key, std::uint32_t size) {
  const std::uint32_t length = size / 8;
  std::uint8_t working[32] = {};
  if (length != 0) std::memcpy(working, key, length);

  int nk;
  if (length <= 16) {
    nk = 4;
    RoundCount = 10;
  } else if (length <= 24) {
    nk = 6;
    RoundCount = 12;
  } else {
    nk = 8;
    RoundCount = 14;
  }

  const bool aesni = UsableCpuFeatures().AesNi;
  Word (*const subWord)(Word) = aesni ? aesni::SubWord : rijndael_ct::SubWord;

  Word t[8];
  for (int j = 0; j < nk; ++j) t[j] = LoadLe32(working + 4 * j);
  const int total = 4 * (RoundCount + 1);
  int produced = 0;
  const auto append = [&] {
    for (int j = 0; j < nk && produced < total; ++j, ++produced) RoundKeys[produced / 4][produced % 4] = t[j];
  };
  append();
  int rcon = 0;
  while (produced < total) {
    t[0] ^= subWord(RotWord(t[nk - 1])) ^ RoundConstant[rcon++];
    if (nk == 8) {
      for (int j = 1; j < 4; ++j) t[j] ^= t[j - 1];
      t[4] ^= subWord(t[3]);
      for (int j = 5; j < 8; ++j) t[j] ^= t[j - 1];
    } else {
      for (int j = 1; j < nk; ++j) t[j] ^= t[j - 1];
    }
    append();
  }
  SecureZero(working, sizeof working);
  SecureZero(t, sizeof t);

  // Equivalent inverse cipher (FIPS 197 5.3.5): InvMixColumns on the round
  // keys between the first and the last.
  std::memcpy(InverseRoundKeys, RoundKeys, sizeof InverseRoundKeys);
  for (int r = 1; r < RoundCount; ++r) {
    if (aesni) {
      aesni::InvMixColumns(reinterpret_cast<std::uint8_t*>(InverseRoundKeys[r]));
    } else {
      for (Word& w : InverseRoundKeys[r]) w = rijndael_ct::InvMixColumn(w);
    }
  }

  // The round keys as the bitsliced code takes them.
  for (int r = 0; r <= RoundCount; ++r) {
    std::uint8_t bytes[16];
    for (int c = 0; c < 4; ++c) StoreLe32(bytes + 4 * c, RoundKeys[r][c]);
    rijndael_ct::SliceRoundKey(bytes, SlicedRoundKeys[r]);
    SecureZero(bytes, sizeof bytes);
  }
}

// RoundKeys holds each round key's bytes in FIPS 197 order on a little-endian
// machine, the only kind with AES-NI.
void TVSN_rijndael::EncryptBlock(const void* in, void* out) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  auto* dst = static_cast<std::uint8_t*>(out);
  if (UsableCpuFeatures().AesNi) {
    aesni::EncryptBlock(reinterpret_cast<const std::uint8_t*>(RoundKeys), RoundCount, src, dst);
  } else {
    rijndael_ct::EncryptBlock(SlicedRoundKeys, RoundCount, src, dst);
  }
}

void TVSN_rijndael::DecryptBlock(const void* in, void* out) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  auto* dst = static_cast<std::uint8_t*>(out);
  if (UsableCpuFeatures().AesNi) {
    aesni::DecryptBlock(reinterpret_cast<const std::uint8_t*>(InverseRoundKeys), RoundCount, src, dst);
  } else {
    rijndael_ct::DecryptBlock(SlicedRoundKeys, RoundCount, src, dst);
  }
}

void TVSN_rijndael::Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt) {
  CheckInitialized();
  // Each round key's bytes in FIPS 197 order on a little-endian machine, as
  // every x86-64 is.
  const auto* keys = reinterpret_cast<const std::uint8_t*>(RoundKeys);
  ChooseCfb8LinesPath(kCfb8LinesPaths).Cfb8Lines(lines, decrypt, InitVector, keys, SlicedRoundKeys, RoundCount);
}

void TVSN_rijndael::EncryptCfb8Lines(std::span<const TCfb8Line> lines) { Cfb8Lines(lines, false); }
void TVSN_rijndael::DecryptCfb8Lines(std::span<const TCfb8Line> lines) { Cfb8Lines(lines, true); }

// Known answers from the published AES test vectors. Once a comparison
// fails the later ones are skipped, but every key setup, block operation and
// wipe still runs.
bool TVSN_rijndael::RunSelfTest() {
  struct Vector {
    std::uint32_t bits;
    std::uint8_t key[32], plain[16], cipher[16];
  };
  static constexpr Vector kVectors[3] = {
      {128,
       {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x12},
       {0x50, 0x68, 0x12, 0xA4, 0x5F, 0x08, 0xC8, 0x89, 0xB9, 0x7F, 0x59, 0x80, 0x03, 0x8B, 0x83, 0x59},
       {0xD8, 0xF5, 0x32, 0x53, 0x82, 0x89, 0xEF, 0x7D, 0x06, 0xB5, 0x06, 0xA4, 0xFD, 0x5B, 0xE9, 0xC9}},
      {192,
       {0xA0, 0xA1, 0xA2, 0xA3, 0xA5, 0xA6, 0xA7, 0xA8, 0xAA, 0xAB, 0xAC, 0xAD,
        0xAF, 0xB0, 0xB1, 0xB2, 0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC},
       {0x4F, 0x1C, 0x76, 0x9D, 0x1E, 0x5B, 0x05, 0x52, 0xC7, 0xEC, 0xA8, 0x4D, 0xEA, 0x26, 0xA5, 0x49},
       {0xF3, 0x84, 0x72, 0x10, 0xD5, 0x39, 0x1E, 0x23, 0x60, 0x60, 0x8E, 0x5A, 0xCB, 0x56, 0x05, 0x81}},
      {256,
       {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x12,
        0x14, 0x15, 0x16, 0x17, 0x19, 0x1A, 0x1B, 0x1C, 0x1E, 0x1F, 0x20, 0x21, 0x23, 0x24, 0x25, 0x26},
       {0x5E, 0x25, 0xCA, 0x78, 0xF0, 0xDE, 0x55, 0x80, 0x25, 0x24, 0xD3, 0x8D, 0xA3, 0xFE, 0x44, 0x56},
       {0xE8, 0xB7, 0x2B, 0x4E, 0x8B, 0xE2, 0x43, 0x43, 0x8C, 0x9F, 0xFF, 0x1F, 0x0E, 0x20, 0x58, 0x72}},
  };
  const auto cipher = std::make_unique<TVSN_rijndael>(nullptr);
  bool ok = true;
  for (const Vector& v : kVectors) {
    std::uint8_t block[16];
    cipher->SetKey(v.key, v.bits, nullptr);
    BreakForSelfTest(*cipher);
    cipher->EncryptBlock(v.plain, block);
    ok = ok && std::memcmp(block, v.cipher, 16) == 0;
    cipher->DecryptBlock(block, block);
    cipher->Wipe();
    ok = ok && std::memcmp(block, v.plain, 16) == 0;
  }
  return ok;
}

}  // namespace vestrane
