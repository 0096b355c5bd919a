// VSNedit.cpp - editing an encrypted text in the user's editor.
//
// The edit first locks FILE itself (its inode, so that another name for it
// does not get a second edit). The decrypted text goes, as UTF-8, into a new
// folder of mode 0700 in memory-backed storage where there is some, as a file
// created 0600 and exclusively. The editor runs as `sh -c '$EDITOR "$@"'`, so
// the variable may hold arguments (as git and crontab take it), with the
// options that keep the traces of known editors out of the home folder.
// After the editor, the folder is removed whole, every file in it overwritten
// first, on every path; a signal that ends the program first stops the
// editor, then cleans up and ends the program by the same signal. FILE is
// replaced only when it still holds what was read. Only a run killed with
// SIGKILL cannot clean up: the folder's name carries a key of FILE, so the
// next edit of FILE, holding the lock, knows the folder for a leftover and
// removes it.
#include "cli/VSNedit.h"
#include "cli/VSNi18n.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/VSNcp1252.h"
#include "engine/VSNengine.h"
#include "engine/VSNplausible.h"
#include "engine/VSNtextfile.h"
#include "framework/VSNwipe.h"

extern char** environ;

namespace vestrane::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderPrefix = "vestrane-edit.";

// ---------------------------------------------------------------------------
// Signals: noted by the handler, acted on by the program
// ---------------------------------------------------------------------------

volatile std::sig_atomic_t gSignal = 0;

extern "C" void NoteSignal(int signal) {
  gSignal = signal;
}

// A signal that arrived: the edit stops, cleans up and the program ends by it.
struct TSignalled {
  int Signal;
};

void CheckSignal() {
  if (gSignal != 0) throw TSignalled{gSignal};
}

// While it lives, SIGINT, SIGTERM and SIGHUP are noted instead of ending the
// program at once, and interrupt blocking calls (no SA_RESTART); SIGINT and
// SIGQUIT can be ignored while the editor runs, since the terminal sends
// Ctrl+C and Ctrl+\ to the editor too, which uses them itself.
class TSignalGuard {
 public:
  TSignalGuard() {
    gSignal = 0;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      ::sigaction(kSignals[i], nullptr, &previous_[i]);
      // A signal the caller ignores stays ignored.
      if (previous_[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &action, nullptr);
    }
  }
  ~TSignalGuard() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  TSignalGuard(const TSignalGuard&) = delete;
  TSignalGuard& operator=(const TSignalGuard&) = delete;

