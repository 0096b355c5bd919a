// VSNtextcopy.h - a text outside the text box: the window's undo steps, the
// result of a run or of reading a file, a text being saved. One byte per
// character (Windows-1252), "\n" between lines, in secret memory, in chunks
// that can be given back while the text box takes the text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/VSNstream.h"

namespace vestrane {

class TTextCopy {
 public:
  // How the bytes hold the characters: Windows-1252, or UTF-8 for a typed
  // text with characters Windows-1252 lacks (it cannot be run or saved, but
  // its undo must bring it back).
  enum class TEncoding { Cp1252, Utf8 };

  // Bytes of one chunk: above the secret pool's largest block, so every
  // chunk is a mapping of its own that goes back to the system when freed.
  static constexpr std::size_t kChunkBytes = std::size_t{4} << 20;

  TTextCopy() = default;
  ~TTextCopy() { Clear(); }
  TTextCopy(TTextCopy&& other) noexcept;
  TTextCopy& operator=(TTextCopy&& other) noexcept;
  TTextCopy(const TTextCopy&) = delete;
  TTextCopy& operator=(const TTextCopy&) = delete;

  TEncoding Encoding() const noexcept { return encoding_; }
  // Empties the copy and sets how the bytes appended next are to be read.
  void Reset(TEncoding encoding);
  void Append(std::string_view bytes);
  void Append(char byte);
  std::size_t Size() const noexcept { return size_; }
  bool Empty() const noexcept { return size_ == 0; }

  // The chunks in order. Every chunk but the last holds kChunkBytes bytes,
  // but in UTF-8, where a chunk ends before a character that would not fit whole.
  std::size_t ChunkCount() const noexcept { return chunks_.size(); }
  std::string_view Chunk(std::size_t i) const noexcept { return {chunks_[i].Data, chunks_[i].Used}; }
  // Wipes and frees chunk i before the copy goes (its bytes then read as none).
  void FreeChunk(std::size_t i) noexcept;
  // Copies up to size bytes found at offset into buffer; the number copied
  // (Windows-1252 copies only).
  std::size_t CopyOut(std::uint64_t offset, char* buffer, std::size_t size) const noexcept;
  // Wipes and frees every chunk.
  void Clear() noexcept;

 private:
  struct TChunkData {
    char* Data;
    std::size_t Used;
  };
  std::vector<TChunkData> chunks_;
  std::size_t size_ = 0;
  TEncoding encoding_ = TEncoding::Cp1252;
};

// Pieces of a copy for the text box, in order: at most maxBytes bytes each,
// never ending inside a UTF-8 sequence; with consume, each chunk is freed
// once its last piece has been taken. A piece is valid until the next call.
class TCopyPieces {
 public:
  TCopyPieces(TTextCopy& copy, std::size_t maxBytes, bool consume) noexcept
      : copy_(copy), maxBytes_(maxBytes), consume_(consume) {}
  // The next piece, false after the last.
  bool Next(std::string_view& piece) noexcept;
  // The part of the copy taken so far, from 0 to 1.
  double Fraction() const noexcept;

 private:
  TTextCopy& copy_;
  std::size_t maxBytes_;
  bool consume_;
  std::size_t chunk_ = 0;
  std::size_t at_ = 0;  // within the chunk
  std::size_t taken_ = 0;
};

// The stream's input from a copy: read at any place by several threads,
// counting what has been read, and stopping the stream (ERunCancelled)
// once cancelled says so.
class TCopySource final : public TByteSource {
 public:
  TCopySource(const TTextCopy& copy, std::function<bool()> cancelled, std::function<void(std::size_t)> progress);
  std::size_t Read(char* buffer, std::size_t size) override;
  bool ReadsAtAnyPlace() const noexcept override { return true; }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override;

 private:
  void Count(std::size_t bytes);

  const TTextCopy& copy_;
  std::function<bool()> cancelled_;
  std::function<void(std::size_t)> progress_;
  std::uint64_t position_ = 0;
  std::atomic<std::uint64_t> read_{0};
};

// Folds the line breaks of a byte stream into "\n" (CR LF, a lone CR and a
// lone LF each one), across the pieces it is given.
class TBreakFolder {
 public:
  // Appends bytes to out with their breaks folded.
  void Fold(std::string_view bytes, TTextCopy& out);

 private:
  bool afterCr_ = false;
};

// The stream's output into a copy, its breaks folded.
class TCopySink final : public TByteSink {
 public:
  explicit TCopySink(TTextCopy& copy) : copy_(copy) { copy_.Reset(TTextCopy::TEncoding::Cp1252); }
  void Write(std::string_view bytes) override { folder_.Fold(bytes, copy_); }

 private:
  TTextCopy& copy_;
  TBreakFolder folder_;
};

// Why a file does not open as a text.
struct TFileRefusal {
  bool Nul = false;          // a NUL byte at Offset
  std::size_t Offset = 0;
  std::size_t Line = 0;      // otherwise a character Windows-1252 lacks, on line Line (from 1)
  char32_t Character = 0;
};

// Reads a file as the text box's text. A file that is valid UTF-8 and holds
// at least one multi-byte sequence is read as UTF-8 (a leading byte order
// mark dropped); any other as Windows-1252 bytes. Breaks are folded. A NUL
// byte, or in UTF-8 a character Windows-1252 lacks, refuses the file.
// cancelled is asked, and progress(done, total) told, between blocks.
std::optional<TFileRefusal> ReadTextFile(const std::filesystem::path& path, TTextCopy& out,
                                         const std::function<bool()>& cancelled,
                                         const std::function<void(std::size_t, std::size_t)>& progress);

// Writes a Windows-1252 copy with CR LF for every "\n" into a file that
// replaces path once it is complete; cancelled or failed before that, the
// temporary file goes and an existing file stays whole.
void WriteTextFile(const std::filesystem::path& path, const TTextCopy& copy, const std::function<bool()>& cancelled,
                   const std::function<void(std::size_t, std::size_t)>& progress);

}  // namespace vestrane
