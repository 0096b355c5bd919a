// VSNrijndael.cpp - AES (FIPS 197): key expansion, the table-driven cipher and
// the equivalent inverse cipher. A state column is one 32-bit word with the
// byte of row 0 in bits 0-7; block bytes 4c .. 4c+3 form column c.
#include "ciphers/VSNrijndael.h"

#include <array>
#include <cstring>
#include <memory>

#include "ciphers/VSNrijndael_aesni.h"
#include "framework/VSNcpu.h"
#include "framework/VSNselftestseam.h"
#include "framework/VSNwipe.h"

namespace vestrane {
namespace {

using Word = std::uint32_t;
using ByteTable = std::array<std::uint8_t, 256>;
using WordTables = std::array<std::array<Word, 256>, 4>;

// ---------------------------------------------------------------------------
// Constant tables, computed by the compiler from the field arithmetic of
// GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
// ---------------------------------------------------------------------------

constexpr std::uint8_t XTime(std::uint8_t x) {
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1B : 0x00));
}

constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  for (; b != 0; b >>= 1, a = XTime(a)) {
    if ((b & 1) != 0) product ^= a;
  }
  return product;
}

constexpr std::uint8_t Rotl8(std::uint8_t x, int bits) {
  return static_cast<std::uint8_t>((x << bits) | (x >> (8 - bits)));
}

constexpr Word Rotl32(Word w, int bits) {
  return bits == 0 ? w : (w << bits) | (w >> (32 - bits));
}

constexpr Word Column(std::uint8_t r0, std::uint8_t r1, std::uint8_t r2, std::uint8_t r3) {
  return Word{r0} | (Word{r1} << 8) | (Word{r2} << 16) | (Word{r3} << 24);
}

// S-box: multiplicative inverse (0 for 0), then the affine transformation
// b ^ rotl(b,1) ^ rotl(b,2) ^ rotl(b,3) ^ rotl(b,4) ^ 63 (FIPS 197, 5.1.1).
constexpr ByteTable MakeSBox() {
  // The powers of the generator 03 run through all non-zero elements, so
  // the inverse of 03^i is 03^(255-i).
  ByteTable power{}, logarithm{};
  std::uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    power[i] = x;
    logarithm[x] = static_cast<std::uint8_t>(i);
    x = static_cast<std::uint8_t>(x ^ XTime(x));
  }
  ByteTable s{};
  for (int v = 0; v < 256; ++v) {
    const std::uint8_t b = v == 0 ? 0 : power[(255 - logarithm[v]) % 255];
    s[v] = static_cast<std::uint8_t>(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
  }
  return s;
}

constexpr ByteTable MakeInverse(const ByteTable& s) {
  ByteTable inverse{};
  for (int v = 0; v < 256; ++v) inverse[s[v]] = static_cast<std::uint8_t>(v);
  return inverse;
}

// Table j holds column 0 of f rotated left by 8j bits, i.e. moved j rows down.
template <class F>
constexpr WordTables MakeWordTables(F column0) {
  WordTables tables{};
  for (int x = 0; x < 256; ++x) {
    const Word w = column0(static_cast<std::uint8_t>(x));
    for (int j = 0; j < 4; ++j) tables[j][x] = Rotl32(w, 8 * j);
  }
  return tables;
}

constexpr ByteTable SBox = MakeSBox();
constexpr ByteTable InvSBox = MakeInverse(SBox);

// SubBytes and MixColumns of one byte: (02, 01, 01, 03) times S[x].
constexpr WordTables EncTable = MakeWordTables([](std::uint8_t x) {
  const std::uint8_t s = SBox[x];
  return Column(Mul(s, 0x02), s, s, Mul(s, 0x03));
});

// InvSubBytes and InvMixColumns of one byte: (0E, 09, 0D, 0B) times I[x].
constexpr WordTables DecTable = MakeWordTables([](std::uint8_t x) {
  const std::uint8_t i = InvSBox[x];
  return Column(Mul(i, 0x0E), Mul(i, 0x09), Mul(i, 0x0D), Mul(i, 0x0B));
});

// InvMixColumns alone, for the round keys of the equivalent inverse cipher.
constexpr WordTables KeyMixTable =
    MakeWordTables([](std::uint8_t x) { return Column(Mul(x, 0x0E), Mul(x, 0x09), Mul(x, 0x0D), Mul(x, 0x0B)); });

