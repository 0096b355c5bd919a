// Reading and writing text files: line breaks, exact bytes, atomic replace,
// and the writer's system calls in order, with the modes they create.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/VSNprocess.h"
#include "engine/VSNtextfile.h"

using namespace vestrane;
namespace fs = std::filesystem;

namespace {

class TextFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vestrane-textfile-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  fs::path Put(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(TextFile, LfCrAndCrLfBreaksReadToTheSameLines) {
  const TMemoryDocument crlf = ReadTextFile(Put("crlf.vsn", "a\r\n\r\nb\xE4\r\n"));
  EXPECT_EQ(crlf.CopyLines(), (std::vector<std::string>{"a", "", "b\xE4"}));
  EXPECT_TRUE(crlf.EndsWithBreak());
  for (const std::string bytes : {"a\n\nb\xE4\n", "a\r\rb\xE4\r", "a\n\rb\xE4\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const TMemoryDocument doc = ReadTextFile(Put("other.vsn", bytes));
    EXPECT_EQ(doc.CopyLines(), crlf.CopyLines());
    EXPECT_TRUE(doc.EndsWithBreak());
  }
}

TEST_F(TextFile, CrLfFilesRoundTripByteForByte) {
  for (const std::string& bytes : std::vector<std::string>{"", "\r\n", "eins\r\nzwei", "eins\r\nzwei\r\n",
                                                           "\r\n\r\nx\r\n\r\n", std::string("nul\0byte\r\n\xFF", 12)}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const fs::path in = Put("in.vsn", bytes);
    const TMemoryDocument doc = ReadTextFile(in);
    EXPECT_EQ(ReadFileBytes(in), bytes);
    EXPECT_EQ(FileBytesOf(doc), bytes);
    WriteTextFile(dir_ / "out.vsn", doc);
    EXPECT_EQ(Bytes(dir_ / "out.vsn"), bytes);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"in.vsn", "out.vsn"}));  // no temporary file left
}

TEST_F(TextFile, WriteReplacesExistingFileKeepingPermissionsAndLinks) {
  const fs::path target = Put("alt.vsn", "alter Inhalt, viel laenger als der neue\r\n");
  ::chmod(target.c_str(), 0640);
  fs::create_symlink("alt.vsn", dir_ / "link.vsn");
  WriteTextFile(dir_ / "link.vsn", TMemoryDocument::FromText("neu\n"));
  EXPECT_EQ(Bytes(target), "neu\r\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.vsn"));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"alt.vsn", "link.vsn"}));
}

