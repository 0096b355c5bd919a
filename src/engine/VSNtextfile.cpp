// VSNtextfile.cpp - reading files whole and replacing them atomically (POSIX).
#include "engine/VSNtextfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <random>

namespace vestrane {
namespace {

namespace fs = std::filesystem;

std::string Reason(int error) {
  switch (error) {
    case ENOENT:
      return "Datei oder Ordner nicht gefunden";
    case EACCES:
    case EPERM:
      return "Zugriff verweigert";
    case EISDIR:
      return "Der Pfad ist ein Ordner";
    case ENOTDIR:
      return "Ein Teil des Pfades ist kein Ordner";
    case ENOSPC:
    case EDQUOT:
      return "Kein freier Speicherplatz mehr";
    case EROFS:
      return "Das Dateisystem ist schreibgeschützt";
    case EFBIG:
      return "Die Datei ist zu groß";
    case ENAMETOOLONG:
      return "Der Dateiname ist zu lang";
    case ELOOP:
      return "Zu viele symbolische Verknüpfungen";
    case EMFILE:
    case ENFILE:
      return "Zu viele offene Dateien";
    case ENOMEM:
      return "Nicht genügend Arbeitsspeicher";
    case EIO:
      return "Ein-/Ausgabefehler";
    case EBUSY:
      return "Die Datei wird gerade verwendet";
    default:
      return "Systemfehler " + std::to_string(error) + " (" + std::strerror(error) + ")";
  }
}

[[noreturn]] void Fail(const char* what, const fs::path& path, int error) {
  throw ETextFile("Die Datei „" + path.string() + "“ konnte nicht " + what + " werden: " + Reason(error) + ".");
}

[[noreturn]] void FailRead(const fs::path& path, int error) {
  Fail("gelesen", path, error);
}
[[noreturn]] void FailWrite(const fs::path& path, int error) {
  Fail("gespeichert", path, error);
}

// Closes a descriptor once, unless released.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const noexcept { return fd_; }
  // Closes now and returns the result of close().
  int Close() noexcept {
    const int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

// A name in dir that is not in use yet: ".<name>.<random>.tmp".
fs::path TempNameFor(const fs::path& dir, const fs::path& name) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  std::string temp(1, '.');
  temp.append(name.string());
  temp.push_back('.');
  for (int i = 0; i < 12; ++i) temp.push_back(kDigits[random() % 36]);
  temp.append(".tmp");
  return dir / temp;
}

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
  int error = 0;
  if (::fstat(fd_, &st) != 0) error = errno;
  else if (S_ISDIR(st.st_mode)) error = EISDIR;
  if (error != 0) {
    ::close(fd_);
    FailRead(path_, error);
  }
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

std::string ReadFileBytes(const fs::path& path) {
  TFileReader file(path);
  std::string bytes;
  try {
    bytes.reserve(file.SizeHint());
    char buffer[65536];
    while (const std::size_t n = file.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  } catch (const std::bad_alloc&) {
    FailRead(path, ENOMEM);
  }
  return bytes;
}

TMemoryDocument ReadTextFile(const fs::path& path) {
  return DocumentFromFileBytes(ReadFileBytes(path));
}

TAtomicFile::TAtomicFile(const fs::path& path) : path_(path), target_(path) {
  // A symbolic link stays a link: the file it names is the one replaced.
  struct stat st {};
  if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path resolved = fs::canonical(target_, ec);
    if (!ec) target_ = std::move(resolved);
  }
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) FailWrite(path_, EISDIR);
  if (target_.filename().empty()) FailWrite(path_, EISDIR);

  fs::path dir = target_.parent_path();
  if (dir.empty()) dir = ".";
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = TempNameFor(dir, target_.filename());
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    temp_.clear();
    FailWrite(path_, error);
  }

  if (exists) {
    // Keep the owner where allowed, then the permission bits (after chown,
    // which may clear set-id bits).
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd_, st.st_uid, st.st_gid);
    }
    if (::fchmod(fd_, st.st_mode & 07777) != 0) Abandon(errno);
  }
}

TAtomicFile::~TAtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void TAtomicFile::Abandon(int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  FailWrite(path_, error);
}

void TAtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) Abandon(EBADF);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Abandon(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TAtomicFile::Commit() {
  if (fd_ < 0) Abandon(EBADF);
  if (::fsync(fd_) != 0) Abandon(errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) Abandon(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Abandon(errno);
  temp_.clear();

  // Make the rename itself durable; a failure here no longer endangers the file.
  fs::path dir = target_.parent_path();
  if (dir.empty()) dir = ".";
  TFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.Get() >= 0) ::fsync(dirFd.Get());
}

void WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  TAtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

void WriteTextFile(const fs::path& path, const TMemoryDocument& doc) {
  WriteFileAtomically(path, FileBytesOf(doc));
}

}  // namespace vestrane
