// VSNtextfile.cpp - reading files whole and replacing them atomically (POSIX).
#include "engine/VSNtextfile.h"

#include "engine/VSNerrno.h"
#include "engine/VSNprocess.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <optional>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>

namespace vestrane {

ETextFile::ETextFile(bool saving, std::filesystem::path path, int error, std::string reason, bool inFolder)
    : Exception(inFolder ? "Im Ordner „" + path.string() + "“ kann keine Datei angelegt werden: " + reason + "."
                         : "Die Datei „" + path.string() + "“ konnte nicht " + (saving ? "gespeichert" : "gelesen") +
                               " werden: " + reason + "."),
      saving_(saving),
      path_(std::move(path)),
      error_(error),
      reason_(std::move(reason)),
      inFolder_(inFolder) {}

namespace {

namespace fs = std::filesystem;

// A reason of this program's own for a file that cannot be saved.
[[noreturn]] void FailSave(const fs::path& path, const std::string& reason) {
  // Error number 0 marks a refusal that has no errno behind it.
  throw ETextFile(true, path, 0, reason);
}

[[noreturn]] void FailRead(const fs::path& path, int error) {
  throw ETextFile(false, path, error, ErrnoText(error));
}
[[noreturn]] void FailWrite(const fs::path& path, int error) {
  throw ETextFile(true, path, error, ErrnoText(error));
}

int SystemOpenAt(int dirFd, const char* name, int flags, mode_t mode) {
  return ::openat(dirFd, name, flags, mode);
}

// openat takes its mode as a variadic argument, so it goes through a wrapper with four fixed
// parameters; the other calls fit the table as they are.
constexpr TFileSystemCalls kSystemCalls{SystemOpenAt, ::write, ::fsync, ::linkat, ::renameat, ::unlinkat};
std::atomic<const TFileSystemCalls*> gCalls{&kSystemCalls};

const TFileSystemCalls& Calls() noexcept {
  return *gCalls.load(std::memory_order_relaxed);
}

// When process pid started, in clock ticks after the boot (the 22nd field of
// /proc/PID/stat), or 0 when there is no such process. With the pid it
// names a process for good: a pid used again gets a later start.
std::uint64_t StartOf(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return 0;
  const std::string_view stat(buffer, static_cast<std::size_t>(n));
  // The name in parentheses may hold anything; the fields follow the last ')'.
  std::size_t at = stat.rfind(')');
  if (at == std::string_view::npos) return 0;
  for (int field = 2; field < 22; ++field) {
    at = stat.find(' ', at + 1);
    if (at == std::string_view::npos) return 0;
  }
  std::uint64_t start = 0;
  std::from_chars(stat.data() + at + 1, stat.data() + stat.size(), start);
  return start;
}

constexpr std::string_view kTemporaryPrefix = ".vestrane-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// A name in the folder that is not in use yet, short enough beside any file
// name: .vestrane-PID-START-RANDOM.tmp, naming the process that writes it.
std::string TemporaryName() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  const pid_t pid = ::getpid();
  std::string temp(kTemporaryPrefix);
  temp += std::to_string(pid) + "-" + std::to_string(StartOf(pid)) + "-";
  for (int i = 0; i < 12; ++i) temp.push_back(kDigits[random() % 36]);
  temp.append(kTemporarySuffix);
  return temp;
}

// The process a temporary file's name gives, if it is one of ours.
struct TWriter {
  pid_t Pid = 0;
  std::uint64_t Start = 0;
};
std::optional<TWriter> WriterOf(std::string_view name) {
  if (name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size() ||
      name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
      name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) {
    return std::nullopt;
  }
  name.remove_prefix(kTemporaryPrefix.size());
  TWriter writer;
  const char* end = name.data() + name.size();
  auto [afterPid, pidError] = std::from_chars(name.data(), end, writer.Pid);
  if (pidError != std::errc() || afterPid == end || *afterPid != '-' || writer.Pid <= 0) return std::nullopt;
  auto [afterStart, startError] = std::from_chars(afterPid + 1, end, writer.Start);
  if (startError != std::errc() || afterStart == end || *afterStart != '-') return std::nullopt;
  return writer;
}

// Removes the temporary files of ours in the folder whose writer is gone (a
// run killed with SIGKILL, or a crash): the name's process is not running,
// or its pid now belongs to a later process. A writer holds a lock on its
// file while it lives, which keeps its file also where the pid means another
// process (a writer in another pid namespace). Only the user's own regular
// files go.
void RemoveStaleTemporaries(int dirFd) {
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* const list = ::fdopendir(listFd);
  if (list == nullptr) {
    ::close(listFd);
    return;
  }
  while (const dirent* entry = ::readdir(list)) {
    const std::optional<TWriter> writer = WriterOf(entry->d_name);
    if (!writer || StartOf(writer->Pid) == writer->Start) continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      Calls().UnlinkAt(dirFd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(list);
}

// The umask, read from /proc where it can be: umask() can only tell it by
// changing it for every thread of the process for a moment.
mode_t CurrentUmask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[4096];
    std::size_t size = 0;
    // Reads until the end, an error or 4095 bytes, since one read may return only part of the
    // text.
    for (ssize_t n; size < sizeof buffer - 1 && (n = ::read(fd, buffer + size, sizeof buffer - 1 - size)) > 0;) {
      size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const std::string_view status(buffer, size);
    const std::size_t at = status.find("\nUmask:\t");
    if (at != std::string_view::npos) {
      mode_t mask = 0;
      // The searched label is 8 characters long, so the octal digits begin at + 8. "0022" gives 0,
      // 0, 2, 18, which is 022, and a new file then gets 0666 & ~022 = 0644.
      for (std::size_t i = at + 8; i < size && buffer[i] >= '0' && buffer[i] <= '7'; ++i) {
        mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(buffer[i] - '0'));
      }
      return mask & 0777;
    }
  }
  // While the mask is swapped, files created by other threads get fewer permissions than usual for
  // group and others, not more.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

// Folder and name of a path: "a/b" gives "a" and "b", "b" gives "." and "b".
struct TSplitPath {
  std::string Folder;
  std::string Name;
};
// Splits at the last slash. "/b" gives "/" and "b", keeping the root as folder; "a/" gives "a" and
// an empty name, which the callers refuse as a folder.
TSplitPath SplitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string(1, '.'), std::string(path)};
  return {std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

// The descriptor a path names: /dev/fd/N, /proc/self/fd/N,
// /proc/thread-self/fd/N or /proc/PID/fd/N of this process (what a shell's
// process substitution gives), /dev/stdout or /dev/stderr; else -1. Opening
// such a path would open anew what the descriptor is open on, and a pipe's
// link points to nothing.
int DescriptorNamedBy(std::string_view path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                        std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
    if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = path.substr(prefix.size());
    int fd = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9' || fd > (INT_MAX - 9) / 10) return -1;
      fd = fd * 10 + (c - '0');
    }
    return fd;
  }
  return -1;
}