TEST_F(TextFile, FailedWriteLeavesTheOldFileWhole) {
  const std::string old = "alter Inhalt\r\n";
  const fs::path target = Put("alt.vsn", old);
  const TMemoryDocument big = TMemoryDocument::FromText(std::string(1 << 20, 'x'));

  // The write itself fails half-way: the file size limit stops it.
  {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(WriteTextFile(target, big), ETextFile);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_EQ(Bytes(target), old);

  // The target is a folder.
  fs::create_directory(dir_ / "ordner.vsn");
  Put("ordner.vsn/inhalt", "x");
  EXPECT_THROW(WriteTextFile(dir_ / "ordner.vsn", big), ETextFile);
  EXPECT_EQ(Bytes(dir_ / "ordner.vsn" / "inhalt"), "x");

  // The folder is read-only. Root may write anyway, so as root the write runs
  // in a child that has become the user nobody, owner of folder and file.
  const auto refused = [&] {
    try {
      WriteTextFile(target, big);
    } catch (const ETextFile&) {
      return true;
    } catch (...) {
    }
    return false;
  };
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  if (::geteuid() != 0 || nobody != nullptr) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    if (nobody == nullptr) {
      EXPECT_TRUE(refused());
    } else {
      ASSERT_EQ(::chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      ASSERT_EQ(::chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
                             ::setuid(nobody->pw_uid) == 0 && ::geteuid() != 0;
        ::_exit(!dropped ? 2 : refused() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(Bytes(target), old);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"alt.vsn", "ordner.vsn"}));
  if (::geteuid() == 0 && nobody == nullptr) GTEST_SKIP() << "read-only folder: running as root, and no user nobody";
}

TEST_F(TextFile, ErrorsNameTheFileInGerman) {
  const fs::path missing = dir_ / "fehlt.vsn";
  try {
    ReadTextFile(missing);
    FAIL() << "no exception";
  } catch (const ETextFile& e) {
    EXPECT_EQ(e.Message(), "Die Datei „" + missing.string() +
                               "“ konnte nicht gelesen werden: "
                               "Datei oder Ordner nicht gefunden.");
  }
  EXPECT_THROW(ReadTextFile(dir_), ETextFile);
  try {
    WriteTextFile(dir_ / "kein-ordner" / "x.vsn", TMemoryDocument());
    FAIL() << "no exception";
  } catch (const ETextFile& e) {
    EXPECT_NE(e.Message().find("x.vsn“ konnte nicht gespeichert werden"), std::string::npos) << e.Message();
  }
}

// What the writer asked the system, one entry a call, and the answers a test
// wants changed.
struct TRecorder {
  std::vector<std::string> Calls;
  std::vector<mode_t> CreatedModes;  // the mode argument of every creating open
  bool RefuseTmpfile = false;        // as a file system without O_TMPFILE does
  std::string FailCall;              // the first call of this name fails with FailError
  int FailError = EIO;
  std::function<void()> BeforeOpen;  // runs before an open of an existing file
};
TRecorder* gRecorder = nullptr;

bool Fails(const char* name) {
  if (gRecorder->FailCall != name) return false;
  gRecorder->FailCall.clear();
  errno = gRecorder->FailError;
  return true;
}

const TFileSystemCalls kRecording{
    [](int dir, const char* name, int flags, mode_t mode) {
      if ((flags & O_TMPFILE) == O_TMPFILE) {
        gRecorder->Calls.push_back("open unnamed");
        gRecorder->CreatedModes.push_back(mode);
        if (gRecorder->RefuseTmpfile) {
          errno = EOPNOTSUPP;
          return -1;
        }
      } else if ((flags & O_CREAT) != 0) {
        gRecorder->Calls.push_back("open named");
        gRecorder->CreatedModes.push_back(mode);
      } else {
        gRecorder->Calls.push_back("open existing");
        if (gRecorder->BeforeOpen) gRecorder->BeforeOpen();
      }
      return Fails("open") ? -1 : SystemFileCalls().OpenAt(dir, name, flags, mode);
    },
    [](int fd, const void* bytes, std::size_t size) -> ssize_t {
      if (gRecorder->Calls.empty() || gRecorder->Calls.back() != "write") gRecorder->Calls.push_back("write");
      return Fails("write") ? -1 : SystemFileCalls().Write(fd, bytes, size);
    },
    [](int fd) {
      struct stat st {};
      ::fstat(fd, &st);
      gRecorder->Calls.push_back(S_ISDIR(st.st_mode) ? "fsync folder" : "fsync file");
      return Fails("fsync") ? -1 : SystemFileCalls().Fsync(fd);
    },
    [](int fromDir, const char* from, int toDir, const char* to, int flags) {
      gRecorder->Calls.push_back("link");
      return Fails("link") ? -1 : SystemFileCalls().LinkAt(fromDir, from, toDir, to, flags);
    },
    [](int fromDir, const char* from, int toDir, const char* to) {
      gRecorder->Calls.push_back("rename");
      return Fails("rename") ? -1 : SystemFileCalls().RenameAt(fromDir, from, toDir, to);
    },
    [](int dir, const char* name, int flags) {
      gRecorder->Calls.push_back("unlink");
      return SystemFileCalls().UnlinkAt(dir, name, flags);
    },
};

// The writer's system calls recorded, under umask 022.
class AtomicFile : public TextFile {
 protected:
  void SetUp() override {
    TextFile::SetUp();
    gRecorder = &recorder_;
    OverrideFileSystemCallsForTests(&kRecording);
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    OverrideFileSystemCallsForTests(nullptr);
    gRecorder = nullptr;
    TextFile::TearDown();
  }
  fs::path Put(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    const fs::path p = TextFile::Put(name, bytes);
    ::chmod(p.c_str(), mode);
    return p;
  }
  static mode_t Mode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  TRecorder recorder_;
  mode_t oldMask_ = 0;
};

// The bytes are synced before the file takes the name, and the folder after:
// after a crash the name holds the old bytes or all the new ones. The
// temporary file is created for the owner alone, and takes the final mode
// only when it is complete.
TEST_F(AtomicFile, SyncsTheFileThenRenamesThenSyncsTheFolder) {
  struct Case {
    bool tmpfile;
    bool existing;
    std::vector<std::string> calls;
    mode_t finalMode;
  };
  const std::vector<Case> cases = {
      {true, false, {"open unnamed", "write", "fsync file", "link", "rename", "fsync folder"}, 0644},
      {true, true, {"open unnamed", "write", "fsync file", "link", "rename", "fsync folder"}, 0640},
      {false, false, {"open unnamed", "open named", "write", "fsync file", "rename", "fsync folder"}, 0644},
      {false, true, {"open unnamed", "open named", "write", "fsync file", "rename", "fsync folder"}, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "O_TMPFILE " << c.tmpfile << ", existing " << c.existing);
    fs::remove(dir_ / "out.vsn");
    if (c.existing) Put("out.vsn", "alt\r\n", 0640);
    recorder_ = TRecorder{};
    recorder_.RefuseTmpfile = !c.tmpfile;
    WriteFileAtomically(dir_ / "out.vsn", "neu\r\n");
    EXPECT_EQ(recorder_.Calls, c.calls);
    for (const mode_t mode : recorder_.CreatedModes) EXPECT_EQ(mode & 077, 0u) << std::oct << mode;
    EXPECT_EQ(Bytes(dir_ / "out.vsn"), "neu\r\n");
    EXPECT_EQ(Mode(dir_ / "out.vsn"), c.finalMode);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.vsn"});
  }
}

TEST_F(AtomicFile, EveryFailingCallLeavesTheOldFileAndNoTemporary) {
  for (const bool tmpfile : {true, false}) {
    for (const char* call : {"open", "write", "fsync", "link", "rename"}) {
      // Only the named temporary has a creating call that can fail alone (a
      // refused unnamed one falls back to it); only the unnamed one is linked.
      if (std::string(call) == (tmpfile ? "open" : "link")) continue;
      SCOPED_TRACE(testing::Message() << call << ", O_TMPFILE " << tmpfile);
      Put("out.vsn", "alt\r\n", 0600);
      recorder_ = TRecorder{};
      recorder_.RefuseTmpfile = !tmpfile;
      recorder_.FailCall = call;
      try {
        WriteFileAtomically(dir_ / "out.vsn", "neu\r\n");
        ADD_FAILURE() << "no exception";
      } catch (const ETextFile& e) {
        EXPECT_NE(e.Message().find("Ein-/Ausgabefehler"), std::string::npos) << e.Message();
      }
      EXPECT_TRUE(recorder_.FailCall.empty()) << "not called";
      EXPECT_EQ(Bytes(dir_ / "out.vsn"), "alt\r\n");
      EXPECT_EQ(Names(), std::vector<std::string>{"out.vsn"});
    }
  }
}

// A folder that refuses new files is named, not the file; a name without a
// folder gives the current folder in full.
TEST_F(AtomicFile, AFolderRefusingNewFilesIsNamed) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const fs::path here = fs::current_path();
  for (const int error : {EACCES, EPERM, EROFS}) {
    for (const auto& [path, folder] : {std::pair{dir_ / "neu.vsn", dir_}, std::pair{fs::path("neu.vsn"), here}}) {
      recorder_ = TRecorder{};
      recorder_.RefuseTmpfile = true;
      recorder_.FailCall = "open";
      recorder_.FailError = error;
      try {
        WriteFileAtomically(path, "neu\r\n");
        ADD_FAILURE() << "no exception";
      } catch (const ETextFile& e) {
        EXPECT_TRUE(e.InFolder()) << error;
        EXPECT_EQ(e.Path(), folder) << error;
        EXPECT_EQ(e.Error(), error);
        EXPECT_NE(e.Message().find("Im Ordner „" + folder.string() + "“"), std::string::npos) << e.Message();
      }
    }
  }
  fs::current_path(before);
  EXPECT_TRUE(Names().empty());
}

// The name takes a new file: a descriptor open on the old one still reads the
// old bytes, and a hard link to the old one keeps them.
TEST_F(AtomicFile, TheReplacedFileIsANewInode) {
  const fs::path target = Put("out.vsn", "alter Inhalt\r\n");
  fs::create_hard_link(target, dir_ / "hart.vsn");
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  const int old = ::open(target.c_str(), O_RDONLY);
  ASSERT_GE(old, 0);
  WriteFileAtomically(target, "neu\r\n");
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 1u);
  char buffer[64] = {};
  EXPECT_EQ(::pread(old, buffer, sizeof buffer, 0), 14);
  EXPECT_EQ(std::string(buffer), "alter Inhalt\r\n");
  ::close(old);
  EXPECT_EQ(Bytes(target), "neu\r\n");
  EXPECT_EQ(Bytes(dir_ / "hart.vsn"), "alter Inhalt\r\n");
}

