// VSNtextio.h - the text box's text in and out: the stream's source and
// sink for a run, and reading and writing text files.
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
#include "ui/VSNtextbuffer.h"

namespace vestrane {

// The stream's input from a text: read at any place by several threads,
// counting what has been read, and stopping the stream (ERunCancelled)
// once cancelled says so. Nothing may edit the text meanwhile.
class TBufferSource final : public TByteSource {
 public:
  TBufferSource(const TTextBuffer& text, std::function<bool()> cancelled, std::function<void(std::size_t)> progress);
  std::size_t Read(char* buffer, std::size_t size) override;
  bool ReadsAtAnyPlace() const noexcept override { return true; }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override;

 private:
  void Count(std::size_t bytes);

  const TTextBuffer& text_;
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
  void Fold(std::string_view bytes, TTextBuffer& out);

 private:
  bool afterCr_ = false;
};

// The stream's output appended to a text, its breaks folded.
class TBufferSink final : public TByteSink {
 public:
  explicit TBufferSink(TTextBuffer& text) : text_(text) {}
  void Write(std::string_view bytes) override { folder_.Fold(bytes, text_); }

 private:
  TTextBuffer& text_;
  TBreakFolder folder_;
};

// Why a file does not open as a text.
struct TFileRefusal {
  bool Nul = false;  // a NUL byte at Offset
  std::size_t Offset = 0;
  std::size_t Line = 0;  // otherwise a character Windows-1252 lacks, on line Line (from 1)
  char32_t Character = 0;
};

// Reads a file as the text box's text, appended to out (empty before). A file that is valid UTF-8 and holds
// at least one multi-byte sequence is read as UTF-8 (a leading byte order
// mark dropped); any other as Windows-1252 bytes. Breaks are folded. A NUL
// byte, or in UTF-8 a character Windows-1252 lacks, refuses the file.
// cancelled is asked, and progress(done, total) told, between blocks.
std::optional<TFileRefusal> ReadTextFile(const std::filesystem::path& path, TTextBuffer& out,
                                         const std::function<bool()>& cancelled,
                                         const std::function<void(std::size_t, std::size_t)>& progress);

// Writes a text with CR LF for every "\n" into a file that replaces path
// once it is complete; cancelled or failed before that, the temporary file
// goes and an existing file stays whole.
void WriteTextFile(const std::filesystem::path& path, const TTextBuffer& text, const std::function<bool()>& cancelled,
                   const std::function<void(std::size_t, std::size_t)>& progress);

}  // namespace vestrane