  void IgnoreInterrupts(bool ignore) {
    struct sigaction action {};
    action.sa_handler = ignore ? SIG_IGN : NoteSignal;
    sigemptyset(&action.sa_mask);
    if (previous_[0].sa_handler != SIG_IGN) ::sigaction(SIGINT, &action, nullptr);
    if (ignore) {
      ::sigaction(SIGQUIT, &action, &quit_);
    } else {
      ::sigaction(SIGQUIT, &quit_, nullptr);
    }
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[std::size(kSignals)] = {};
  struct sigaction quit_ {};
};

// ---------------------------------------------------------------------------
// Removing what holds plaintext
// ---------------------------------------------------------------------------

bool IsOwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// What a removal did: the regular files it overwrote and removed, and the
// first failure (0: none).
struct TRemoval {
  std::size_t Files = 0;
  int Error = 0;
  void Failed(int error) {
    if (Error == 0) Error = error;
  }
};

// Overwrites the regular file seen as name in folder with zeros and syncs it,
// so that no other link to it and no block of the disk keeps the text.
void Overwrite(int folder, const char* name, const struct stat& seen, TRemoval& removal) {
  int fd = ::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES && seen.st_uid == ::geteuid() &&
      ::fchmodat(folder, name, 0600, AT_SYMLINK_NOFOLLOW) == 0) {
    fd = ::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (fd < 0) return removal.Failed(errno);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == seen.st_ino && st.st_dev == seen.st_dev) {
    static const char kZeros[65536] = {};
    for (off_t left = st.st_size; left > 0;) {
      const ssize_t n = ::write(fd, kZeros, static_cast<std::size_t>(std::min<off_t>(left, sizeof kZeros)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        removal.Failed(n < 0 ? errno : EIO);
        break;
      }
      left -= n;
    }
    if (::fsync(fd) != 0) removal.Failed(errno);
  }
  ::close(fd);
}

// Removes the folder name in parent with all it holds, depth first, every
// regular file overwritten before it goes. Every step works on the folder's
// descriptor and follows no link, so nothing outside the folder is touched.
void RemoveTree(int parent, const char* name, TRemoval& removal, int depth = 0) {
  int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A folder the editor made unreadable (mode 0000, say) opens once it is ours again.
  struct stat seen {};
  if (folder < 0 && errno == EACCES && ::fstatat(parent, name, &seen, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(seen.st_mode) && seen.st_uid == ::geteuid() && ::fchmodat(parent, name, 0700, 0) == 0) {
    folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (folder < 0) {
    if (errno != ENOENT) removal.Failed(errno);
    return;
  }
  // A folder the editor made read-only must take removals.
  struct stat self {};
  if (::fstat(folder, &self) == 0 && self.st_uid == ::geteuid() && (self.st_mode & 0700) != 0700) {
    ::fchmod(folder, 0700);
  }
  std::vector<std::string> names;
  if (DIR* dir = ::fdopendir(::dup(folder))) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view entryName = entry->d_name;
      if (entryName != "." && entryName != "..") names.emplace_back(entryName);
    }
    ::closedir(dir);
  } else {
    removal.Failed(errno);
  }
  for (const std::string& entry : names) {
    struct stat st {};
    if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) removal.Failed(errno);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (depth < 64) {
        RemoveTree(folder, entry.c_str(), removal, depth + 1);
      } else {
        removal.Failed(ELOOP);
      }
      continue;
    }
    if (S_ISREG(st.st_mode)) Overwrite(folder, entry.c_str(), st, removal);
    if (::unlinkat(folder, entry.c_str(), 0) != 0) {
      removal.Failed(errno);
    } else if (S_ISREG(st.st_mode)) {
      ++removal.Files;
    }
  }
  ::close(folder);
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) removal.Failed(errno);
}

// ---------------------------------------------------------------------------
// The lock on FILE and what FILE was
// ---------------------------------------------------------------------------

