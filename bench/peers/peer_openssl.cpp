// OpenSSL: EVP aes-256-cfb8; Blowfish has no CFB-8 there, so it is built on
// the raw block function BF_ecb_encrypt. Base64: EVP_EncodeBlock / EVP_DecodeBlock.
//
// The Blowfish functions belong to OpenSSL's pre-3.0 interface; asking for
// that interface level keeps them free of deprecation warnings.
#define OPENSSL_API_COMPAT 0x10100000L

#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "peers.h"

namespace peers {
namespace {

// Provides the OpenSSL peers for Blowfish and AES-256, and the Base64 pair that other peers can
// borrow. Both ciphers take their key from DeriveKey, encrypt a zero block to get the starting
// vector and then convert the lines in place, restarting from that vector each time. AES leaves
// CFB-8 to an EVP context, while Blowfish passes its block function to the Cfb8 template. Failures
// surface as exceptions, so a run can stop with some lines already converted.
void Check(int ok, const char* what) {
  if (ok != 1) throw std::runtime_error(std::string("OpenSSL: ") + what + " failed");
}

std::string Version() { return std::string("OpenSSL ") + OpenSSL_version(OPENSSL_VERSION_STRING); }

// Returns the first size bytes of the SHA-512 digest. The digest has 64 bytes, so size must not
// exceed that; the callers ask for 32 and 56.
std::vector<std::uint8_t> DeriveKey(std::string_view passphrase, std::size_t size) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  Check(EVP_Digest(passphrase.data(), passphrase.size(), digest, &length, EVP_sha512(), nullptr), "SHA-512");
  return std::vector<std::uint8_t>(digest, digest + size);
}

// Lets unique_ptr release the context, also when a Check throws halfway through a run.
struct TCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCtx = std::unique_ptr<EVP_CIPHER_CTX, TCtxFree>;

TCtx NewCtx() {
  TCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw std::runtime_error("OpenSSL: EVP_CIPHER_CTX_new failed");
  return ctx;
}

void Aes(std::string_view passphrase, TLines& lines, bool decrypt) {
  const std::vector<std::uint8_t> key = DeriveKey(passphrase, 32);
  std::uint8_t iv[16] = {};
  {
    TCtx ecb = NewCtx();
    Check(EVP_EncryptInit_ex(ecb.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr), "ECB init");
    EVP_CIPHER_CTX_set_padding(ecb.get(), 0);
    int n = 0;
    // One full block goes in and one comes out in place, so no final call is needed.
    Check(EVP_EncryptUpdate(ecb.get(), iv, &n, iv, 16), "ECB");
  }
  TCtx ctx = NewCtx();
  if (decrypt) {
    // Fixes the cipher, key and direction for the whole run; the loop then changes only the
    // vector.
    Check(EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cfb8(), nullptr, key.data(), iv), "CFB-8 init");
  } else {
    Check(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cfb8(), nullptr, key.data(), iv), "CFB-8 init");
  }
  std::vector<std::uint8_t> buffer;
  for (std::string& line : lines) {
    if (line.empty()) continue;
    int n = 0;
    if (decrypt) {
      buffer.resize(line.size());
      const std::size_t size = OpenSslBase64Decode(line.data(), line.size(), buffer.data());
      line.resize(size);
      // Null cipher and key keep the existing schedule, so this resets the register without the
      // cost of keying again.
      Check(EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, iv), "IV");
      // CFB-8 works byte by byte and holds nothing back, so the plain text is complete after this
      // call.
      Check(EVP_DecryptUpdate(ctx.get(), reinterpret_cast<std::uint8_t*>(line.data()), &n, buffer.data(),
                              static_cast<int>(size)),
            "CFB-8");
    } else {
      buffer.resize(line.size());
      Check(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, iv), "IV");
      Check(EVP_EncryptUpdate(ctx.get(), buffer.data(), &n, reinterpret_cast<const std::uint8_t*>(line.data()),
                              static_cast<int>(line.size())),
            "CFB-8");
      // The length argument is read before the assignment replaces the line, so it is still the
      // plain length.
      line = OpenSslBase64Encode(buffer.data(), line.size());
    }
  }
}

