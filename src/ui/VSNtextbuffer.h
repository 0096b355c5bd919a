// VSNtextbuffer.h - the text box's text and the texts kept for its undo:
// Windows-1252 bytes, one byte per character, "\n" between lines, in secret
// memory, in chunks, with an index of the line breaks. A line is found at
// once, an edit moves the bytes of one chunk and the breaks after it in the
// index, and the memory held stays close to the text's own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vestrane {

class TTextBuffer {
 public:
  // Bytes of a chunk that Append fills: above the secret pool's largest
  // block, so every chunk is a mapping of its own that goes back to the
  // system when freed.
  static constexpr std::size_t kChunkBytes = std::size_t{4} << 20;

  TTextBuffer() = default;
  // Chunks of chunkBytes (kept between 64 bytes and 1 GiB) instead of
  // kChunkBytes: for tests, which reach chunk boundaries with small texts.
  explicit TTextBuffer(std::size_t chunkBytes) noexcept;
  // Wipes and frees every chunk.
  ~TTextBuffer() { Clear(); }
  // The source is left empty.
  TTextBuffer(TTextBuffer&& other) noexcept;
  TTextBuffer& operator=(TTextBuffer&& other) noexcept;
  TTextBuffer(const TTextBuffer&) = delete;
  TTextBuffer& operator=(const TTextBuffer&) = delete;

  std::uint64_t Size() const noexcept { return size_; }
  bool Empty() const noexcept { return size_ == 0; }
  // One more than the number of "\n": an empty text has one (empty) line.
  std::uint64_t LineCount() const noexcept;
  // The offset of the first byte of line (line < LineCount()).
  std::uint64_t LineStart(std::uint64_t line) const noexcept;
  // The offset of the "\n" that ends line, or Size() for the last line.
  std::uint64_t LineEnd(std::uint64_t line) const noexcept;
  // The line that holds the byte at offset (offset <= Size(); the offset of
  // a "\n" belongs to the line it ends, Size() to the last line).
  std::uint64_t LineOf(std::uint64_t offset) const noexcept;
  // A line with the most bytes (the first such), kept up to date by every edit.
  std::uint64_t LongestLine() const noexcept;

  // The byte at offset (offset < Size()).
  char At(std::uint64_t offset) const noexcept;
  // The bytes from offset to the end of the chunk that holds offset: never
  // empty while offset < Size(), empty at Size(). Valid until the next edit.
  std::string_view PieceAt(std::uint64_t offset) const noexcept;
  // Copies up to size bytes from offset; the number copied.
  std::size_t CopyOut(std::uint64_t offset, char* out, std::size_t size) const noexcept;

  // Edits. Offsets are clamped to Size(); nothing else is checked: any byte,
  // "\r" included, is text ("\n" alone breaks lines).
  void Append(std::string_view bytes);
  void Insert(std::uint64_t offset, std::string_view bytes);
  void Erase(std::uint64_t offset, std::uint64_t size);
  // Wipes and frees every chunk; the text is then empty.
  void Clear() noexcept;

  // Changes with every edit, so that what was computed from the text can
  // tell it is out of date.
  std::uint64_t Revision() const noexcept { return revision_; }

  // For tests: the bytes all chunks can hold together. It stays within
  // Size() + ChunkBytes() / 64 per chunk + ChunkBytes().
  std::uint64_t Capacity() const noexcept;
  std::size_t ChunkBytes() const noexcept { return chunkBytes_; }

 private:
  // What the lines of the text before a chunk add up to.
  struct TLines {
    std::uint64_t Start = 0;         // offset of the chunk's first byte
    std::uint64_t Breaks = 0;        // "\n" before it
    std::uint64_t Open = 0;          // bytes of the line it begins inside
    std::uint64_t LongestBytes = 0;  // the longest line ended before it
    std::uint64_t Longest = 0;
  };
  // Holds its bytes in secret memory and frees them (wiped) when it goes.
  struct TChunk {
    char* Data = nullptr;
    std::uint32_t Used = 0;
    std::uint32_t Capacity = 0;
    std::vector<std::uint32_t> Breaks;  // offsets of the "\n" in Data
    // The longest line between two of Breaks (the first such): the one
    // after Breaks[Inner], of InnerBytes (valid with two breaks or more).
    std::uint32_t Inner = 0;
    std::uint32_t InnerBytes = 0;
    TLines Before;

    explicit TChunk(std::uint32_t capacity);
    TChunk(TChunk&& other) noexcept;
    TChunk& operator=(TChunk&& other) noexcept;
    ~TChunk();
    void FindInner() noexcept;
  };

  // Unused bytes a chunk but the last may keep; room given to a chunk made
  // again; the most bytes a chunk grows to before it is split.
  std::size_t Slack() const noexcept { return chunkBytes_ / 64; }
  std::size_t Room() const noexcept { return chunkBytes_ / 128; }
  std::uint64_t MaxBytes() const noexcept { return chunkBytes_ + chunkBytes_ / 2; }
  TLines After(const TLines& before, const TChunk& chunk) const noexcept;
  void Reindex(std::size_t from) noexcept;
  std::size_t ChunkOf(std::uint64_t offset) const noexcept;
  std::size_t ChunkOfBreak(std::uint64_t index) const noexcept;
  void AppendToChunk(TChunk& chunk, std::string_view bytes);
  void Replace(std::size_t first, std::size_t count, std::initializer_list<std::string_view> parts, std::size_t pieces);
  void Tidy(std::size_t index);
  bool Holds(const char* p) const noexcept;

  std::size_t chunkBytes_ = kChunkBytes;
  std::vector<TChunk> chunks_;
  TLines end_;  // the whole text's
  std::uint64_t size_ = 0;
  std::uint64_t revision_ = 0;
};

}  // namespace vestrane