// FNV-1a of text as 16 hex digits (not secret; it only has to be the same
// each time).
std::string HashOf(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

std::string ReadAll(int fd, const std::string& file) {
  std::string bytes;
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ETextFile(false, file, errno, std::strerror(errno));
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

[[noreturn]] void FailBusy(const std::string& file) {
  throw EEditFailure(Tr(N_("%1 is already being edited (by another vestrane-cli edit of the same file)."),
                        {Quoted(file)}));
}

// The lock of one edit of FILE, taken without waiting before anything else
// happens. It belongs to the file itself, so that a second edit under another
// name (a symbolic link, a linked folder, a hard link) is refused: an
// existing FILE is locked with flock on its own descriptor (where its file
// system has no flock, through a lock file named after its device and inode);
// a FILE that does not exist yet through a lock file named after its folder
// (links resolved) and name. Lock files lie in the private base folder. flock
// ends with the process, so a killed edit never blocks the next. Also holds
// FILE's bytes as they were when it was locked.
class TEditLock {
 public:
  TEditLock(const std::string& file, int baseFolder) : baseFolder_(baseFolder) {
    try {
      for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT) throw ETextFile(false, file, errno, std::strerror(errno));
        if (fd >= 0 ? LockExisting(file, fd) : LockNew(file)) return;
        Release();
      }
    } catch (...) {
      Release();
      throw;
    }
    throw EEditFailure(Tr(N_("%1 keeps changing; the edit does not start."), {Quoted(file)}));
  }
  ~TEditLock() { Release(); }
  TEditLock(const TEditLock&) = delete;
  TEditLock& operator=(const TEditLock&) = delete;

  bool Exists() const { return exists_; }
  // Names FILE (not its path) in the names of the private folders.
  const std::string& Key() const { return key_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  void Release() noexcept {
    // A lock file goes while it is still locked: whoever locks it next sees
    // that it is no longer the one named and starts again.
    if (!lockName_.empty()) ::unlinkat(baseFolder_, lockName_.c_str(), 0);
    lockName_.clear();
    if (lockFd_ >= 0 && lockFd_ != fileFd_) ::close(lockFd_);
    if (fileFd_ >= 0) ::close(fileFd_);
    lockFd_ = fileFd_ = -1;
  }

  // Locks the lock file of key_; false when it was replaced meanwhile.
  bool LockInBase(const std::string& file) {
    const std::string name = std::string(kFolderPrefix) + key_ + ".lock";
    const int fd = ::openat(baseFolder_, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) FailLock(file, errno);
    // In /dev/shm, which all share, another user's file of that name is no
    // lock of ours.
    struct stat owner {};
    if (::fstat(fd, &owner) != 0 || owner.st_uid != ::geteuid()) {
      ::close(fd);
      FailLock(file, EPERM);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) FailBusy(file);
      FailLock(file, error);
    }
    struct stat locked {}, named {};
    if (::fstat(fd, &locked) != 0 || ::fstatat(baseFolder_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        locked.st_ino != named.st_ino || locked.st_dev != named.st_dev) {
      ::close(fd);
      return false;
    }
    lockFd_ = fd;
    lockName_ = name;
    return true;
  }

  // False when FILE was replaced between the open and the lock.
  bool LockExisting(const std::string& file, int fd) {
    fileFd_ = fd;
    struct stat opened {}, now {};
    if (::fstat(fd, &opened) != 0) throw ETextFile(false, file, errno, std::strerror(errno));
    if (!S_ISREG(opened.st_mode)) {
      throw EEditFailure(Tr(N_("%1 is not a regular file; edit only edits files."), {Quoted(file)}));
    }
    key_ = "i";
    key_ += HashOf(std::to_string(opened.st_dev) + ":" + std::to_string(opened.st_ino));
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lockFd_ = fd;
    } else if (errno == EWOULDBLOCK) {
      FailBusy(file);
    } else if (!LockInBase(file)) {
      return false;
    }
    if (::stat(file.c_str(), &now) != 0 || now.st_dev != opened.st_dev || now.st_ino != opened.st_ino) return false;
    exists_ = true;
    bytes_ = ReadAll(fd, file);
    return true;
  }

  // False when the lock file changed or FILE was made while it was locked.
  bool LockNew(const std::string& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0) ReadFileBytes(file);  // a dangling link: its own message
    const fs::path path(file);
    const std::string folderName = path.has_parent_path() ? path.parent_path().string() : ".";
    char* resolved = ::realpath(folderName.c_str(), nullptr);
    if (resolved == nullptr) throw ETextFile(true, file, errno, std::strerror(errno));
    key_ = "n";
    key_ += HashOf(std::string(resolved) + "/" + path.filename().string());
    std::free(resolved);
    if (!LockInBase(file)) return false;
    if (::lstat(file.c_str(), &st) == 0) return false;  // locked as a file next time
    exists_ = false;
    return true;
  }

  [[noreturn]] static void FailLock(const std::string& file, int error) {
    throw EEditFailure(Tr(N_("%1 cannot be locked for the edit: %2."), {Quoted(file), ErrnoReason(error)}));
  }

  int baseFolder_;
  int fileFd_ = -1;  // FILE, when it exists
  int lockFd_ = -1;  // what holds the lock: FILE or a lock file
  std::string lockName_;  // the lock file in the base folder, when there is one
  std::string key_;
  std::string bytes_;
  bool exists_ = false;
};

// ---------------------------------------------------------------------------
// The private folder
// ---------------------------------------------------------------------------

// Removes what earlier edits of the same FILE left: the lock is held, so a
// folder with its key belongs to a run that was killed.
void RemoveLeftovers(int base, const std::string& baseName, const std::string& key, const TEditRequest& request) {
  DIR* dir = ::fdopendir(::dup(base));
  if (dir == nullptr) return;
  const std::string prefix = std::string(kFolderPrefix) + key + ".";
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.rfind(prefix, 0) == 0 && IsOwnFolder(baseName + "/" + std::string(name))) found.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : found) {
    TRemoval removal;
    RemoveTree(base, name.c_str(), removal);
    if (removal.Error != 0) {
      request.Warn(Tr(N_("The remains of an interrupted edit of %1 in %2 cannot all be removed: %3."),
                      {Quoted(request.File), Quoted(baseName + "/" + name), ErrnoReason(removal.Error)}));
    } else {
      const std::string count = std::to_string(removal.Files);
      request.Warn(TrPlural("Removed the remains of an interrupted edit of %1 (%2 file).",
                            "Removed the remains of an interrupted edit of %1 (%2 files).", removal.Files,
                            {Quoted(request.File), count}));
    }
  }
}

