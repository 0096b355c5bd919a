// VSNrijndael_vaes512.cpp - many-line CFB-8 with VAES on 512-bit registers,
// one instruction running an AES round on four blocks. Encrypting, the VAES
// kernel's step holds the CFB-8 registers of four lanes in each register;
// eight such registers, 32 lanes, keep the AES units busy through the latency
// of each round. Decrypting, the windows of VSNrijndael_windows.inc, their
// first bytes in chunks from any lines. Only the functions marked with the
// target attribute use VAES and AVX-512 (F, BW and VL).
#include "ciphers/VSNrijndael_vaes512.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "framework/VSNwipe.h"

#include "framework/VSNimmintrin.h"

namespace vestrane::vaes512 {

#if defined(__x86_64__)

namespace {

#define VSN_AES_TARGET __attribute__((target("vaes,avx512f,avx512bw,avx512vl,avx2,aes")))
#define VSN_AES_INLINE __attribute__((target("vaes,avx512f,avx512bw,avx512vl,avx2,aes"), always_inline)) inline

#include "ciphers/VSNrijndael_lanes.inc"

// Four blocks per 512-bit register.
struct Zmm {
  using T = __m512i;
  static constexpr std::size_t kBlocks = 4;

  static VSN_AES_INLINE T Broadcast(const std::uint8_t* p) {
    return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static VSN_AES_INLINE T Load(const std::uint8_t* p) { return _mm512_load_si512(p); }
  static VSN_AES_INLINE void Store(std::uint8_t* p, T x) { _mm512_store_si512(p, x); }
  static VSN_AES_INLINE T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
  static VSN_AES_INLINE T Enc(T x, T key) { return _mm512_aesenc_epi128(x, key); }
  static VSN_AES_INLINE T EncLast(T x, T key) { return _mm512_aesenclast_epi128(x, key); }
  static VSN_AES_INLINE T ShiftIn(T hi, T lo) { return _mm512_alignr_epi8(hi, lo, 1); }
  static VSN_AES_INLINE T ShiftDown(T x) { return _mm512_bsrli_epi128(x, 1); }
  // Through a mask of block i's four 32-bit words, without a branch.
  static VSN_AES_INLINE T Insert(T x, __m128i block, std::size_t i) {
    return _mm512_mask_broadcast_i32x4(x, static_cast<__mmask16>(0xFu << (4 * i)), block);
  }

  // For the decryption by windows (VSNrijndael_windows.inc).
  static VSN_AES_INLINE T Narrow(__m512i x) { return x; }
  static VSN_AES_INLINE T LoadU(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
  static VSN_AES_INLINE void StoreU(std::uint8_t* p, T x) { _mm512_storeu_si512(p, x); }
  template <int Z>
  static VSN_AES_INLINE T AlignR(T hi, T lo) { return _mm512_alignr_epi8(hi, lo, Z); }
  static VSN_AES_INLINE T Unpack8(T a, T b) { return _mm512_unpacklo_epi8(a, b); }
  static VSN_AES_INLINE T Unpack16(T a, T b) { return _mm512_unpacklo_epi16(a, b); }
  static VSN_AES_INLINE T Unpack32(T a, T b) { return _mm512_unpacklo_epi32(a, b); }
  static VSN_AES_INLINE T Unpack64(T a, T b) { return _mm512_unpacklo_epi64(a, b); }
};

#include "ciphers/VSNrijndael_vaeskernel.inc"

constexpr std::size_t kRegisters = 8;

#include "ciphers/VSNrijndael_windows.inc"

// The first bytes of lines (all of a short one) go through the rounds in
// chunks of 16 bytes, four chunks to a register, from any lines: one chunk
// of a line per block, so that no line's length decides between code paths
// (which the processor cannot predict) and only the last chunk of a line is
// short. Each chunk is first staged, with the 16 bytes before it, as a
// 32-byte record; a batch of records is written before any is read again, so
// that every window then comes straight from memory by plain and masked
// loads, leaving the shuffle units to the AES rounds.
struct TChunk {
  std::uint8_t* Out;
  __mmask16 Bytes;  // the chunk's bytes (1 to 16; none for a filler)
};
struct alignas(32) TStaged {
  std::uint8_t Before[16];  // the initial vector for a line's first chunk
  std::uint8_t Bytes[16];   // zeros after the chunk's end
};

// Four staged chunks s[0..3]; a 64-byte load at s + z holds the windows z of
// chunks 0 and 1 in blocks 0 and 2, and one at s + 48 + z those of chunks 2
// and 3 in blocks 1 and 3, merged in under a mask. The blocks thus hold
// chunks 0, 2, 1, 3.
struct TStagedWindows {
  const std::uint8_t* s;
  template <int Z>
  VSN_AES_INLINE __m512i Get() const {
    return _mm512_mask_loadu_epi64(_mm512_loadu_si512(s + Z), 0xCC, s + 48 + Z);
  }
};

template <int Rounds>
VSN_AES_INLINE void DecryptChunks(const TChunk* chunk, const TStaged* staged, const __m512i* keys) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(staged);
  const TStagedWindows windows{s};
  const __m512i y = _mm512_xor_si512(Keystream<Zmm, Rounds>(keys, windows), windows.Get<16>());
  _mm_mask_storeu_epi8(chunk[0].Out, chunk[0].Bytes, _mm512_castsi512_si128(y));
  _mm_mask_storeu_epi8(chunk[2].Out, chunk[2].Bytes, _mm512_extracti32x4_epi32(y, 1));
  _mm_mask_storeu_epi8(chunk[1].Out, chunk[1].Bytes, _mm512_extracti32x4_epi32(y, 2));
  _mm_mask_storeu_epi8(chunk[3].Out, chunk[3].Bytes, _mm512_extracti32x4_epi32(y, 3));
}

// Each line from its end backwards: whole groups of 64 bytes straight from
// the line while at least 16 bytes stay before them, then the rest (16 to 79
// bytes, or all of a shorter line) as chunks, staged at once and decrypted in
// a batch with those of other lines. Decrypting in place, nothing is written
// before everything that reads it has been read.
template <int Rounds>
VSN_AES_TARGET void DecryptLinesByChunks(std::span<const TCfb8Line> lines, const std::uint8_t* initVector,
                                         const std::uint8_t* roundKeys) {
  __m512i keys[Rounds + 1];
  for (int r = 0; r <= Rounds; ++r) keys[r] = Zmm::Broadcast(roundKeys + 16 * r);
  __m128i iv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(initVector));
  constexpr std::size_t kBatch = 64;  // chunks; a line adds at most 5
  TChunk batch[kBatch + 8];
  TStaged staged[kBatch + 8];
  std::size_t count = 0;
  const auto stage = [&](const std::uint8_t* in, std::uint8_t* out, __mmask16 bytes, bool first) VSN_AES_TARGET {
    const __mmask16 before = first ? 0 : 0xFFFF;
    _mm_store_si128(reinterpret_cast<__m128i*>(staged[count].Before),
                    _mm_mask_loadu_epi8(iv, before, in - (first ? 0 : 16)));
    _mm_store_si128(reinterpret_cast<__m128i*>(staged[count].Bytes), _mm_maskz_loadu_epi8(bytes, in));
    batch[count++] = {out, bytes};
  };
  const auto flush = [&]() VSN_AES_TARGET {
    // Fillers complete the last register: their empty masks write nothing.
    while (count % 4 != 0) {
      std::memset(&staged[count], 0, sizeof staged[count]);
      batch[count++] = {batch[0].Out, 0};
    }
    for (std::size_t c = 0; c < count; c += 4) DecryptChunks<Rounds>(batch + c, staged + c, keys);
    count = 0;
  };
  for (const TCfb8Line& line : lines) {
    const std::size_t n = line.Size;
    if (n == 0) continue;
    const std::size_t groups = n >= 16 ? (n - 16) / 64 : 0;
    const std::size_t first = n - 64 * groups;  // n < 16, or 16 to 79
    for (std::size_t g = groups; g > 0; --g) {
      const std::size_t at = first + 64 * (g - 1);
      const __m512i y = Keystream<Zmm, Rounds>(keys, TMemoryWindows<Zmm>{line.In + at - 16});
      _mm512_storeu_si512(line.Out + at, _mm512_xor_si512(y, _mm512_loadu_si512(line.In + at)));
    }
    std::size_t at = (first - 1) / 16 * 16;
    stage(line.In + at, line.Out + at, static_cast<__mmask16>((1u << (first - at)) - 1), at == 0);
    while (at != 0) {
      at -= 16;
      stage(line.In + at, line.Out + at, 0xFFFF, at == 0);
    }
    if (count >= kBatch) flush();
  }
  flush();
  SecureZero(staged, sizeof staged);
  SecureZero(keys, sizeof keys);
  SecureZero(&iv, sizeof iv);
}

}  // namespace

bool Usable() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  if (decrypt) {
    switch (rounds) {
      case 10: DecryptLinesByChunks<10>(lines, initVector, roundKeys); break;
      case 12: DecryptLinesByChunks<12>(lines, initVector, roundKeys); break;
      default: DecryptLinesByChunks<14>(lines, initVector, roundKeys); break;
    }
    return;
  }
  const Kernel<Zmm, kRegisters> kernel(initVector, roundKeys, rounds);
  RunLanes(lines, false, rounds, kernel);
}

#else

bool Usable() noexcept { return false; }
void Cfb8Lines(std::span<const TCfb8Line>, bool, const std::uint8_t*, const std::uint8_t*, int) {}

#endif

}  // namespace vestrane::vaes512
