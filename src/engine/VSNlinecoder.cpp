// VSNlinecoder.cpp - many lines under one key: CFB-8 of whole chunks of lines
// at once, Base64 of each line in one pass.
#include "engine/VSNlinecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/VSNparallel.h"
#include "framework/VSNbase64.h"
#include "framework/VSNwipe.h"
#include "hash/VSNsha512.h"

namespace vestrane {
namespace {

// Lines per chunk: enough to keep the lanes of a kernel busy and to make the
// hand-over between threads rare, small enough to spread a few thousand lines
// over the threads. A kernel's lanes run dry one by one at the end of its
// lines, so on short lines a larger chunk is faster: one thread takes the
// largest, several take them as large as leaves each many (so that they end
// close together).
constexpr std::size_t kMinChunkLines = 512;
constexpr std::size_t kMaxChunkLines = 8192;

std::size_t ChunkLines(std::size_t count, unsigned jobs) {
  if (jobs == 1) return kMaxChunkLines;
  return std::clamp<std::size_t>(count / (32 * std::size_t{jobs}), kMinChunkLines, kMaxChunkLines);
}

// Encoding, a chunk's lines go to the kernel in runs of at most this many
// bytes (or one line), which bounds the ciphertext buffer of long lines while
// leaving every lane many lines.
constexpr std::size_t kRunBytes = 4 * 1024 * 1024;

// The end of the run of lines from begin on: as many as fit in kRunBytes,
// at least one.
template <typename Line, typename SizeOf>
std::size_t RunEnd(std::span<Line> lines, std::size_t begin, SizeOf sizeOf) {
  std::size_t total = sizeOf(lines[begin]);
  std::size_t end = begin + 1;
  while (end < lines.size() && total + sizeOf(lines[end]) <= kRunBytes) total += sizeOf(lines[end++]);
  return end;
}

// A part of a line is decrypted as up to this many stretches side by side on
// the lanes of the kernel, each at least kMinStretch bytes.
constexpr std::size_t kStretches = 16;
constexpr std::size_t kMinStretch = 4096;

}  // namespace

// What a chunk needs beside its lines; it holds no secret (ciphertext and
// places of lines only).
struct TLineCoder::TScratch {
  std::vector<std::uint8_t> CipherText;
  std::vector<TCfb8Line> Lines;
  std::vector<TEncodeJob> Encode;
  std::vector<TDecodeJob> Decode;
};

// A scratch taken from the coder's spares for the time of a chunk.
class TLineCoder::TScratchLease {
 public:
  explicit TScratchLease(const TLineCoder& coder) : coder_(coder) {
    {
      const std::lock_guard<std::mutex> guard(coder_.scratchLock_);
      if (!coder_.scratch_.empty()) {
        scratch_ = std::move(coder_.scratch_.back());
        coder_.scratch_.pop_back();
      }
    }
    if (!scratch_) scratch_ = std::make_unique<TScratch>();
  }
  ~TScratchLease() {
    try {
      const std::lock_guard<std::mutex> guard(coder_.scratchLock_);
      coder_.scratch_.push_back(std::move(scratch_));
    } catch (...) {  // no room to keep it: it goes
    }
  }
  TScratchLease(const TScratchLease&) = delete;
  TScratchLease& operator=(const TScratchLease&) = delete;

  TScratch& operator*() const { return *scratch_; }

