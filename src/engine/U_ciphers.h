// U_ciphers.h - the algorithm table and the per-line encryption routines.
#pragma once

#include <string>
#include <string_view>

#include "framework/VSNcomponent.h"
#include "framework/VSNcrypt.h"

namespace vestrane {

// One row of the algorithm table; the index is the order of the algorithm
// selection in the main window.
struct TAlgorithmInfo {
  int Index;                                 // 0..4
  std::string_view Caption;                  // item of the algorithm selection
  const TVSN_cipherclass& (*CipherClass)();  // class reference
  std::string_view TagName;                  // stored in the tag line; equals the class's Algorithm
};

inline constexpr int kAlgorithmCount = 5;
inline constexpr int kNoAlgorithm = -1;

// Throws std::out_of_range for an index outside 0..4.
const TAlgorithmInfo& AlgorithmInfo(int index);

// Base64 text of the CFB-8 encryption of line under the key derived from
// passphrase with SHA-512. A fresh cipher object (owned by owner) is created,
// keyed, used once, wiped and destroyed, also when an exception leaves.
std::string EncryptLine(const TVSN_cipherclass& cipher, std::string_view passphrase, std::string_view line,
                        TComponent* owner = nullptr);
// The bytes of a line in that text form, decrypted the same way.
std::string DecryptLine(const TVSN_cipherclass& cipher, std::string_view passphrase, std::string_view line,
                        TComponent* owner = nullptr);

}  // namespace vestrane
