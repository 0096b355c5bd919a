// VSNcrypt.cpp - keying, passphrase keying and the text operations of the
// abstract ciphers; the hash base.
#include "framework/VSNcrypt.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/VSNbase64.h"
#include "framework/VSNwipe.h"

namespace vestrane {
namespace {

// Buffer operations count in unsigned 32-bit sizes; longer strings are
// processed in pieces. Every chaining mode continues its stream across calls,
// and the pieces are whole blocks, so the result equals one call.
constexpr std::size_t kPiece = std::size_t{1} << 30;

// Calls op on successive stretches of the string's own buffer, so op must work in place and keep
// the length. A string of 2.5 * 2^30 bytes gives calls of 2^30, 2^30 and 2^29 bytes. The do-while
// makes an empty string give one call with size 0.
template <class Op>
void InPieces(std::string& bytes, Op op) {
  std::size_t offset = 0;
  do {
    const std::size_t n = std::min(bytes.size() - offset, kPiece);
    // The narrowing loses nothing, since n is at most 2^30.
    op(bytes.data() + offset, static_cast<std::uint32_t>(n));
    offset += n;
  } while (offset < bytes.size());
}

}  // namespace

void XorBuffer(void* dst, const void* src, std::uint32_t size) noexcept {
  auto* d = static_cast<std::uint8_t*>(dst);
  const auto* s = static_cast<const std::uint8_t*>(src);
  for (std::uint32_t i = 0; i < size; ++i) d[i] ^= s[i];
}

// ---------------------------------------------------------------------------
// TVSN_hash
// ---------------------------------------------------------------------------

void TVSN_hash::FeedText(std::string_view text) {
  // Same splitting as InPieces, but over read-only text; an empty text still reaches Feed once,
  // with size 0.
  std::size_t offset = 0;
  do {
    const std::size_t n = std::min(text.size() - offset, kPiece);
    Feed(text.data() + offset, static_cast<std::uint32_t>(n));
    offset += n;
  } while (offset < text.size());
}

// ---------------------------------------------------------------------------
// TVSN_cipher
// ---------------------------------------------------------------------------

void TVSN_cipher::SetKey(const void* /*key*/, std::uint32_t size, const void* /*iv*/) {
  // The old key goes before the new size is checked, so a refused size leaves the object unkeyed.
  if (Initialized) Wipe();
  const int max = MaxKeySize();
  // Sizes are in bits: 128 passes the multiple-of-4 test, 130 does not. The max < 0 test must
  // precede the cast, which would turn -1 into 4294967295 and let any size through.
  if (size == 0 || size % 4 != 0 || max < 0 || size > static_cast<std::uint32_t>(max) || !AcceptsKeySize(size)) {
    throw EVSN_cipher(kMsgInvalidKeySize);
  }
  // Only the size is judged here; key and iv are left to the overriding SetKey.
  Initialized = true;
}

void TVSN_cipher::SetKeyFromPassphrase(std::string_view passphrase, const TVSN_hashclass& hash) {
  if (Initialized) Wipe();
  // Declared outside the try so that the catch block can still overwrite it.
  std::vector<std::uint8_t, TSecretAllocator<std::uint8_t>> digest;
  try {
    const int hashSize = hash.HashSize();
    // Bits to bytes: a 512-bit hash gives 64 bytes, and a negative size counts as 0.
    digest.resize(static_cast<std::size_t>(std::max(hashSize, 0)) / 8);
    {
      // The hash object is owned by this cipher and destroyed explicitly.
      std::unique_ptr<TVSN_hash> hasher(hash.Create(this));
      hasher->Start();
      hasher->FeedText(passphrase);
      hasher->Finish(digest.data());
    }
    // The smaller size wins: with a 448-bit maximum and a 512-bit hash, the key is the first 56
    // bytes of the digest.
    const int keySize = MaxKeySize() < hashSize ? MaxKeySize() : hashSize;
    SetKey(digest.data(), static_cast<std::uint32_t>(keySize), nullptr);
  } catch (...) {
    // Any failure above, a key size refused by SetKey included, reaches the caller as this one
    // message.
    SecureFill(digest.data(), digest.size(), 0xFF);
    WipeStackAndRegisters();
    throw EVSN_cipher(kMsgDigestMemory);
  }
  SecureFill(digest.data(), digest.size(), 0xFF);
  // Hashing and the key schedule leave pieces of the digest in their dead
  // frames and in vector registers.
  WipeStackAndRegisters();
}

// Clears only the flag; key material kept by a derived class is for its override to erase.
void TVSN_cipher::Wipe() { Initialized = false; }

std::string TVSN_cipher::EncryptText(std::string_view text) {
  std::string bytes(text);
  InPieces(bytes, [this](char* p, std::uint32_t n) { EncryptData(p, p, n); });
  return Base64EncodeText(bytes);
}

std::string TVSN_cipher::DecryptText(std::string_view text) {
  std::string bytes = Base64DecodeText(text);
  InPieces(bytes, [this](char* p, std::uint32_t n) { DecryptData(p, p, n); });
  return bytes;
}

// ---------------------------------------------------------------------------
// TVSN_blockcipher
// ---------------------------------------------------------------------------

void TVSN_blockcipher::EncryptData(const void* in, void* out, std::uint32_t size) {
  // There is no default: a CipherMode outside these five values leaves out untouched.
  switch (CipherMode) {
    case cmCBC: EncryptCbc(in, out, size); break;
    case cmCFB8bit: EncryptCfb8(in, out, size); break;
    case cmCFBblock: EncryptCfbBlock(in, out, size); break;
    case cmOFB: EncryptOfb(in, out, size); break;
    case cmCTR: EncryptCtr(in, out, size); break;
  }
}

void TVSN_blockcipher::DecryptData(const void* in, void* out, std::uint32_t size) {
  switch (CipherMode) {
    case cmCBC: DecryptCbc(in, out, size); break;
    case cmCFB8bit: DecryptCfb8(in, out, size); break;
    case cmCFBblock: DecryptCfbBlock(in, out, size); break;
    case cmOFB: DecryptOfb(in, out, size); break;
    case cmCTR: DecryptCtr(in, out, size); break;
  }
}

// CFB-8 works byte by byte, so any length is accepted without padding. Nothing rewinds here: the
// text continues the current chain, and decrypting it on the same object needs the chain put back
// to where encryption began.
std::string TVSN_blockcipher::EncryptText(std::string_view text) {
  std::string bytes(text);
  InPieces(bytes, [this](char* p, std::uint32_t n) { EncryptCfb8(p, p, n); });
  return Base64EncodeText(bytes);
}

std::string TVSN_blockcipher::DecryptText(std::string_view text) {
  std::string bytes = Base64DecodeText(text);
  InPieces(bytes, [this](char* p, std::uint32_t n) { DecryptCfb8(p, p, n); });
  return bytes;
}

}  // namespace vestrane
