// VSNmars.cpp - placeholder: copies blocks unchanged until the cipher lands.
#include "ciphers/VSNmars.h"

#include <cstring>

namespace vestrane {

TVSN_mars::TVSN_mars(TComponent* owner) : TVSN_blockcipher128(owner) { Wipe(); }
TVSN_mars::~TVSN_mars() {
  if (Initialized) Wipe();
}
void TVSN_mars::Wipe() { TVSN_blockcipher128::Wipe(); }
void TVSN_mars::ExpandKey(const void*, std::uint32_t) {}
void TVSN_mars::EncryptBlock(const void* in, void* out) {
  CheckInitialized();
  std::memmove(out, in, 16);
}
void TVSN_mars::DecryptBlock(const void* in, void* out) {
  CheckInitialized();
  std::memmove(out, in, 16);
}
bool TVSN_mars::RunSelfTest() { return false; }

}  // namespace vestrane
