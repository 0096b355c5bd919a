// VSNtextfile.h - reading and writing texts as files: the bytes unchanged,
// CR LF, a lone CR and a lone LF each one line break on reading, CR LF on
// writing, and nothing else (no byte order mark, no conversion).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/VSNdocument.h"
#include "framework/VSNcomponent.h"

namespace vestrane {

// A file that cannot be read or written; the message is German and names the file.
class ETextFile : public Exception {
 public:
  using Exception::Exception;
};

// A file read piece by piece. Failure raises ETextFile.
class TFileReader {
 public:
  explicit TFileReader(const std::filesystem::path& path);
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  // Reads up to size bytes into buffer; 0 at the end of the file.
  std::size_t Read(char* buffer, std::size_t size);
  // The size of a regular file when it was opened, 0 for anything else.
  std::size_t SizeHint() const noexcept { return sizeHint_; }

 private:
  std::filesystem::path path_;
  int fd_;
  std::size_t sizeHint_ = 0;
};

// A file written piece by piece into a temporary file beside path, which
// replaces path on Commit once it is complete and synced, so that a failure
// leaves an existing file whole. An existing file keeps its permissions; a
// symbolic link is followed and the file it names is replaced. Until Commit
// succeeds, a failure or the destructor removes the temporary file. Failure
// raises ETextFile.
class TAtomicFile {
 public:
  explicit TAtomicFile(const std::filesystem::path& path);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  void Write(std::string_view bytes);
  void Commit();
  // The temporary file while it exists (for a signal handler that removes it).
  const std::filesystem::path& TempPath() const noexcept { return temp_; }

 private:
  [[noreturn]] void Abandon(int error);

  std::filesystem::path path_;    // as given, for messages
  std::filesystem::path target_;  // the file replaced
  std::filesystem::path temp_;
  int fd_ = -1;
};

// The document that a file's bytes make.
TMemoryDocument DocumentFromFileBytes(std::string_view bytes);
// The bytes a document is saved as.
std::string FileBytesOf(const TMemoryDocument& doc);

// The bytes of the whole file. Failure raises ETextFile.
std::string ReadFileBytes(const std::filesystem::path& path);
// The document of the whole file. Failure raises ETextFile.
TMemoryDocument ReadTextFile(const std::filesystem::path& path);
// Writes bytes to a temporary file beside path and renames it over path once
// it is complete and synced, so that a failure leaves an existing file whole.
// An existing file keeps its permissions; a symbolic link is followed and the
// file it names is replaced. Failure raises ETextFile.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// WriteFileAtomically of FileBytesOf(doc).
void WriteTextFile(const std::filesystem::path& path, const TMemoryDocument& doc);

}  // namespace vestrane
