// fuzz_document.cpp - DecodeDocument and IdentifyAlgorithm of arbitrary
// documents, checked line by line against the one-line path; on a share of
// the inputs also EncodeDocument followed by identification and decoding.
//
// Input: algorithm selector byte, passphrase (counted), document text (the
// rest; CR LF, CR and LF break lines).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "engine/VSNengine.h"

using namespace vestrane;
using namespace vestrane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TKeyedCiphers ciphers;
  static TKeyedCiphers tag;  // Blowfish under the tag passphrase
  TFuzzInput input(data, size);
  const int algorithm = AlgorithmOf(input.Byte());
  const std::string passphrase(input.Counted());
  const TMemoryDocument original = TMemoryDocument::FromText(input.Rest());
  const std::size_t n = original.Count();

  // Identification decrypts line 0 with Blowfish under the tag passphrase,
  // compares whole names and changes nothing.
  const TMemoryDocument before = original;
  const int identified = IdentifyAlgorithm(original);
  Check(original == before, "IdentifyAlgorithm changed the document");
  const std::string name = tag.For(0, TagPassphrase()).DecryptText(original.ReadLine(0));
  int expected = kNoAlgorithm;
  for (int i = kAlgorithmCount - 1; i >= 0; --i) {
    if (name == AlgorithmInfo(i).TagName) expected = i;
  }
  Check(identified == expected, "IdentifyAlgorithm differs from decrypting the tag line");

  // Decoding drops line 0 and decrypts every other line by itself.
  TMemoryDocument decoded = original;
  DecodeDocument(decoded, algorithm, passphrase, nullptr, TRunControl::WithJobs(1));
  Check(decoded.Count() == (n == 0 ? 0 : n - 1), "decoding did not remove exactly line 0");
  Check(decoded.EndsWithBreak() == (n > 1 && original.EndsWithBreak()), "decoding moved the final line break");
  for (std::size_t i = 1; i < n; ++i) {
    Check(decoded.ReadLine(i - 1) == ciphers.For(algorithm, passphrase).DecryptText(original.ReadLine(i)),
          "decoded line differs from DecryptText of the line");
  }

  // Encoding costs two more keyings and the tag line; one input in 8 pays.
  if (Fnv1a(data, size) % 8 == 0) {
    TMemoryDocument encoded = original;
    EncodeDocument(encoded, algorithm, passphrase, nullptr, TRunControl::WithJobs(1));
    Check(encoded.Count() == n + 1, "encoding did not add exactly one line");
    Check(encoded.ReadLine(0) == tag.For(0, TagPassphrase()).EncryptText(AlgorithmInfo(algorithm).TagName),
          "line 0 is not the tag line");
    for (std::size_t i = 0; i < n; ++i) {
      Check(encoded.ReadLine(i + 1) == ciphers.For(algorithm, passphrase).EncryptText(original.ReadLine(i)),
            "encoded line differs from EncryptText of the line");
    }
    Check(IdentifyAlgorithm(encoded) == algorithm, "encoded document identifies as another algorithm");
    Check(TMemoryDocument::FromText(encoded.ToText()) == encoded, "encoded document does not survive as text");
    DecodeDocument(encoded, algorithm, passphrase, nullptr, TRunControl::WithJobs(1));
    Check(encoded == original, "decoding the encoded document does not give it back");
  }
  return 0;
}
