// fuzz_decrypt_text.cpp - DecryptText of arbitrary text for each cipher: no
// crash, as many bytes as the text's Base64 decodes to, and encrypting them
// again under the same key gives that Base64 back.
//
// Input: algorithm selector byte, passphrase (counted), text (the rest).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "framework/VSNbase64.h"

using namespace vestrane;
using namespace vestrane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TKeyedCiphers ciphers;
  TFuzzInput input(data, size);
  const int algorithm = AlgorithmOf(input.Byte());
  const std::string_view passphrase = input.Counted();
  const std::string_view text = input.Rest();

  TVSN_blockcipher& cipher = ciphers.For(algorithm, passphrase);
  const std::string plain = cipher.DecryptText(text);
  const std::string bytes = Base64DecodeText(text);
  Check(plain.size() == bytes.size(), "DecryptText length differs from the decoded length");

  cipher.Rewind();
  Check(cipher.EncryptText(plain) == Base64EncodeText(bytes), "EncryptText does not undo DecryptText");

  // The per-line routine keys a fresh object; one input in 16 pays for that.
  if (Fnv1a(data, size) % 16 == 0) {
    Check(DecryptLine(AlgorithmInfo(algorithm).CipherClass(), passphrase, text) == plain,
          "DecryptLine differs from DecryptText on a freshly keyed object");
  }
  return 0;
}
