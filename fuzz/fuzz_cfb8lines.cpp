// fuzz_cfb8lines.cpp - the many-line CFB-8 paths against the one-line path:
// EncryptCfb8Lines and DecryptCfb8Lines on a ragged set of lines give, line
// for line, what Rewind followed by EncryptCfb8 (DecryptCfb8) gives, and leave
// the chaining value alone. Some inputs forbid the processor features, so the
// portable kernels are fuzzed as well as the fast ones, and some AVX-512
// alone, so the AVX2 kernels are fuzzed where the processor has both.
//
// Input: algorithm selector byte, flags byte (1: no processor features,
// 2: in place, 4: explicit initial vector, 8: no AVX-512), key size byte
// (4 * (1 + b) bits), the key (as many bytes as that size needs), the initial
// vector if flagged, line count byte (1 + b % 72), one length byte per line,
// then the bytes of the lines (lines past the end of the input are cut short
// or empty).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "framework/VSNcpu.h"

using namespace vestrane;
using namespace vestrane::fuzz;

namespace {

using TBuffers = std::vector<std::vector<std::uint8_t>>;

// Forbids AVX-512 for one scope (inside it, TPortableOnly forbids the rest).
class TWithoutAvx512 {
 public:
  explicit TWithoutAvx512(bool on) : on_(on) {
    if (!on_) return;
    TCpuFeatures allowed = DetectedCpuFeatures();
    allowed.Avx512 = false;
    RestrictCpuFeatures(allowed);
  }
  ~TWithoutAvx512() {
    if (on_) RestrictCpuFeatures(DetectedCpuFeatures());
  }
  TWithoutAvx512(const TWithoutAvx512&) = delete;
  TWithoutAvx512& operator=(const TWithoutAvx512&) = delete;

 private:
  bool on_;
};

// Runs the many-line operation on copies of the lines; each line has its
// own allocation, so an access past a line's end is caught.
TBuffers RunLines(TVSN_blockcipher& cipher, const TBuffers& lines, bool inPlace, bool decrypt) {
  TBuffers in = lines;
  TBuffers out(lines.size());
  std::vector<TCfb8Line> jobs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (inPlace) {
      jobs.push_back({in[i].data(), in[i].data(), in[i].size()});
    } else {
      out[i].assign(lines[i].size(), 0);
      jobs.push_back({in[i].data(), out[i].data(), in[i].size()});
    }
  }
  if (decrypt) {
    cipher.DecryptCfb8Lines(jobs);
  } else {
    cipher.EncryptCfb8Lines(jobs);
  }
  if (inPlace) return in;
  Check(in == lines, "many-line CFB-8 changed its input");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput input(data, size);
  const int algorithm = AlgorithmOf(input.Byte());
  const std::uint8_t flags = input.Byte();
  const TWithoutAvx512 withoutAvx512((flags & 8) != 0);
  const TPortableOnly portable((flags & 1) != 0);
  const bool inPlace = (flags & 2) != 0;
  const bool explicitIv = (flags & 4) != 0;

  // Keying costs more than the lines under the sanitizers; the object of
  // each algorithm is kept while the key and initial vector stay the same.
  struct TKeyed {
    TCipherPtr<TVSN_blockcipher> Cipher;
    std::string Key;  // size, key bytes and initial vector of the last keying
  };
  static TKeyed keyed[kAlgorithmCount];
  TKeyed& k = keyed[algorithm];
  if (!k.Cipher) k.Cipher = NewBlockCipher(algorithm);
  TVSN_blockcipher& cipher = *k.Cipher;
  const std::size_t n = static_cast<std::size_t>(cipher.BlockSize()) / 8;

  const std::uint8_t sizeByte = input.Byte();
  const std::uint32_t keyBits = 4u * (1u + sizeByte);
  // Zero-padded, so a key schedule that reads whole words reads no further.
  std::uint8_t key[160] = {};
  const std::string_view keyBytes = input.Bytes((keyBits + 7) / 8);
  std::copy(keyBytes.begin(), keyBytes.end(), key);
  std::uint8_t iv[16] = {};
  std::string_view ivBytes;
  if (explicitIv) {
    ivBytes = input.Bytes(n);
    std::copy(ivBytes.begin(), ivBytes.end(), iv);
  }
  const std::string keying = std::string(1, static_cast<char>(sizeByte)) + std::string(keyBytes) +
                             (explicitIv ? "|" + std::string(ivBytes) : std::string());
  if (!cipher.IsInitialized() || k.Key != keying) {
    k.Key.clear();
    try {
      cipher.SetKey(key, keyBits, explicitIv ? iv : nullptr);
    } catch (const EVSN_cipher&) {
      Check(!cipher.IsInitialized(), "a refused key left the cipher keyed");
      return 0;
    }
    k.Key = keying;
  }
  cipher.Rewind();

  // At most 64 lanes run at once (Serpent's AVX-512 kernel); 72 lines keep
  // them all busy and ragged.
  TBuffers lines(1 + input.Byte() % 72);
  for (auto& line : lines) line.resize(input.Byte());
  for (auto& line : lines) {
    const std::string_view bytes = input.Bytes(line.size());
    line.assign(bytes.begin(), bytes.end());
  }

  std::uint8_t chainBefore[16];
  std::uint8_t chainAfter[16];
  cipher.ReadIV(chainBefore);
  if (explicitIv) Check(std::memcmp(chainBefore, iv, n) == 0, "the given initial vector was not taken");
  const TBuffers encrypted = RunLines(cipher, lines, inPlace, false);
  const TBuffers decrypted = RunLines(cipher, lines, inPlace, true);
  cipher.ReadIV(chainAfter);
  Check(std::memcmp(chainBefore, chainAfter, n) == 0, "many-line CFB-8 changed the chaining value");

  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::uint8_t> one(lines[i].size());
    cipher.Rewind();
    cipher.EncryptCfb8(lines[i].data(), one.data(), static_cast<std::uint32_t>(one.size()));
    Check(encrypted[i] == one, "EncryptCfb8Lines differs from EncryptCfb8 of the line");
    cipher.Rewind();
    cipher.DecryptCfb8(lines[i].data(), one.data(), static_cast<std::uint32_t>(one.size()));
    Check(decrypted[i] == one, "DecryptCfb8Lines differs from DecryptCfb8 of the line");
  }
  return 0;
}