// Rcon: x^i in GF(2^8) in the byte of row 0.
constexpr std::array<Word, 10> RoundConstant = [] {
  std::array<Word, 10> rc{};
  std::uint8_t x = 1;
  for (auto& w : rc) {
    w = x;
    x = XTime(x);
  }
  return rc;
}();

// Entries of FIPS 197 Figure 7 and 14, and the identities the rounds rely on.
static_assert(SBox[0x00] == 0x63 && SBox[0x01] == 0x7C && SBox[0x53] == 0xED && SBox[0xFF] == 0x16);
static_assert(InvSBox[0x00] == 0x52 && InvSBox[0x63] == 0x00);
static_assert(((EncTable[0][0x53] >> 8) & 0xFF) == SBox[0x53]);
static_assert(RoundConstant[8] == 0x1B && RoundConstant[9] == 0x36);

// ---------------------------------------------------------------------------
// Word helpers
// ---------------------------------------------------------------------------

inline Word Load(const std::uint8_t* p) {
  return Column(p[0], p[1], p[2], p[3]);
}

inline void Store(std::uint8_t* p, Word w) {
  p[0] = static_cast<std::uint8_t>(w);
  p[1] = static_cast<std::uint8_t>(w >> 8);
  p[2] = static_cast<std::uint8_t>(w >> 16);
  p[3] = static_cast<std::uint8_t>(w >> 24);
}

inline unsigned B0(Word w) {
  return w & 0xFF;
}
inline unsigned B1(Word w) {
  return (w >> 8) & 0xFF;
}
inline unsigned B2(Word w) {
  return (w >> 16) & 0xFF;
}
inline unsigned B3(Word w) {
  return w >> 24;
}

// SubWord of FIPS 197 5.2: the S-box on each byte.
inline Word SubWord(Word w) {
  return Column(SBox[B0(w)], SBox[B1(w)], SBox[B2(w)], SBox[B3(w)]);
}

// RotWord of FIPS 197 5.2: [a0, a1, a2, a3] becomes [a1, a2, a3, a0].
inline Word RotWord(Word w) {
  return (w >> 8) | (w << 24);
}

inline Word InvMixColumn(Word w) {
  return KeyMixTable[0][B0(w)] ^ KeyMixTable[1][B1(w)] ^ KeyMixTable[2][B2(w)] ^ KeyMixTable[3][B3(w)];
}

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
  TVSN_blockcipher128::Wipe();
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

  Word t[8];
  for (int j = 0; j < nk; ++j) t[j] = Load(working + 4 * j);
  const int total = 4 * (RoundCount + 1);
  int produced = 0;
  const auto append = [&] {
    for (int j = 0; j < nk && produced < total; ++j, ++produced) RoundKeys[produced / 4][produced % 4] = t[j];
  };
  append();
  int rcon = 0;
  while (produced < total) {
    t[0] ^= SubWord(RotWord(t[nk - 1])) ^ RoundConstant[rcon++];
    if (nk == 8) {
      for (int j = 1; j < 4; ++j) t[j] ^= t[j - 1];
      t[4] ^= SubWord(t[3]);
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
    for (Word& w : InverseRoundKeys[r]) w = InvMixColumn(w);
  }
}

// Cipher of FIPS 197 5.1: each full round is SubBytes, ShiftRows and
// MixColumns by four table lookups per column; row j of column c comes from
// column c + j.
void TVSN_rijndael::EncryptBlock(const void* in, void* out) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  Word s0 = Load(src), s1 = Load(src + 4), s2 = Load(src + 8), s3 = Load(src + 12);
  const auto& e0 = EncTable[0];
  const auto& e1 = EncTable[1];
  const auto& e2 = EncTable[2];
  const auto& e3 = EncTable[3];
  const int last = RoundCount - 1;
  for (int r = 0; r < last; ++r) {
    const Word* k = RoundKeys[r];
    const Word t0 = s0 ^ k[0], t1 = s1 ^ k[1], t2 = s2 ^ k[2], t3 = s3 ^ k[3];
    s0 = e0[B0(t0)] ^ e1[B1(t1)] ^ e2[B2(t2)] ^ e3[B3(t3)];
    s1 = e0[B0(t1)] ^ e1[B1(t2)] ^ e2[B2(t3)] ^ e3[B3(t0)];
    s2 = e0[B0(t2)] ^ e1[B1(t3)] ^ e2[B2(t0)] ^ e3[B3(t1)];
    s3 = e0[B0(t3)] ^ e1[B1(t0)] ^ e2[B2(t1)] ^ e3[B3(t2)];
  }
  // Last round without MixColumns; bits 8-15 of EncTable[0][x] are S[x].
  const Word* k = RoundKeys[last];
  const Word t0 = s0 ^ k[0], t1 = s1 ^ k[1], t2 = s2 ^ k[2], t3 = s3 ^ k[3];
  const auto lastColumn = [&](Word a, Word b, Word c, Word d) {
    return ((e0[B0(a)] >> 8) & 0x000000FF) | (e0[B1(b)] & 0x0000FF00) | ((e0[B2(c)] << 8) & 0x00FF0000) |
           ((e0[B3(d)] << 16) & 0xFF000000);
  };
  const Word* kl = RoundKeys[RoundCount];
  auto* dst = static_cast<std::uint8_t*>(out);
  Store(dst, lastColumn(t0, t1, t2, t3) ^ kl[0]);
  Store(dst + 4, lastColumn(t1, t2, t3, t0) ^ kl[1]);
  Store(dst + 8, lastColumn(t2, t3, t0, t1) ^ kl[2]);
  Store(dst + 12, lastColumn(t3, t0, t1, t2) ^ kl[3]);
}

