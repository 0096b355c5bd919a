// VSNtextbuffer.cpp - the text box's text in chunks of secret memory, with
// the offsets of its line breaks per chunk and what the chunks before each
// one add up to (bytes, breaks, the line left open, the longest line).
//
// Append fills chunks of chunkBytes_ completely. An edit changes one chunk
// in place while it has room; a chunk that outgrows its room is made again
// with a little room to spare (Room()), and split into pieces of at most
// chunkBytes_ only above MaxBytes(). A chunk that an erase leaves with more
// than Slack() unused is made again to fit, one left small is merged with a
// neighbour. So every chunk but the last holds at most Slack() unused bytes
// and the last at most a whole chunk's.
#include "ui/VSNtextbuffer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <utility>

#include "framework/VSNsecretmemory.h"
#include "framework/VSNwipe.h"

namespace vestrane {

namespace {

constexpr std::size_t kMinChunkBytes = 64;
constexpr std::size_t kMaxChunkBytes = std::size_t{1} << 30;

}  // namespace

TTextBuffer::TChunk::TChunk(std::uint32_t capacity)
    : Data(static_cast<char*>(AllocateSecret(capacity))), Capacity(capacity) {}

TTextBuffer::TChunk::TChunk(TChunk&& other) noexcept
    : Data(std::exchange(other.Data, nullptr)),
      Used(std::exchange(other.Used, 0)),
      Capacity(std::exchange(other.Capacity, 0)),
      Breaks(std::move(other.Breaks)),
      Inner(other.Inner),
      InnerBytes(other.InnerBytes),
      Before(other.Before) {}

TTextBuffer::TChunk& TTextBuffer::TChunk::operator=(TChunk&& other) noexcept {
  if (this != &other) {
    FreeSecret(Data, Capacity);
    Data = std::exchange(other.Data, nullptr);
    Used = std::exchange(other.Used, 0);
    Capacity = std::exchange(other.Capacity, 0);
    Breaks = std::move(other.Breaks);
    Inner = other.Inner;
    InnerBytes = other.InnerBytes;
    Before = other.Before;
  }
  return *this;
}

TTextBuffer::TChunk::~TChunk() {
  FreeSecret(Data, Capacity);
}

void TTextBuffer::TChunk::FindInner() noexcept {
  Inner = 0;
  InnerBytes = 0;
  for (std::size_t k = 1; k < Breaks.size(); ++k) {
    const std::uint32_t bytes = Breaks[k] - Breaks[k - 1] - 1;
    if (k == 1 || bytes > InnerBytes) {
      Inner = static_cast<std::uint32_t>(k - 1);
      InnerBytes = bytes;
    }
  }
}

TTextBuffer::TTextBuffer(std::size_t chunkBytes) noexcept
    : chunkBytes_(std::clamp(chunkBytes, kMinChunkBytes, kMaxChunkBytes)) {}

TTextBuffer::TTextBuffer(TTextBuffer&& other) noexcept
    : chunkBytes_(other.chunkBytes_),
      chunks_(std::move(other.chunks_)),
      end_(std::exchange(other.end_, {})),
      size_(std::exchange(other.size_, 0)),
      revision_(other.revision_) {
  other.chunks_.clear();
  if (size_ > 0) ++other.revision_;
}

TTextBuffer& TTextBuffer::operator=(TTextBuffer&& other) noexcept {
  if (this != &other) {
    Clear();
    chunkBytes_ = other.chunkBytes_;
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    end_ = std::exchange(other.end_, {});
    size_ = std::exchange(other.size_, 0);
    // Both texts changed: neither may show a revision it showed before.
    revision_ = std::max(revision_, other.revision_) + 1;
    if (size_ > 0) ++other.revision_;
  }
  return *this;
}

std::uint64_t TTextBuffer::LineCount() const noexcept {
  return end_.Breaks + 1;
}

std::uint64_t TTextBuffer::LineStart(std::uint64_t line) const noexcept {
  line = std::min(line, end_.Breaks);
  if (line == 0) return 0;
  const TChunk& chunk = chunks_[ChunkOfBreak(line - 1)];
  return chunk.Before.Start + chunk.Breaks[line - 1 - chunk.Before.Breaks] + 1;
}

std::uint64_t TTextBuffer::LineEnd(std::uint64_t line) const noexcept {
  if (line >= end_.Breaks) return size_;
  const TChunk& chunk = chunks_[ChunkOfBreak(line)];
  return chunk.Before.Start + chunk.Breaks[line - chunk.Before.Breaks];
}

std::uint64_t TTextBuffer::LineOf(std::uint64_t offset) const noexcept {
  if (offset >= size_) return end_.Breaks;
  const TChunk& chunk = chunks_[ChunkOf(offset)];
  const auto at = static_cast<std::uint32_t>(offset - chunk.Before.Start);
  const auto before = std::ranges::lower_bound(chunk.Breaks, at) - chunk.Breaks.begin();
  return chunk.Before.Breaks + static_cast<std::uint64_t>(before);
}

std::uint64_t TTextBuffer::LongestLine() const noexcept {
  return end_.Open > end_.LongestBytes ? end_.Breaks : end_.Longest;
}

char TTextBuffer::At(std::uint64_t offset) const noexcept {
  if (offset >= size_) return '\0';
  const TChunk& chunk = chunks_[ChunkOf(offset)];
  return chunk.Data[offset - chunk.Before.Start];
}

std::string_view TTextBuffer::PieceAt(std::uint64_t offset) const noexcept {
  if (offset >= size_) return {};
  const TChunk& chunk = chunks_[ChunkOf(offset)];
  const auto at = static_cast<std::size_t>(offset - chunk.Before.Start);
  return {chunk.Data + at, chunk.Used - at};
}

std::size_t TTextBuffer::CopyOut(std::uint64_t offset, char* out, std::size_t size) const noexcept {
  std::size_t done = 0;
  while (done < size && offset < size_) {
    const std::string_view piece = PieceAt(offset);
    const std::size_t n = std::min(size - done, piece.size());
    std::memcpy(out + done, piece.data(), n);
    done += n;
    offset += n;
  }
  return done;
}

void TTextBuffer::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  ++revision_;
  const std::size_t from = chunks_.empty() ? 0 : chunks_.size() - 1;
  try {
    while (!bytes.empty()) {
      if (chunks_.empty() || chunks_.back().Used == chunks_.back().Capacity) {
        chunks_.emplace_back(static_cast<std::uint32_t>(chunkBytes_));
      }
      TChunk& last = chunks_.back();
      const std::size_t n = std::min<std::size_t>(bytes.size(), last.Capacity - last.Used);
      AppendToChunk(last, bytes.substr(0, n));
      size_ += n;
      bytes.remove_prefix(n);
      // A full chunk gets no more breaks: its index need not keep spare room.
      if (last.Used == last.Capacity) last.Breaks.shrink_to_fit();
    }
  } catch (...) {
    if (!chunks_.empty() && chunks_.back().Used == 0) chunks_.pop_back();
    Reindex(from);
    throw;
  }
  Reindex(from);
}

