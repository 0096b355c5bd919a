// Writes tests/data/twofish.vec with nettle's Twofish and SHA-512 (an
// independent implementation):
//   c++ -std=c++17 tools/gen_twofish_vectors.cpp -lnettle -o /tmp/gen && /tmp/gen > tests/data/twofish.vec
// Records:
//  - the known answers published with Twofish (checked against nettle here);
//  - keys and blocks taken from SHA-512 of a label, for the three key lengths;
//  - key sizes in bits that are no Twofish length: the size div 8 key bytes,
//    zero-padded to 128 bits for sizes up to 128, to 192 up to 192, else to
//    256, and the answer is nettle's Twofish on that padded key;
//  - the end blocks of the published chained test (49 steps per length);
//  - the initial vector E_K(0) of a passphrase keying, K being the first 32
//    bytes of the passphrase's SHA-512 digest.
#include <nettle/sha2.h>
#include <nettle/twofish.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::string ToHex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

Bytes FromHex(const char* hex) {
  Bytes out;
  for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    const char pair[3] = {hex[i], hex[i + 1], 0};
    out.push_back(static_cast<unsigned char>(std::strtoul(pair, nullptr, 16)));
  }
  return out;
}

Bytes Sha512(const std::string& text, std::size_t n) {
  sha512_ctx ctx;
  sha512_init(&ctx);
  sha512_update(&ctx, text.size(), reinterpret_cast<const unsigned char*>(text.data()));
  Bytes digest(SHA512_DIGEST_SIZE);
  sha512_digest(&ctx, digest.size(), digest.data());
  digest.resize(n);
  return digest;
}

Bytes Encrypt(const Bytes& key, const Bytes& plain) {
  twofish_ctx ctx;
  twofish_set_key(&ctx, key.size(), key.data());
  Bytes out(16);
  twofish_encrypt(&ctx, 16, out.data(), plain.data());
  return out;
}

// The size div 8 bytes of key zero-padded to the length chosen by bits.
Bytes Padded(Bytes key, unsigned bits) {
  key.resize(bits <= 128 ? 16 : bits <= 192 ? 24 : 32, 0);
  return key;
}

void Record(const std::string& name, unsigned bits, const Bytes& key, const Bytes& plain) {
  std::printf("Name = %s\nBits = %u\nKey = %s\nPlain = %s\nCipher = %s\n\n", name.c_str(), bits, ToHex(key).c_str(),
              ToHex(plain).c_str(), ToHex(Encrypt(Padded(key, bits), plain)).c_str());
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "nettle disagrees with the published value: %s\n", what);
    std::exit(1);
  }
}

}  // namespace

int main() {
  std::printf("# source: nettle Twofish and SHA-512, tools/gen_twofish_vectors.cpp; the first three records\n");
  std::printf("# and the chain ends are the known answers published with Twofish, confirmed by nettle\n\n");

  const Bytes zero(16, 0);
  struct Known {
    const char* name;
    const char* key;
    const char* cipher;
  };
  const Known known[] = {
      {"published 128", "00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a"},
      {"published 192", "0123456789abcdeffedcba98765432100011223344556677", "cfd1d2e5a9be9cdf501f13b892bd2248"},
      {"published 256", "0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff",
       "37527be0052334b89f0cfccae87cfa20"},
  };
  for (const Known& k : known) {
    const Bytes key = FromHex(k.key);
    Check(ToHex(Encrypt(key, zero)) == k.cipher, k.name);
    Record(k.name, static_cast<unsigned>(8 * key.size()), key, zero);
  }

  for (unsigned bits : {128u, 192u, 256u}) {
    for (int i = 1; i <= 3; ++i) {
      const std::string tag = std::to_string(bits) + " " + std::to_string(i);
      Record("random " + tag, bits, Sha512("key " + tag, bits / 8), Sha512("plain " + tag, 16));
    }
  }

  for (unsigned bits : {4u, 8u, 64u, 124u, 132u, 160u, 188u, 196u, 200u, 252u}) {
    const std::string tag = std::to_string(bits);
    Record("mapped " + tag, bits, Sha512("key " + tag, bits / 8), Sha512("plain " + tag, 16));
  }

  const char* const published[] = {"5d9d4eeffa9151575524f115815a12e0", "e75449212beef9f4a390bd860a640941",
                                   "37fe26ff1cf66175f5ddf4c33b97a205"};
  int index = 0;
  for (unsigned bits : {128u, 192u, 256u}) {
    Bytes key(32, 0), block(16, 0);
    for (int step = 0; step < 49; ++step) {
      const Bytes current(key.begin(), key.begin() + bits / 8);
      std::memmove(key.data() + 16, key.data(), bits == 192 ? 8 : bits == 256 ? 16 : 0);
      std::memcpy(key.data(), block.data(), 16);
      block = Encrypt(current, block);
    }
    Check(ToHex(block) == published[index++], "chained test");
    std::printf("Chain = %u\nLast = %s\n\n", bits, ToHex(block).c_str());
  }

  for (const char* passphrase : {"", "Vestrane", "Passwort mit Leerzeichen"}) {
    std::printf("Passphrase = %s\nIV = %s\n\n", passphrase, ToHex(Encrypt(Sha512(passphrase, 32), zero)).c_str());
  }
  return 0;
}
