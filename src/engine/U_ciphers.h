// U_ciphers.h - the algorithm table and the per-line encryption routines.
#pragma once

#include <iterator>
#include <string>
#include <string_view>

#include "ciphers/VSNblowfish.h"
#include "ciphers/VSNmars.h"
#include "ciphers/VSNrijndael.h"
#include "ciphers/VSNserpent.h"
#include "ciphers/VSNtwofish.h"
#include "framework/VSNcomponent.h"
#include "framework/VSNcrypt.h"

namespace vestrane {

// One row of the algorithm table. A row's position is its algorithm index:
// the order of the window's algorithm selection, and the order in which
// identification compares tag names. Everything that lists the ciphers (the
// window, the command line, the self-test, tests, benchmarks, fuzz targets)
// reads this table.
struct TAlgorithmInfo {
  std::string_view Caption;                  // item of the algorithm selection
  const TVSN_cipherclass& (*CipherClass)();  // class reference
  std::string_view TagName;                  // stored in the tag line; equals the class's Algorithm
  std::string_view ClassName;                // names the class in the self-test's message
  std::string_view Name;                     // lower-case name on the command line
  std::string_view Alias;                    // a further name the command line accepts, or empty
};

template <class C>
constexpr TAlgorithmInfo AlgorithmRow(std::string_view caption, std::string_view className, std::string_view name,
                                      std::string_view alias = {}) {
  return {caption, &CipherClass<C>, C::kAlgorithm, className, name, alias};
}

// A cipher joins the program with one row here; rows are only ever added at
// the end, since the index of a row is part of what the window shows.
inline constexpr TAlgorithmInfo kAlgorithms[] = {
    AlgorithmRow<TVSN_blowfish>("-B-l-o-w-f-i-s-h-", "TVSN_blowfish", "blowfish"),
    AlgorithmRow<TVSN_twofish>("-T-w-o-f-i-s-h-", "TVSN_twofish", "twofish"),
    AlgorithmRow<TVSN_serpent>("-S-e-r-p-e-n-t-", "TVSN_serpent", "serpent"),
    AlgorithmRow<TVSN_rijndael>("-A-E-S-", "TVSN_rijndael", "aes", "rijndael"),
    AlgorithmRow<TVSN_mars>("-M-A-R-S-", "TVSN_mars", "mars"),
};

inline constexpr int kAlgorithmCount = static_cast<int>(std::size(kAlgorithms));
inline constexpr int kNoAlgorithm = -1;

// Throws std::out_of_range for an index that names no row.
const TAlgorithmInfo& AlgorithmInfo(int index);

// The index whose Name or Alias equals name in any ASCII letter case, or kNoAlgorithm.
int AlgorithmFromName(std::string_view name);

// Base64 text of the CFB-8 encryption of line under the key derived from
// passphrase with SHA-512. A fresh cipher object (owned by owner) is created,
// keyed, used once, wiped and destroyed, also when an exception leaves.
std::string EncryptLine(const TVSN_cipherclass& cipher, std::string_view passphrase, std::string_view line,
                        TComponent* owner = nullptr);
// The bytes of a line in that text form, decrypted the same way.
std::string DecryptLine(const TVSN_cipherclass& cipher, std::string_view passphrase, std::string_view line,
                        TComponent* owner = nullptr);

}  // namespace vestrane