TEST_F(AtomicFile, NamesUpToTheLongestTheFileSystemTakes) {
  for (const std::size_t length : {238u, 255u}) {
    const std::string name(length, 'n');
    WriteFileAtomically(dir_ / name, "x");
    EXPECT_EQ(Bytes(dir_ / name), "x");
    fs::remove(dir_ / name);
  }
  EXPECT_THROW(WriteFileAtomically(dir_ / std::string(256, 'n'), "x"), ETextFile);
  EXPECT_TRUE(Names().empty());
}

// Where the file system has no unnamed files, an ending signal removes the
// named temporary before it ends the process.
TEST_F(AtomicFile, EndingSignalsRemoveTheTemporary) {
  // Forked where it stands, so that the child writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  const fs::path target = Put("out.vsn", "alt\r\n");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(
        {
          HardenProcess();
          recorder_.RefuseTmpfile = true;
          TAtomicFile file(target);
          file.Write("halb geschrieben");
          if (Names().size() != 2) std::_Exit(3);  // the temporary is there
          ::raise(signal);
          std::_Exit(4);
        },
        testing::KilledBySignal(signal), "");
    EXPECT_EQ(Bytes(target), "alt\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.vsn"});
  }
}

}  // namespace

namespace {

// The named temporary that a run killed with SIGKILL leaves (where the file
// system has no unnamed files) is removed by the next run into the folder;
// one whose writer still runs stays, and so do files that only look alike.
TEST_F(AtomicFile, TheNextRunRemovesTemporariesWhoseWriterIsGone) {
  const fs::path target = Put("out.vsn", "alt\r\n");
  recorder_.RefuseTmpfile = true;
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  // A writer that is killed half-way; and one that waits until told to end.
  auto writer = [&](bool killed) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::close(go[1]);  // a parent that fails ends the wait
    TAtomicFile file(target);
    file.Write("halb geschrieben");
    if (killed) ::raise(SIGKILL);
    char c = 0;
    if (::write(ready[1], "x", 1) != 1 || ::read(go[0], &c, 1) < 0) std::_Exit(2);
    std::_Exit(0);  // without its destructors: the temporary stays
  };
  const pid_t live = writer(false);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const pid_t killed = writer(true);
  ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
  ASSERT_EQ(Names().size(), 3u);  // out.vsn and two temporaries
  std::string liveName;
  for (const std::string& name : Names()) {
    if (name.rfind(".vestrane-" + std::to_string(live) + "-", 0) == 0) liveName = name;
  }
  ASSERT_FALSE(liveName.empty());
  // A pid that runs, but started at another time than its name says; and
  // names that are not of a temporary of ours.
  TextFile::Put(".vestrane-1-1-abcdefghijkl.tmp", "von einem früheren Prozess 1");
  // A pid that runs nowhere here, the file locked by its writer (one in
  // another pid namespace): it stays.
  const int locked = ::open(TextFile::Put(".vestrane-99999999-1-gesperrt.tmp", "in Arbeit").c_str(), O_RDONLY);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(::flock(locked, LOCK_EX), 0);
  for (const char* other : {".vestrane-notiz.tmp", ".vestrane-99999999-1-x.txt", "vestrane-1-1-x.tmp"}) {
    TextFile::Put(other, "bleibt");
  }
  // Unlocked, the name of a process that runs with the start it gives (the
  // live writer's) stays too; and so does another user's file, stale by its
  // name (only root can make one here).
  const std::string unlockedName = liveName.substr(0, liveName.rfind('-') + 1) + "ohnesperre.tmp";
  TextFile::Put(unlockedName, "in Arbeit");
  std::vector<std::string> foreign;
  if (::geteuid() == 0) {
    foreign.push_back(".vestrane-1-1-fremd.tmp");
    ASSERT_EQ(::chown(TextFile::Put(foreign[0], "fremd").c_str(), 65534, 65534), 0);
  }
  const auto withForeign = [&](std::vector<std::string> names) {
    names.insert(names.end(), foreign.begin(), foreign.end());
    std::sort(names.begin(), names.end());
    return names;
  };

