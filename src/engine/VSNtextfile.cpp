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

std::string ReadFileBytes(const fs::path& path) {
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) FailRead(path, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) FailRead(path, errno);
  if (S_ISDIR(st.st_mode)) FailRead(path, EISDIR);
  std::string bytes;
  try {
    if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        FailRead(path, errno);
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    FailRead(path, ENOMEM);
  }
  return bytes;
}

TMemoryDocument ReadTextFile(const fs::path& path) {
  return DocumentFromFileBytes(ReadFileBytes(path));
}

void WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  // A symbolic link stays a link: the file it names is the one replaced.
  fs::path target = path;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = std::move(resolved);
  }
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) FailWrite(path, EISDIR);
  if (target.filename().empty()) FailWrite(path, EISDIR);

  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  fs::path temp;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = TempNameFor(dir, target.filename());
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) FailWrite(path, errno);
  TFd fd(raw);

  auto fail = [&](int error) {
    if (fd.Get() >= 0) fd.Close();
    ::unlink(temp.c_str());
    FailWrite(path, error);
  };

  if (exists) {
    // Keep the owner where allowed, then the permission bits (after chown,
    // which may clear set-id bits).
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd.Get(), st.st_uid, st.st_gid);
    }
    if (::fchmod(fd.Get(), st.st_mode & 07777) != 0) fail(errno);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.Get()) != 0) fail(errno);
  if (fd.Close() != 0) fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno);

  // Make the rename itself durable; a failure here no longer endangers the file.
  TFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.Get() >= 0) ::fsync(dirFd.Get());
}

void WriteTextFile(const fs::path& path, const TMemoryDocument& doc) {
  WriteFileAtomically(path, FileBytesOf(doc));
}

}  // namespace vestrane
