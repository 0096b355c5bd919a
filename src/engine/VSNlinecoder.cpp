// VSNlinecoder.cpp - many lines under one key: CFB-8 of whole chunks of lines
// at once, Base64 of each line in one pass.
#include "engine/VSNlinecoder.h"

#include <vector>

#include "engine/VSNparallel.h"
#include "framework/VSNbase64.h"
#include "framework/VSNwipe.h"
#include "hash/VSNsha512.h"

namespace vestrane {
namespace {

// Lines per chunk: enough to keep the lanes of a kernel busy and to make the
// hand-over between threads rare, small enough to spread a few thousand lines
// over the threads.
constexpr std::size_t kChunkLines = 512;

}  // namespace

TLineCoder::TLineCoder(const TVSN_cipherclass& cipher, std::string_view passphrase, TDirection direction,
                       TComponent* owner, unsigned jobs)
    : cipher_(nullptr), direction_(direction), jobs_(jobs == 0 ? HardwareJobs() : jobs) {
  TVSN_cipher* object = cipher.Create(owner);
  cipher_ = dynamic_cast<TVSN_blockcipher*>(object);
  if (cipher_ == nullptr) {
    delete object;
    throw EVSN_cipher("not a block cipher");
  }
  try {
    cipher_->SetKeyFromPassphrase(passphrase, HashClass<TVSN_sha512>());
  } catch (...) {
    delete cipher_;
    throw;
  }
}

TLineCoder::~TLineCoder() {
  cipher_->Wipe();
  delete cipher_;
}

void TLineCoder::Process(std::span<std::string> lines) const {
  ParallelChunks(lines.size(), kChunkLines, jobs_,
                 [&](std::size_t begin, std::size_t end) { ProcessChunk(lines.subspan(begin, end - begin)); });
}

void TLineCoder::ProcessChunk(std::span<std::string> lines) const {
  std::vector<TCfb8Line> jobs;
  jobs.reserve(lines.size());
  if (direction_ == TDirection::Encrypt) {
    std::size_t total = 0;
    for (const std::string& line : lines) total += line.size();
    std::vector<std::uint8_t> cipherText(total);
    std::size_t offset = 0;
    for (const std::string& line : lines) {
      jobs.push_back({reinterpret_cast<const std::uint8_t*>(line.data()), cipherText.data() + offset, line.size()});
      offset += line.size();
    }
    cipher_->EncryptCfb8Lines(jobs);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      lines[i] = Base64EncodeText(std::string_view(reinterpret_cast<const char*>(jobs[i].Out), jobs[i].Size));
    }
  } else {
    // Decoding shrinks a line, so it is decoded and decrypted where it is.
    for (std::string& line : lines) {
      Base64DecodeInPlace(line);
      auto* bytes = reinterpret_cast<std::uint8_t*>(line.data());
      jobs.push_back({bytes, bytes, line.size()});
    }
    cipher_->DecryptCfb8Lines(jobs);
  }
}

}  // namespace vestrane
