// VSNrijndael_vaes512.cpp - many-line CFB-8 with VAES on 512-bit registers,
// one instruction running an AES round on four blocks. Encrypting, the VAES
// kernel's step holds the CFB-8 registers of four lanes in each register;
// eight such registers, 32 lanes, keep the AES units busy through the latency
// of each round. Decrypting, the windows of VSNrijndael_windows.inc. Only the functions marked with the
// target attribute use VAES and AVX-512 (F, BW and VL).
#include "ciphers/VSNrijndael_vaes512.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "framework/VSNcpu.h"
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
  static VSN_AES_INLINE T Unpack8(T a, T b) { return _mm512_unpacklo_epi8(a, b); }
  static VSN_AES_INLINE T Unpack16(T a, T b) { return _mm512_unpacklo_epi16(a, b); }
  static VSN_AES_INLINE T Unpack32(T a, T b) { return _mm512_unpacklo_epi32(a, b); }
  static VSN_AES_INLINE T Unpack64(T a, T b) { return _mm512_unpacklo_epi64(a, b); }
};

#include "ciphers/VSNrijndael_vaeskernel.inc"

constexpr std::size_t kRegisters = 8;

#include "ciphers/VSNrijndael_windows.inc"

// Staged chunks, four to a register, read and written under byte masks. A
// 64-byte load at the records s + z holds the windows z of chunks 0 and 1 in
// blocks 0 and 2, and one at s + 48 + z those of chunks 2 and 3 in blocks 1
// and 3, merged in under a mask. The blocks thus hold chunks 0, 2, 1, 3.
struct TMaskedChunks {
  struct Chunk {
    std::uint8_t* Out;
    __mmask16 Bytes;  // the chunk's bytes; none for a filler
  };
  static VSN_AES_INLINE void Stage(TStaged& record, Chunk& chunk, const std::uint8_t* in, std::uint8_t* out,
                                   std::size_t size, bool first, bool, const std::uint8_t* iv) {
    const auto bytes = static_cast<__mmask16>((1u << size) - 1);
    const __m128i initVector = _mm_load_si128(reinterpret_cast<const __m128i*>(iv));
    _mm_store_si128(reinterpret_cast<__m128i*>(record.Before),
                    _mm_mask_loadu_epi8(initVector, first ? 0 : 0xFFFF, in - (first ? 0 : 16)));
    _mm_store_si128(reinterpret_cast<__m128i*>(record.Bytes), _mm_maskz_loadu_epi8(bytes, in));
    chunk = {out, bytes};
  }
  static Chunk Filler(const Chunk& any) { return {any.Out, 0}; }
  struct TWindows {
    const std::uint8_t* s;
    template <int Z>
    VSN_AES_INLINE __m512i Get() const {
      return _mm512_mask_loadu_epi64(_mm512_loadu_si512(s + Z), 0xCC, s + 48 + Z);
    }
  };
  // The four chunks' bytes of y, whose blocks hold chunks 0, 2, 1, 3.
  static VSN_AES_INLINE void Write(const Chunk* chunk, __m512i y) {
    _mm_mask_storeu_epi8(chunk[0].Out, chunk[0].Bytes, _mm512_castsi512_si128(y));
    _mm_mask_storeu_epi8(chunk[2].Out, chunk[2].Bytes, _mm512_extracti32x4_epi32(y, 1));
    _mm_mask_storeu_epi8(chunk[1].Out, chunk[1].Bytes, _mm512_extracti32x4_epi32(y, 2));
    _mm_mask_storeu_epi8(chunk[3].Out, chunk[3].Bytes, _mm512_extracti32x4_epi32(y, 3));
  }
  template <int Rounds>
  static VSN_AES_INLINE void Decrypt(const Chunk* chunk, const TStaged* records, const __m512i* keys) {
    const TWindows windows{reinterpret_cast<const std::uint8_t*>(records)};
    Write(chunk, _mm512_xor_si512(Keystream<Zmm, Rounds>(keys, windows), windows.Get<16>()));
  }
  template <int Rounds>
  static VSN_AES_INLINE void DecryptHalf(const Chunk* chunk, const TStaged* records, const __m512i* keys) {
    const TWindows windows{reinterpret_cast<const std::uint8_t*>(records)};
    Write(chunk, _mm512_xor_si512(KeystreamHalf<Zmm, Rounds, 0>(keys, windows), windows.Get<16>()));
  }
};

}  // namespace

bool Usable() noexcept { return HasAvx512BwVl(); }

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds) {
  if (decrypt) {
    DecryptByChunks<Zmm, TMaskedChunks>(lines, initVector, roundKeys, rounds);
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
