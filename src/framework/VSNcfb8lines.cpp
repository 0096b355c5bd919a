// VSNcfb8lines.cpp - the portable many-line CFB-8 of the block bases.
#include "framework/VSNcfb8lines.h"

#include "framework/VSNblockciphers.h"

namespace vestrane {
namespace {

// Runs CFB-8 over many lines for a block cipher that offers just EncryptBlock, four lanes at a
// time. The public methods check the key and pass InitVector and the direction to PortableLines,
// which wraps EncryptBlock in a byte-register kernel and lets RunCfb8Lines drive it. Both
// directions encrypt the registers; the flag only decides which byte is shifted back in.
template <std::size_t N>
void PortableLines(TVSN_blockcipher& cipher, const std::uint8_t* iv, std::span<const TCfb8Line> lines,
                   bool decrypt) {
  constexpr std::size_t kLanes = 4;
  const auto encrypt = [&cipher](const std::uint8_t (*registers)[N], std::uint8_t* first) {
    std::uint8_t block[N];
    for (std::size_t l = 0; l < kLanes; ++l) {
      cipher.EncryptBlock(registers[l], block);
      first[l] = block[0];
    }
    // The block still holds cipher output from the last lane, of which only byte 0 was needed.
    SecureZero(block, N);
  };
  TByteRegisterKernel<N, kLanes, decltype(encrypt)> kernel(iv, encrypt);
  RunCfb8Lines<kLanes>(lines, decrypt, kernel);
}

}  // namespace

template <std::size_t N>
void TVSN_blockcipherN<N>::EncryptCfb8Lines(std::span<const TCfb8Line> lines) {
  CheckInitialized();
  PortableLines<N>(*this, InitVector, lines, false);
}

template <std::size_t N>
void TVSN_blockcipherN<N>::DecryptCfb8Lines(std::span<const TCfb8Line> lines) {
  CheckInitialized();
  PortableLines<N>(*this, InitVector, lines, true);
}

// The member bodies are visible only in this file, so both block lengths are instantiated here for
// other files to link against.
template void TVSN_blockcipherN<8>::EncryptCfb8Lines(std::span<const TCfb8Line>);
template void TVSN_blockcipherN<8>::DecryptCfb8Lines(std::span<const TCfb8Line>);
template void TVSN_blockcipherN<16>::EncryptCfb8Lines(std::span<const TCfb8Line>);
template void TVSN_blockcipherN<16>::DecryptCfb8Lines(std::span<const TCfb8Line>);

}  // namespace vestrane
