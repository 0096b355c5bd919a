// bench_aes_bound - what this processor's AES instructions allow for CFB-8
// with AES-256 on one core.
//
// CFB-8 (NIST SP 800-38A, 8-bit segments) needs one block encryption per
// byte, and within one line each block waits for the byte before it, so one
// line runs at the latency of a block; many lines side by side run at the
// throughput of the AES unit. Measured here:
//   1. aesenc chains: K independent registers, each a chain of aesenc.
//      K = 1 gives the latency, large K the throughput per instruction.
//   2. AES-256 blocks (FIPS 197: 14 rounds, 13 aesenc and one aesenclast)
//      on L independent blocks at once.
//   3. CFB-8 itself on L lines at once: block, XOR of one byte, shift of the
//      register and insertion of the ciphertext byte.
//   4. With VAES (where the processor has it): vaesenc chains on 256-bit
//      registers, two blocks per instruction, and AES-256 on R registers of
//      two blocks each; with AVX-512 as well, the same on 512-bit registers
//      of four blocks.
// The bound for CFB-8 is 1 byte per block time in MB/s.
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace {

using TClock = std::chrono::steady_clock;

template <class Work>
double BestSeconds(Work work) {
  double best = 1e300;
  for (int r = 0; r < 7; ++r) {
    const auto start = TClock::now();
    work();
    const std::chrono::duration<double> elapsed = TClock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

// A sink the optimiser cannot see through.
volatile std::uint32_t gSink;
void Consume(__m128i v) { gSink = gSink + static_cast<std::uint32_t>(_mm_cvtsi128_si32(v)); }

constexpr long kSteps = 4000000;

template <int K>
double AesencNs() {
  const __m128i key = _mm_set_epi32(0x0f0e0d0c, 0x0b0a0908, 0x07060504, 0x03020100);
  const double seconds = BestSeconds([&] {
    __m128i s[K];
    for (int k = 0; k < K; ++k) s[k] = _mm_set1_epi32(k + 1);
    for (long i = 0; i < kSteps; ++i) {
      for (int k = 0; k < K; ++k) s[k] = _mm_aesenc_si128(s[k], key);
    }
    for (int k = 0; k < K; ++k) Consume(s[k]);
  });
  return seconds * 1e9 / (static_cast<double>(kSteps) * K);
}

struct TKeys {
  __m128i Round[15];
};

TKeys SomeKeys() {
  TKeys keys;
  for (int r = 0; r < 15; ++r) keys.Round[r] = _mm_set1_epi32(0x01020304 * (r + 1));
  return keys;
}

template <int L>
inline void EncryptBlocks(const TKeys& keys, __m128i (&b)[L]) {
  for (int l = 0; l < L; ++l) b[l] = _mm_xor_si128(b[l], keys.Round[0]);
  for (int r = 1; r < 14; ++r) {
    for (int l = 0; l < L; ++l) b[l] = _mm_aesenc_si128(b[l], keys.Round[r]);
  }
  for (int l = 0; l < L; ++l) b[l] = _mm_aesenclast_si128(b[l], keys.Round[14]);
}

constexpr long kBlocks = 400000;

template <int L>
double BlockNs() {
  const TKeys keys = SomeKeys();
  const double seconds = BestSeconds([&] {
    __m128i b[L];
    for (int l = 0; l < L; ++l) b[l] = _mm_set1_epi32(l + 1);
    for (long i = 0; i < kBlocks; ++i) EncryptBlocks<L>(keys, b);
    for (int l = 0; l < L; ++l) Consume(b[l]);
  });
  return seconds * 1e9 / (static_cast<double>(kBlocks) * L);
}

template <int L>
double Cfb8Ns() {
  const TKeys keys = SomeKeys();
  static std::uint8_t data[L][4096];
  for (int l = 0; l < L; ++l) {
    for (int i = 0; i < 4096; ++i) data[l][i] = static_cast<std::uint8_t>(i * 7 + l);
  }
  constexpr long kRounds = kBlocks / 4096 + 1;
  const double seconds = BestSeconds([&] {
    __m128i reg[L];
    for (int l = 0; l < L; ++l) reg[l] = _mm_set1_epi32(l + 1);
    for (long round = 0; round < kRounds; ++round) {
      for (int i = 0; i < 4096; ++i) {
        __m128i b[L];
        for (int l = 0; l < L; ++l) b[l] = reg[l];
        EncryptBlocks<L>(keys, b);
        for (int l = 0; l < L; ++l) {
          const int c = (data[l][i] ^ _mm_cvtsi128_si32(b[l])) & 0xff;
          data[l][i] = static_cast<std::uint8_t>(c);
          reg[l] = _mm_insert_epi8(_mm_srli_si128(reg[l], 1), c, 15);
        }
      }
    }
    for (int l = 0; l < L; ++l) Consume(reg[l]);
  });
  return seconds * 1e9 / (static_cast<double>(kRounds) * 4096 * L);
}

#define VSN_VAES __attribute__((target("vaes,avx2,aes")))

VSN_VAES void ConsumeWide(__m256i v) { gSink = gSink + static_cast<std::uint32_t>(_mm256_extract_epi32(v, 0)); }

// ns per vaesenc instruction, K independent chains.
template <int K>
VSN_VAES double VaesencNs() {
  const __m256i key = _mm256_set1_epi32(0x0f0e0d0c);
  const double seconds = BestSeconds([&]() VSN_VAES {
    __m256i s[K];
    for (int k = 0; k < K; ++k) s[k] = _mm256_set1_epi32(k + 1);
    for (long i = 0; i < kSteps; ++i) {
      _Pragma("GCC unroll 16") for (int k = 0; k < K; ++k) s[k] = _mm256_aesenc_epi128(s[k], key);
    }
    for (int k = 0; k < K; ++k) ConsumeWide(s[k]);
  });
  return seconds * 1e9 / (static_cast<double>(kSteps) * K);
}

// ns per AES-256 block, R registers of two blocks each.
template <int R>
VSN_VAES double VaesBlockNs() {
  __m256i keys[15];
  for (int r = 0; r < 15; ++r) keys[r] = _mm256_set1_epi32(0x01020304 * (r + 1));
  const double seconds = BestSeconds([&]() VSN_VAES {
    __m256i b[R];
    for (int j = 0; j < R; ++j) b[j] = _mm256_set1_epi32(j + 1);
    for (long i = 0; i < kBlocks; ++i) {
      _Pragma("GCC unroll 16") for (int j = 0; j < R; ++j) b[j] = _mm256_xor_si256(b[j], keys[0]);
      _Pragma("GCC unroll 14") for (int r = 1; r < 14; ++r) {
        _Pragma("GCC unroll 16") for (int j = 0; j < R; ++j) b[j] = _mm256_aesenc_epi128(b[j], keys[r]);
      }
      _Pragma("GCC unroll 16") for (int j = 0; j < R; ++j) b[j] = _mm256_aesenclast_epi128(b[j], keys[14]);
    }
    for (int j = 0; j < R; ++j) ConsumeWide(b[j]);
  });
  return seconds * 1e9 / (static_cast<double>(kBlocks) * 2 * R);
}

#define VSN_VAES512 __attribute__((target("vaes,avx512f,avx2,aes")))

VSN_VAES512 void ConsumeZmm(__m512i v) { gSink = gSink + static_cast<std::uint32_t>(_mm512_cvtsi512_si32(v)); }

// ns per vaesenc instruction on 512 bits, K independent chains.
template <int K>
VSN_VAES512 double Vaesenc512Ns() {
  const __m512i key = _mm512_set1_epi32(0x0f0e0d0c);
  const double seconds = BestSeconds([&]() VSN_VAES512 {
    __m512i s[K];
    for (int k = 0; k < K; ++k) s[k] = _mm512_set1_epi32(k + 1);
    for (long i = 0; i < kSteps; ++i) {
      _Pragma("GCC unroll 16") for (int k = 0; k < K; ++k) s[k] = _mm512_aesenc_epi128(s[k], key);
    }
    for (int k = 0; k < K; ++k) ConsumeZmm(s[k]);
  });
  return seconds * 1e9 / (static_cast<double>(kSteps) * K);
}

// ns per AES-256 block, R registers of four blocks each.
template <int R>
VSN_VAES512 double Vaes512BlockNs() {
  __m512i keys[15];
  for (int r = 0; r < 15; ++r) keys[r] = _mm512_set1_epi32(0x01020304 * (r + 1));
  const double seconds = BestSeconds([&]() VSN_VAES512 {
    __m512i b[R];
    for (int j = 0; j < R; ++j) b[j] = _mm512_set1_epi32(j + 1);
    for (long i = 0; i < kBlocks; ++i) {
      _Pragma("GCC unroll 16") for (int j = 0; j < R; ++j) b[j] = _mm512_xor_si512(b[j], keys[0]);
      _Pragma("GCC unroll 14") for (int r = 1; r < 14; ++r) {
        _Pragma("GCC unroll 16") for (int j = 0; j < R; ++j) b[j] = _mm512_aesenc_epi128(b[j], keys[r]);
      }
      _Pragma("GCC unroll 16") for (int j = 0; j < R; ++j) b[j] = _mm512_aesenclast_epi128(b[j], keys[14]);
    }
    for (int j = 0; j < R; ++j) ConsumeZmm(b[j]);
  });
  return seconds * 1e9 / (static_cast<double>(kBlocks) * 4 * R);
}

void Row(const char* what, int n, double ns) { std::printf("  %-44s %2d  %7.3f ns\n", what, n, ns); }
void BlockRow(const char* what, int n, double ns) {
  std::printf("  %-44s %2d  %7.3f ns per block = %6.1f MB/s CFB-8\n", what, n, ns, 1e3 / ns);
}

}  // namespace

int main() {
  std::printf("aesenc, ns per instruction (K independent chains):\n");
  Row("K =", 1, AesencNs<1>());
  Row("K =", 2, AesencNs<2>());
  Row("K =", 4, AesencNs<4>());
  Row("K =", 8, AesencNs<8>());
  Row("K =", 12, AesencNs<12>());
  Row("K =", 14, AesencNs<14>());
  std::printf("AES-256 block (14 rounds), L independent blocks:\n");
  BlockRow("L =", 1, BlockNs<1>());
  BlockRow("L =", 4, BlockNs<4>());
  BlockRow("L =", 8, BlockNs<8>());
  BlockRow("L =", 12, BlockNs<12>());
  std::printf("CFB-8 with AES-256 on L lines at once (shift and byte insertion included):\n");
  BlockRow("L =", 1, Cfb8Ns<1>());
  BlockRow("L =", 4, Cfb8Ns<4>());
  BlockRow("L =", 8, Cfb8Ns<8>());
  BlockRow("L =", 12, Cfb8Ns<12>());
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("vaes") || !__builtin_cpu_supports("avx2")) {
    std::printf("VAES: the processor lacks it\n");
    return 0;
  }
  std::printf("vaesenc on 256 bits (two blocks), ns per instruction (K independent chains):\n");
  Row("K =", 1, VaesencNs<1>());
  Row("K =", 4, VaesencNs<4>());
  Row("K =", 8, VaesencNs<8>());
  Row("K =", 12, VaesencNs<12>());
  Row("K =", 14, VaesencNs<14>());
  std::printf("AES-256 block with VAES, R registers of two blocks:\n");
  BlockRow("R =", 4, VaesBlockNs<4>());
  BlockRow("R =", 8, VaesBlockNs<8>());
  BlockRow("R =", 12, VaesBlockNs<12>());
  BlockRow("R =", 14, VaesBlockNs<14>());
  if (!__builtin_cpu_supports("avx512f")) {
    std::printf("VAES on 512 bits: the processor lacks AVX-512\n");
    return 0;
  }
  std::printf("vaesenc on 512 bits (four blocks), ns per instruction (K independent chains):\n");
  Row("K =", 1, Vaesenc512Ns<1>());
  Row("K =", 4, Vaesenc512Ns<4>());
  Row("K =", 8, Vaesenc512Ns<8>());
  Row("K =", 12, Vaesenc512Ns<12>());
  Row("K =", 16, Vaesenc512Ns<16>());
  std::printf("AES-256 block with VAES, R registers of four blocks:\n");
  BlockRow("R =", 4, Vaes512BlockNs<4>());
  BlockRow("R =", 8, Vaes512BlockNs<8>());
  BlockRow("R =", 12, Vaes512BlockNs<12>());
  BlockRow("R =", 16, Vaes512BlockNs<16>());
  return 0;
}
