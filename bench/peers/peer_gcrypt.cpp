// libgcrypt: its own CFB-8 mode for Blowfish, Twofish, Serpent and AES-256.
// libgcrypt has no Base64, so OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock
// give the text form.
#include <gcrypt.h>

#include <stdexcept>
#include <string>

#include "peers.h"

namespace peers {
namespace {

// Registers four libgcrypt peers that turn lines into Base64 ciphertext and back in place.
// AddGcryptPeers must prepare the library before a closure runs; each closure then calls Run,
// which keys one CFB-8 handle and reuses it for all lines. A failing cipher call becomes an
// exception through Check, which ends the run and leaves the earlier lines already converted.
void Check(gcry_error_t error, const char* what) {
  if (error != 0) throw std::runtime_error(std::string("libgcrypt: ") + what + ": " + gcry_strerror(error));
}

// Owns one cipher handle, so it is closed even when a later Check throws. Copying is deleted
// because two owners would close the same handle twice.
class THandle {
 public:
  THandle(int algorithm, int mode) { Check(gcry_cipher_open(&handle_, algorithm, mode, 0), "gcry_cipher_open"); }
  ~THandle() { gcry_cipher_close(handle_); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  gcry_cipher_hd_t get() const { return handle_; }

 private:
  gcry_cipher_hd_t handle_ = nullptr;
};

void Run(int gcryAlgorithm, int algorithm, std::string_view passphrase, TLines& lines, bool decrypt) {
  std::uint8_t digest[64];
  gcry_md_hash_buffer(GCRY_MD_SHA512, digest, passphrase.data(), passphrase.size());
  const std::size_t keySize = kKeyBytes[algorithm];
  const std::size_t blockSize = gcry_cipher_get_algo_blklen(gcryAlgorithm);

  // Sized for the largest block here; Blowfish uses only the first 8 bytes.
  std::uint8_t iv[16] = {};
  {
    THandle ecb(gcryAlgorithm, GCRY_CIPHER_MODE_ECB);
    Check(gcry_cipher_setkey(ecb.get(), digest, keySize), "setkey");
    // A null input of length 0 tells libgcrypt to encrypt the output buffer in place.
    Check(gcry_cipher_encrypt(ecb.get(), iv, blockSize, nullptr, 0), "ECB");
  }
  THandle cfb(gcryAlgorithm, GCRY_CIPHER_MODE_CFB8);
  Check(gcry_cipher_setkey(cfb.get(), digest, keySize), "setkey");
  std::vector<std::uint8_t> buffer;
  for (std::string& line : lines) {
    if (line.empty()) continue;
    buffer.resize(line.size());
    // The key stays set in the handle; only the register has to go back to the start for each
    // line.
    Check(gcry_cipher_setiv(cfb.get(), iv, blockSize), "setiv");
    if (decrypt) {
      // The decoder needs 3 * (n / 4) bytes, so a buffer as long as the text is enough. Decoding
      // there first leaves the line free to be resized for the plain text.
      const std::size_t size = OpenSslBase64Decode(line.data(), line.size(), buffer.data());
      line.resize(size);
      Check(gcry_cipher_decrypt(cfb.get(), line.data(), size, buffer.data(), size), "CFB-8");
    } else {
      Check(gcry_cipher_encrypt(cfb.get(), buffer.data(), line.size(), line.data(), line.size()), "CFB-8");
      line = OpenSslBase64Encode(buffer.data(), line.size());
    }
  }
}

void Add(TPeerList& peers, const std::string& library, int gcryAlgorithm, int algorithm) {
  peers.push_back({library, algorithm, "GCRY_CIPHER_MODE_CFB8, EVP_EncodeBlock", true,
                   [=](std::string_view p, TLines& l) { Run(gcryAlgorithm, algorithm, p, l, false); },
                   [=](std::string_view p, TLines& l) { Run(gcryAlgorithm, algorithm, p, l, true); }});
}

}  // namespace

void AddGcryptPeers(TPeerList& peers) {
  // Hardware features can only be disabled before the library is initialised.
  if (WithoutAesInstructions) {
    gcry_control(GCRYCTL_DISABLE_HWF, "intel-aesni", nullptr);
    gcry_control(GCRYCTL_DISABLE_HWF, "intel-vaes-vpclmul", nullptr);
  }
  // This call also initialises the library, so it has to stand between the feature switches above
  // and the remaining setup below.
  const char* version = gcry_check_version(nullptr);
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  const std::string library = std::string("libgcrypt ") + (version != nullptr ? version : "?");
  Add(peers, library, GCRY_CIPHER_BLOWFISH, 0);
  Add(peers, library, GCRY_CIPHER_TWOFISH, 1);
  Add(peers, library, GCRY_CIPHER_SERPENT256, 2);
  Add(peers, library, GCRY_CIPHER_AES256, 3);
}

}  // namespace peers