 private:
  const TLineCoder& coder_;
  std::unique_ptr<TScratch> scratch_;
};

TLineCoder::TLineCoder(const TVSN_cipherclass& cipher, std::string_view passphrase, TDirection direction,
                       TComponent* owner, unsigned jobs)
    : cipher_(CreateBlockCipher(cipher, owner)), direction_(direction), jobs_(jobs == 0 ? HardwareJobs() : jobs) {
  cipher_->SetKeyFromPassphrase(passphrase, HashClass<TVSN_sha512>());
}

TLineCoder::~TLineCoder() = default;

void TLineCoder::Process(std::span<std::string> lines) const {
  ParallelChunks(lines.size(), ChunkLines(lines.size(), jobs_), jobs_, [&](std::size_t begin, std::size_t end) {
    const TScratchLease scratch(*this);
    ProcessChunk(lines.subspan(begin, end - begin), *scratch);
  });
}

void TLineCoder::CheckDirection(TDirection direction) const {
  if (direction != direction_) {
    throw EVSN_cipher(direction_ == TDirection::Encrypt ? "not a decrypting coder" : "not an encrypting coder");
  }
}

void TLineCoder::Encode(std::span<const TEncodeJob> lines) const {
  CheckDirection(TDirection::Encrypt);
  ParallelChunks(lines.size(), ChunkLines(lines.size(), jobs_), jobs_, [&](std::size_t begin, std::size_t end) {
    const TScratchLease scratch(*this);
    EncodeChunk(lines.subspan(begin, end - begin), *scratch);
  });
}

void TLineCoder::Decode(std::span<TDecodeJob> lines) const {
  CheckDirection(TDirection::Decrypt);
  ParallelChunks(lines.size(), ChunkLines(lines.size(), jobs_), jobs_, [&](std::size_t begin, std::size_t end) {
    const TScratchLease scratch(*this);
    DecodeChunk(lines.subspan(begin, end - begin), *scratch);
  });
}

std::size_t TLineCoder::DecodeInto(std::span<TDecodeIntoJob> lines, char* out) const {
  CheckDirection(TDirection::Decrypt);
  const TScratchLease scratch(*this);
  std::vector<TCfb8Line>& jobs = (*scratch).Lines;
  jobs.clear();
  std::size_t at = 0;
  for (TDecodeIntoJob& line : lines) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(out + at);
    line.Size = Base64DecodeTo(line.In, line.Size, bytes);
    jobs.push_back({bytes, bytes, line.Size});
    at += line.Size + line.Gap;
  }
  cipher_->DecryptCfb8Lines(jobs);
  return at;
}

void TLineCoder::EncodeChunks(
    std::size_t count, const std::function<void(std::size_t, std::size_t, std::vector<TEncodeJob>&)>& list) const {
  ParallelChunks(count, ChunkLines(count, jobs_), jobs_, [&](std::size_t begin, std::size_t end) {
    const TScratchLease scratch(*this);
    std::vector<TEncodeJob>& jobs = (*scratch).Encode;
    jobs.clear();
    list(begin, end, jobs);
    EncodeChunk(jobs, *scratch);
  });
}

void TLineCoder::DecodeChunks(
    std::size_t count,
    const std::function<void(std::size_t, std::size_t, std::vector<TDecodeJob>&, bool)>& list) const {
  ParallelChunks(count, ChunkLines(count, jobs_), jobs_, [&](std::size_t begin, std::size_t end) {
    const TScratchLease scratch(*this);
    std::vector<TDecodeJob>& jobs = (*scratch).Decode;
    jobs.clear();
    list(begin, end, jobs, false);
    DecodeChunk(jobs, *scratch);
    list(begin, end, jobs, true);
  });
}

// Encrypting, each line grows to the length of its Base64 first: its plain
// bytes stay at its start until EncodeChunk writes the Base64 of their
// ciphertext over them.
void TLineCoder::ProcessChunk(std::span<std::string> lines, TScratch& scratch) const {
  if (direction_ == TDirection::Encrypt) {
    std::vector<TEncodeJob>& jobs = scratch.Encode;
    jobs.clear();
    for (std::string& line : lines) {
      const std::size_t size = line.size();
      line.resize(Base64EncodedLength(size));
      jobs.push_back({line.data(), size, line.data()});
    }
    EncodeChunk(jobs, scratch);
  } else {
    std::vector<TDecodeJob>& jobs = scratch.Decode;
    jobs.clear();
    for (std::string& line : lines) jobs.push_back({line.data(), line.size()});
    DecodeChunk(jobs, scratch);
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].resize(jobs[i].Size);
  }
}

// CFB-8 of a run of lines into one buffer, then the Base64 of each.
void TLineCoder::EncodeChunk(std::span<const TEncodeJob> lines, TScratch& scratch) const {
  for (std::size_t begin = 0; begin < lines.size();) {
    const std::size_t end = RunEnd(lines, begin, [](const TEncodeJob& line) { return line.Size; });
    const std::span<const TEncodeJob> run = lines.subspan(begin, end - begin);
    std::size_t total = 0;
    for (const TEncodeJob& line : run) total += line.Size;
    scratch.CipherText.resize(total);
    std::vector<TCfb8Line>& jobs = scratch.Lines;
    jobs.clear();
    std::size_t offset = 0;
    for (const TEncodeJob& line : run) {
      jobs.push_back({reinterpret_cast<const std::uint8_t*>(line.In), scratch.CipherText.data() + offset, line.Size});
      offset += line.Size;
    }
    cipher_->EncryptCfb8Lines(jobs);
    for (std::size_t i = 0; i < run.size(); ++i) Base64EncodeTo(jobs[i].Out, jobs[i].Size, run[i].Out);
    begin = end;
  }
}

