// VSNtoy.cpp - the toy block cipher: eight rounds of add, rotate and xor.
#include "ciphers/VSNtoy.h"

#include <bit>
#include <cstring>

#include "framework/VSNwipe.h"

namespace vestrane {

TVSN_toy::TVSN_toy(TComponent* owner) : TVSN_blockcipher64(owner) { Wipe(); }

TVSN_toy::~TVSN_toy() {
  if (Initialized) Wipe();
}

void TVSN_toy::Wipe() {
  SecureFill(Keys, sizeof Keys, 0xFF);
  TVSN_blockcipher64::Wipe();
}

void TVSN_toy::ExpandKey(const void* key, std::uint32_t size) {
  // size counts bits and must not exceed 128: 128 / 8 = 16 bytes fill the buffer, and a shorter
  // key leaves zeros at its end.
  std::uint8_t bytes[16] = {};
  std::memcpy(bytes, key, size / 8);
  std::memcpy(Keys, bytes, sizeof Keys);
  SecureZero(bytes, sizeof bytes);
}

void TVSN_toy::EncryptBlock(const void* in, void* out) {
  CheckInitialized();
  std::uint64_t v;
  std::memcpy(&v, in, 8);
  // Even rounds add Keys[0] and xor Keys[1], odd rounds the reverse; the sum wraps modulo 2^64, so
  // the subtraction in DecryptBlock restores it exactly.
  for (int i = 0; i < 8; ++i) v = std::rotl(v + Keys[i % 2], 13) ^ Keys[(i + 1) % 2];
  std::memcpy(out, &v, 8);
}

void TVSN_toy::DecryptBlock(const void* in, void* out) {
  CheckInitialized();
  std::uint64_t v;
  std::memcpy(&v, in, 8);
  // Undoes the rounds last first, with the steps of each inverted in reverse order: round 7 xors
  // Keys[0], rotates right by 13, then subtracts Keys[1].
  for (int i = 7; i >= 0; --i) v = std::rotr(v ^ Keys[(i + 1) % 2], 13) - Keys[i % 2];
  std::memcpy(out, &v, 8);
}

// One known answer of the model in tests/toy/gen_toy_vectors.py, and back.
bool TVSN_toy::RunSelfTest() {
  const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::uint8_t plain[8] = {'V', 'e', 's', 't', 'r', 'a', 'n', 'e'};
  const std::uint8_t cipher[8] = {0xb5, 0x16, 0x5e, 0x03, 0x54, 0xbc, 0x10, 0x52};
  std::uint8_t block[8];
  TVSN_toy c(nullptr);
  c.SetKey(key, 128);
  c.EncryptBlock(plain, block);
  const bool encrypted = std::memcmp(block, cipher, 8) == 0;
  // Decrypts in place, which works because DecryptBlock copies the block into a local before it
  // writes out.
  c.DecryptBlock(block, block);
  return encrypted && std::memcmp(block, plain, 8) == 0;
}

}  // namespace vestrane
