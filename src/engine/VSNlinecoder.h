// VSNlinecoder.h - encrypting or decrypting many lines under one passphrase.
//
// The passphrase is hashed and the cipher keyed once; every line then starts
// from that same keyed state, which gives the same bytes as keying a fresh
// cipher object for each line. Lines are processed many at a time and on
// several threads.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/VSNcipherptr.h"
#include "framework/VSNcomponent.h"
#include "framework/VSNcrypt.h"

namespace vestrane {

enum class TDirection { Encrypt, Decrypt };

// A line to encrypt: Size bytes at In become Base64EncodedLength(Size)
// characters at Out (a separate place).
struct TEncodeJob {
  const char* In;
  std::size_t Size;
  char* Out;
};

// A line to decrypt: the Size characters at Text are decoded and decrypted in
// place; Size becomes the number of bytes they gave.
struct TDecodeJob {
  char* Text;
  std::size_t Size;
};

class TLineCoder {
 public:
  // jobs: threads to use; 0 means as many as the hardware runs at once.
  TLineCoder(const TVSN_cipherclass& cipher, std::string_view passphrase, TDirection direction,
             TComponent* owner = nullptr, unsigned jobs = 0);
  ~TLineCoder();
  TLineCoder(const TLineCoder&) = delete;
  TLineCoder& operator=(const TLineCoder&) = delete;

  // Replaces every line by its text form (Encrypt) or by the bytes its text
  // form decodes to (Decrypt).
  void Process(std::span<std::string> lines) const;
  // The same over lines in memory the caller owns, without allocating per
  // line; Encode needs an Encrypt coder and Decode a Decrypt one.
  void Encode(std::span<const TEncodeJob> lines) const;
  void Decode(std::span<TDecodeJob> lines) const;
  // The same for count lines that line(i) locates, asked on the coder's
  // threads, so that the caller need not list them first; decoded(i, size)
  // receives the decoded size of line i, also on those threads.
  void Encode(std::size_t count, const std::function<TEncodeJob(std::size_t)>& line) const;
  void Decode(std::size_t count, const std::function<TDecodeJob(std::size_t)>& line,
              const std::function<void(std::size_t, std::size_t)>& decoded) const;

  unsigned Jobs() const noexcept { return jobs_; }

 private:
  void ProcessChunk(std::span<std::string> lines) const;
  void EncodeChunk(std::span<const TEncodeJob> lines) const;
  void DecodeChunk(std::span<TDecodeJob> lines) const;
  void CheckDirection(TDirection direction) const;

  // The keyed cipher object; wiped and destroyed with the coder.
  TCipherPtr<TVSN_blockcipher> cipher_;
  TDirection direction_;
  unsigned jobs_;
};

}  // namespace vestrane