// Equivalent inverse cipher of FIPS 197 5.3.5: InvSubBytes, InvShiftRows and
// InvMixColumns by table lookups; row j of column c comes from column c - j.
void TVSN_rijndael::DecryptBlock(const void* in, void* out) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  Word s0 = Load(src), s1 = Load(src + 4), s2 = Load(src + 8), s3 = Load(src + 12);
  const auto& d0 = DecTable[0];
  const auto& d1 = DecTable[1];
  const auto& d2 = DecTable[2];
  const auto& d3 = DecTable[3];
  for (int r = RoundCount; r > 1; --r) {
    const Word* k = InverseRoundKeys[r];
    const Word t0 = s0 ^ k[0], t1 = s1 ^ k[1], t2 = s2 ^ k[2], t3 = s3 ^ k[3];
    s0 = d0[B0(t0)] ^ d1[B1(t3)] ^ d2[B2(t2)] ^ d3[B3(t1)];
    s1 = d0[B0(t1)] ^ d1[B1(t0)] ^ d2[B2(t3)] ^ d3[B3(t2)];
    s2 = d0[B0(t2)] ^ d1[B1(t1)] ^ d2[B2(t0)] ^ d3[B3(t3)];
    s3 = d0[B0(t3)] ^ d1[B1(t2)] ^ d2[B2(t1)] ^ d3[B3(t0)];
  }
  const Word* k = InverseRoundKeys[1];
  const Word t0 = s0 ^ k[0], t1 = s1 ^ k[1], t2 = s2 ^ k[2], t3 = s3 ^ k[3];
  const auto lastColumn = [](Word a, Word b, Word c, Word d) {
    return Column(InvSBox[B0(a)], InvSBox[B1(b)], InvSBox[B2(c)], InvSBox[B3(d)]);
  };
  const Word* kl = InverseRoundKeys[0];
  auto* dst = static_cast<std::uint8_t*>(out);
  Store(dst, lastColumn(t0, t3, t2, t1) ^ kl[0]);
  Store(dst + 4, lastColumn(t1, t0, t3, t2) ^ kl[1]);
  Store(dst + 8, lastColumn(t2, t1, t0, t3) ^ kl[2]);
  Store(dst + 12, lastColumn(t3, t2, t1, t0) ^ kl[3]);
}

// Known answers from the published AES test vectors. Once a comparison
// fails the later ones are skipped, but every key setup, block operation and
// wipe still runs.
void TVSN_rijndael::Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt) {
  if (!UsableCpuFeatures().AesNi) {
    decrypt ? TVSN_blockcipher128::DecryptCfb8Lines(lines) : TVSN_blockcipher128::EncryptCfb8Lines(lines);
    return;
  }
  CheckInitialized();
  // RoundKeys holds each round key's bytes in FIPS 197 order on a
  // little-endian machine, the only kind with AES-NI.
  aesni::Cfb8Lines(lines, decrypt, InitVector, reinterpret_cast<const std::uint8_t*>(RoundKeys), RoundCount);
}

void TVSN_rijndael::EncryptCfb8Lines(std::span<const TCfb8Line> lines) { Cfb8Lines(lines, false); }
void TVSN_rijndael::DecryptCfb8Lines(std::span<const TCfb8Line> lines) { Cfb8Lines(lines, true); }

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
