// VSNlinecoder.h - encrypting or decrypting many lines under one passphrase.
//
// The passphrase is hashed and the cipher keyed once; every line then starts
// from that same keyed state, which gives the same bytes as keying a fresh
// cipher object for each line. Lines are processed many at a time and on
// several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A line to decrypt into other memory: the Size characters at In are decoded
// and decrypted into the place DecodeInto gives them; Size becomes the number
// of bytes they gave, after which Gap bytes are left for the caller.
struct TDecodeIntoJob {
  const char* In;
  std::size_t Size;
  std::size_t Gap;
};

// What a line coded in parts carries from one part to the next. A fresh
// value is the state at the start of a line.
struct TLineCarry {
  // The line's last ciphertext bytes so far, at most a block: the CFB-8
  // register is the initial vector shifted by these.
  std::uint8_t Register[16] = {};
  std::size_t RegisterSize = 0;
  // Encoding: the last PendingSize bytes of Register wait for a group of
  // three. Decoding: the characters Pending[0, PendingSize) wait for a group
  // of four.
  char Pending[3] = {};
  std::size_t PendingSize = 0;
  // Decoding: what the lenient decoder keeps per place of a group.
  std::uint8_t Places[4] = {};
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
  // Decrypts lines one after another into out, on the calling thread, each
  // followed by its gap; out needs room for Base64DecodedMaxLength(Size) + Gap
  // of every line. Returns the bytes placed, gaps included. The input is not
  // written to.
  std::size_t DecodeInto(std::span<TDecodeIntoJob> lines, char* out) const;
  // The same for count lines that line(i) locates, asked on the coder's
  // threads, so that the caller need not list them first; decoded(i, size)
  // receives the decoded size of line i, also on those threads. line and
  // decoded are called directly, once per line.
  template <typename Line>
  void Encode(std::size_t count, const Line& line) const {
    CheckDirection(TDirection::Encrypt);
    EncodeChunks(count, [&](std::size_t begin, std::size_t end, std::vector<TEncodeJob>& jobs) {
      for (std::size_t i = begin; i < end; ++i) jobs.push_back(line(i));
    });
  }
  template <typename Line, typename Decoded>
  void Decode(std::size_t count, const Line& line, const Decoded& decoded) const {
    CheckDirection(TDirection::Decrypt);
    DecodeChunks(count, [&](std::size_t begin, std::size_t end, std::vector<TDecodeJob>& jobs, bool done) {
      if (done) {
        for (std::size_t i = begin; i < end; ++i) decoded(i, jobs[i - begin].Size);
      } else {
        for (std::size_t i = begin; i < end; ++i) jobs.push_back(line(i));
      }
    });
  }

  // One part of a line longer than the caller holds at once, with the bytes
  // the whole line would give: EncodePart appends the Base64 of the part's
  // ciphertext as far as whole groups of three bytes reach (all of it when
  // ends, the part being the line's last), DecodePart the plain bytes of the
  // part's characters as far as whole groups of four reach. carry goes from
  // part to part and is fresh again after the last. work is scratch memory.
  void EncodePart(std::string_view part, bool ends, TLineCarry& carry, std::string& out,
                  std::vector<std::uint8_t>& work) const;
  void DecodePart(std::string_view part, bool ends, TLineCarry& carry, std::string& out,
                  std::vector<std::uint8_t>& work) const;
  // The carry DecodePart leaves after a part that is not the line's last,
  // found from a few of its characters without decrypting anything; so the
  // parts of a line can be decoded at once.
  void AdvanceDecodeCarry(TLineCarry& carry, std::string_view part) const;

  unsigned Jobs() const noexcept { return jobs_; }

 private:
  struct TScratch;
  class TScratchLease;

  // Chunk by chunk on the coder's threads: list(begin, end, jobs) appends the
  // chunk's lines to the empty jobs, which are then coded. Decoding, list
  // gets false to append them and true once they are decoded.
  void EncodeChunks(std::size_t count,
                    const std::function<void(std::size_t, std::size_t, std::vector<TEncodeJob>&)>& list) const;
  void DecodeChunks(std::size_t count,
                    const std::function<void(std::size_t, std::size_t, std::vector<TDecodeJob>&, bool)>& list) const;
  void ProcessChunk(std::span<std::string> lines, TScratch& scratch) const;
  void EncodeChunk(std::span<const TEncodeJob> lines, TScratch& scratch) const;
  void DecodeChunk(std::span<TDecodeJob> lines, TScratch& scratch) const;
  void CheckDirection(TDirection direction) const;

  // The keyed cipher object; wiped and destroyed with the coder.
  TCipherPtr<TVSN_blockcipher> cipher_;
  TDirection direction_;
  unsigned jobs_;
  // Buffers of finished chunks, taken again by the next ones, so a run does
  // not fault in fresh memory for every chunk.
  mutable std::mutex scratchLock_;
  mutable std::vector<std::unique_ptr<TScratch>> scratch_;
};

}  // namespace vestrane
