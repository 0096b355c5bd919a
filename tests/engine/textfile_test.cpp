// Reading and writing text files: line breaks, exact bytes, atomic replace.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

}  // namespace
