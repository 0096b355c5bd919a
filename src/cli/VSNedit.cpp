// VSNedit.cpp - editing an encrypted text in the user's editor.
//
// The decrypted text goes, as UTF-8, into a new folder of mode 0700 in
// memory-backed storage where there is some, as a file created 0600 and
// exclusively. The editor runs as `sh -c '$EDITOR "$@"'`, so the variable may
// hold arguments (as git and crontab take it). After the editor, the folder is
// overwritten and removed on every path; a signal that ends the program first
// stops the editor, then cleans up and ends the program by the same signal.
// Only a run killed with SIGKILL cannot clean up: the folder's name carries a
// key of FILE and the process number, so the next edit of FILE recognises the
// leftover of a process that is gone and removes it.
#include "cli/VSNedit.h"
#include "cli/VSNi18n.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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
// The private folder
// ---------------------------------------------------------------------------

bool IsOwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Overwrites a regular file with zeros, syncs it and removes it.
void Shred(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      static const char kZeros[4096] = {};
      for (off_t left = st.st_size; left > 0;) {
        const ssize_t n = ::write(fd, kZeros, static_cast<std::size_t>(std::min<off_t>(left, sizeof kZeros)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        left -= n;
      }
      ::fsync(fd);
    }
    ::close(fd);
  }
  if (::unlinkat(folder, name, 0) != 0 && errno == EISDIR) ::unlinkat(folder, name, AT_REMOVEDIR);
}

// Overwrites and removes every file in the folder (editors leave backup and
// swap files beside the text), then the folder.
void RemoveFolder(const std::string& path) {
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder >= 0) {
    if (DIR* dir = ::fdopendir(::dup(folder))) {
      std::vector<std::string> names;
      while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
      }
      ::closedir(dir);
      for (const std::string& name : names) Shred(folder, name.c_str());
    }
    ::close(folder);
  }
  ::rmdir(path.c_str());
}

// The part of a private folder's name that stands for FILE: FNV-1a of its
// absolute path (not secret; it only has to be the same each time).
std::string FileKey(const std::string& file) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : fs::absolute(file).lexically_normal().string()) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Removes leftovers of earlier edits of the same FILE whose process is gone;
// refuses when another edit of FILE is running.
void RemoveLeftovers(const std::string& base, const std::string& key, const TEditRequest& request) {
  DIR* dir = ::opendir(base.c_str());
  if (dir == nullptr) return;
  const std::string prefix = std::string(kFolderPrefix) + key + ".";
  std::vector<std::pair<std::string, long>> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    const long pid = std::strtol(std::string(name.substr(prefix.size())).c_str(), nullptr, 10);
    found.emplace_back(base + "/" + std::string(name), pid);
  }
  ::closedir(dir);
  for (const auto& [path, pid] : found) {
    if (!IsOwnFolder(path) || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
      throw EEditFailure(
          Tr(N_("%1 is already being edited (process %2)."), {Quoted(request.File), std::to_string(pid)}));
    }
    RemoveFolder(path);
    request.Warn(Tr(N_("Removed the remains of an interrupted edit of %1."), {Quoted(request.File)}));
  }
}

class TPrivateFolder {
 public:
  TPrivateFolder(const TEditRequest& request) {
    bool onDisk = false;
    const std::string base = PrivateBaseFolder(onDisk);
    const std::string key = FileKey(request.File);
    RemoveLeftovers(base, key, request);
    std::string pattern = base + "/" + std::string(kFolderPrefix) + key + "." + std::to_string(::getpid()) + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw EEditFailure(Tr(N_("No private folder can be created in the folder %1: %2."),
                            {Quoted(base), ErrnoReason(errno)}));
    }
    path_ = pattern;
    if (onDisk) {
      request.Warn(Tr(N_("Warning: no memory-backed storage found ($XDG_RUNTIME_DIR, /dev/shm); the plain text "
                         "lies on the disk in %1 while it is edited."),
                      {Quoted(path_)}));
    }
    // The text's name: FILE's without ".vsn", as a text file, so that the
    // editor picks a plain-text mode.
    std::string stem = fs::path(request.File).filename().string();
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".vsn") == 0) stem.resize(stem.size() - 4);
    text_ = path_ + "/" + stem + ".txt";
  }
  ~TPrivateFolder() { RemoveFolder(path_); }
  TPrivateFolder(const TPrivateFolder&) = delete;
  TPrivateFolder& operator=(const TPrivateFolder&) = delete;

  const std::string& Text() const { return text_; }

 private:
  std::string path_, text_;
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

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  for (std::string_view rest = path; !rest.empty();) {
    const std::size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// $VISUAL, else $EDITOR, else editor, else vi, as crontab -e chooses.
std::string EditorCommand() {
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return OnPath("editor") ? "editor" : "vi";
}

// Runs the editor on path and returns its wait status.
int RunEditor(const std::string& path, TSignalGuard& signals) {
  const std::string command = EditorCommand();
  const std::string script = command + " \"$@\"";
  std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                             const_cast<char*>(command.c_str()), const_cast<char*>(path.c_str()), nullptr};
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
  const std::string lineText = std::to_string(line), columnText = std::to_string(column + 1);
  if (where.Malformed) {
    return Tr(N_("Line %1, column %2: this is not valid UTF-8."), {lineText, columnText});
  }
  return Tr(N_("Line %1, column %2: the character %3 (%4) does not exist in Windows-1252."),
            {lineText, columnText, Quoted(Utf8Of(where.Character)), CodePointName(where.Character)});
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

int Edit(const TEditRequest& request, TSignalGuard& signals) {
  const std::string& file = request.File;
  std::error_code error;
  const bool exists = fs::exists(fs::symlink_status(file, error)) || fs::exists(file, error);

  TMemoryDocument encrypted;
  int algorithm = request.Algorithm;
  if (exists) {
    encrypted = DocumentFromFileBytes(ReadFileBytes(file));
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
  const std::string before = FileBytesOf(plain);

  const TPrivateFolder folder(request);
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
      std::string answer;
      const bool asked =
          request.Terminal != nullptr && request.Terminal->ReadLine(Tr(N_("Edit again? (y/n) ")), answer);
      CheckSignal();
      if (asked && !answer.empty() && (answer[0] == 'j' || answer[0] == 'J' || answer[0] == 'y' || answer[0] == 'Y')) {
        continue;
      }
      throw EEditFailure(Tr(N_("%1 stays unchanged."), {Quoted(file)}));
    }
    SecureZero(edited->data(), edited->size());

    TMemoryDocument changed = DocumentFromFileBytes(*bytes);
    SecureZero(bytes->data(), bytes->size());
    if (FileBytesOf(changed) == before) {
      request.Warn(exists ? Tr(N_("No changes; %1 stays unchanged."), {Quoted(file)})
                          : Tr(N_("No text; %1 was not created."), {Quoted(file)}));
      return 0;
    }
    EncodeDocument(changed, algorithm, passphrase.View());
    CheckSignal();
    TAtomicFile out(file);
    out.Write(FileBytesOf(changed));
    out.Commit();
    return 0;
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
