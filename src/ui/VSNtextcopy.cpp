// VSNtextcopy.cpp - texts outside the text box, and reading and writing them.
#include "ui/VSNtextcopy.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/VSNcp1252.h"
#include "engine/VSNengine.h"
#include "engine/VSNtextfile.h"
#include "framework/VSNsecretmemory.h"

namespace vestrane {

TTextCopy::TTextCopy(TTextCopy&& other) noexcept
    : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)), encoding_(other.encoding_) {
  other.chunks_.clear();
}

TTextCopy& TTextCopy::operator=(TTextCopy&& other) noexcept {
  if (this != &other) {
    Clear();
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    size_ = std::exchange(other.size_, 0);
    encoding_ = other.encoding_;
  }
  return *this;
}

void TTextCopy::Reset(TEncoding encoding) {
  Clear();
  encoding_ = encoding;
}

void TTextCopy::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (chunks_.empty() || chunks_.back().Used == kChunkBytes || chunks_.back().Data == nullptr) {
      chunks_.push_back({static_cast<char*>(AllocateSecret(kChunkBytes)), 0});
    }
    TChunkData& last = chunks_.back();
    std::size_t n = std::min(bytes.size(), kChunkBytes - last.Used);
    // A UTF-8 character stays in one chunk, so that every chunk converts alone.
    if (encoding_ == TEncoding::Utf8 && n < bytes.size()) {
      while (n > 0 && (static_cast<std::uint8_t>(bytes[n]) & 0xC0) == 0x80) --n;
      if (n == 0) {
        if (last.Used == 0) n = std::min(bytes.size(), kChunkBytes);  // not UTF-8 at all: cut anywhere
        else {
          chunks_.push_back({static_cast<char*>(AllocateSecret(kChunkBytes)), 0});
          continue;
        }
      }
    }
    std::memcpy(last.Data + last.Used, bytes.data(), n);
    last.Used += n;
    size_ += n;
    bytes.remove_prefix(n);
  }
}

void TTextCopy::Append(char byte) {
  Append(std::string_view(&byte, 1));
}

void TTextCopy::FreeChunk(std::size_t i) noexcept {
  TChunkData& chunk = chunks_[i];
  if (chunk.Data == nullptr) return;
  FreeSecret(chunk.Data, kChunkBytes);
  chunk.Data = nullptr;
  chunk.Used = 0;
}

std::size_t TTextCopy::CopyOut(std::uint64_t offset, char* buffer, std::size_t size) const noexcept {
  std::size_t done = 0;
  while (done < size && offset < size_) {
    const auto index = static_cast<std::size_t>(offset / kChunkBytes);
    const auto at = static_cast<std::size_t>(offset % kChunkBytes);
    const TChunkData& chunk = chunks_[index];
    if (at >= chunk.Used) break;
    const std::size_t n = std::min(size - done, chunk.Used - at);
    std::memcpy(buffer + done, chunk.Data + at, n);
    done += n;
    offset += n;
  }
  return done;
}

void TTextCopy::Clear() noexcept {
  for (std::size_t i = 0; i < chunks_.size(); ++i) FreeChunk(i);
  chunks_.clear();
  size_ = 0;
}

bool TCopyPieces::Next(std::string_view& piece) noexcept {
  while (chunk_ < copy_.ChunkCount()) {
    const std::string_view view = copy_.Chunk(chunk_);
    if (at_ < view.size()) {
      std::size_t end = std::min(view.size(), at_ + maxBytes_);
      if (copy_.Encoding() == TTextCopy::TEncoding::Utf8 && end < view.size())
        while (end > at_ + 1 && (static_cast<std::uint8_t>(view[end]) & 0xC0) == 0x80) --end;
      piece = view.substr(at_, end - at_);
      taken_ += piece.size();
      at_ = end;
      return true;
    }
    if (consume_) copy_.FreeChunk(chunk_);
    ++chunk_;
    at_ = 0;
  }
  return false;
}

double TCopyPieces::Fraction() const noexcept {
  return copy_.Size() == 0 ? 1.0 : static_cast<double>(taken_) / static_cast<double>(copy_.Size());
}

TCopySource::TCopySource(const TTextCopy& copy, std::function<bool()> cancelled,
                         std::function<void(std::size_t)> progress)
    : copy_(copy), cancelled_(std::move(cancelled)), progress_(std::move(progress)) {}

void TCopySource::Count(std::size_t bytes) {
  if (cancelled_ && cancelled_()) throw ERunCancelled();
  const std::uint64_t read = read_.fetch_add(bytes) + bytes;
  if (progress_) progress_(static_cast<std::size_t>(std::min<std::uint64_t>(read, copy_.Size())));
}

std::size_t TCopySource::Read(char* buffer, std::size_t size) {
  const std::size_t n = copy_.CopyOut(position_, buffer, size);
  position_ += n;
  Count(n);
  return n;
}

std::size_t TCopySource::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  const std::size_t n = copy_.CopyOut(offset, buffer, size);
  Count(n);
  return n;
}