void TTextBuffer::Insert(std::uint64_t offset, std::string_view bytes) {
  if (bytes.empty()) return;
  if (Holds(bytes.data())) {
    // Bytes of this text itself: the edit would move them under the copy.
    const std::vector<char, TSecretAllocator<char>> copy(bytes.begin(), bytes.end());
    Insert(offset, std::string_view(copy.data(), copy.size()));
    return;
  }
  offset = std::min(offset, size_);
  const std::size_t n = bytes.size();
  const auto pieces = [this](std::uint64_t total) {
    return total <= MaxBytes() ? std::size_t{1} : static_cast<std::size_t>((total + chunkBytes_ - 1) / chunkBytes_);
  };
  if (chunks_.empty()) {
    Replace(0, 0, {bytes}, pieces(n));
    size_ = n;
    ++revision_;
    Reindex(0);
    return;
  }
  std::size_t index = offset == size_ ? chunks_.size() - 1 : ChunkOf(offset);
  std::size_t at = static_cast<std::size_t>(offset - chunks_[index].Before.Start);
  // At a boundary the end of the chunk before may have the room.
  if (at == 0 && index > 0 && chunks_[index - 1].Capacity - chunks_[index - 1].Used >= n) {
    --index;
    at = chunks_[index].Used;
  }
  TChunk& chunk = chunks_[index];
  if (chunk.Capacity - chunk.Used >= n) {
    std::vector<std::uint32_t> added;
    for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n', lf + 1)) {
      added.push_back(static_cast<std::uint32_t>(at + lf));
    }
    chunk.Breaks.reserve(chunk.Breaks.size() + added.size());
    std::memmove(chunk.Data + at + n, chunk.Data + at, chunk.Used - at);
    std::memcpy(chunk.Data + at, bytes.data(), n);
    const auto later = std::ranges::lower_bound(chunk.Breaks, static_cast<std::uint32_t>(at));
    for (auto it = later; it != chunk.Breaks.end(); ++it) *it += static_cast<std::uint32_t>(n);
    chunk.Breaks.insert(later, added.begin(), added.end());
    chunk.Used += static_cast<std::uint32_t>(n);
    chunk.FindInner();
  } else {
    const std::string_view old(chunk.Data, chunk.Used);
    Replace(index, 1, {old.substr(0, at), bytes, old.substr(at)}, pieces(std::uint64_t{chunk.Used} + n));
  }
  size_ += n;
  ++revision_;
  Reindex(index);
}

