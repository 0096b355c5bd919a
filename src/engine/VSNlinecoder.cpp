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
    : cipher_(CreateBlockCipher(cipher, owner)), direction_(direction), jobs_(jobs == 0 ? HardwareJobs() : jobs) {
  cipher_->SetKeyFromPassphrase(passphrase, HashClass<TVSN_sha512>());
}

TLineCoder::~TLineCoder() = default;

void TLineCoder::Process(std::span<std::string> lines) const {
  ParallelChunks(lines.size(), kChunkLines, jobs_,
                 [&](std::size_t begin, std::size_t end) { ProcessChunk(lines.subspan(begin, end - begin)); });
}

void TLineCoder::CheckDirection(TDirection direction) const {
  if (direction != direction_) {
    throw EVSN_cipher(direction_ == TDirection::Encrypt ? "not a decrypting coder" : "not an encrypting coder");
  }
}

void TLineCoder::Encode(std::span<const TEncodeJob> lines) const {
  CheckDirection(TDirection::Encrypt);
  ParallelChunks(lines.size(), kChunkLines, jobs_,
                 [&](std::size_t begin, std::size_t end) { EncodeChunk(lines.subspan(begin, end - begin)); });
}

void TLineCoder::Decode(std::span<TDecodeJob> lines) const {
  CheckDirection(TDirection::Decrypt);
  ParallelChunks(lines.size(), kChunkLines, jobs_,
                 [&](std::size_t begin, std::size_t end) { DecodeChunk(lines.subspan(begin, end - begin)); });
}

void TLineCoder::Encode(std::size_t count, const std::function<TEncodeJob(std::size_t)>& line) const {
  CheckDirection(TDirection::Encrypt);
  ParallelChunks(count, kChunkLines, jobs_, [&](std::size_t begin, std::size_t end) {
    std::vector<TEncodeJob> jobs;
    jobs.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) jobs.push_back(line(i));
    EncodeChunk(jobs);
  });
}

void TLineCoder::Decode(std::size_t count, const std::function<TDecodeJob(std::size_t)>& line,
                        const std::function<void(std::size_t, std::size_t)>& decoded) const {
  CheckDirection(TDirection::Decrypt);
  ParallelChunks(count, kChunkLines, jobs_, [&](std::size_t begin, std::size_t end) {
    std::vector<TDecodeJob> jobs;
    jobs.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) jobs.push_back(line(i));
    DecodeChunk(jobs);
    for (std::size_t i = begin; i < end; ++i) decoded(i, jobs[i - begin].Size);
  });
}

void TLineCoder::ProcessChunk(std::span<std::string> lines) const {
  if (direction_ == TDirection::Encrypt) {
    std::size_t total = 0;
    for (const std::string& line : lines) total += Base64EncodedLength(line.size());
    std::vector<char> text(total);
    std::vector<TEncodeJob> jobs;
    jobs.reserve(lines.size());
    std::size_t offset = 0;
    for (const std::string& line : lines) {
      jobs.push_back({line.data(), line.size(), text.data() + offset});
      offset += Base64EncodedLength(line.size());
    }
    EncodeChunk(jobs);
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].assign(jobs[i].Out, Base64EncodedLength(jobs[i].Size));
  } else {
    std::vector<TDecodeJob> jobs;
    jobs.reserve(lines.size());
    for (std::string& line : lines) jobs.push_back({line.data(), line.size()});
    DecodeChunk(jobs);
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].resize(jobs[i].Size);
  }
}

// CFB-8 of all lines of the chunk into one buffer, then the Base64 of each.
void TLineCoder::EncodeChunk(std::span<const TEncodeJob> lines) const {
  std::size_t total = 0;
  for (const TEncodeJob& line : lines) total += line.Size;
  std::vector<std::uint8_t> cipherText(total);
  std::vector<TCfb8Line> jobs;
  jobs.reserve(lines.size());
  std::size_t offset = 0;
  for (const TEncodeJob& line : lines) {
    jobs.push_back({reinterpret_cast<const std::uint8_t*>(line.In), cipherText.data() + offset, line.Size});
    offset += line.Size;
  }
  cipher_->EncryptCfb8Lines(jobs);
  for (std::size_t i = 0; i < lines.size(); ++i) Base64EncodeTo(jobs[i].Out, jobs[i].Size, lines[i].Out);
}

// Decoding shrinks a line, so it is decoded and decrypted where it is.
void TLineCoder::DecodeChunk(std::span<TDecodeJob> lines) const {
  std::vector<TCfb8Line> jobs;
  jobs.reserve(lines.size());
  for (TDecodeJob& line : lines) {
    line.Size = Base64DecodeInPlace(line.Text, line.Size);
    auto* bytes = reinterpret_cast<std::uint8_t*>(line.Text);
    jobs.push_back({bytes, bytes, line.Size});
  }
  cipher_->DecryptCfb8Lines(jobs);
}

}  // namespace vestrane
