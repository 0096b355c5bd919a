// VSNrijndael.cpp - placeholder: copies blocks unchanged until the cipher lands.
#include "ciphers/VSNrijndael.h"

#include <cstring>

namespace vestrane {

TVSN_rijndael::TVSN_rijndael(TComponent* owner) : TVSN_blockcipher128(owner) { Wipe(); }
TVSN_rijndael::~TVSN_rijndael() {
  if (Initialized) Wipe();
}
void TVSN_rijndael::Wipe() { TVSN_blockcipher128::Wipe(); }
void TVSN_rijndael::ExpandKey(const void*, std::uint32_t) {}
void TVSN_rijndael::EncryptBlock(const void* in, void* out) {
  CheckInitialized();
  std::memmove(out, in, 16);
}
void TVSN_rijndael::DecryptBlock(const void* in, void* out) {
  CheckInitialized();
  std::memmove(out, in, 16);
}
bool TVSN_rijndael::RunSelfTest() { return false; }

}  // namespace vestrane