  WriteFileAtomically(dir_ / "neu.vsn", "neu\r\n");
  EXPECT_EQ(Names(), withForeign({liveName, unlockedName, ".vestrane-99999999-1-gesperrt.tmp",
                                  ".vestrane-99999999-1-x.txt", ".vestrane-notiz.tmp", "neu.vsn", "out.vsn",
                                  "vestrane-1-1-x.tmp"}));
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  ASSERT_EQ(::waitpid(live, nullptr, 0), live);
  // Its writer ended without removing it: now it goes too.
  WriteFileAtomically(target, "neu\r\n");
  EXPECT_EQ(Names(), withForeign({".vestrane-99999999-1-gesperrt.tmp", ".vestrane-99999999-1-x.txt",
                                  ".vestrane-notiz.tmp", "neu.vsn", "out.vsn", "vestrane-1-1-x.tmp"}));
  for (int fd : {ready[0], ready[1], go[0], go[1], locked}) ::close(fd);
}

// A commit that never replaces: the file is placed where nothing is (owner
// only if asked), and where a file came meanwhile it stays, the new bytes gone.
TEST_F(TextFile, CommitNewNeverReplaces) {
  for (const bool ownerOnly : {false, true}) {
    const fs::path path = dir_ / (ownerOnly ? "privat.vsn" : "neu.vsn");
    TAtomicFile placed(path);
    placed.Write("neu\r\n");
    EXPECT_TRUE(placed.CommitNew(ownerOnly));
    EXPECT_EQ(Bytes(path), "neu\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    if (ownerOnly) {
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    TAtomicFile late(dir_ / "spaet.vsn");
    late.Write("neu\r\n");
    Put("spaet.vsn", "zuerst da\r\n");
    EXPECT_FALSE(late.CommitNew(ownerOnly));
    EXPECT_EQ(Bytes(dir_ / "spaet.vsn"), "zuerst da\r\n");
    fs::remove(dir_ / "spaet.vsn");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"neu.vsn", "privat.vsn"}));
}