// Whether the user may write to the file name in the folder: the access
// rules (modes, ACLs) for an ordinary user; for root, who may write to any
// file, whether any write permission bit is set, since a file without one
// was made read-only on purpose.
bool MayWrite(int dirFd, const std::string& name, const struct stat& st) {
  if (::geteuid() == 0) return (st.st_mode & 0222) != 0;
  return ::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

constexpr int kMaxLinks = 40;
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

TMemoryDocument DocumentFromFileBytes(std::string_view bytes) {
  return TMemoryDocument::FromText(bytes);
}

std::string FileBytesOf(const TMemoryDocument& doc) {
  return doc.ToText();
}

TFileReader::TFileReader(const fs::path& path) : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) FailRead(path_, errno);
  struct stat st {};
  // The error is kept in a variable because close may change errno. The descriptor is closed by
  // hand, as the destructor does not run for an object whose constructor throws.
  int error = 0;
  if (::fstat(fd_, &st) != 0) error = errno;
  else if (S_ISDIR(st.st_mode)) error = EISDIR;
  if (error != 0) {
    ::close(fd_);
    FailRead(path_, error);
  }
  // Only a hint for reserving memory: it is left unset for pipes, devices and files that report
  // size 0, so readers must go on until Read returns 0.
  if (S_ISREG(st.st_mode) && st.st_size > 0) sizeHint_ = static_cast<std::size_t>(st.st_size);
}

TFileReader::~TFileReader() {
  ::close(fd_);
}

std::size_t TFileReader::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) FailRead(path_, errno);
  }
}

// pread leaves the descriptor's own offset alone, so threads can call this at once and beside
// Read. Short reads are continued, so a result below size means the end of the file was reached.
std::size_t TFileReader::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n == 0) break;
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      FailRead(path_, errno);
    }
  }
  return done;
}