// Decoding shrinks a line, so it is decoded and decrypted where it is.
void TLineCoder::DecodeChunk(std::span<TDecodeJob> lines, TScratch& scratch) const {
  std::vector<TCfb8Line>& jobs = scratch.Lines;
  jobs.clear();
  for (TDecodeJob& line : lines) {
    line.Size = Base64DecodeInPlace(line.Text, line.Size);
    auto* bytes = reinterpret_cast<std::uint8_t*>(line.Text);
    jobs.push_back({bytes, bytes, line.Size});
  }
  cipher_->DecryptCfb8Lines(jobs);
}

// CFB-8 of a line's part from the register its earlier parts left: the
// bytes that encrypt from the initial vector to the register's ciphertext go
// in front, so the many-line kernel, which starts every line at the initial
// vector, reaches that register before the part's first byte. Those bytes are
// the decryption of the register's bytes from the initial vector.
void TLineCoder::EncodePart(std::string_view part, bool ends, TLineCarry& carry, std::string& out,
                            std::vector<std::uint8_t>& work) const {
  CheckDirection(TDirection::Encrypt);
  const std::size_t block = static_cast<std::size_t>(cipher_->BlockSize()) / 8;
  const std::size_t k = carry.RegisterSize;
  const std::size_t size = k + part.size();
  work.resize(2 * size);
  std::uint8_t* const in = work.data();
  std::uint8_t* const cipherText = in + size;
  if (k > 0) {
    const TCfb8Line back{carry.Register, in, k};
    cipher_->DecryptCfb8Lines({&back, 1});
  }
  if (!part.empty()) std::memcpy(in + k, part.data(), part.size());
  const TCfb8Line line{in, cipherText, size};
  cipher_->EncryptCfb8Lines({&line, 1});
  SecureZero(in, k);

  // The bytes of an unfinished group are the last of the register, so they
  // stand right before the part's ciphertext.
  const std::uint8_t* const from = cipherText + k - carry.PendingSize;
  const std::size_t ready = carry.PendingSize + part.size();
  const std::size_t taken = ends ? ready : ready - ready % 3;
  const std::size_t at = out.size();
  out.resize(at + Base64EncodedLength(taken));
  Base64EncodeTo(from, taken, out.data() + at);
  if (ends) {
    carry = TLineCarry{};
    return;
  }
  carry.PendingSize = ready - taken;
  carry.RegisterSize = std::min(block, size);
  std::memcpy(carry.Register, cipherText + size - carry.RegisterSize, carry.RegisterSize);
}

namespace {

// The number of bytes a group of four characters gives when it is the first
// group decoded (each place starts at 0).
std::size_t LeadingGroupBytes(const char* group) {
  if (Base64ValueOf(group[2]) == kBase64PadValue) return 1;
  return Base64ValueOf(group[3]) == kBase64PadValue ? 2 : 3;
}

}  // namespace

