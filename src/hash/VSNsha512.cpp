// VSNsha512.cpp - SHA-512 of FIPS 180-2.
#include "hash/VSNsha512.h"

#include <cstring>
#include <memory>
#include <string>

#include "framework/VSNbytes.h"
#include "framework/VSNselftestseam.h"
#include "framework/VSNwipe.h"

namespace vestrane {
namespace {

// FIPS 180-2, section 4.2.3.
// clang-format off
constexpr std::uint64_t K[80] = {
  0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
  0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
  0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
  0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
  0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
  0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
  0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
  0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
  0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
  0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
  0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
  0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
  0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
  0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
  0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
  0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
  0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
  0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
  0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
  0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

// FIPS 180-2, section 5.3.4.
constexpr std::uint64_t kInitialHash[8] = {
  0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
  0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
};
// clang-format on

constexpr std::uint64_t Rotr(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

}  // namespace

TVSN_sha512base::~TVSN_sha512base() {
  // Skipped once Finish has run, since Finish wipes the state itself. A hash that was started but
  // never finished still holds message bytes and is cleared here.
  if (Initialized) Wipe();
}

// Leaves the object as it is before Start: Feed and Finish throw until Start is called again.
void TVSN_sha512base::Wipe() {
  BitCountHigh = 0;
  BitCountLow = 0;
  BufferUsed = 0;
  SecureZero(MessageBlock, sizeof MessageBlock);
  SecureZero(ChainState, sizeof ChainState);
  Initialized = false;
}

void TVSN_sha512base::Feed(const void* buffer, std::uint32_t size) {
  if (!Initialized) throw EVSN_hash(kMsgHashNotInitialized);
  // Widened before the multiplication: 0x20000000 bytes are 2^32 bits, which 32-bit arithmetic
  // would turn into 0.
  const std::uint64_t bits = std::uint64_t{size} * 8;
  BitCountLow += bits;
  // An unsigned sum smaller than one of its addends has wrapped, so one is carried into the high
  // word. With BitCountLow at 2^64 - 8, adding 16 bits gives 8, which is below 16.
  if (BitCountLow < bits) ++BitCountHigh;

  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t remaining = size;
  while (remaining > 0) {
    // A full block is compressed at once, so BufferUsed stays below 128 here and room is at least
    // 1. With 100 bytes waiting, 200 more go in as 28 and 128, each followed by a compression, and
    // the last 44 stay buffered.
    const std::uint32_t room = 128 - BufferUsed;
    if (remaining < room) {
      std::memcpy(MessageBlock + BufferUsed, p, remaining);
      BufferUsed += remaining;
      break;
    }
    std::memcpy(MessageBlock + BufferUsed, p, room);
    p += room;
    remaining -= room;
    TransformBlock();
  }
}

void TVSN_sha512base::TransformBlock() noexcept {
  BufferUsed = 0;
  std::uint64_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = LoadBe64(MessageBlock + 8 * t);
  // Each further word depends on those 2, 7, 15 and 16 places back, so the schedule is filled in
  // ascending order. The sums wrap modulo 2^64, as the algorithm requires.
  for (int t = 16; t < 80; ++t) {
    const std::uint64_t s0 = Rotr(w[t - 15], 1) ^ Rotr(w[t - 15], 8) ^ (w[t - 15] >> 7);
    const std::uint64_t s1 = Rotr(w[t - 2], 19) ^ Rotr(w[t - 2], 61) ^ (w[t - 2] >> 6);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  std::uint64_t a = ChainState[0], b = ChainState[1], c = ChainState[2], d = ChainState[3];
  std::uint64_t e = ChainState[4], f = ChainState[5], g = ChainState[6], h = ChainState[7];
  for (int t = 0; t < 80; ++t) {
    const std::uint64_t s1 = Rotr(e, 14) ^ Rotr(e, 18) ^ Rotr(e, 41);
    const std::uint64_t ch = (e & f) ^ (~e & g);
    const std::uint64_t t1 = h + s1 + ch + K[t] + w[t];
    const std::uint64_t s0 = Rotr(a, 28) ^ Rotr(a, 34) ^ Rotr(a, 39);
    const std::uint64_t maj = (a & b) ^ (a & c) ^ (b & c);
    const std::uint64_t t2 = s0 + maj;
    // The order of these moves matters: each variable takes its neighbour's value before that
    // neighbour is overwritten.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The rounds' result is added to the previous state instead of replacing it, which chains each
  // block to the ones before.
  ChainState[0] += a;
  ChainState[1] += b;
  ChainState[2] += c;
  ChainState[3] += d;
  ChainState[4] += e;
  ChainState[5] += f;
  ChainState[6] += g;
  ChainState[7] += h;
  // The first 16 words of the schedule are the message block itself, so this stack copy is wiped
  // as well.
  SecureZero(w, sizeof w);
  // Finish depends on these zeros, because it writes no padding between the 0x80 marker and the
  // length.
  SecureZero(MessageBlock, sizeof MessageBlock);
}

void TVSN_sha512::Start() {
  // Drops a message that was begun but not finished. Wipe clears Initialized, so the flag can only
  // be set after it.
  Wipe();
  std::memcpy(ChainState, kInitialHash, sizeof ChainState);
  Initialized = true;
}

void TVSN_sha512::Finish(void* digest) {
  if (!Initialized) throw EVSN_hash(kMsgHashNotInitialized);
  MessageBlock[BufferUsed] = 0x80;
  // The length occupies bytes 112 to 127. With 111 bytes buffered the marker lands at 111 and
  // everything fits in one block; with 112 it lands where the length belongs, so this block is
  // compressed first and the length goes into a second, zeroed one.
  if (BufferUsed >= 112) TransformBlock();
  StoreBe64(MessageBlock + 112, BitCountHigh);
  StoreBe64(MessageBlock + 120, BitCountLow);
  TransformBlock();
  auto* out = static_cast<std::uint8_t*>(digest);
  // The caller's buffer must hold 64 bytes; the state words are written big-endian.
  for (int i = 0; i < 8; ++i) StoreBe64(out + 8 * i, ChainState[i]);
  // A second Finish, or a Feed without a new Start, therefore throws.
  Wipe();
}

bool TVSN_sha512::RunSelfTest() {
  // FIPS 180-2, appendix C.1 and C.2.
  static constexpr std::uint8_t kAbc[64] = {
      0xdd, 0xaf, 0x35, 0xa1, 0x93, 0x61, 0x7a, 0xba, 0xcc, 0x41, 0x73, 0x49, 0xae, 0x20, 0x41, 0x31,
      0x12, 0xe6, 0xfa, 0x4e, 0x89, 0xa9, 0x7e, 0xa2, 0x0a, 0x9e, 0xee, 0xe6, 0x4b, 0x55, 0xd3, 0x9a,
      0x21, 0x92, 0x99, 0x2a, 0x27, 0x4f, 0xc1, 0xa8, 0x36, 0xba, 0x3c, 0x23, 0xa3, 0xfe, 0xeb, 0xbd,
      0x45, 0x4d, 0x44, 0x23, 0x64, 0x3c, 0xe8, 0x0e, 0x2a, 0x9a, 0xc9, 0x4f, 0xa5, 0x4c, 0xa4, 0x9f};
  static constexpr std::uint8_t kTwoBlock[64] = {
      0x8e, 0x95, 0x9b, 0x75, 0xda, 0xe3, 0x13, 0xda, 0x8c, 0xf4, 0xf7, 0x28, 0x14, 0xfc, 0x14, 0x3f,
      0x8f, 0x77, 0x79, 0xc6, 0xeb, 0x9f, 0x7f, 0xa1, 0x72, 0x99, 0xae, 0xad, 0xb6, 0x88, 0x90, 0x18,
      0x50, 0x1d, 0x28, 0x9e, 0x49, 0x00, 0xf7, 0xe4, 0x33, 0x1b, 0x99, 0xde, 0xc4, 0xb5, 0x43, 0x3a,
      0xc7, 0xd3, 0x29, 0xee, 0xb6, 0xdd, 0x26, 0x54, 0x5e, 0x96, 0xe5, 0x5b, 0x87, 0x4b, 0xe9, 0x09};
  // One instance hashes both messages, so the second also checks that Start works again after
  // Finish.
  const auto hasher = std::make_unique<TVSN_sha512>(nullptr);
  std::uint8_t digest[64];
  hasher->Start();
  BreakForSelfTest(*hasher);
  hasher->FeedText("abc");
  hasher->Finish(digest);
  bool ok = std::memcmp(digest, kAbc, 64) == 0;
  hasher->Start();
  BreakForSelfTest(*hasher);
  // These 112 bytes are the shortest input that needs a second block for the length, so they
  // exercise the extra compression in Finish.
  hasher->FeedText(
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
      "rstnopqrstu");
  hasher->Finish(digest);
  ok = ok && std::memcmp(digest, kTwoBlock, 64) == 0;
  return ok;
}

}  // namespace vestrane
