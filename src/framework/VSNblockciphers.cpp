// VSNblockciphers.cpp - keying, initial vector and chaining modes of the
// 8-byte and 16-byte block bases (NIST SP 800-38A: CBC, CFB-8, CFB with a
// full-block segment, OFB, CTR), written once for the block length N.
#include "framework/VSNblockciphers.h"

#include <cstring>

#include "framework/VSNwipe.h"

namespace vestrane {

// Both registers start with the same 0xFF fill that Wipe leaves, so an object not yet keyed and a
// wiped one hold the same bytes here.
template <std::size_t N>
TVSN_blockcipherN<N>::TVSN_blockcipherN(TComponent* owner) : TVSN_blockcipher(owner) {
  std::memset(InitVector, 0xFF, N);
  std::memset(ChainValue, 0xFF, N);
}

template <std::size_t N>
void TVSN_blockcipherN<N>::CheckInitialized() const {
  if (!Initialized) throw EVSN_blockcipher(kMsgCipherNotInitialized);
}

// The order matters: the key schedule must exist before EncryptBlock can derive a default vector,
// and InitVector must be filled before Rewind copies it to ChainValue. Rewind checks Initialized,
// so that flag has to be set by the time it is reached.
template <std::size_t N>
void TVSN_blockcipherN<N>::SetKey(const void* key, std::uint32_t size, const void* iv) {
  TVSN_cipher::SetKey(key, size, iv);
  try {
    ExpandKey(key, size);
    // Without a caller's vector, the initial vector is the all-zero block encrypted under the new
    // key, so the same key gives the same vector each time.
    if (iv == nullptr) {
      std::memset(InitVector, 0, N);
      EncryptBlock(InitVector, InitVector);
    } else {
      std::memcpy(InitVector, iv, N);
    }
    Rewind();
  } catch (...) {
    // A key schedule that failed half way is not left behind as keyed.
    Wipe();
    throw;
  }
}

template <std::size_t N>
void TVSN_blockcipherN<N>::Wipe() {
  SecureFill(InitVector, N, 0xFF);
  SecureFill(ChainValue, N, 0xFF);
  TVSN_cipher::Wipe();
}

// Restarts the chain at the stored vector, so the next call processes data as if it were the first
// after keying.
template <std::size_t N>
void TVSN_blockcipherN<N>::Rewind() {
  CheckInitialized();
  std::memcpy(ChainValue, InitVector, N);
}

// Replaces the stored vector as well as the running register, so a later Rewind comes back to this
// one and not to the vector given to SetKey. Reads N bytes from src.
template <std::size_t N>
void TVSN_blockcipherN<N>::WriteIV(const void* src) {
  CheckInitialized();
  std::memcpy(InitVector, src, N);
  Rewind();
}

// Gives the running register, not the stored vector. After whole blocks in CBC or CFB that is the
// last ciphertext block, in CTR the next counter; handing it to WriteIV later continues the chain
// from there.
template <std::size_t N>
void TVSN_blockcipherN<N>::ReadIV(void* dst) {
  CheckInitialized();
  std::memcpy(dst, ChainValue, N);
}

// The register counts as one big-endian number: a byte that wraps to 0 carries into the one before
// it. Ending in 00 FF it becomes 01 00; with all bytes FF it wraps to all zeros.
template <std::size_t N>
void TVSN_blockcipherN<N>::IncrementCounter() noexcept {
  for (std::size_t i = N; i-- > 0;) {
    if (++ChainValue[i] != 0) break;
  }
}

// ---------------------------------------------------------------------------
// CFB-8: one block encryption per byte; the register shifts by one byte.
// ---------------------------------------------------------------------------

template <std::size_t N>
void TVSN_blockcipherN<N>::EncryptCfb8(const void* in, void* out, std::uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  auto* dst = static_cast<std::uint8_t*>(out);
  std::uint8_t t[N];
  for (std::uint32_t i = 0; i < size; ++i) {
    EncryptBlock(ChainValue, t);
    const std::uint8_t c = src[i] ^ t[0];
    dst[i] = c;
    // The oldest byte drops out at the front and the ciphertext byte enters at the end. The ranges
    // overlap, hence memmove.
    std::memmove(ChainValue, ChainValue + 1, N - 1);
    ChainValue[N - 1] = c;
  }
  SecureZero(t, N);
}

template <std::size_t N>
void TVSN_blockcipherN<N>::DecryptCfb8(const void* in, void* out, std::uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  auto* dst = static_cast<std::uint8_t*>(out);
  std::uint8_t t[N];
  for (std::uint32_t i = 0; i < size; ++i) {
    EncryptBlock(ChainValue, t);
    // The ciphertext byte is kept before dst[i] is written, because in place that write replaces
    // it and the register still needs it.
    const std::uint8_t c = src[i];
    dst[i] = c ^ t[0];
    std::memmove(ChainValue, ChainValue + 1, N - 1);
    ChainValue[N - 1] = c;
  }
  SecureZero(t, N);
}

// ---------------------------------------------------------------------------
// Whole-block modes. A final partial block of t bytes is XORed with the first
// t bytes of one more block from the register, so no pad bytes are needed.
// The step order within a block lets in and out be the same buffer.
// ---------------------------------------------------------------------------

// The tail of t bytes in CBC, full-block CFB and OFB: the register is
// encrypted once more and its first t bytes are XORed into the tail.
template <std::size_t N>
void TVSN_blockcipherN<N>::RegisterTail(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t t) {
  // Leaving the register alone when there is no tail lets data be split over several calls at
  // multiples of N. After a tail the register holds keystream, and its unused bytes are not
  // carried into the next call.
  if (t == 0) return;
  EncryptBlock(ChainValue, ChainValue);
  for (std::uint32_t j = 0; j < t; ++j) dst[j] = src[j] ^ ChainValue[j];
}

template <std::size_t N>
void TVSN_blockcipherN<N>::EncryptCbc(const void* in, void* out, std::uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  auto* dst = static_cast<std::uint8_t*>(out);
  const std::uint32_t blocks = size / N;
  for (std::uint32_t b = 0; b < blocks; ++b, src += N, dst += N) {
    std::memmove(dst, src, N);
    XorBuffer(dst, ChainValue, N);
    EncryptBlock(dst, dst);
    std::memcpy(ChainValue, dst, N);
  }
  // With N = 16 and size 20, one block is chained and t = 4 bytes go through the register, so the
  // output is as long as the input.
  RegisterTail(src, dst, size % N);
}

template <std::size_t N>
void TVSN_blockcipherN<N>::DecryptCbc(const void* in, void* out, std::uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  auto* dst = static_cast<std::uint8_t*>(out);
  std::uint8_t saved[N];
  const std::uint32_t blocks = size / N;
  for (std::uint32_t b = 0; b < blocks; ++b, src += N, dst += N) {
    // Decrypting in place overwrites the ciphertext block, which is the next block's chaining
    // value, so it is copied first.
    std::memcpy(saved, src, N);
    std::memmove(dst, src, N);
    DecryptBlock(dst, dst);
    XorBuffer(dst, ChainValue, N);
    std::memcpy(ChainValue, saved, N);
  }
  // The tail uses EncryptBlock in this direction too: both sides hold the last ciphertext block in
  // the register here, so they get the same bytes to XOR.
  RegisterTail(src, dst, size % N);
}

template <std::size_t N>
void TVSN_blockcipherN<N>::EncryptCfbBlock(const void* in, void* out, std::uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  auto* dst = static_cast<std::uint8_t*>(out);
  const std::uint32_t blocks = size / N;
  for (std::uint32_t b = 0; b < blocks; ++b, src += N, dst += N) {
    EncryptBlock(ChainValue, ChainValue);
    std::memmove(dst, src, N);
    XorBuffer(dst, ChainValue, N);
    std::memcpy(ChainValue, dst, N);
  }
  RegisterTail(src, dst, size % N);
}

template <std::size_t N>
void TVSN_blockcipherN<N>::DecryptCfbBlock(const void* in, void* out, std::uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  auto* dst = static_cast<std::uint8_t*>(out);
  std::uint8_t saved[N];
  const std::uint32_t blocks = size / N;
  for (std::uint32_t b = 0; b < blocks; ++b, src += N, dst += N) {
    std::memcpy(saved, src, N);
    // CFB runs the cipher forward in both directions; only the source of the next register value
    // differs, here the saved input instead of the output.
    EncryptBlock(ChainValue, ChainValue);
    std::memmove(dst, src, N);
    XorBuffer(dst, ChainValue, N);
    std::memcpy(ChainValue, saved, N);
  }
  RegisterTail(src, dst, size % N);
}

template <std::size_t N>
void TVSN_blockcipherN<N>::EncryptOfb(const void* in, void* out, std::uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  auto* dst = static_cast<std::uint8_t*>(out);
  const std::uint32_t blocks = size / N;
  for (std::uint32_t b = 0; b < blocks; ++b, src += N, dst += N) {
    // The register is fed only by its own encryption, never by data, so the same pass both
    // encrypts and decrypts.
    EncryptBlock(ChainValue, ChainValue);
    std::memmove(dst, src, N);
    XorBuffer(dst, ChainValue, N);
  }
  RegisterTail(src, dst, size % N);
}

template <std::size_t N>
void TVSN_blockcipherN<N>::DecryptOfb(const void* in, void* out, std::uint32_t size) {
  EncryptOfb(in, out, size);
}

template <std::size_t N>
void TVSN_blockcipherN<N>::EncryptCtr(const void* in, void* out, std::uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const std::uint8_t*>(in);
  auto* dst = static_cast<std::uint8_t*>(out);
  std::uint8_t t[N];
  const std::uint32_t blocks = size / N;
  for (std::uint32_t b = 0; b < blocks; ++b, src += N, dst += N) {
    // The counter block is encrypted into t, not in place, because ChainValue must keep the count.
    // Incrementing afterwards means the first block uses the initial vector itself.
    EncryptBlock(ChainValue, t);
    IncrementCounter();
    std::memmove(dst, src, N);
    XorBuffer(dst, t, N);
  }
  if (const std::uint32_t rest = size % N; rest != 0) {
    EncryptBlock(ChainValue, t);
    // A partial block uses up a whole counter value: with N = 16 and size 20, two counters are
    // spent and the last 12 bytes of t are dropped.
    IncrementCounter();
    for (std::uint32_t j = 0; j < rest; ++j) dst[j] = src[j] ^ t[j];
  }
  SecureZero(t, N);
}

template <std::size_t N>
void TVSN_blockcipherN<N>::DecryptCtr(const void* in, void* out, std::uint32_t size) {
  EncryptCtr(in, out, size);
}

// The member templates are defined in this source file, so other files can link only against the
// block lengths instantiated here.
template class TVSN_blockcipherN<8>;
template class TVSN_blockcipherN<16>;

}  // namespace vestrane
