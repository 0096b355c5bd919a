// VSNtextfile.h - reading and writing texts as files: the bytes unchanged,
// CR LF, a lone CR and a lone LF each one line break on reading, CR LF on
// writing, and nothing else (no byte order mark, no conversion).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/VSNdocument.h"
#include "framework/VSNcomponent.h"

namespace vestrane {

// The reasons of this program's own why a file cannot be saved.
inline constexpr std::string_view kReasonDanglingLink = "Die symbolische Verknüpfung zeigt auf nichts";
inline constexpr std::string_view kReasonForeignLink =
    "Die symbolische Verknüpfung gehört einem anderen Benutzer und liegt in einem Ordner, in den alle schreiben "
    "dürfen";
inline constexpr std::string_view kReasonReadOnlyDescriptor = "Der Deskriptor ist nur zum Lesen geöffnet";
inline constexpr std::string_view kReasonWriteProtected = "Die Datei ist schreibgeschützt";
inline constexpr std::string_view kReasonNoFile =
    "Das Ziel ist weder eine gewöhnliche Datei noch ein Zeichengerät, eine FIFO oder ein Socket";

// A file that cannot be read or written; the message is German and names the
// file. Its parts stay apart for a program that words the message itself.
class ETextFile : public Exception {
 public:
  // inFolder: no file can be created in the folder path.
  ETextFile(bool saving, std::filesystem::path path, int error, std::string reason, bool inFolder = false);
  bool Saving() const noexcept { return saving_; }  // saving, else reading
  bool InFolder() const noexcept { return inFolder_; }
  const std::filesystem::path& Path() const noexcept { return path_; }
  // The system's error number, or 0 when the reason is one of this program's.
  int Error() const noexcept { return error_; }
  const std::string& Reason() const noexcept { return reason_; }  // German, no full stop

 private:
  bool saving_;
  std::filesystem::path path_;
  int error_;
  std::string reason_;
  bool inFolder_;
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
  // Reads up to size bytes found at offset, fewer only at the end of the
  // file, without moving where Read goes on; for a regular file, and safe on
  // several threads at once.
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size);
  // The size of a regular file when it was opened, 0 for anything else.
  std::size_t SizeHint() const noexcept { return sizeHint_; }

 private:
  std::filesystem::path path_;
  int fd_;
  std::size_t sizeHint_ = 0;
};

// The system calls through which TAtomicFile changes the file system; tests
// replace them to watch or fail single calls.
struct TFileSystemCalls {
  int (*OpenAt)(int dirFd, const char* name, int flags, mode_t mode);
  ssize_t (*Write)(int fd, const void* bytes, std::size_t size);
  int (*Fsync)(int fd);
  int (*LinkAt)(int fromDirFd, const char* from, int toDirFd, const char* to, int flags);
  int (*RenameAt)(int fromDirFd, const char* from, int toDirFd, const char* to);
  int (*UnlinkAt)(int dirFd, const char* name, int flags);
};
// The calls of the system.
const TFileSystemCalls& SystemFileCalls() noexcept;
// Makes TAtomicFile use calls (nullptr: the system's again).
void OverrideFileSystemCallsForTests(const TFileSystemCalls* calls) noexcept;

// A file written piece by piece. What happens depends on what path names:
// - a regular file, or nothing yet: the bytes go to a temporary file in the
//   same folder that only the owner can access from the moment it exists
//   (unnamed where the file system allows, so that a killed run leaves
//   nothing behind); on Commit it receives the final mode (the replaced
//   file's, with its owner where allowed, or 0666 less the umask), is synced
//   and renamed over path, and the folder is synced. The replaced file is a
//   new inode; a failure leaves the old file whole;
// - a character device, FIFO or socket: the bytes are written into it
//   directly (nothing is atomic there);
// - a symbolic link is followed to the regular file it names, which is
//   replaced and the link kept; a dangling link, a link in a sticky folder
//   writable by all that belongs neither to the user nor to the folder's
//   owner, a folder and anything else are refused;
// - a path that names a descriptor of this process (/dev/fd/N,
//   /proc/self/fd/N, /dev/stdout, ...): the bytes are written into that
//   descriptor, whatever it is open on (a pipe, a FIFO, a device, a file).
// Links are resolved through folder descriptors, never by a path resolved
// first and opened later. Until Commit succeeds, a failure or the
// destructor removes the temporary file. Failure raises ETextFile.
class TAtomicFile {
 public:
  // What an existing regular file must allow to be replaced.
  enum class TReplace {
    Any,       // whatever its mode
    Writable,  // only one its user may write to, as the shell and cp see it: the
               // access rules for an ordinary user, any write permission bit for root
  };
  explicit TAtomicFile(const std::filesystem::path& path, TReplace replace = TReplace::Any);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  void Write(std::string_view bytes);
  void Commit();
  // Commit that never replaces anything: the file gets path only where
  // nothing is yet (with mode 0600 when ownerOnly), else it is discarded and
  // the result is false.
  bool CommitNew(bool ownerOnly);
  // Whether the bytes go straight into a device, FIFO, socket or descriptor.
  bool IsDirect() const noexcept { return direct_; }

 private:
  [[noreturn]] void Abandon(int error);
  void Discard() noexcept;
  void CreateTemporary();
  void WriteIntoDescriptor(int named);
  void NameTemporary();
  // Gives the finished temporary file its mode and path: renamed over it, or
  // linked only where nothing is (false then).
  bool Place(bool replace);

  std::filesystem::path path_;  // as given, for messages
  int dirFd_ = -1;              // the folder of the file replaced
  std::string name_;            // its name there
  std::string folder_;          // the folder as named, for messages
  std::string temp_;            // the temporary file's name there, once it has one
  int cleanup_ = -1;            // its registration for ending signals
  int fd_ = -1;
  bool direct_ = false;
  bool unnamed_ = false;  // created with O_TMPFILE, not linked yet
  mode_t mode_ = 0;       // the final mode
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool chown_ = false;
};

// The document that a file's bytes make.
TMemoryDocument DocumentFromFileBytes(std::string_view bytes);
// The bytes a document is saved as.
std::string FileBytesOf(const TMemoryDocument& doc);

// The bytes of the whole file. Failure raises ETextFile.
std::string ReadFileBytes(const std::filesystem::path& path);
// The document of the whole file. Failure raises ETextFile.
TMemoryDocument ReadTextFile(const std::filesystem::path& path);
// Writes bytes to path through a TAtomicFile (so by its rules). Failure
// raises ETextFile.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// WriteFileAtomically of FileBytesOf(doc).
void WriteTextFile(const std::filesystem::path& path, const TMemoryDocument& doc);

}  // namespace vestrane