// A file name without its ".vsn" (a name that is only ".vsn" keeps it).
std::string StemOf(const std::string& name) {
  const bool vsn = name.size() > 4 && name.compare(name.size() - 4, 4, ".vsn") == 0;
  return vsn ? name.substr(0, name.size() - 4) : name;
}

class TPrivateFolder {
 public:
  TPrivateFolder(const TEditRequest& request, const std::string& base, int baseFd, bool onDisk,
                 const std::string& key)
      : request_(request), baseFd_(baseFd) {
    RemoveLeftovers(baseFd, base, key, request);
    std::string pattern = base + "/" + std::string(kFolderPrefix) + key + "." + std::to_string(::getpid()) + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw EEditFailure(Tr(N_("No private folder can be created in the folder %1: %2."),
                            {Quoted(base), ErrnoReason(errno)}));
    }
    path_ = pattern;
    name_ = path_.substr(base.size() + 1);
    if (onDisk) {
      request.Warn(Tr(N_("Warning: no memory-backed storage found ($XDG_RUNTIME_DIR, /dev/shm); the plain text "
                         "lies on the disk in %1 while it is edited."),
                      {Quoted(path_)}));
    }
    // The text's name: FILE's without ".vsn", as a text file, so that the
    // editor picks a plain-text mode.
    text_ = path_ + "/" + StemOf(fs::path(request.File).filename().string()) + ".txt";
  }
  ~TPrivateFolder() {
    TRemoval removal;
    RemoveTree(baseFd_, name_.c_str(), removal);
    if (removal.Error != 0) {
      request_.Warn(Tr(N_("The private folder %1 cannot all be removed (%2); remove it yourself, it may hold the "
                          "plain text."),
                       {Quoted(path_), ErrnoReason(removal.Error)}));
    }
  }
  TPrivateFolder(const TPrivateFolder&) = delete;
  TPrivateFolder& operator=(const TPrivateFolder&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& Text() const { return text_; }

 private:
  const TEditRequest& request_;
  int baseFd_;
  std::string path_, name_, text_;
};

// ---------------------------------------------------------------------------
// Files and the editor
// ---------------------------------------------------------------------------

