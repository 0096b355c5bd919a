// VSNtwofish_avx512.h - Twofish's keyed table built with AVX-512 VBMI; call
// only when Avx512BytePermutesUsable() (framework/VSNcpu.h) is true.
#pragma once

#include <cstdint>

namespace vestrane::twofish_avx512 {

// The table the key schedule folds the key-dependent S-boxes and the MDS
// multiplication into, for a key of k words (2 to 4) with the S-box key
// words s: entry (b >> 1) * 512 + 2 x + (b & 1) is mds[b] of x after the
// stages of byte position b, stages[b][3 - i] XORed with byte b of s[i] for i
// from k - 1 down to 0, each a 256-byte permutation.
void BuildKeyedTable(int k, const std::uint32_t (&s)[4], const std::uint8_t* const (&stages)[4][4],
                     const std::uint32_t (&mds)[4][256], std::uint32_t (&keyed)[1024]) noexcept;

}  // namespace vestrane::twofish_avx512
