// VSNrijndael_aesni.h - AES with the processor's AES instructions (AES-NI):
// one block, the pieces of the key expansion, and many-line CFB-8. Call only
// when UsableCpuFeatures().AesNi is true.
#pragma once

#include <cstdint>
#include <span>

#include "framework/VSNcrypt.h"

namespace vestrane::aesni {

// SubWord: the S-box on each byte of a word.
std::uint32_t SubWord(std::uint32_t w);
// InvMixColumns of a 16-byte round key, in place.
void InvMixColumns(std::uint8_t* roundKey);

// One block under the rounds + 1 round keys at roundKeys (16 bytes each,
// FIPS 197 byte order); DecryptBlock takes the keys of the equivalent
// inverse cipher. in and out may be the same.
void EncryptBlock(const std::uint8_t* roundKeys, int rounds, const std::uint8_t* in, std::uint8_t* out);
void DecryptBlock(const std::uint8_t* inverseRoundKeys, int rounds, const std::uint8_t* in, std::uint8_t* out);

// CFB-8 of every line from initVector.
void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint8_t* roundKeys, int rounds);

}  // namespace vestrane::aesni
