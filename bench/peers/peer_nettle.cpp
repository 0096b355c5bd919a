// nettle: cfb8_encrypt / cfb8_decrypt over Blowfish, Twofish, Serpent and
// AES-256, and nettle's own base64_encode_raw / base64_decode_update. nettle
// has no MARS.
#include <nettle/aes.h>
#include <nettle/base64.h>
#include <nettle/blowfish.h>
#include <nettle/cfb.h>
#include <nettle/serpent.h>
#include <nettle/sha2.h>
#include <nettle/twofish.h>
#include <nettle/version.h>

#include <stdexcept>
#include <string>

#include "peers.h"

namespace peers {
namespace {

// The block functions with the generic signature that cfb8_* takes; each
// compiles to a jump.
void BlowfishBlock(const void* ctx, std::size_t n, std::uint8_t* dst, const std::uint8_t* src) {
  // The cast back is valid because Run passes the address of the union whose matching member it
  // has just keyed.
  blowfish_encrypt(static_cast<const blowfish_ctx*>(ctx), n, dst, src);
}
void TwofishBlock(const void* ctx, std::size_t n, std::uint8_t* dst, const std::uint8_t* src) {
  twofish_encrypt(static_cast<const twofish_ctx*>(ctx), n, dst, src);
}
void SerpentBlock(const void* ctx, std::size_t n, std::uint8_t* dst, const std::uint8_t* src) {
  serpent_encrypt(static_cast<const serpent_ctx*>(ctx), n, dst, src);
}
void AesBlock(const void* ctx, std::size_t n, std::uint8_t* dst, const std::uint8_t* src) {
  aes256_encrypt(static_cast<const aes256_ctx*>(ctx), n, dst, src);
}

// Holds the key schedule of the one cipher a run uses. All members start at the union's own
// address, so a single pointer to it serves whichever block function was chosen.
union TContext {
  blowfish_ctx Blowfish;
  twofish_ctx Twofish;
  serpent_ctx Serpent;
  aes256_ctx Aes;
};

// Keys the cipher picked by algorithm, then converts each line in place. The switch sets the
// schedule, block function and block size together; they must match, since the cfb8 functions see
// only an untyped context.
void Run(int algorithm, std::string_view passphrase, TLines& lines, bool decrypt) {
  sha512_ctx hash;
  sha512_init(&hash);
  sha512_update(&hash, passphrase.size(), reinterpret_cast<const std::uint8_t*>(passphrase.data()));
  std::uint8_t digest[SHA512_DIGEST_SIZE];
  sha512_digest(&hash, sizeof digest, digest);
  const std::size_t keySize = kKeyBytes[algorithm];

  TContext ctx;
  nettle_cipher_func* block = nullptr;
  // Right for three of the ciphers; the Blowfish case lowers it to 8.
  std::size_t blockSize = 16;
  switch (algorithm) {
    case 0:
      blowfish_set_key(&ctx.Blowfish, keySize, digest);  // 0 only flags a weak key; the key is set all the same
      block = BlowfishBlock;
      blockSize = BLOWFISH_BLOCK_SIZE;
      break;
    case 1:
      twofish_set_key(&ctx.Twofish, keySize, digest);
      block = TwofishBlock;
      break;
    case 2:
      serpent_set_key(&ctx.Serpent, keySize, digest);
      block = SerpentBlock;
      break;
    case 3:
      // Takes no length, as AES-256 has a fixed 32-byte key. The encryption schedule also serves
      // decoding, because CFB runs the block cipher forwards in both directions.
      aes256_set_encrypt_key(&ctx.Aes, digest);
      block = AesBlock;
      break;
    default:
      // Index 4, MARS, would end here; AddNettlePeers stops at 3.
      throw std::logic_error("nettle: no such cipher");
  }
  std::uint8_t iv[16] = {};
  // Source and destination are the same, so the zero block is replaced by its encryption.
  block(&ctx, blockSize, iv, iv);

  std::vector<std::uint8_t> buffer;
  std::uint8_t reg[16];
  for (std::string& line : lines) {
    if (line.empty()) continue;
    // The cfb8 functions advance the register they are given, so each line works on a fresh copy
    // and iv stays intact.
    std::memcpy(reg, iv, blockSize);
    if (decrypt) {
      buffer.resize(BASE64_DECODE_LENGTH(line.size()));
      base64_decode_ctx base64;
      base64_decode_init(&base64);
      std::size_t size = 0;
      if (base64_decode_update(&base64, &size, buffer.data(), line.size(), line.data()) != 1 ||
          base64_decode_final(&base64) != 1) {
        throw std::runtime_error("nettle: base64_decode_update refused the text");
      }
      // The text has been fully decoded into buffer by now, so the line can be cut to the plain
      // length and overwritten.
      line.resize(size);
      cfb8_decrypt(&ctx, block, blockSize, reg, size, reinterpret_cast<std::uint8_t*>(line.data()), buffer.data());
    } else {
      buffer.resize(line.size());
      cfb8_encrypt(&ctx, block, blockSize, reg, line.size(), buffer.data(),
                   reinterpret_cast<const std::uint8_t*>(line.data()));
      // The raw encoder writes no NUL, so the exact length is enough: 10 bytes need (10 + 2) / 3 *
      // 4 = 16 characters.
      std::string text(BASE64_ENCODE_RAW_LENGTH(line.size()), '\0');
      base64_encode_raw(text.data(), line.size(), buffer.data());
      line.swap(text);
    }
  }
}

}  // namespace

void AddNettlePeers(TPeerList& peers) {
  const std::string library =
      "nettle " + std::to_string(nettle_version_major()) + "." + std::to_string(nettle_version_minor());
  for (int algorithm = 0; algorithm <= 3; ++algorithm) {
    peers.push_back({library, algorithm, "cfb8_encrypt/decrypt, base64_encode_raw/decode_update", true,
                     [=](std::string_view p, TLines& l) { Run(algorithm, p, l, false); },
                     [=](std::string_view p, TLines& l) { Run(algorithm, p, l, true); }});
  }
}

}  // namespace peers