void WriteNew(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw EEditFailure(Tr(N_("The file %1 cannot be created: %2."), {Quoted(path), ErrnoReason(errno)}));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      throw EEditFailure(Tr(N_("The file %1 cannot be written: %2."), {Quoted(path), ErrnoReason(error)}));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

// The file's bytes; nothing when the editor removed it.
std::optional<std::string> ReadBack(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  SecureZero(buffer, sizeof buffer);
  ::close(fd);
  return bytes;
}

// The program's path as the shell finds it (empty: not found).
std::string FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  for (std::string_view rest = path; !rest.empty();) {
    const std::size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// $VISUAL, else $EDITOR, else editor, else vi, as crontab -e chooses.
std::string EditorCommand() {
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return FindProgram("editor").empty() ? "vi" : "editor";
}

// The options that keep an editor's traces of the text (histories of yanks
// and searches, undo, swap and backup files) inside the private folder or
// nowhere, for the editors known by the name of the program the command
// runs: its first word that is not "exec", "env" or an assignment, with
// every link resolved, so that editor and vi on Debian count as what their
// alternatives name. Nothing for other editors and for a command whose
// program is quoted or computed.
std::vector<std::string> TraceFreeOptions(const std::string& command) {
  std::string program;
  for (std::size_t at = 0; at < command.size();) {
    const std::size_t begin = command.find_first_not_of(" \t", at);
    if (begin == std::string::npos) break;
    const std::size_t end = std::min(command.find_first_of(" \t", begin), command.size());
    const std::string word = command.substr(begin, end - begin);
    at = end;
    if (word == "exec" || word == "env" || word.find('=') != std::string::npos) continue;
    if (word.find_first_of("'\"\\$`;&|<>(){}*?[") == std::string::npos) program = word;
    break;
  }
  const std::string found = program.empty() ? "" : FindProgram(program);
  char* resolved = found.empty() ? nullptr : ::realpath(found.c_str(), nullptr);
  if (resolved == nullptr) return {};
  const std::string name = fs::path(resolved).filename().string();
  std::free(resolved);
  // Vim: no viminfo (-i NONE, and viminfofile after the vimrc, which may
  // name one), no swap file from the start (-n holds against the vimrc), no
  // undo or backup file on writing; each setting alone, so that one a build
  // lacks does not stop the rest.
  if (name == "vim" || name.rfind("vim.", 0) == 0) {
    return {"-i", "NONE", "-n", "-c",
            "silent! set viminfo= | silent! set viminfofile=NONE | silent! set noundofile | "
            "silent! set nobackup nowritebackup | silent! set noswapfile"};
  }
  if (name == "nvim") {
    return {"-i", "NONE", "-n", "-c",
            "silent! set shada= | silent! set shadafile=NONE | silent! set noundofile | "
            "silent! set nobackup nowritebackup | silent! set noswapfile"};
  }
  // nano: no nanorc, so neither the search history, the positions log nor
  // backups into a folder elsewhere (Debian's /etc/nanorc sets historylog).
  if (name == "nano" || name == "rnano") return {"--ignorercfiles"};
  // Emacs: no init files (so no savehist, recentf or desktop), and no list of
  // auto-save files in ~/.emacs.d; backups and auto-saves stay beside the
  // text in the private folder.
  if (name.rfind("emacs", 0) == 0 && name.rfind("emacsclient", 0) != 0) {
    return {"-Q", "--eval", "(setq auto-save-list-file-prefix nil)"};
  }
  return {};
}

// Runs the editor on path and returns its wait status.
int RunEditor(const std::string& path, TSignalGuard& signals) {
  const std::string command = EditorCommand();
  const std::string script = command + " \"$@\"";
  std::vector<std::string> options = TraceFreeOptions(command);
  std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                             const_cast<char*>(command.c_str())};
  for (std::string& option : options) argv.push_back(option.data());
  argv.push_back(const_cast<char*>(path.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (const int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  signals.IgnoreInterrupts(true);
  pid_t child = -1;
  const int error = ::posix_spawn(&child, "/bin/sh", nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    signals.IgnoreInterrupts(false);
    throw EEditFailure(Tr(N_("The editor cannot be started: %1."), {ErrnoReason(error)}));
  }
  int status = 0;
  bool stopped = false;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, 0);
    if (done == child) break;
    if (done < 0 && errno != EINTR) break;
    // SIGTERM or SIGHUP for this program: the editor ends first, so that
    // its file can go.
    if (gSignal != 0 && !stopped) {
      ::kill(child, gSignal == SIGHUP ? SIGHUP : SIGTERM);
      stopped = true;
    }
  }
  signals.IgnoreInterrupts(false);
  CheckSignal();
  return status;
}

// "Line 3, column 7: the character 'Ω' (U+03A9) does not exist in Windows-1252."
std::string UnusableCharacterMessage(std::string_view text, const TUnmappable& where) {
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + where.Offset, '\n'));
  const std::size_t column = where.Offset - (text.rfind('\n', where.Offset == 0 ? 0 : where.Offset - 1) + 1);
  return UnusableCharacterText(line, column + 1, where);
}

// The text as the editor gets it: UTF-8 with LF line breaks.
std::string EditorText(const TMemoryDocument& plain) {
  // Reserved once for the longest result, so no plaintext is left behind in
  // a buffer it outgrew; each line's piece is wiped once appended.
  std::size_t most = 0;
  for (std::size_t i = 0; i < plain.Count(); ++i) most += 3 * plain.Line(i).size() + 1;
  std::string utf8;
  utf8.reserve(most);
  for (std::size_t i = 0; i < plain.Count(); ++i) {
    std::string piece = Cp1252ToUtf8(plain.Line(i));
    utf8 += piece;
    SecureZero(piece.data(), piece.size());
    if (i + 1 < plain.Count() || plain.EndsWithBreak()) utf8 += '\n';
  }
  return utf8;
}

