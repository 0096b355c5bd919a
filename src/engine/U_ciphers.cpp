// U_ciphers.cpp - the algorithm table and the per-line encryption routines.
#include "engine/U_ciphers.h"

#include <algorithm>
#include <stdexcept>

#include "framework/VSNcipherptr.h"
#include "hash/VSNsha512.h"

namespace vestrane {
namespace {

// Works on the letters A to Z alone and ignores the locale; a byte of 0x80 or above passes through
// unchanged.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// An empty name matches nothing. Rows without an alias hold an empty one, so without this test an
// empty argument would match the first row, blowfish.
bool EqualsIgnoringCase(std::string_view given, std::string_view name) {
  return !name.empty() && given.size() == name.size() &&
         std::equal(given.begin(), given.end(), name.begin(),
                    [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

// A cipher object for one line: keyed on construction, wiped and destroyed
// when the scope ends, however it ends.
class TLineCipher {
 public:
  // If keying throws, object_ is already constructed and is still destroyed.
  TLineCipher(const TVSN_cipherclass& cipher, std::string_view passphrase, TComponent* owner)
      : object_(cipher.Create(owner)) {
    object_->SetKeyFromPassphrase(passphrase, HashClass<TVSN_sha512>());
  }

  TVSN_cipher* operator->() const noexcept { return object_.get(); }

 private:
  TCipherPtr<> object_;
};

}  // namespace

const TAlgorithmInfo& AlgorithmInfo(int index) {
  // Tested before the cast to an unsigned type; kNoAlgorithm (-1) throws here too.
  if (index < 0 || index >= kAlgorithmCount) throw std::out_of_range("algorithm index out of range");
  return kAlgorithms[static_cast<std::size_t>(index)];
}

// "AES" gives 3 through Name and "Rijndael" gives 3 through Alias.
int AlgorithmFromName(std::string_view name) {
  for (int i = 0; i < kAlgorithmCount; ++i) {
    const TAlgorithmInfo& info = kAlgorithms[i];
    if (EqualsIgnoringCase(name, info.Name) || EqualsIgnoringCase(name, info.Alias)) return i;
  }
  return kNoAlgorithm;
}

std::string EncryptLine(const TVSN_cipherclass& cipher, std::string_view passphrase, std::string_view line,
                        TComponent* owner) {
  // A new object for every call means no cipher state passes from one line to the next, so a line
  // can be decrypted without its neighbours.
  TLineCipher c(cipher, passphrase, owner);
  return c->EncryptText(line);
}

std::string DecryptLine(const TVSN_cipherclass& cipher, std::string_view passphrase, std::string_view line,
                        TComponent* owner) {
  TLineCipher c(cipher, passphrase, owner);
  return c->DecryptText(line);
}

}  // namespace vestrane
