// VSNtwofish.cpp - Twofish with full keying: the key schedule folds the
// key-dependent S-boxes and the MDS multiplication into one 4 KB table per
// key, so each g function is four lookups. Words are little-endian, as in the
// Twofish paper's byte sequences.
#include "ciphers/VSNtwofish.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "ciphers/VSNtwofish_lanes.h"
#include "framework/VSNbytes.h"
#include "framework/VSNcfb8lines.h"
#include "framework/VSNselftestseam.h"
#include "framework/VSNwipe.h"

namespace vestrane {
namespace {

// --- The fixed permutations q0 and q1 --------------------------------------
// Built at compile time from the 4-bit t-tables, as the Twofish paper
// (section 4.3.5) defines them.

using QTable = std::array<std::uint8_t, 256>;

constexpr std::uint8_t kQ0t[4][16] = {
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA},
};
constexpr std::uint8_t kQ1t[4][16] = {
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA},
};

constexpr std::uint8_t Ror4(std::uint8_t v) { return static_cast<std::uint8_t>(((v >> 1) | (v << 3)) & 0xF); }

constexpr QTable BuildQ(const std::uint8_t (&t)[4][16]) {
  QTable q{};
  for (int x = 0; x < 256; ++x) {
    std::uint8_t a = static_cast<std::uint8_t>(x >> 4);
    std::uint8_t b = static_cast<std::uint8_t>(x & 0xF);
    for (int half = 0; half < 2; ++half) {
      const std::uint8_t a1 = a ^ b;
      const std::uint8_t b1 = static_cast<std::uint8_t>((a ^ Ror4(b) ^ (a << 3)) & 0xF);
      a = t[2 * half][a1];
      b = t[2 * half + 1][b1];
    }
    q[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((b << 4) | a);
  }
  return q;
}

constexpr QTable kQ0 = BuildQ(kQ0t);
constexpr QTable kQ1 = BuildQ(kQ1t);
static_assert(kQ0[0] == 0xA9 && kQ0[255] == 0xE0 && kQ1[0] == 0x75 && kQ1[255] == 0x91);

// The q permutations that h applies to byte position b before the MDS stage,
// innermost first: the stage XORed with L3 (256-bit keys only), with L2
// (192 and 256), with L1, with L0. The last q of each position is folded into
// the MDS table (q1 for positions 0 and 2, q0 for 1 and 3).
constexpr const QTable* kStages[4][4] = {
    {&kQ1, &kQ1, &kQ0, &kQ0},
    {&kQ0, &kQ1, &kQ1, &kQ0},
    {&kQ0, &kQ0, &kQ0, &kQ1},
    {&kQ1, &kQ0, &kQ1, &kQ1},
};

// --- GF(2^8) arithmetic --------------------------------------------------

constexpr unsigned kMdsPoly = 0x169;  // x^8 + x^6 + x^5 + x^3 + 1
constexpr unsigned kRsPoly = 0x14D;   // x^8 + x^6 + x^3 + x^2 + 1

constexpr std::uint8_t GfMul(std::uint8_t a, std::uint8_t b, unsigned poly) {
  unsigned r = 0;
  unsigned x = a;
  for (; b != 0; b >>= 1) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= poly;
  }
  return static_cast<std::uint8_t>(r);
}