std::string ReadFileBytes(const fs::path& path) {
  TFileReader file(path);
  std::string bytes;
  try {
    bytes.reserve(file.SizeHint());
    char buffer[65536];
    while (const std::size_t n = file.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported like any other read failure, so callers have one exception
    // type to handle for it.
    FailRead(path, ENOMEM);
  }
  return bytes;
}

TMemoryDocument ReadTextFile(const fs::path& path) {
  return DocumentFromFileBytes(ReadFileBytes(path));
}

const TFileSystemCalls& SystemFileCalls() noexcept {
  return kSystemCalls;
}

void OverrideFileSystemCallsForTests(const TFileSystemCalls* calls) noexcept {
  // Only the pointer is kept, so the table must outlive its use; null restores the system calls.
  gCalls.store(calls != nullptr ? calls : &kSystemCalls);
}

TAtomicFile::TAtomicFile(const fs::path& path, TReplace replace) : path_(path) {
  try {
    if (const int named = DescriptorNamedBy(path.string()); named >= 0) {
      WriteIntoDescriptor(named);
      return;
    }
    auto [folder, name] = SplitPath(path.string());
    if (name.empty() || name == "." || name == "..") FailWrite(path_, EISDIR);
    dirFd_ = ::open(folder.c_str(), kOpenFolder);
    if (dirFd_ < 0) FailWrite(path_, errno);

    // Each link is read and its target looked up relative to the folder it
    // lies in, so that what is checked is what is written.
    struct stat st {};
    bool exists = true;
    for (int links = 0;; ++links) {
      if (::fstatat(dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) FailWrite(path_, errno);
        if (links > 0) FailSave(path_, std::string(kReasonDanglingLink));
        exists = false;
        break;
      }
      if (!S_ISLNK(st.st_mode)) break;
      if (links == kMaxLinks) FailWrite(path_, ELOOP);
      struct stat dir {};
      if (::fstat(dirFd_, &dir) != 0) FailWrite(path_, errno);
      // The kernel's rule for protected symlinks, also for the last step.
      if ((dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0 && st.st_uid != ::geteuid() &&
          st.st_uid != dir.st_uid) {
        FailSave(path_, std::string(kReasonForeignLink));
      }
      char target[PATH_MAX];
      const ssize_t length = ::readlinkat(dirFd_, name.c_str(), target, sizeof target);
      if (length < 0) FailWrite(path_, errno);
      if (length == 0 || static_cast<std::size_t>(length) >= sizeof target) FailWrite(path_, ENAMETOOLONG);
      const std::string next(target, static_cast<std::size_t>(length));
      TSplitPath split = SplitPath(next);
      folder = std::move(split.Folder);
      name = std::move(split.Name);
      if (name.empty() || name == "." || name == "..") FailWrite(path_, EISDIR);
      const int nextFd = ::openat(next[0] == '/' ? AT_FDCWD : dirFd_, folder.c_str(), kOpenFolder);
      if (nextFd < 0 && errno == ENOENT) FailSave(path_, std::string(kReasonDanglingLink));
      if (nextFd < 0) FailWrite(path_, errno);
      ::close(dirFd_);
      dirFd_ = nextFd;
    }
    name_ = name;
    folder_ = folder;

    if (!exists) {
      mode_ = 0666 & ~CurrentUmask();
    } else if (S_ISREG(st.st_mode)) {
      if (replace == TReplace::Writable && !MayWrite(dirFd_, name_, st)) FailSave(path_, std::string(kReasonWriteProtected));
      mode_ = st.st_mode & 07777;
      uid_ = st.st_uid;
      gid_ = st.st_gid;
      chown_ = st.st_uid != ::geteuid() || st.st_gid != ::getegid();
    } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      direct_ = true;
      fd_ = Calls().OpenAt(dirFd_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0);
      if (fd_ < 0) FailWrite(path_, errno);
      struct stat opened {};
      if (::fstat(fd_, &opened) != 0) FailWrite(path_, errno);
      if ((opened.st_mode & S_IFMT) != (st.st_mode & S_IFMT) || opened.st_rdev != st.st_rdev) FailWrite(path_, EBUSY);
      return;
    } else if (S_ISSOCK(st.st_mode)) {
      direct_ = true;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string through = "/proc/self/fd/" + std::to_string(dirFd_) + "/" + name_;
      const std::string& socketPath = through.size() < sizeof address.sun_path ? through : path_.string();
      if (socketPath.size() >= sizeof address.sun_path) FailWrite(path_, ENAMETOOLONG);
      std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
      fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd_ < 0) FailWrite(path_, errno);
      if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) FailWrite(path_, errno);
      return;
    } else if (S_ISDIR(st.st_mode)) {
      FailWrite(path_, EISDIR);
    } else {
      FailSave(path_, std::string(kReasonNoFile));
    }
    CreateTemporary();
  } catch (...) {
    Discard();
    throw;
  }
}

void TAtomicFile::WriteIntoDescriptor(int named) {
  const int flags = ::fcntl(named, F_GETFL);
  if (flags < 0) FailWrite(path_, errno);
  if ((flags & O_ACCMODE) == O_RDONLY) FailSave(path_, std::string(kReasonReadOnlyDescriptor));
  struct stat st {};
  if (::fstat(named, &st) != 0) FailWrite(path_, errno);
  if (S_ISDIR(st.st_mode)) FailWrite(path_, EISDIR);
  fd_ = ::fcntl(named, F_DUPFD_CLOEXEC, 3);
  if (fd_ < 0) FailWrite(path_, errno);
  direct_ = true;
}

