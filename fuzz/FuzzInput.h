// FuzzInput.h - helpers shared by the fuzz targets: reading fields from the
// front of the input, and stopping with a message when a check fails.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/U_ciphers.h"
#include "framework/VSNcpu.h"
#include "framework/VSNblockciphers.h"
#include "framework/VSNcipherptr.h"
#include "hash/VSNsha512.h"

namespace vestrane::fuzz {

// Reads the input from the front: single bytes, then counted or remaining
// byte strings. Past the end everything reads as zero or empty, so every
// input is valid.
class TFuzzInput {
 public:
  TFuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string_view Bytes(std::size_t count) {
    if (count > size_ - pos_) count = size_ - pos_;
    std::string_view s(reinterpret_cast<const char*>(data_ + pos_), count);
    pos_ += count;
    return s;
  }
  // A byte string whose length is the next byte.
  std::string_view Counted() { return Bytes(Byte()); }
  std::string_view Rest() { return Bytes(size_ - pos_); }
  std::size_t Remaining() const { return size_ - pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A failed check: prints what differs and aborts, which libFuzzer reports as
// a crash and saves the input.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// The algorithm index that a selector byte picks.
inline int AlgorithmOf(std::uint8_t selector) {
  return selector % kAlgorithmCount;
}

// A new block cipher object of the algorithm; the caller owns it.
inline TCipherPtr<TVSN_blockcipher> NewBlockCipher(int algorithm) {
  try {
    return CreateBlockCipher(AlgorithmInfo(algorithm).CipherClass(), nullptr);
  } catch (const EVSN_cipher&) {
    Fail("algorithm table holds a cipher that is not a block cipher");
  }
}

// Keyed cipher objects, one per algorithm, kept from one input to the next
// while the passphrase stays the same (keying costs far more than a line
// under the sanitizers, and the fuzzer mostly mutates the text). The object
// handed out is rewound, so it is in the state a fresh keying leaves.
class TKeyedCiphers {
 public:
  TVSN_blockcipher& For(int algorithm, std::string_view passphrase) {
    TEntry& e = entries_[algorithm];
    if (!e.Cipher) e.Cipher = NewBlockCipher(algorithm);
    if (!e.Cipher->IsInitialized() || e.Passphrase != passphrase) {
      e.Cipher->SetKeyFromPassphrase(passphrase, HashClass<TVSN_sha512>());
      e.Passphrase.assign(passphrase);
    }
    e.Cipher->Rewind();
    return *e.Cipher;
  }

 private:
  struct TEntry {
    TCipherPtr<TVSN_blockcipher> Cipher;
    std::string Passphrase;
  };
  TEntry entries_[kAlgorithmCount];
};

// A new folder under the temporary folder, removed with this object; while
// it lives it can be the working folder.
class TTempFolder {
 public:
  explicit TTempFolder(const char* prefix, bool enter = false) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create a temporary folder");
    path_ = pattern;
    if (enter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TTempFolder() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// A cheap hash of the input, to give a fixed share of inputs a costly check.
inline std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

// Forbids the processor features for one scope, so that the portable kernels
// are fuzzed too.
class TPortableOnly {
 public:
  explicit TPortableOnly(bool on) : on_(on) {
    if (on_) RestrictCpuFeatures({});
  }
  ~TPortableOnly() {
    if (on_) RestrictCpuFeatures(DetectedCpuFeatures());
  }
  TPortableOnly(const TPortableOnly&) = delete;
  TPortableOnly& operator=(const TPortableOnly&) = delete;

 private:
  bool on_;
};

}  // namespace vestrane::fuzz
