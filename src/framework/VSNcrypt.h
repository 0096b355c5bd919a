// VSNcrypt.h - the abstract cipher, block cipher and hash components, their
// class references and the exception classes of the cryptographic code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/VSNcomponent.h"

namespace vestrane {

// ---------------------------------------------------------------------------
// Exceptions and their fixed messages
// ---------------------------------------------------------------------------

class EVSN_cipher : public Exception {
 public:
  using Exception::Exception;
};

class EVSN_blockcipher : public EVSN_cipher {
 public:
  using EVSN_cipher::EVSN_cipher;
};

class EVSN_hash : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr const char* kMsgInvalidKeySize = "Invalid key size";
inline constexpr const char* kMsgDigestMemory = "Unable to allocate sufficient memory for hash digest";
inline constexpr const char* kMsgCipherNotInitialized = "Cipher not initialized";
inline constexpr const char* kMsgHashNotInitialized = "Hash not initialized";

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------

enum TVSN_ciphermode : std::uint8_t {
  cmCBC = 0,
  cmCFB8bit = 1,
  cmCFBblock = 2,
  cmOFB = 3,
  cmCTR = 4,
};

// dst[i] ^= src[i] for i in [0, size).
void XorBuffer(void* dst, const void* src, std::uint32_t size) noexcept;

// One line of a many-line CFB-8 call: Size bytes from In to Out (which may be
// the same buffer).
struct TCfb8Line {
  const std::uint8_t* In;
  std::uint8_t* Out;
  std::size_t Size;
};

// Tests read the private state of the classes through this friend.
struct TestAccess;

class TVSN_hash;
class TVSN_cipher;

// ---------------------------------------------------------------------------
// Class references: one object per class, usable without an instance.
// ---------------------------------------------------------------------------

class TVSN_hashclass {
 public:
  virtual int Id() const = 0;
  virtual std::string Algorithm() const = 0;
  virtual int HashSize() const = 0;
  virtual bool RunSelfTest() const = 0;
  // A new instance owned by owner (or by the caller when owner is null).
  virtual TVSN_hash* Create(TComponent* owner) const = 0;

 protected:
  ~TVSN_hashclass() = default;
};

class TVSN_cipherclass {
 public:
  virtual int Id() const = 0;
  virtual std::string Algorithm() const = 0;
  virtual int MaxKeySize() const = 0;
  // Block size in bits; -1 for a cipher that is not a block cipher.
  virtual int BlockSize() const = 0;
  virtual bool RunSelfTest() const = 0;
  // A new instance owned by owner (or by the caller when owner is null).
  virtual TVSN_cipher* Create(TComponent* owner) const = 0;

 protected:
  ~TVSN_cipherclass() = default;
};

// The class reference of a concrete hash class H, built from its static facts
// kId, kAlgorithm, kHashSize and RunSelfTest().
template <class H>
class TVSN_hashclassOf final : public TVSN_hashclass {
 public:
  int Id() const override { return H::kId; }
  std::string Algorithm() const override { return std::string(H::kAlgorithm); }
  int HashSize() const override { return H::kHashSize; }
  bool RunSelfTest() const override { return H::RunSelfTest(); }
  TVSN_hash* Create(TComponent* owner) const override { return new H(owner); }
};

template <class H>
const TVSN_hashclass& HashClass() {
  static const TVSN_hashclassOf<H> reference;
  return reference;
}

// The class reference of a concrete cipher class C, built from its static
// facts kId, kAlgorithm, kMaxKeySize, kBlockSize and RunSelfTest().
template <class C>
class TVSN_cipherclassOf final : public TVSN_cipherclass {
 public:
  int Id() const override { return C::kId; }
  std::string Algorithm() const override { return std::string(C::kAlgorithm); }
  int MaxKeySize() const override { return C::kMaxKeySize; }
  int BlockSize() const override {
    if constexpr (requires { C::kBlockSize; }) {
      return C::kBlockSize;
    } else {
      return -1;
    }
  }
  bool RunSelfTest() const override { return C::RunSelfTest(); }
  TVSN_cipher* Create(TComponent* owner) const override { return new C(owner); }
};

template <class C>
const TVSN_cipherclass& CipherClass() {
  static const TVSN_cipherclassOf<C> reference;
  return reference;
}

// ---------------------------------------------------------------------------
// TVSN_hash: the abstract hash component
// ---------------------------------------------------------------------------

class TVSN_hash : public TComponent {
 public:
  explicit TVSN_hash(TComponent* owner) : TComponent(owner) {}

  // The class reference of this object's class.
  virtual const TVSN_hashclass& ClassType() const = 0;

  // Published class-level facts; assigning to them changes nothing.
  int Id() const { return ClassType().Id(); }
  void SetId(int) {}
  std::string Algorithm() const { return ClassType().Algorithm(); }
  void SetAlgorithm(const std::string&) {}
  int HashSize() const { return ClassType().HashSize(); }
  void SetHashSize(int) {}

  bool IsInitialized() const noexcept { return Initialized; }

  // Start a digest; feed bytes; write HashSize/8 bytes and end the digest.
  virtual void Start() {}
  virtual void Finish(void* /*digest*/) {}
  virtual void Wipe() {}
  virtual void Feed(const void* /*buffer*/, std::uint32_t /*size*/) {}