void TTextBuffer::Erase(std::uint64_t offset, std::uint64_t size) {
  offset = std::min(offset, size_);
  size = std::min(size, size_ - offset);
  if (size == 0) return;
  const std::uint64_t end = offset + size;
  const std::size_t first = ChunkOf(offset);
  std::size_t whole = 0;  // chunks erased whole, from firstWhole
  std::size_t firstWhole = first;
  std::size_t parts = 0;  // chunks erased in part: the first, the last or both
  for (std::size_t i = first; i < chunks_.size() && chunks_[i].Before.Start < end; ++i) {
    TChunk& chunk = chunks_[i];
    const std::uint64_t start = chunk.Before.Start;
    const auto a = static_cast<std::uint32_t>(std::max(offset, start) - start);
    const auto b = static_cast<std::uint32_t>(std::min(end, start + chunk.Used) - start);
    if (a == 0 && b == chunk.Used) {
      if (whole++ == 0) firstWhole = i;
      continue;
    }
    const std::uint32_t gone = b - a;
    std::memmove(chunk.Data + a, chunk.Data + b, chunk.Used - b);
    SecureZero(chunk.Data + chunk.Used - gone, gone);
    const auto from = std::ranges::lower_bound(chunk.Breaks, a);
    const auto to = std::ranges::lower_bound(chunk.Breaks, b);
    for (auto it = to; it != chunk.Breaks.end(); ++it) *it -= gone;
    chunk.Breaks.erase(from, to);
    chunk.Used -= gone;
    chunk.FindInner();
    ++parts;
  }
  const auto wholeAt = chunks_.begin() + static_cast<std::ptrdiff_t>(firstWhole);
  chunks_.erase(wholeAt, wholeAt + static_cast<std::ptrdiff_t>(whole));
  size_ -= size;
  ++revision_;
  // The chunks erased in part are now next to each other from first; the
  // later is tidied first, so that the index of the earlier stays.
  if (parts == 2) Tidy(first + 1);
  if (parts > 0) Tidy(first);
  Reindex(first > 0 ? first - 1 : 0);
}

void TTextBuffer::Clear() noexcept {
  if (size_ > 0) ++revision_;
  chunks_.clear();
  end_ = {};
  size_ = 0;
}

std::uint64_t TTextBuffer::Capacity() const noexcept {
  std::uint64_t capacity = 0;
  for (const TChunk& chunk : chunks_) capacity += chunk.Capacity;
  return capacity;
}

TTextBuffer::TLines TTextBuffer::After(const TLines& before, const TChunk& chunk) const noexcept {
  TLines after = before;
  after.Start += chunk.Used;
  after.Breaks += chunk.Breaks.size();
  if (chunk.Breaks.empty()) {
    after.Open += chunk.Used;
    return after;
  }
  // Lines in order, each taking the lead only with more bytes: the first
  // longest stays.
  const std::uint64_t head = before.Open + chunk.Breaks.front();
  if (head > after.LongestBytes) {
    after.LongestBytes = head;
    after.Longest = before.Breaks;
  }
  if (chunk.Breaks.size() >= 2 && chunk.InnerBytes > after.LongestBytes) {
    after.LongestBytes = chunk.InnerBytes;
    after.Longest = before.Breaks + chunk.Inner + 1;
  }
  after.Open = chunk.Used - chunk.Breaks.back() - 1;
  return after;
}

void TTextBuffer::Reindex(std::size_t from) noexcept {
  from = std::min(from, chunks_.size());
  TLines lines = from == 0 ? TLines{} : After(chunks_[from - 1].Before, chunks_[from - 1]);
  for (std::size_t i = from; i < chunks_.size(); ++i) {
    chunks_[i].Before = lines;
    lines = After(lines, chunks_[i]);
  }
  end_ = lines;
}

std::size_t TTextBuffer::ChunkOf(std::uint64_t offset) const noexcept {
  const auto after = std::ranges::upper_bound(chunks_, offset, {}, [](const TChunk& c) { return c.Before.Start; });
  return static_cast<std::size_t>(after - chunks_.begin()) - 1;
}