// Asks on the terminal; yes only for an answer that says so (y or j).
bool AskYes(const TEditRequest& request, const std::string& question) {
  std::string answer;
  const bool asked = request.Terminal != nullptr && request.Terminal->ReadLine(question, answer);
  CheckSignal();
  return asked && !answer.empty() && (answer[0] == 'j' || answer[0] == 'J' || answer[0] == 'y' || answer[0] == 'Y');
}

// Wipes a string of plaintext when it goes out of scope.
class TWipeOnExit {
 public:
  explicit TWipeOnExit(std::string& text) : text_(text) {}
  ~TWipeOnExit() { SecureZero(text_.data(), text_.size()); }
  TWipeOnExit(const TWipeOnExit&) = delete;
  TWipeOnExit& operator=(const TWipeOnExit&) = delete;

 private:
  std::string& text_;
};

// Whether FILE, which existed when the edit locked it, still holds what it
// held then: its bytes decide, which no clock's granularity can fool.
bool StillAsLocked(const std::string& file, const TEditLock& lock) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool same = false;
  try {
    same = ReadAll(fd, file) == lock.Bytes();
  } catch (const ETextFile&) {
  }
  ::close(fd);
  return same;
}

// Saves the encrypted text beside FILE under a name nothing has: notes.vsn
// gives notes.edited.vsn, then notes.edited-2.vsn, ...; returns the name.
std::string KeepAside(const std::string& file, std::string_view bytes) {
  const fs::path path(file);
  const std::string filename = path.filename().string(), stem = StemOf(filename);
  const std::string extension = stem.size() < filename.size() ? ".vsn" : "";
  for (int n = 1; n <= 1000; ++n) {
    std::string name = stem + ".edited";
    if (n > 1) name.append("-").append(std::to_string(n));
    const fs::path candidate = path.parent_path() / (name + extension);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) == 0 || errno != ENOENT) continue;
    TAtomicFile out(candidate);
    out.Write(bytes);
    if (out.CommitNew(true)) return candidate.string();
  }
  throw EEditFailure(Tr(N_("No free name beside %1 for the edited text."), {Quoted(file)}));
}