  // Feed of the bytes of text, without terminator.
  void FeedText(std::string_view text);

 protected:
  bool Initialized = false;
};

// ---------------------------------------------------------------------------
// TVSN_cipher: the abstract cipher component
// ---------------------------------------------------------------------------

class TVSN_cipher : public TComponent {
 public:
  // Concrete classes call their own Wipe() from their constructor so that the
  // overriding wipe runs (a base constructor cannot dispatch to it), and wipe
  // a keyed object in their destructor for the same reason.
  explicit TVSN_cipher(TComponent* owner) : TComponent(owner) {}
  ~TVSN_cipher() override = default;

  virtual const TVSN_cipherclass& ClassType() const = 0;

  // Published class-level facts; assigning to them changes nothing.
  int Id() const { return ClassType().Id(); }
  void SetId(int) {}
  std::string Algorithm() const { return ClassType().Algorithm(); }
  void SetAlgorithm(const std::string&) {}
  int MaxKeySize() const { return ClassType().MaxKeySize(); }
  void SetMaxKeySize(int) {}

  bool IsInitialized() const noexcept { return Initialized; }

  // The name of the many-line path this object takes on this processor now, e.g. "portable", "avx2".
  virtual std::string_view Provider() const { return "portable"; }

  // Keys the object with size bits of key; iv is an initial vector of one
  // block, or null to derive it from the key.
  virtual void SetKey(const void* key, std::uint32_t size, const void* iv = nullptr);
  // Keys the object with the digest of passphrase under the hash class.
  void SetKeyFromPassphrase(std::string_view passphrase, const TVSN_hashclass& hash);

  virtual void Wipe();
  virtual void Rewind() {}
  virtual void EncryptData(const void* /*in*/, void* /*out*/, std::uint32_t /*size*/) {}
  virtual void DecryptData(const void* /*in*/, void* /*out*/, std::uint32_t /*size*/) {}
  virtual std::string EncryptText(std::string_view text);
  virtual std::string DecryptText(std::string_view text);

 protected:
  // Whether a size in bits that passed the common checks gives the cipher a
  // usable key; a cipher that needs whole bytes or words refuses the rest.
  virtual bool AcceptsKeySize(std::uint32_t /*size*/) const { return true; }

  bool Initialized = false;
};

// ---------------------------------------------------------------------------
// TVSN_blockcipher: the abstract block cipher
// ---------------------------------------------------------------------------

class TVSN_blockcipher : public TVSN_cipher {
 public:
  explicit TVSN_blockcipher(TComponent* owner) : TVSN_cipher(owner) {}

  // The one published setting: the mode EncryptData and DecryptData use.
  TVSN_ciphermode CipherMode = cmCBC;

  int BlockSize() const { return ClassType().BlockSize(); }
  void SetBlockSize(int) {}

  virtual void WriteIV(const void* /*src*/) {}
  virtual void ReadIV(void* /*dst*/) {}
  virtual void EncryptBlock(const void* /*in*/, void* /*out*/) {}
  virtual void DecryptBlock(const void* /*in*/, void* /*out*/) {}
  virtual void EncryptCbc(const void* /*in*/, void* /*out*/, std::uint32_t /*size*/) {}
  virtual void DecryptCbc(const void* /*in*/, void* /*out*/, std::uint32_t /*size*/) {}
  virtual void EncryptCfb8(const void* /*in*/, void* /*out*/, std::uint32_t /*size*/) {}
  virtual void DecryptCfb8(const void* /*in*/, void* /*out*/, std::uint32_t /*size*/) {}
  virtual void EncryptCfbBlock(const void* /*in*/, void* /*out*/, std::uint32_t /*size*/) {}
  virtual void DecryptCfbBlock(const void* /*in*/, void* /*out*/, std::uint32_t /*size*/) {}
  virtual void EncryptOfb(const void* /*in*/, void* /*out*/, std::uint32_t /*size*/) {}
  virtual void DecryptOfb(const void* /*in*/, void* /*out*/, std::uint32_t /*size*/) {}
  virtual void EncryptCtr(const void* /*in*/, void* /*out*/, std::uint32_t /*size*/) {}
  virtual void DecryptCtr(const void* /*in*/, void* /*out*/, std::uint32_t /*size*/) {}

  // CFB-8 of many independent lines, each from InitVector: the same bytes as
  // Rewind followed by EncryptCfb8 (DecryptCfb8) of each line on its own.
  // Only reads the object (ChainValue is not changed), so several threads may
  // call these on one keyed object at once. Raises on an unkeyed object.
  virtual void EncryptCfb8Lines(std::span<const TCfb8Line> /*lines*/) {}
  virtual void DecryptCfb8Lines(std::span<const TCfb8Line> /*lines*/) {}

  void EncryptData(const void* in, void* out, std::uint32_t size) override;
  void DecryptData(const void* in, void* out, std::uint32_t size) override;
  // CFB-8 of the bytes and Base64; CipherMode is not consulted.
  std::string EncryptText(std::string_view text) override;
  std::string DecryptText(std::string_view text) override;

 protected:
  // Builds the key schedule; called only by SetKey, after the size check and
  // with Initialized already true.
  virtual void ExpandKey(const void* /*key*/, std::uint32_t /*size*/) {}
};

}  // namespace vestrane
