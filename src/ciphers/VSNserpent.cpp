// VSNserpent.cpp - placeholder: copies blocks unchanged until the cipher lands.
#include "ciphers/VSNserpent.h"

#include <cstring>

namespace vestrane {

TVSN_serpent::TVSN_serpent(TComponent* owner) : TVSN_blockcipher128(owner) { Wipe(); }
TVSN_serpent::~TVSN_serpent() {
  if (Initialized) Wipe();
}
void TVSN_serpent::Wipe() { TVSN_blockcipher128::Wipe(); }
void TVSN_serpent::ExpandKey(const void*, std::uint32_t) {}
void TVSN_serpent::EncryptBlock(const void* in, void* out) {
  CheckInitialized();
  std::memmove(out, in, 16);
}
void TVSN_serpent::DecryptBlock(const void* in, void* out) {
  CheckInitialized();
  std::memmove(out, in, 16);
}
bool TVSN_serpent::RunSelfTest() { return false; }

}  // namespace vestrane
