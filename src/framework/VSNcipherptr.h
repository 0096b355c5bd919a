// VSNcipherptr.h - ownership of cipher objects: wiped, then destroyed.
#pragma once

#include <memory>

#include "framework/VSNcrypt.h"

namespace vestrane {

// Wipes a cipher object's key material before it is deleted, however its
// owner's scope ends.
struct TWipeAndDelete {
  void operator()(TVSN_cipher* cipher) const noexcept {
    cipher->Wipe();
    delete cipher;
  }
};

template <class C = TVSN_cipher>
using TCipherPtr = std::unique_ptr<C, TWipeAndDelete>;

// A new block cipher object of the class, owned by owner as a component;
// throws EVSN_cipher("not a block cipher") for a cipher of another kind.
inline TCipherPtr<TVSN_blockcipher> CreateBlockCipher(const TVSN_cipherclass& cipher, TComponent* owner) {
  TCipherPtr<TVSN_cipher> object(cipher.Create(owner));
  auto* block = dynamic_cast<TVSN_blockcipher*>(object.get());
  if (block == nullptr) throw EVSN_cipher("not a block cipher");
  object.release();
  return TCipherPtr<TVSN_blockcipher>(block);
}

}  // namespace vestrane