int Edit(const TEditRequest& request, TSignalGuard& signals) {
  const std::string& file = request.File;
  bool onDisk = false;
  const std::string base = PrivateBaseFolder(onDisk);
  const int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) {
    throw EEditFailure(Tr(N_("No private folder can be created in the folder %1: %2."),
                          {Quoted(base), ErrnoReason(errno)}));
  }
  struct TCloseOnExit {
    int Fd;
    ~TCloseOnExit() { ::close(Fd); }
  } closeBase{baseFd};

  // First the lock, so that a second edit of FILE stops before it reads,
  // asks or makes anything.
  const TEditLock lock(file, baseFd);
  const bool exists = lock.Exists();

  TMemoryDocument encrypted;
  int algorithm = request.Algorithm;
  if (exists) {
    encrypted = DocumentFromFileBytes(lock.Bytes());
    const int named = IdentifyAlgorithm(encrypted);
    if (named == kNoAlgorithm) throw EEditFailure(SharedText(kMsgUnknownAlgorithm));
    if (algorithm != kNoAlgorithm && algorithm != named) {
      throw EEditFailure(Tr(N_("%1 is encrypted with %2, not with %3."),
                            {Quoted(file), AlgorithmInfo(named).TagName, AlgorithmInfo(algorithm).TagName}));
    }
    algorithm = named;
  } else if (algorithm == kNoAlgorithm) {
    throw EEditFailure(Tr(N_("%1 does not exist; for a new text edit needs the algorithm: -a ALGO."), {Quoted(file)}));
  }

  // A folder that takes no new file would lose the edit at the end: it is
  // named now, before the passphrase and the editor.
  {
    const TAtomicFile probe(file);
  }

  TSecret passphrase;
  request.ObtainPassphrase(!exists, passphrase);
  CheckSignal();

  TMemoryDocument plain;
  if (exists) {
    plain = encrypted;
    DecodeDocument(plain, algorithm, passphrase.View());
    if (!PlausibleText(plain) && !request.Force) {
      throw EEditFailure(Tr(N_("%1 The editor is not opened; with --force it is opened all the same."),
                            {SharedText(kMsgImplausibleText)}));
    }
  }
  std::string before = FileBytesOf(plain);
  const TWipeOnExit wipeBefore(before);

  const TPrivateFolder folder(request, base, baseFd, onDisk, lock.Key());
  {
    std::string text = EditorText(plain);
    WriteNew(folder.Text(), text);
    SecureZero(text.data(), text.size());
  }

  for (;;) {
    CheckSignal();
    const int status = RunEditor(folder.Text(), signals);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw EEditFailure(
          WIFEXITED(status)
              ? Tr(N_("The editor ended with the status %1; %2 stays unchanged."),
                   {std::to_string(WEXITSTATUS(status)), Quoted(file)})
              : Tr(N_("The editor ended by the signal %1; %2 stays unchanged."),
                   {std::to_string(WTERMSIG(status)), Quoted(file)}));
    }
    std::optional<std::string> edited = ReadBack(folder.Text());
    if (!edited) throw EEditFailure(Tr(N_("The edited text is missing; %1 stays unchanged."), {Quoted(file)}));

    TUnmappable where;
    std::optional<std::string> bytes = Utf8ToCp1252(*edited, &where);
    if (!bytes) {
      request.Warn(UnusableCharacterMessage(*edited, where));
      SecureZero(edited->data(), edited->size());
      if (AskYes(request, Tr(N_("Edit again? (y/n) ")))) continue;
      throw EEditFailure(Tr(N_("%1 stays unchanged."), {Quoted(file)}));
    }
    SecureZero(edited->data(), edited->size());

    TMemoryDocument changed = DocumentFromFileBytes(*bytes);
    SecureZero(bytes->data(), bytes->size());
    std::string after = FileBytesOf(changed);
    const TWipeOnExit wipeAfter(after);
    if (after == before) {
      request.Warn(exists ? Tr(N_("No changes; %1 stays unchanged."), {Quoted(file)})
                          : Tr(N_("No text; %1 was not created."), {Quoted(file)}));
      return 0;
    }
    // An editor that empties the file is more often a slip than the wish
    // for an empty text: saved only when the user says so.
    if (after.empty() &&
        !AskYes(request, Tr(N_("The edited text is empty. Save %1 with an empty text? (y/n, default n) "),
                            {Quoted(file)}))) {
      throw EEditFailure(Tr(N_("The edited text is empty; %1 stays unchanged."), {Quoted(file)}));
    }
    EncodeDocument(changed, algorithm, passphrase.View());
    CheckSignal();
    const std::string result = FileBytesOf(changed);
    // FILE is replaced only when it still holds what the edit began with:
    // a change another program made meanwhile is never overwritten.
    {
      TAtomicFile out(file);
      out.Write(result);
      if (exists ? StillAsLocked(file, lock) : out.CommitNew(false)) {
        if (exists) out.Commit();
        return 0;
      }
    }
    const std::string kept = KeepAside(file, result);
    throw EEditFailure(Tr(N_("%1 was changed by another program during the edit and stays as that program left it; "
                             "the edited text is kept, encrypted, in %2."),
                          {Quoted(file), Quoted(kept)}));
  }
}

}  // namespace

std::string PrivateBaseFolder(bool& onDisk) {
  onDisk = false;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    if (IsOwnFolder(runtime) && ::access(runtime, W_OK | X_OK) == 0) return runtime;
  }
  struct stat st {};
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK | X_OK) == 0) {
    return "/dev/shm";
  }
  onDisk = true;
  const char* temporary = std::getenv("TMPDIR");
  return temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
}

int RunEdit(const TEditRequest& request) {
  TSignalGuard signals;
  std::optional<int> signalled;
  int status = 1;
  try {
    status = Edit(request, signals);
  } catch (const TSignalled& s) {
    signalled = s.Signal;
  }
  // Everything that held the plaintext is gone here; a signal now ends the
  // program as it would have without the edit.
  if (signalled) {
    ::signal(*signalled, SIG_DFL);
    ::raise(*signalled);
  }
  return status;
}

}  // namespace vestrane::cli
