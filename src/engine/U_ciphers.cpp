// U_ciphers.cpp - the algorithm table and the per-line encryption routines.
#include "engine/U_ciphers.h"

#include <array>
#include <memory>
#include <stdexcept>

#include "ciphers/VSNblowfish.h"
#include "ciphers/VSNmars.h"
#include "ciphers/VSNrijndael.h"
#include "ciphers/VSNserpent.h"
#include "ciphers/VSNtwofish.h"
#include "hash/VSNsha512.h"

namespace vestrane {
namespace {

const std::array<TAlgorithmInfo, kAlgorithmCount> kAlgorithms = {{
    {0, "-B-l-o-w-f-i-s-h-", &CipherClass<TVSN_blowfish>, TVSN_blowfish::kAlgorithm},
    {1, "-T-w-o-f-i-s-h-", &CipherClass<TVSN_twofish>, TVSN_twofish::kAlgorithm},
    {2, "-S-e-r-p-e-n-t-", &CipherClass<TVSN_serpent>, TVSN_serpent::kAlgorithm},
    {3, "-A-E-S-", &CipherClass<TVSN_rijndael>, TVSN_rijndael::kAlgorithm},
    {4, "-M-A-R-S-", &CipherClass<TVSN_mars>, TVSN_mars::kAlgorithm},
}};

// A cipher object for one line: keyed on construction, wiped and destroyed
// when the scope ends, however it ends.
class TLineCipher {
 public:
  TLineCipher(const TVSN_cipherclass& cipher, std::string_view passphrase, TComponent* owner)
      : object_(cipher.Create(owner)) {
    object_->SetKeyFromPassphrase(passphrase, HashClass<TVSN_sha512>());
  }
  ~TLineCipher() { object_->Wipe(); }
  TLineCipher(const TLineCipher&) = delete;
  TLineCipher& operator=(const TLineCipher&) = delete;

  TVSN_cipher* operator->() const noexcept { return object_.get(); }

 private:
  std::unique_ptr<TVSN_cipher> object_;
};

}  // namespace

const TAlgorithmInfo& AlgorithmInfo(int index) {
  if (index < 0 || index >= kAlgorithmCount) throw std::out_of_range("algorithm index out of range");
  return kAlgorithms[static_cast<std::size_t>(index)];
}

std::string EncryptLine(const TVSN_cipherclass& cipher, std::string_view passphrase, std::string_view line,
                        TComponent* owner) {
  TLineCipher c(cipher, passphrase, owner);
  return c->EncryptText(line);
}

std::string DecryptLine(const TVSN_cipherclass& cipher, std::string_view passphrase, std::string_view line,
                        TComponent* owner) {
  TLineCipher c(cipher, passphrase, owner);
  return c->DecryptText(line);
}

}  // namespace vestrane
