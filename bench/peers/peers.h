// peers.h - other libraries' CFB-8 with Base64, set up the way Vestrane
// encrypts a document, so the engine can be timed side by side with them.
//
// Every peer derives its key once per run from the passphrase with its own
// SHA-512 (the first KeyBytes(algorithm) bytes of the digest), sets the
// initial vector to the encryption of an all-zero block and then, for every
// line: resets to that vector, encrypts the line in CFB-8 (NIST SP 800-38A,
// 8-bit segments) and replaces it by its Base64 text (RFC 4648, padded).
// Decoding is the reverse: Base64 decode, then CFB-8 decrypt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace peers {

// Engine indices: 0 Blowfish, 1 Twofish, 2 Serpent, 3 AES, 4 MARS.
inline constexpr int kAlgorithms = 5;
inline constexpr const char* kAlgorithmNames[kAlgorithms] = {"Blowfish", "Twofish", "Serpent", "AES-256", "MARS"};

// The key length of a line: min(largest key of the cipher, 512 bits) / 8.
inline constexpr std::size_t kKeyBytes[kAlgorithms] = {56, 32, 32, 32, 64};

using TLines = std::vector<std::string>;
// Encodes or decodes every line in place under the key of passphrase.
using TLineFunction = std::function<void(std::string_view passphrase, TLines& lines)>;

struct TPeer {
  std::string Library;  // name and version
  int Algorithm;        // engine index
  std::string Method;   // how CFB-8 and Base64 are done
  // False where the library's cipher is another form than ours (MARS: its
  // key schedule); then only the speed is compared, not the bytes.
  bool SameBytes;
  TLineFunction Encode;
  TLineFunction Decode;
};

using TPeerList = std::vector<TPeer>;

// Set before the peers are added: every library is to do AES without the
// processor's AES instructions where it can be told so.
inline bool WithoutAesInstructions = false;

// Each is compiled only when its library was found at configure time.
void AddOpenSslPeers(TPeerList& peers);
void AddGcryptPeers(TPeerList& peers);
void AddCryptoppPeers(TPeerList& peers);
void AddBotanPeers(TPeerList& peers);
void AddNettlePeers(TPeerList& peers);

// OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock, for peers without a Base64 of
// their own. The decoder's out holds 3 * (n / 4) bytes; it returns the byte
// count without the padding.
std::string OpenSslBase64Encode(const std::uint8_t* in, std::size_t n);
std::size_t OpenSslBase64Decode(const char* in, std::size_t n, std::uint8_t* out);

inline std::size_t Base64Length(std::size_t bytes) { return 4 * ((bytes + 2) / 3); }

// CFB-8 on a raw block encryption, for a library that has the cipher but no
// CFB-8 of it: one block encryption per byte, the register shifted left by one
// byte and the ciphertext byte fed in, as the libraries' own CFB-8 loops do.
template <std::size_t N, class BlockEncrypt>
void Cfb8(const BlockEncrypt& encrypt, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
          std::size_t n, bool decrypt) {
  std::uint8_t reg[N];
  std::uint8_t stream[N];
  std::memcpy(reg, iv, N);
  for (std::size_t i = 0; i < n; ++i) {
    encrypt(reg, stream);
    const std::uint8_t x = in[i];
    const std::uint8_t y = static_cast<std::uint8_t>(x ^ stream[0]);
    std::memmove(reg, reg + 1, N - 1);
    reg[N - 1] = decrypt ? x : y;
    out[i] = y;
  }
}

}  // namespace peers