std::size_t TTextBuffer::ChunkOfBreak(std::uint64_t index) const noexcept {
  const auto after = std::ranges::upper_bound(chunks_, index, {}, [](const TChunk& c) { return c.Before.Breaks; });
  return static_cast<std::size_t>(after - chunks_.begin()) - 1;
}

void TTextBuffer::AppendToChunk(TChunk& chunk, std::string_view bytes) {
  const std::size_t had = chunk.Breaks.size();
  try {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) {
      const auto at = static_cast<std::uint32_t>(chunk.Used + (p - begin));
      if (!chunk.Breaks.empty()) {
        const std::uint32_t line = at - chunk.Breaks.back() - 1;
        if (chunk.Breaks.size() == 1 || line > chunk.InnerBytes) {
          chunk.Inner = static_cast<std::uint32_t>(chunk.Breaks.size() - 1);
          chunk.InnerBytes = line;
        }
      }
      chunk.Breaks.push_back(at);
    }
  } catch (...) {
    chunk.Breaks.resize(had);
    chunk.FindInner();
    throw;
  }
  std::memcpy(chunk.Data + chunk.Used, bytes.data(), bytes.size());
  chunk.Used += static_cast<std::uint32_t>(bytes.size());
}

// Chunks [first, first + count) become pieces chunks of equal size, each
// with Room() to spare, holding parts one after the other. Nothing changes
// when memory runs out.
void TTextBuffer::Replace(std::size_t first, std::size_t count, std::initializer_list<std::string_view> parts,
                          std::size_t pieces) {
  std::uint64_t total = 0;
  for (const std::string_view part : parts) total += part.size();
  chunks_.reserve(chunks_.size() - count + pieces);
  std::vector<TChunk> made;
  made.reserve(pieces);
  auto part = parts.begin();
  std::size_t taken = 0;  // of *part
  for (std::size_t k = 0; k < pieces; ++k) {
    const auto bytes = static_cast<std::size_t>(total * (k + 1) / pieces - total * k / pieces);
    TChunk& chunk = made.emplace_back(static_cast<std::uint32_t>(bytes + Room()));
    while (chunk.Used < bytes) {
      if (taken == part->size()) {
        ++part;
        taken = 0;
        continue;
      }
      const std::size_t n = std::min(bytes - chunk.Used, part->size() - taken);
      AppendToChunk(chunk, part->substr(taken, n));
      taken += n;
    }
    chunk.Breaks.shrink_to_fit();
  }
  const auto at = chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(first),
                                chunks_.begin() + static_cast<std::ptrdiff_t>(first + count));
  chunks_.insert(at, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
}

// After an erase: a chunk left small is merged with a neighbour, one left
// with more than Slack() unused made again to fit (the last may keep up to a
// chunk's worth, which Append fills).
void TTextBuffer::Tidy(std::size_t index) {
  const TChunk& chunk = chunks_[index];
  try {
    if (chunk.Used < chunkBytes_ / 4 && chunks_.size() > 1) {
      // Merged with the smaller neighbour, or shared with it in two when
      // both do not fit in one chunk.
      std::size_t other = index == 0 ? 1 : index - 1;
      if (index > 0 && index + 1 < chunks_.size() && chunks_[index + 1].Used < chunks_[index - 1].Used) {
        other = index + 1;
      }
      const std::size_t lo = std::min(index, other);
      const std::uint64_t total = std::uint64_t{chunks_[lo].Used} + chunks_[lo + 1].Used;
      Replace(lo, 2, {{chunks_[lo].Data, chunks_[lo].Used}, {chunks_[lo + 1].Data, chunks_[lo + 1].Used}},
              static_cast<std::size_t>((total + chunkBytes_ - 1) / chunkBytes_));
      return;
    }
    const bool last = index + 1 == chunks_.size();
    if (chunk.Capacity - chunk.Used > Slack() && !(last && chunk.Capacity <= chunkBytes_)) {
      Replace(index, 1, {{chunk.Data, chunk.Used}}, 1);
    }
  } catch (const std::bad_alloc&) {
    // Without memory for the new chunk the old one stays: the text is whole,
    // it only holds more memory than it needs.
  }
}

bool TTextBuffer::Holds(const char* p) const noexcept {
  const std::less<const char*> before;
  return std::ranges::any_of(chunks_,
                             [&](const TChunk& c) { return !before(p, c.Data) && before(p, c.Data + c.Capacity); });
}

}  // namespace vestrane
