// fuzz_linecoder.cpp - TLineCoder against the one-line path: encrypting a
// ragged set of lines gives, line for line, what EncryptText of a freshly
// keyed (or rewound) object gives, and decrypting arbitrary text what
// DecryptText gives. Some inputs forbid the processor features (portable
// kernels), some use three threads over more than one chunk of lines.
//
// Input: algorithm selector byte, flags byte (1: no processor features,
// 2: three threads, 4: 512 more lines), passphrase (counted), line count
// byte, one length byte per line (lines past the input are empty), then the
// bytes of the lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "engine/VSNlinecoder.h"
#include "framework/VSNcpu.h"

using namespace vestrane;
using namespace vestrane::fuzz;

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TKeyedCiphers ciphers;
  TFuzzInput input(data, size);
  const int algorithm = AlgorithmOf(input.Byte());
  const std::uint8_t flags = input.Byte();
  const TPortableOnly portable((flags & 1) != 0);
  const unsigned jobs = (flags & 2) != 0 ? 3 : 1;
  const std::string passphrase(input.Counted());
  const TVSN_cipherclass& cls = AlgorithmInfo(algorithm).CipherClass();

  std::vector<std::string> lines(input.Byte() + ((flags & 4) != 0 ? 512u : 0u));
  for (auto& line : lines) line.resize(input.Byte());
  for (auto& line : lines) line = std::string(input.Bytes(line.size()));

  std::vector<std::string> encrypted = lines;
  std::vector<std::string> decrypted = lines;
  TLineCoder(cls, passphrase, TDirection::Encrypt, nullptr, jobs).Process(encrypted);
  TLineCoder(cls, passphrase, TDirection::Decrypt, nullptr, jobs).Process(decrypted);

  TVSN_blockcipher& cipher = ciphers.For(algorithm, passphrase);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    cipher.Rewind();
    Check(encrypted[i] == cipher.EncryptText(lines[i]), "TLineCoder differs from EncryptText of the line");
    cipher.Rewind();
    Check(decrypted[i] == cipher.DecryptText(lines[i]), "TLineCoder differs from DecryptText of the line");
    cipher.Rewind();
    Check(cipher.DecryptText(encrypted[i]) == lines[i], "a line TLineCoder encrypted does not decrypt back");
  }
  // The per-line routines key a fresh object each; one input in 16 pays.
  if (!lines.empty() && Fnv1a(data, size) % 16 == 0) {
    Check(encrypted[0] == EncryptLine(cls, passphrase, lines[0]), "TLineCoder differs from EncryptLine");
    Check(decrypted[0] == DecryptLine(cls, passphrase, lines[0]), "TLineCoder differs from DecryptLine");
  }
  return 0;
}