void TAtomicFile::CreateTemporary() {
  RemoveStaleTemporaries(dirFd_);
  // Unnamed and 0600 from the start where the file system allows it. The
  // lock held on it while this process lives tells others it is in use.
  fd_ = Calls().OpenAt(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    unnamed_ = true;
    ::flock(fd_, LOCK_EX | LOCK_NB);
    return;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TemporaryName();
    fd_ = Calls().OpenAt(dirFd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_EX | LOCK_NB);
      temp_ = temp;
      cleanup_ = RegisterTemporary(dirFd_, temp_.c_str());
      return;
    }
    if (errno != EEXIST) break;
  }
  // The folder refuses new files: it is named, not the file.
  const int error = errno;
  if (error == EACCES || error == EPERM || error == EROFS) {
    std::error_code unknown;
    fs::path folder = folder_ == "." ? fs::current_path(unknown) : fs::path(folder_);
    if (folder.empty()) folder = folder_;
    throw ETextFile(true, folder, error, ErrnoText(error), true);
  }
  FailWrite(path_, error);
}

void TAtomicFile::NameTemporary() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TemporaryName();
    int linked = Calls().LinkAt(AT_FDCWD, self.c_str(), dirFd_, temp.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc the first way fails with ENOENT, so the descriptor itself is linked instead.
    if (linked != 0 && errno == ENOENT) linked = Calls().LinkAt(fd_, "", dirFd_, temp.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      temp_ = temp;
      unnamed_ = false;
      cleanup_ = RegisterTemporary(dirFd_, temp_.c_str());
      return;
    }
    if (errno != EEXIST) break;
  }
  Abandon(errno);
}

TAtomicFile::~TAtomicFile() {
  Discard();
}

// Can be called repeatedly, since each field is reset. The temporary is removed before dirFd_ is
// closed, because its name is relative to that folder.
void TAtomicFile::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) Calls().UnlinkAt(dirFd_, temp_.c_str(), 0);
  temp_.clear();
  UnregisterTemporary(cleanup_);
  cleanup_ = -1;
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
}

// The error arrives by value, so callers' errno is read before the calls in Discard can change it.
void TAtomicFile::Abandon(int error) {
  Discard();
  FailWrite(path_, error);
}

void TAtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) Abandon(EBADF);
  while (!bytes.empty()) {
    const ssize_t n = Calls().Write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Abandon(errno);
    }
    // A write may take only part: of 10 bytes with 4 written, the next round offers the remaining
    // 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TAtomicFile::Commit() {
  if (fd_ < 0) Abandon(EBADF);
  if (direct_) {
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR) Abandon(errno);
    Discard();
    return;
  }
  Place(true);
}

bool TAtomicFile::CommitNew(bool ownerOnly) {
  if (fd_ < 0) Abandon(EBADF);
  if (direct_) {
    Discard();
    return false;  // a device, FIFO or socket is there
  }
  if (ownerOnly) {
    mode_ = 0600;
    chown_ = false;
  }
  return Place(false);
}

bool TAtomicFile::Place(bool replace) {
  // The owner where allowed, then the mode (chown may clear set-id bits).
  if (chown_) {
    [[maybe_unused]] const int ignored = ::fchown(fd_, uid_, gid_);
  }
  if (::fchmod(fd_, mode_) != 0) Abandon(errno);
  if (Calls().Fsync(fd_) != 0) Abandon(errno);
  if (unnamed_) NameTemporary();
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0 && errno != EINTR) Abandon(errno);
  if (replace) {
    if (Calls().RenameAt(dirFd_, temp_.c_str(), dirFd_, name_.c_str()) != 0) Abandon(errno);
  } else {
    // A hard link, unlike rename, fails where the name is taken.
    if (Calls().LinkAt(dirFd_, temp_.c_str(), dirFd_, name_.c_str(), 0) != 0) {
      if (errno != EEXIST) Abandon(errno);
      Discard();
      return false;
    }
    Calls().UnlinkAt(dirFd_, temp_.c_str(), 0);
  }
  temp_.clear();
  UnregisterTemporary(cleanup_);
  cleanup_ = -1;
  // Makes the new name durable; a failure here no longer endangers the file.
  Calls().Fsync(dirFd_);
  Discard();
  return true;
}

void WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  // If Write or Commit throws, the temporary is discarded, and a regular file at the target keeps
  // its old contents unless the rename was already done.
  TAtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

void WriteTextFile(const fs::path& path, const TMemoryDocument& doc) {
  WriteFileAtomically(path, FileBytesOf(doc));
}

}  // namespace vestrane
