// Crypto++: CFB_Mode with a feedback size of one byte for all five ciphers,
// and its own Base64Encoder / Base64Decoder (one filter per run, reused for
// every line, no line breaks).
//
// Crypto++'s MARS is the MARS of the second AES round, whose key schedule
// differs from ours and takes at most 56 key bytes: it gets the first 56
// bytes of the digest, and only its speed is compared.
#include <cryptopp/aes.h>
#include <cryptopp/algparam.h>
#include <cryptopp/argnames.h>
#include <cryptopp/base64.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/config_ver.h>
#include <cryptopp/cryptlib.h>
#include <cryptopp/mars.h>
#include <cryptopp/modes.h>
#include <cryptopp/serpent.h>
#include <cryptopp/sha.h>
#include <cryptopp/twofish.h>

#include <algorithm>
#include <string>

#include "peers.h"

namespace peers {
namespace {

// Registers one peer per engine index, each a pair of closures that encode or decode a list of
// lines in place. AddCryptoppPeers picks the cipher class, Add wraps Run for both directions, and
// Run derives the key and starting vector once before it goes through the lines. Nothing is kept
// from one run to the next, so each call pays for its own key setup.
std::string Version() {
  const int v = CryptoPP::LibraryVersion();
  // The library packs its version into decimal digits: 890 gives 890 / 100 = 8, 890 / 10 % 10 = 9
  // and 890 % 10 = 0, so "8.9.0".
  return "Crypto++ " + std::to_string(v / 100) + "." + std::to_string(v / 10 % 10) + "." + std::to_string(v % 10);
}

template <class Cipher>
void Run(int algorithm, std::string_view passphrase, TLines& lines, bool decrypt) {
  using namespace CryptoPP;
  std::uint8_t digest[SHA512::DIGESTSIZE];
  SHA512().CalculateDigest(digest, reinterpret_cast<const std::uint8_t*>(passphrase.data()), passphrase.size());
  // For MARS this is min(64, 56) = 56; the other table entries already fit their cipher.
  const std::size_t keySize = std::min<std::size_t>(kKeyBytes[algorithm], Cipher::MAX_KEYLENGTH);
  constexpr std::size_t kBlock = Cipher::BLOCKSIZE;

  std::uint8_t iv[kBlock] = {};
  {
    // Encrypts the zero block in place; the result is the vector that every line starts from.
    typename Cipher::Encryption block(digest, keySize);
    block.ProcessBlock(iv);
  }
  // Without FeedbackSize the mode would feed back a whole block at a time and give other bytes
  // than CFB-8.
  const AlgorithmParameters params =
      MakeParameters(Name::FeedbackSize(), 1)(Name::IV(), ConstByteArrayParameter(static_cast<const std::uint8_t*>(iv), kBlock));

  std::vector<std::uint8_t> buffer;
  if (decrypt) {
    typename CFB_Mode<Cipher>::Decryption cfb;
    cfb.SetKey(digest, keySize, params);
    Base64Decoder base64;
    for (std::string& line : lines) {
      if (line.empty()) continue;
      base64.Put(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
      // Ending the message flushes the filter, so that MaxRetrievable counts the whole decoded
      // line.
      base64.MessageEnd();
      const std::size_t size = static_cast<std::size_t>(base64.MaxRetrievable());
      buffer.resize(size);
      base64.Get(buffer.data(), size);
      // Steps past the finished message; otherwise the next line's output would stay behind it in
      // the queue.
      base64.GetNextMessage();
      line.resize(size);
      cfb.Resynchronize(iv, kBlock);
      cfb.ProcessData(reinterpret_cast<std::uint8_t*>(line.data()), buffer.data(), size);
    }
  } else {
    typename CFB_Mode<Cipher>::Encryption cfb;
    cfb.SetKey(digest, keySize, params);
    Base64Encoder base64(nullptr, false);
    for (std::string& line : lines) {
      if (line.empty()) continue;
      buffer.resize(line.size());
      // Puts the register back to the starting vector, so a line's text does not depend on the
      // lines before it.
      cfb.Resynchronize(iv, kBlock);
      cfb.ProcessData(buffer.data(), reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
      base64.Put(buffer.data(), line.size());
      base64.MessageEnd();
      const std::size_t size = static_cast<std::size_t>(base64.MaxRetrievable());
      std::string text(size, '\0');
      base64.Get(reinterpret_cast<std::uint8_t*>(text.data()), size);
      base64.GetNextMessage();
      line.swap(text);
    }
  }
}

template <class Cipher>
void Add(TPeerList& peers, int algorithm, const char* method, bool sameBytes) {
  // The closures outlive this call, so they capture algorithm by value.
  peers.push_back({Version(), algorithm, method, sameBytes,
                   [=](std::string_view p, TLines& l) { Run<Cipher>(algorithm, p, l, false); },
                   [=](std::string_view p, TLines& l) { Run<Cipher>(algorithm, p, l, true); }});
}

}  // namespace

void AddCryptoppPeers(TPeerList& peers) {
  constexpr const char* kMethod = "CFB_Mode (feedback 1 byte), Base64Encoder/Decoder";
  Add<CryptoPP::Blowfish>(peers, 0, kMethod, true);
  Add<CryptoPP::Twofish>(peers, 1, kMethod, true);
  Add<CryptoPP::Serpent>(peers, 2, kMethod, true);
  Add<CryptoPP::AES>(peers, 3, kMethod, true);
  Add<CryptoPP::MARS>(peers, 4, "CFB_Mode (feedback 1 byte), Base64Encoder/Decoder, 56-byte key",
                      false);
}

}  // namespace peers