void TLineCoder::AdvanceDecodeCarry(TLineCarry& carry, std::string_view part) const {
  const std::size_t block = static_cast<std::size_t>(cipher_->BlockSize()) / 8;
  // The characters the part goes on with: a group that sets every place as
  // the line's earlier groups left it, the characters waiting for a group,
  // then the part.
  const std::size_t waiting = carry.PendingSize;
  const auto at = [&](std::size_t i) {
    if (i < 4) return Base64CharOf(carry.Places[i]);
    return i - 4 < waiting ? carry.Pending[i - 4] : part[i - 4 - waiting];
  };
  const std::size_t textSize = 4 + waiting + part.size();
  const std::size_t groups = textSize / 4;
  // Each place after a group: from its last character the decoder takes
  // (the leading group has one for every place).
  const auto placesBefore = [&](std::size_t end, char* places) {
    for (std::size_t p = 0; p < 4; ++p) {
      for (std::size_t g = end; g-- > 0;) {
        if (Base64ValueOf(at(4 * g + p)) >= 0) {
          places[p] = at(4 * g + p);
          break;
        }
      }
    }
  };

  // The register: the ciphertext of the last groups, enough for a block
  // (every group gives at least one byte), decoded behind their places.
  const std::size_t tail = std::min(groups - 1, block);
  char text[4 + 4 * 16];
  placesBefore(groups - tail, text);
  for (std::size_t i = 0; i < 4 * tail; ++i) text[4 + i] = at(4 * (groups - tail) + i);
  const std::size_t dropped = LeadingGroupBytes(text);
  const std::size_t decoded = Base64DecodeInPlace(text, 4 + 4 * tail) - dropped;
  std::uint8_t joined[16 + 3 * 16];
  std::size_t size = 0;
  if (tail == groups - 1) {  // the part's ciphertext is all there: the old register goes in front
    std::memcpy(joined, carry.Register, carry.RegisterSize);
    size = carry.RegisterSize;
  }
  std::memcpy(joined + size, text + dropped, decoded);
  size += decoded;
  carry.RegisterSize = std::min(block, size);
  std::memcpy(carry.Register, joined + size - carry.RegisterSize, carry.RegisterSize);

  char places[4];
  placesBefore(groups, places);
  char pending[3];
  const std::size_t rest = textSize - 4 * groups;
  for (std::size_t i = 0; i < rest; ++i) pending[i] = at(4 * groups + i);
  for (std::size_t p = 0; p < 4; ++p) carry.Places[p] = static_cast<std::uint8_t>(Base64ValueOf(places[p]));
  std::memcpy(carry.Pending, pending, rest);
  carry.PendingSize = rest;
}

// The characters go behind a group that sets every place of the decoder to
// what the line's earlier groups left (its bytes are dropped) and behind the
// characters still waiting for a group. The ciphertext is then decrypted in
// stretches, each behind the block of ciphertext before it, side by side.
void TLineCoder::DecodePart(std::string_view part, bool ends, TLineCarry& carry, std::string& out,
                            std::vector<std::uint8_t>& work) const {
  CheckDirection(TDirection::Decrypt);
  const TLineCarry before = carry;
  if (ends) {
    carry = TLineCarry{};
  } else {
    AdvanceDecodeCarry(carry, part);
  }
  const std::size_t block = static_cast<std::size_t>(cipher_->BlockSize()) / 8;
  const std::size_t k = before.RegisterSize;
  const std::size_t textSize = 4 + before.PendingSize + part.size();
  const std::size_t groups = textSize / 4;
  const std::size_t stretches = std::clamp<std::size_t>(3 * groups / kMinStretch, 1, kStretches);
  // [k][the text], later [k][the ciphertext], then room for the stretches'
  // plain bytes, each with a block in front.
  const std::size_t plainAt = k + textSize;
  work.resize(plainAt + 3 * groups + stretches * block);
  char* const text = reinterpret_cast<char*>(work.data() + k);
  for (std::size_t p = 0; p < 4; ++p) text[p] = Base64CharOf(before.Places[p]);
  std::memcpy(text + 4, before.Pending, before.PendingSize);
  if (!part.empty()) std::memcpy(text + 4 + before.PendingSize, part.data(), part.size());
  const std::size_t dropped = LeadingGroupBytes(text);

  const std::size_t decoded = Base64DecodeInPlace(text, 4 * groups);
  const std::size_t m = decoded - dropped;  // ciphertext bytes of the part
  std::uint8_t* const cipherText = work.data() + dropped;  // [register][the part's ciphertext]
  std::memcpy(cipherText, before.Register, k);
  const std::size_t size = k + m;

  std::uint8_t* const plain = work.data() + plainAt;
  std::vector<TCfb8Line> lines;
  std::vector<std::size_t> starts;
  lines.reserve(stretches);
  starts.reserve(stretches);
  for (std::size_t s = 0; s < stretches; ++s) {
    const std::size_t begin = k + m * s / stretches;
    const std::size_t end = k + m * (s + 1) / stretches;
    if (begin == end) continue;
    const std::size_t lead = s == 0 ? k : std::min(block, begin);
    std::uint8_t* const to = plain + begin - k + s * block + block - lead;
    lines.push_back({cipherText + begin - lead, to, lead + end - begin});
    starts.push_back(begin);
  }
  cipher_->DecryptCfb8Lines(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t lead = lines[i].Size - ((i + 1 < starts.size() ? starts[i + 1] : size) - starts[i]);
    out.append(reinterpret_cast<const char*>(lines[i].Out + lead), lines[i].Size - lead);
  }
  SecureZero(plain, work.size() - plainAt);
}

}  // namespace vestrane
