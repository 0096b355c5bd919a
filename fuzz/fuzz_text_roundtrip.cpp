// fuzz_text_roundtrip.cpp - EncryptText then DecryptText of arbitrary bytes
// and passphrases for each cipher gives the bytes back, in a text of
// 4 * ceil(n / 3) characters; without a rewind a second call continues the
// feedback stream.
//
// Input: algorithm selector byte, passphrase (counted), plain bytes (the rest).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "framework/VSNbase64.h"

using namespace vestrane;
using namespace vestrane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TKeyedCiphers encryptors;
  static TKeyedCiphers decryptors;
  TFuzzInput input(data, size);
  const int algorithm = AlgorithmOf(input.Byte());
  const std::string_view passphrase = input.Counted();
  const std::string_view plain = input.Rest();

  TVSN_blockcipher& encryptor = encryptors.For(algorithm, passphrase);
  TVSN_blockcipher& decryptor = decryptors.For(algorithm, passphrase);
  const std::string text = encryptor.EncryptText(plain);
  Check(text.size() == Base64EncodedLength(plain.size()), "text is not 4 * ceil(n / 3) characters");
  Check(decryptor.DecryptText(text) == plain, "DecryptText does not give the bytes back");

  // Split at any point, two calls give the stream of one.
  const std::size_t cut = plain.empty() ? 0 : data[size - 1] % (plain.size() + 1);
  encryptor.Rewind();
  const std::string head = Base64DecodeText(encryptor.EncryptText(plain.substr(0, cut)));
  const std::string tail = Base64DecodeText(encryptor.EncryptText(plain.substr(cut)));
  Check(head + tail == Base64DecodeText(text), "EncryptText in two calls differs from one call");
  decryptor.Rewind();
  std::string back = decryptor.DecryptText(Base64EncodeText(head));
  back += decryptor.DecryptText(Base64EncodeText(tail));
  Check(back == plain, "DecryptText in two calls does not give the bytes back");

  // The per-line routine keys a fresh object; one input in 16 pays for that.
  if (Fnv1a(data, size) % 16 == 0) {
    Check(EncryptLine(AlgorithmInfo(algorithm).CipherClass(), passphrase, plain) == text,
          "EncryptLine differs from EncryptText");
  }
  return 0;
}