// Every name of one of this process's descriptors is written into that
// descriptor (here a pipe, whose link points to nothing).
TEST_F(TextFile, DescriptorPathsAreWrittenInto) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const std::string fd = std::to_string(pipe[1]);
  for (const std::string& path : {"/dev/fd/" + fd, "/proc/self/fd/" + fd, "/proc/thread-self/fd/" + fd,
                                  "/proc/" + std::to_string(::getpid()) + "/fd/" + fd}) {
    WriteFileAtomically(path, "Text\r\n");
    char got[16] = {};
    EXPECT_EQ(::read(pipe[0], got, sizeof got), 6) << path;
    EXPECT_EQ(std::string(got), "Text\r\n") << path;
  }
  // /dev/stdout and /dev/stderr, their descriptors on the pipe for a moment.
  for (const auto& [path, named] : {std::pair{"/dev/stdout", 1}, std::pair{"/dev/stderr", 2}}) {
    const int saved = ::dup(named);
    ASSERT_GE(saved, 0);
    ::dup2(pipe[1], named);
    bool written = true;
    try {
      WriteFileAtomically(path, "Text\r\n");
    } catch (const ETextFile&) {
      written = false;
    }
    ::dup2(saved, named);
    ::close(saved);
    EXPECT_TRUE(written) << path;
    char got[16] = {};
    EXPECT_EQ(written ? ::read(pipe[0], got, sizeof got) : 0, 6) << path;
    EXPECT_EQ(std::string(got), "Text\r\n") << path;
  }
  for (int end : pipe) ::close(end);
}

// A FIFO swapped for a link to another FIFO between the look at it and its
// opening: the opening does not follow the link, and nothing reaches the
// other FIFO (both FIFOs look alike to a check of the opened file).
TEST_F(AtomicFile, AFifoSwappedForALinkIsNotFollowed) {
  const fs::path fifo = dir_ / "fifo", other = dir_ / "other";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
  // Open for reading and writing, neither FIFO waits for a reader.
  const int fifoEnd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  const int otherEnd = ::open(other.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  recorder_.BeforeOpen = [&] {
    fs::remove(fifo);
    fs::create_symlink("other", fifo);
  };
  EXPECT_THROW(
      {
        TAtomicFile file(fifo);
        file.Write("geheim");
        file.Commit();
      },
      ETextFile);
  char buffer[16];
  EXPECT_EQ(::read(otherEnd, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EAGAIN);
  ::close(fifoEnd);
  ::close(otherEnd);
}

}  // namespace
