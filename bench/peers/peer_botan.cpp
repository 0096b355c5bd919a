// Botan: the cipher mode "<cipher>/CFB(8)" for Blowfish, Twofish, Serpent
// and AES-256, and Botan's own base64_encode / base64_decode. Botan 2 has no
// MARS.
#include <botan/base64.h>
#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/version.h>

#include <string>

#include "peers.h"

namespace peers {
namespace {

// Replaces each line in place, Base64 text for plain bytes or the reverse. Key setup happens once
// per call, so its cost is part of every timed run.
void Run(const std::string& cipherName, int algorithm, std::string_view passphrase, TLines& lines, bool decrypt) {
  const auto hash = Botan::HashFunction::create_or_throw("SHA-512");
  hash->update(reinterpret_cast<const std::uint8_t*>(passphrase.data()), passphrase.size());
  const Botan::secure_vector<std::uint8_t> digest = hash->final();
  // SHA-512 yields 64 bytes, so a key size above 64 would read past the digest.
  const std::size_t keySize = kKeyBytes[algorithm];

  const auto block = Botan::BlockCipher::create_or_throw(cipherName);
  block->set_key(digest.data(), keySize);
  // The vector starts as zeros and is encrypted in place, giving E_K(0), one cipher block long.
  std::vector<std::uint8_t> iv(block->block_size());
  block->encrypt(iv.data());

  const auto cfb = Botan::Cipher_Mode::create_or_throw(cipherName + "/CFB(8)",
                                                       decrypt ? Botan::DECRYPTION : Botan::ENCRYPTION);
  cfb->set_key(digest.data(), keySize);
  std::vector<std::uint8_t> buffer;
  for (std::string& line : lines) {
    // An empty line stays empty in both directions.
    if (line.empty()) continue;
    if (decrypt) {
      buffer.resize(Botan::base64_decode_max_output(line.size()));
      const std::size_t size = Botan::base64_decode(buffer.data(), line.data(), line.size(), false);
      // Restarting from the same vector makes each line independent of the ones before it.
      cfb->start(iv.data(), iv.size());
      cfb->process(buffer.data(), size);
      line.assign(reinterpret_cast<const char*>(buffer.data()), size);
    } else {
      auto* bytes = reinterpret_cast<std::uint8_t*>(line.data());
      cfb->start(iv.data(), iv.size());
      cfb->process(bytes, line.size());
      // Sized for full padded groups: 5 bytes need 8 characters.
      std::string text(Botan::base64_encode_max_output(line.size()), '\0');
      std::size_t consumed = 0;
      // bytes still points into line, so the result goes to a separate string and is swapped in
      // afterwards.
      text.resize(Botan::base64_encode(text.data(), bytes, line.size(), consumed, true));
      line.swap(text);
    }
  }
}

void Add(TPeerList& peers, const std::string& cipherName, int algorithm) {
  // The lambdas copy cipherName, since they outlive this call.
  peers.push_back({std::string("Botan ") + Botan::short_version_string(), algorithm,
                   cipherName + "/CFB(8), base64_encode/decode", true,
                   [=](std::string_view p, TLines& l) { Run(cipherName, algorithm, p, l, false); },
                   [=](std::string_view p, TLines& l) { Run(cipherName, algorithm, p, l, true); }});
}

}  // namespace

void AddBotanPeers(TPeerList& peers) {
  // The number selects the key length and must match the benchmark's cipher order.
  Add(peers, "Blowfish", 0);
  Add(peers, "Twofish", 1);
  Add(peers, "Serpent", 2);
  Add(peers, "AES-256", 3);
}

}  // namespace peers
