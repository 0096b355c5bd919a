// VSNrijndael_ct.h - AES in constant time on any processor: the state is
// bitsliced, so no table is indexed by key or data and every operation takes
// the same time whatever the values. It serves processors without AES
// instructions, and the key expansion where those are not usable.
#pragma once

#include <cstdint>
#include <span>

#include "framework/VSNcrypt.h"

namespace vestrane::rijndael_ct {

// A round key as bit planes: plane b holds bit b of the 16 key bytes, byte i
// at bit i of each 16-bit group, the pattern repeated in all four groups.
using SlicedKey = std::uint64_t[8];

// The 16 bytes of a round key, FIPS 197 order, as planes.
void SliceRoundKey(const std::uint8_t* key, SlicedKey& sliced);

// SubWord: the S-box on each byte of a word.
std::uint32_t SubWord(std::uint32_t w);
// InvMixColumns of one column (row 0 in the low byte).
std::uint32_t InvMixColumn(std::uint32_t w);

// One block under rounds + 1 sliced round keys; in and out may be the same.
void EncryptBlock(const SlicedKey* keys, int rounds, const std::uint8_t* in, std::uint8_t* out);
void DecryptBlock(const SlicedKey* keys, int rounds, const std::uint8_t* in, std::uint8_t* out);

// CFB-8 of every line from initVector.
void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector, const SlicedKey* keys,
               int rounds);

}  // namespace vestrane::rijndael_ct