// Keys Blowfish once with 56 bytes and runs Cfb8 with an 8-byte register over each line. Decoding
// passes the same encrypting lambda, since CFB needs only the forward cipher.
void Blowfish(std::string_view passphrase, TLines& lines, bool decrypt) {
  const std::vector<std::uint8_t> key = DeriveKey(passphrase, 56);
  BF_KEY schedule;
  BF_set_key(&schedule, 56, key.data());
  const auto encrypt = [&schedule](const std::uint8_t* in, std::uint8_t* out) {
    BF_ecb_encrypt(in, out, &schedule, BF_ENCRYPT);
  };
  std::uint8_t iv[8] = {};
  encrypt(iv, iv);
  std::vector<std::uint8_t> buffer;
  for (std::string& line : lines) {
    if (line.empty()) continue;
    buffer.resize(line.size());
    if (decrypt) {
      const std::size_t size = OpenSslBase64Decode(line.data(), line.size(), buffer.data());
      line.resize(size);
      // Cfb8 copies iv into its own register, so no reset is needed between lines.
      Cfb8<8>(encrypt, iv, buffer.data(), reinterpret_cast<std::uint8_t*>(line.data()), size, true);
    } else {
      Cfb8<8>(encrypt, iv, reinterpret_cast<const std::uint8_t*>(line.data()), buffer.data(), line.size(), false);
      line = OpenSslBase64Encode(buffer.data(), line.size());
    }
  }
  OPENSSL_cleanse(&schedule, sizeof schedule);
}

}  // namespace

std::string OpenSslBase64Encode(const std::uint8_t* in, std::size_t n) {
  // EVP_EncodeBlock ends the text with a NUL, which lands on the string's own
  // terminator.
  std::string text(Base64Length(n), '\0');
  EVP_EncodeBlock(reinterpret_cast<std::uint8_t*>(text.data()), in, static_cast<int>(n));
  return text;
}

// Decodes n characters into out and returns the count without padding. For "QQ==" EVP_DecodeBlock
// reports 3 bytes, two "=" are counted, and 3 - 2 = 1 is returned.
std::size_t OpenSslBase64Decode(const char* in, std::size_t n, std::uint8_t* out) {
  // EVP_DecodeBlock counts the bytes of the padding as decoded zero bytes.
  const int size = EVP_DecodeBlock(out, reinterpret_cast<const std::uint8_t*>(in), static_cast<int>(n));
  // A negative result means malformed text, and must be caught before the cast to an unsigned
  // size.
  if (size < 0) throw std::runtime_error("OpenSSL: EVP_DecodeBlock refused the text");
  // A group has at most two padding characters, and the test against n keeps the index from
  // running below the start of a short text.
  std::size_t pad = 0;
  while (pad < 2 && pad < n && in[n - 1 - pad] == '=') ++pad;
  return static_cast<std::size_t>(size) - pad;
}

// Adds engine indices 0 and 3 only; the lambdas capture nothing because each function is tied to
// one cipher.
void AddOpenSslPeers(TPeerList& peers) {
  peers.push_back({Version(), 0, "CFB-8 built on BF_ecb_encrypt, EVP_EncodeBlock", true,
                   [](std::string_view p, TLines& l) { Blowfish(p, l, false); },
                   [](std::string_view p, TLines& l) { Blowfish(p, l, true); }});
  peers.push_back({Version(), 3, "EVP aes-256-cfb8, EVP_EncodeBlock", true,
                   [](std::string_view p, TLines& l) { Aes(p, l, false); },
                   [](std::string_view p, TLines& l) { Aes(p, l, true); }});
}

}  // namespace peers
