// VSNtextfile.h - reading and writing texts as files: the bytes unchanged,
// CR LF, a lone CR and a lone LF each one line break on reading, CR LF on
// writing, and nothing else (no byte order mark, no conversion).
#pragma once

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
