// VSNtwofish.cpp - placeholder: copies blocks unchanged until the cipher lands.
#include "ciphers/VSNtwofish.h"

#include <cstring>

namespace vestrane {

TVSN_twofish::TVSN_twofish(TComponent* owner) : TVSN_blockcipher128(owner) { Wipe(); }
TVSN_twofish::~TVSN_twofish() {
  if (Initialized) Wipe();
}
void TVSN_twofish::Wipe() { TVSN_blockcipher128::Wipe(); }
void TVSN_twofish::ExpandKey(const void*, std::uint32_t) {}
void TVSN_twofish::EncryptBlock(const void* in, void* out) {
  CheckInitialized();
  std::memmove(out, in, 16);
}
void TVSN_twofish::DecryptBlock(const void* in, void* out) {
  CheckInitialized();
  std::memmove(out, in, 16);
}
bool TVSN_twofish::RunSelfTest() { return false; }

}  // namespace vestrane