// The Reed-Solomon matrix that maps 8 key bytes to one S-box key word.
constexpr std::uint8_t kRs[4][8] = {
    {0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
    {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
    {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
    {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03},
};

// The S-box key word of the 8 key bytes m, kRs times m with row 0 in the low
// byte, as the designers compute it: the remainder of the key bytes, taken
// as a polynomial, modulo the code's generator, one byte shifted in at a
// time; without a branch or a table, so it takes the same time for every key.
constexpr std::uint32_t RsShiftByte(std::uint32_t x) {
  const std::uint32_t b = x >> 24;
  const std::uint32_t g2 = ((b << 1) ^ ((0u - (b >> 7)) & kRsPoly)) & 0xFF;
  const std::uint32_t g3 = ((b >> 1) & 0x7F) ^ ((0u - (b & 1)) & (kRsPoly >> 1)) ^ g2;
  return (x << 8) ^ (g3 << 24) ^ (g2 << 16) ^ (g3 << 8) ^ b;
}

constexpr std::uint32_t RsKeyWord(std::uint32_t even, std::uint32_t odd) {
  std::uint32_t r = odd;
  for (int j = 0; j < 4; ++j) r = RsShiftByte(r);
  r ^= even;
  for (int j = 0; j < 4; ++j) r = RsShiftByte(r);
  return r;
}

// The same word as the matrix product.
constexpr std::uint32_t RsKeyWordByMatrix(const std::uint8_t (&m)[8]) {
  std::uint32_t word = 0;
  for (int row = 0; row < 4; ++row) {
    std::uint8_t v = 0;
    for (int c = 0; c < 8; ++c) v ^= GfMul(kRs[row][c], m[c], kRsPoly);
    word |= std::uint32_t{v} << (8 * row);
  }
  return word;
}
constexpr bool RsFormsAgree() {
  std::uint8_t m[8] = {};
  std::uint32_t state = 1;
  for (int n = 0; n < 64; ++n) {
    for (auto& byte : m) {
      state = state * 1103515245u + 12345u;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    const std::uint32_t even = m[0] | m[1] << 8 | m[2] << 16 | std::uint32_t{m[3]} << 24;
    const std::uint32_t odd = m[4] | m[5] << 8 | m[6] << 16 | std::uint32_t{m[7]} << 24;
    if (RsKeyWord(even, odd) != RsKeyWordByMatrix(m)) return false;
  }
  return true;
}
static_assert(RsFormsAgree());

// --- The shared MDS table ------------------------------------------------

std::uint32_t MdsTable[4][256];
std::atomic<bool> MdsTableReady{false};
std::once_flag MdsTableOnce;
std::atomic<int> MdsTableBuildCount{0};

// Column b of the MDS matrix
//   01 EF 5B 5B
//   5B EF EF 01
//   EF 5B 01 EF
//   EF 01 EF 5B
// times q(x), row 0 in the low byte.
void BuildMdsTable() {
  constexpr std::uint8_t kMds[4][4] = {
      {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
  const QTable* const kLast[4] = {&kQ1, &kQ0, &kQ1, &kQ0};
  for (int b = 0; b < 4; ++b) {
    for (int x = 0; x < 256; ++x) {
      const std::uint8_t v = (*kLast[b])[static_cast<std::size_t>(x)];
      std::uint32_t word = 0;
      for (int row = 0; row < 4; ++row) word |= std::uint32_t{GfMul(kMds[row][b], v, kMdsPoly)} << (8 * row);
      MdsTable[b][x] = word;
    }
  }
  MdsTableBuildCount.fetch_add(1, std::memory_order_relaxed);
  MdsTableReady.store(true, std::memory_order_release);
}

// --- Helpers ---------------------------------------------------------------

using namespace twofish;
inline std::uint8_t Byte(std::uint32_t v, int b) { return static_cast<std::uint8_t>(v >> (8 * b)); }

// The q stages and key XORs of h for byte position b and a key of K words:
// x goes through the stages of L[K-1] down to L[0]; the result indexes
// MdsTable[b].
template <int K>
inline std::uint8_t HStages(int b, std::uint8_t x, const std::uint32_t (&l)[4]) {
  for (int i = K - 1; i >= 0; --i) x = (*kStages[b][3 - i])[x] ^ Byte(l[i], b);
  return x;
}

// h of the word whose four bytes all equal x, for the key words l.
template <int K>
inline std::uint32_t HOfRepeatedByte(std::uint8_t x, const std::uint32_t (&l)[4]) {
  return MdsTable[0][HStages<K>(0, x, l)] ^ MdsTable[1][HStages<K>(1, x, l)] ^ MdsTable[2][HStages<K>(2, x, l)] ^
         MdsTable[3][HStages<K>(3, x, l)];
}

inline std::size_t KeyedIndex(int b, int x) {
  return static_cast<std::size_t>((b >> 1) * 512 + 2 * x + (b & 1));
}

template <int K>
void Schedule(const std::uint32_t (&me)[4], const std::uint32_t (&mo)[4], const std::uint32_t (&s)[4],
              std::uint32_t (&expanded)[40], std::uint32_t (&keyed)[1024]) {
  for (int j = 0; j < 20; ++j) {
    const std::uint32_t a = HOfRepeatedByte<K>(static_cast<std::uint8_t>(2 * j), me);
    const std::uint32_t b = Rol(HOfRepeatedByte<K>(static_cast<std::uint8_t>(2 * j + 1), mo), 8);
    expanded[2 * j] = a + b;
    expanded[2 * j + 1] = Rol(a + 2 * b, 9);
  }
  // The four columns of one x side by side: their lookups are independent,
  // and the stores fill the interleaved table in order.
  for (int x = 0; x < 256; ++x) {
    const auto v = static_cast<std::uint8_t>(x);
    for (int b = 0; b < 4; ++b) keyed[KeyedIndex(b, x)] = MdsTable[b][HStages<K>(b, v, s)];
  }
}

}  // namespace

namespace twofish_internal {

const std::uint32_t (&MdsTable())[4][256] { return vestrane::MdsTable; }
int MdsTableBuilds() { return MdsTableBuildCount.load(std::memory_order_relaxed); }

}  // namespace twofish_internal

TVSN_twofish::TVSN_twofish(TComponent* owner) : TVSN_blockcipher128(owner) {
  Wipe();
  if (!MdsTableReady.load(std::memory_order_acquire)) std::call_once(MdsTableOnce, BuildMdsTable);
}

TVSN_twofish::~TVSN_twofish() {
  if (Initialized) Wipe();
}

void TVSN_twofish::Wipe() {
  SecureFill(KeyedTable, sizeof KeyedTable, 0xFF);
  SecureFill(ExpandedKey, sizeof ExpandedKey, 0xFF);
  TVSN_blockcipher128::Wipe();
}

void TVSN_twofish::ExpandKey(const void* key, std::uint32_t size) {
  // Only whole bytes count; the rest of the 32 bytes are the zero padding
  // to the next standard key length.
  std::uint8_t working[32] = {};
  const std::uint32_t bytes = size / 8;
  if (bytes != 0) std::memcpy(working, key, bytes);
  const int k = size <= 128 ? 2 : size <= 192 ? 3 : 4;

  std::uint32_t me[4] = {}, mo[4] = {}, s[4] = {};
  for (int i = 0; i < k; ++i) {
    const std::uint8_t* m = working + 8 * i;
    me[i] = LoadLe32(m);
    mo[i] = LoadLe32(m + 4);
    s[k - 1 - i] = RsKeyWord(me[i], mo[i]);
  }

  switch (k) {
    case 2: Schedule<2>(me, mo, s, ExpandedKey, KeyedTable); break;
    case 3: Schedule<3>(me, mo, s, ExpandedKey, KeyedTable); break;
    default: Schedule<4>(me, mo, s, ExpandedKey, KeyedTable); break;
  }

  SecureZero(working, sizeof working);
  SecureZero(me, sizeof me);
  SecureZero(mo, sizeof mo);
  SecureZero(s, sizeof s);
}

inline std::uint32_t TVSN_twofish::G(std::uint32_t x) const noexcept {
  return KeyedTable[2 * (x & 0xFF)] ^ KeyedTable[2 * ((x >> 8) & 0xFF) + 1] ^
         KeyedTable[512 + 2 * ((x >> 16) & 0xFF)] ^ KeyedTable[513 + 2 * (x >> 24)];
}

// g(ROL(x, 8)) without the rotation.
inline std::uint32_t TVSN_twofish::GRol8(std::uint32_t x) const noexcept {
  return KeyedTable[2 * (x >> 24)] ^ KeyedTable[2 * (x & 0xFF) + 1] ^ KeyedTable[512 + 2 * ((x >> 8) & 0xFF)] ^
         KeyedTable[513 + 2 * ((x >> 16) & 0xFF)];
}

// Two rounds per pass, so the halves never swap places.
void TVSN_twofish::EncryptBlock(const void* in, void* out) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  const std::uint32_t* k = ExpandedKey;
  std::uint32_t r0 = LoadLe32(src) ^ k[0];
  std::uint32_t r1 = LoadLe32(src + 4) ^ k[1];
  std::uint32_t r2 = LoadLe32(src + 8) ^ k[2];
  std::uint32_t r3 = LoadLe32(src + 12) ^ k[3];
  for (int r = 0; r < 16; r += 2) {
    std::uint32_t t0 = G(r0);
    std::uint32_t t1 = GRol8(r1);
    r2 = Ror(r2 ^ (t0 + t1 + k[2 * r + 8]), 1);
    r3 = Rol(r3, 1) ^ (t0 + 2 * t1 + k[2 * r + 9]);
    t0 = G(r2);
    t1 = GRol8(r3);
    r0 = Ror(r0 ^ (t0 + t1 + k[2 * r + 10]), 1);
    r1 = Rol(r1, 1) ^ (t0 + 2 * t1 + k[2 * r + 11]);
  }
  auto* dst = static_cast<std::uint8_t*>(out);
  StoreLe32(dst, r2 ^ k[4]);
  StoreLe32(dst + 4, r3 ^ k[5]);
  StoreLe32(dst + 8, r0 ^ k[6]);
  StoreLe32(dst + 12, r1 ^ k[7]);
}

void TVSN_twofish::DecryptBlock(const void* in, void* out) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  const std::uint32_t* k = ExpandedKey;
  std::uint32_t r2 = LoadLe32(src) ^ k[4];
  std::uint32_t r3 = LoadLe32(src + 4) ^ k[5];
  std::uint32_t r0 = LoadLe32(src + 8) ^ k[6];
  std::uint32_t r1 = LoadLe32(src + 12) ^ k[7];
  for (int r = 14; r >= 0; r -= 2) {
    std::uint32_t t0 = G(r2);
    std::uint32_t t1 = GRol8(r3);
    r0 = Rol(r0, 1) ^ (t0 + t1 + k[2 * r + 10]);
    r1 = Ror(r1 ^ (t0 + 2 * t1 + k[2 * r + 11]), 1);
    t0 = G(r0);
    t1 = GRol8(r1);
    r2 = Rol(r2, 1) ^ (t0 + t1 + k[2 * r + 8]);
    r3 = Ror(r3 ^ (t0 + 2 * t1 + k[2 * r + 9]), 1);
  }
  auto* dst = static_cast<std::uint8_t*>(out);
  StoreLe32(dst, r0 ^ k[0]);
  StoreLe32(dst + 4, r1 ^ k[1]);
  StoreLe32(dst + 8, r2 ^ k[2]);
  StoreLe32(dst + 12, r3 ^ k[3]);
}

namespace {

// One round of one block as plain C++: a and b feed g, c and d take the
// result; k points to the round's two subkeys.
struct PortableRound {
  [[gnu::always_inline]] static void Round(const std::uint32_t* t, std::uint32_t a, std::uint32_t b, std::uint32_t& c,
                                           std::uint32_t& d, const std::uint32_t* k) {
    const std::uint32_t t0 = TableG(t, a);
    const std::uint32_t t1 = TableGRol8(t, b);
    c = Ror(c ^ (t0 + t1 + k[0]), 1);
    d = Rol(d, 1) ^ (t0 + 2 * t1 + k[1]);
  }
};

void PortableCfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
                       const std::uint32_t (&expandedKey)[40], const std::uint32_t (&keyedTable)[1024]) {
  constexpr std::size_t kLanes = 3;
  TwofishLanes<kLanes, PortableRound> kernel(expandedKey, keyedTable, initVector);
  RunCfb8Lines<kLanes>(lines, decrypt, kernel);
}

}  // namespace

// One path: the x86-64 assembly rounds measured no faster end to end than
// these, which the compiler schedules as well.
std::string_view TVSN_twofish::Provider() const { return "portable"; }

void TVSN_twofish::Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt) const {
  CheckInitialized();
  PortableCfb8Lines(lines, decrypt, InitVector, ExpandedKey, KeyedTable);
}

void TVSN_twofish::EncryptCfb8Lines(std::span<const TCfb8Line> lines) { Cfb8Lines(lines, false); }
void TVSN_twofish::DecryptCfb8Lines(std::span<const TCfb8Line> lines) { Cfb8Lines(lines, true); }

// The chained known-answer test published with Twofish: 49 encryptions per
// key length, each ciphertext becoming the next plaintext and the earlier
// blocks forming the key.
bool TVSN_twofish::RunSelfTest() {
  struct Chain {
    std::uint32_t bits;
    std::uint8_t last[16];
  };
  static constexpr Chain kChains[3] = {
      {128, {0x5D, 0x9D, 0x4E, 0xEF, 0xFA, 0x91, 0x51, 0x57, 0x55, 0x24, 0xF1, 0x15, 0x81, 0x5A, 0x12, 0xE0}},
      {192, {0xE7, 0x54, 0x49, 0x21, 0x2B, 0xEE, 0xF9, 0xF4, 0xA3, 0x90, 0xBD, 0x86, 0x0A, 0x64, 0x09, 0x41}},
      {256, {0x37, 0xFE, 0x26, 0xFF, 0x1C, 0xF6, 0x61, 0x75, 0xF5, 0xDD, 0xF4, 0xC3, 0x3B, 0x97, 0xA2, 0x05}},
  };
  const auto cipher = std::make_unique<TVSN_twofish>(nullptr);
  bool ok = true;
  for (const Chain& chain : kChains) {
    std::uint8_t key[32] = {};
    std::uint8_t block[16] = {};
    for (int step = 0; step < 49; ++step) {
      cipher->SetKey(key, chain.bits, nullptr);
      BreakForSelfTest(*cipher);
      if (chain.bits == 192) std::memcpy(key + 16, key, 8);
      if (chain.bits == 256) std::memcpy(key + 16, key, 16);
      std::memcpy(key, block, 16);
      cipher->EncryptBlock(block, block);
      cipher->Wipe();
    }
    ok = ok && std::memcmp(block, chain.last, 16) == 0;
  }
  cipher->Wipe();
  return ok;
}

}  // namespace vestrane