void TBreakFolder::Fold(std::string_view bytes, TTextCopy& out) {
  std::size_t i = 0;
  if (afterCr_ && !bytes.empty() && bytes[0] == '\n') i = 1;
  if (!bytes.empty()) afterCr_ = false;
  while (i < bytes.size()) {
    const std::size_t cr = bytes.find('\r', i);
    if (cr == std::string_view::npos) {
      out.Append(bytes.substr(i));
      return;
    }
    out.Append(bytes.substr(i, cr - i));
    out.Append('\n');
    i = cr + 1;
    if (i == bytes.size()) {
      afterCr_ = true;
      return;
    }
    if (bytes[i] == '\n') ++i;
  }
}

namespace {

constexpr std::size_t kFileBlock = std::size_t{1} << 20;

// The line of the text's end: 1 and one for each "\n".
std::size_t EndLine(const TTextCopy& copy) {
  std::size_t line = 1;
  for (std::size_t c = 0; c < copy.ChunkCount(); ++c) {
    line += static_cast<std::size_t>(std::ranges::count(copy.Chunk(c), '\n'));
  }
  return line;
}

// One reading of the file: in UTF-8 (nothing when the file turns out not to
// be UTF-8) or as Windows-1252 bytes.
std::optional<std::optional<TFileRefusal>> ReadPass(const std::filesystem::path& path, bool utf8, TTextCopy& out,
                                                    const std::function<bool()>& cancelled,
                                                    const std::function<void(std::size_t, std::size_t)>& progress) {
  out.Reset(TTextCopy::TEncoding::Cp1252);
  TFileReader file(path);
  const std::size_t total = file.SizeHint();
  std::string buffer(kFileBlock, '\0');
  std::string text;  // in UTF-8: an unfinished character carried over, then the block
  std::string converted;
  TBreakFolder folder;
  std::optional<TFileRefusal> unmappable;
  bool atStart = true;
  std::size_t done = 0;
  while (const std::size_t n = file.Read(buffer.data(), buffer.size())) {
    if (cancelled && cancelled()) throw ERunCancelled();
    const std::string_view block(buffer.data(), n);
    if (const std::size_t nul = block.find('\0'); nul != std::string_view::npos) {
      TFileRefusal refusal;
      refusal.Nul = true;
      refusal.Offset = done + nul;
      return refusal;
    }
    if (!utf8) {
      folder.Fold(block, out);
    } else {
      text.append(block);
      std::string_view rest(text);
      // A byte order mark at the start says UTF-8 and is no character of the text.
      if (atStart && rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
      converted.resize(rest.size());
      for (;;) {
        std::size_t used = 0;
        TUnmappable where;
        if (const auto written = Utf8PieceToCp1252(rest, converted.data(), used, &where)) {
          if (!unmappable) folder.Fold(std::string_view(converted.data(), *written), out);
          rest.remove_prefix(used);
          break;
        }
        if (where.Malformed) return std::nullopt;
        if (!unmappable) {
          const std::size_t before = *Utf8PieceToCp1252(rest.substr(0, where.Offset), converted.data(), used);
          folder.Fold(std::string_view(converted.data(), before), out);
          unmappable = TFileRefusal{false, 0, EndLine(out), where.Character};
        }
        // Only whether the file is UTF-8 is still of interest.
        rest.remove_prefix(where.Offset + Utf8Of(where.Character).size());
      }
      atStart = atStart && rest.size() == text.size();
      text.erase(0, text.size() - rest.size());
    }
    done += n;
    if (progress && total > 0) progress(std::min(done, total), total);
  }
  if (utf8 && !text.empty()) return std::nullopt;  // the file ends inside a character
  if (unmappable) return unmappable;
  return std::optional<TFileRefusal>();
}

}  // namespace

std::optional<TFileRefusal> ReadTextFile(const std::filesystem::path& path, TTextCopy& out,
                                         const std::function<bool()>& cancelled,
                                         const std::function<void(std::size_t, std::size_t)>& progress) {
  if (auto result = ReadPass(path, true, out, cancelled, progress)) return *result;
  return *ReadPass(path, false, out, cancelled, progress);
}

void WriteTextFile(const std::filesystem::path& path, const TTextCopy& copy, const std::function<bool()>& cancelled,
                   const std::function<void(std::size_t, std::size_t)>& progress) {
  TAtomicFile file(path);
  std::string buffer;
  buffer.reserve(2 * kFileBlock);
  std::size_t done = 0;
  auto flush = [&] {
    if (cancelled && cancelled()) throw ERunCancelled();
    file.Write(buffer);
    buffer.clear();
    if (progress) progress(done, copy.Size());
  };
  for (std::size_t c = 0; c < copy.ChunkCount(); ++c) {
    std::string_view chunk = copy.Chunk(c);
    while (!chunk.empty()) {
      const std::string_view part = chunk.substr(0, kFileBlock);
      chunk.remove_prefix(part.size());
      std::size_t from = 0;
      for (std::size_t lf = part.find('\n'); lf != std::string_view::npos; lf = part.find('\n', from)) {
        buffer.append(part.substr(from, lf - from)).append("\r\n");
        from = lf + 1;
      }
      buffer.append(part.substr(from));
      done += part.size();
      flush();
    }
  }
  flush();
  file.Commit();
}

}  // namespace vestrane
