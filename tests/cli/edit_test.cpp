// vestrane-cli edit: the decrypted text in an editor (small scripts here),
// FILE re-encrypted only when the text changed, and no plaintext left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "engine/VSNengine.h"
#include "engine/VSNtextfile.h"

using namespace vestrane;
using testcli::RunCli;
using testcli::RunOnTerminal;
namespace fs = std::filesystem;

namespace {

// The spaces matter: the whole line has to arrive as one passphrase, both through the descriptor
// and typed on the terminal.
const std::string kPassphrase = "Zeile um Zeile geheim";
// Byte E4 is ä and 80 is € in Windows-1252, so both become multi-byte in UTF-8 (C3 A4 and E2 82
// AC). With the CRLF breaks, this text shows a conversion missing in either direction.
const std::string kPlain = "erste Zeile\r\nzweite Zeile mit \xE4 und \x80\r\n";  // Windows-1252

// Process id and test name in the folder name keep parallel runs apart. The script, the encrypted
// file and the runtime folder all live below it, so TearDown removes everything at once.
class Edit : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vestrane-edit-test-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "runtime");
    fs::permissions(dir_ / "runtime", fs::perms::owner_all);
    // The private folder goes where the test can look.
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
    ::unsetenv("VISUAL");
    // Only the path is set here. A test that needs an existing file calls Encrypted first; without
    // that call the edit is of a new file.
    file_ = (dir_ / "notizen.vsn").string();
  }
  void TearDown() override {
    ::unsetenv("EDITOR");
    fs::remove_all(dir_);
  }

  // An editor: a shell script with the body, run with the text's path as $1
  // (EDITOR holds a command line, here with "exec" in front).
  void Editor(const std::string& body) {
    const fs::path script = dir_ / "editor.sh";
    // The temporary stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is executed.
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("EDITOR", ("exec " + script.string()).c_str(), 1);
  }
  void Encrypted(int algorithm, const std::string& plain) {
    TMemoryDocument doc = DocumentFromFileBytes(plain);
    EncodeDocument(doc, algorithm, kPassphrase);
    WriteFileAtomically(file_, FileBytesOf(doc));
  }
  std::string Decrypted() {
    TMemoryDocument doc = ReadTextFile(file_);
    // The algorithm comes from the file itself, so this succeeds for any algorithm the file names.
    // Tests that care which one was used check IdentifyAlgorithm separately.
    DecodeDocument(doc, IdentifyAlgorithm(ReadTextFile(file_)), kPassphrase);
    return FileBytesOf(doc);
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Extra options go before the file path. The passphrase ends with a newline and is passed apart
  // from the empty second argument; the command line names descriptor 3 for it.
  testcli::TResult RunEdit(std::vector<std::string> extra = {}, const std::string& passphrase = kPassphrase) {
    std::vector<std::string> args = {"edit", "--passphrase-fd", "3"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file_);
    return RunCli(args, "", passphrase + "\n");
  }
  bool RuntimeIsEmpty() { return fs::is_empty(dir_ / "runtime"); }

  fs::path dir_;
  std::string file_;
};

TEST_F(Edit, AChangedTextIsEncryptedAgainWithTheSameAlgorithm) {
  Encrypted(2, kPlain);
  // The editor gets UTF-8 with LF breaks; it changes the second line.
  Editor("printf 'erste Zeile\\nge\\303\\244ndert \\342\\202\\254\\n' > \"$1\"");
  const auto r = RunEdit();
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(IdentifyAlgorithm(ReadTextFile(file_)), 2);
  // The script's octal escapes are UTF-8 for ä and €; here they are back to the single bytes E4
  // and 80, with CRLF. The hex escape \xE4 ends before "ndert" because n is no hex digit.
  EXPECT_EQ(Decrypted(), "erste Zeile\r\nge\xE4ndert \x80\r\n");
  EXPECT_TRUE(RuntimeIsEmpty());
}

TEST_F(Edit, TheEditorGetsTheTextInUtf8InAPrivatePlace) {
  Encrypted(0, kPlain);
  const fs::path log = dir_ / "seen";
  // The log holds, in order, the mode of the text, the mode of its folder, the text and its path.
  // The text ends in a line break, so the path gets a line of its own.
  Editor("stat -c '%a' \"$1\" \"$(dirname \"$1\")\" > '" + log.string() + "'; cat \"$1\" >> '" + log.string() +
         "'; echo \"$1\" >> '" + log.string() + "'");
  const auto r = RunEdit();
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string seen = Read(log);
  EXPECT_EQ(seen.rfind("600\n700\nerste Zeile\nzweite Zeile mit \xC3\xA4 und \xE2\x82\xAC\n", 0), 0u) << seen;
  // Takes the last line without its line break. For "a\n/x\n" (size 5) the search starts at index
  // 3, finds the break at 1, and the substring from 2 with length 2 is "/x".
  const fs::path text = seen.substr(seen.rfind('\n', seen.size() - 2) + 1, seen.size() - seen.rfind('\n', seen.size() - 2) - 2);
  EXPECT_EQ(text.parent_path().parent_path(), dir_ / "runtime");
  EXPECT_FALSE(fs::exists(text.parent_path()));
  EXPECT_NE(r.Err.find("Keine Änderungen"), std::string::npos) << r.Err;
}

TEST_F(Edit, UnchangedTextOrFailingEditorLeavesFileUntouched) {
  Encrypted(1, kPlain);
  struct stat before {};
  ASSERT_EQ(::stat(file_.c_str(), &before), 0);
  // The second script puts a new file in place of the text, so a change has to be judged by
  // content, not by inode or time. The third does change the text, but its exit status must win.
  const struct {
    const char* Editor;
    int Status;
  } cases[] = {
      {"true", 0},                                      // saves nothing
      {"cat \"$1\" > \"$1.x\" && mv \"$1.x\" \"$1\"", 0},  // rewrites the same text
      {"echo anders > \"$1\"; exit 1", 1},              // fails
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Editor);
    Editor(c.Editor);
    const auto r = RunEdit();
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    struct stat after {};
    ASSERT_EQ(::stat(file_.c_str(), &after), 0);
    // Inode and modification time also reveal a rewrite that would leave the same plaintext
    // behind.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(RuntimeIsEmpty());
  }
}

TEST_F(Edit, ACharacterOutsideWindows1252IsNamedAndNoKeepsTheFile) {
  Encrypted(3, kPlain);
  const std::string old = Read(file_);
  Editor("printf 'erste Zeile\\nOmega \\316\\251\\n' > \"$1\"");
  const auto r = RunOnTerminal({"edit", file_}, {kPassphrase, "n"});
  EXPECT_EQ(r.Status, 1) << r.Out;
  // "Omega " has six characters, so the Ω is at position 7; lines and positions count from 1. The
  // octal bytes 316 251 are CE A9, which is U+03A9.
  EXPECT_NE(r.Out.find("Zeile 2, Stelle 7: Das Zeichen „\xCE\xA9“ (U+03A9) gibt es in Windows-1252 nicht."),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("Erneut bearbeiten? (j/n)"), std::string::npos) << r.Out;
  EXPECT_EQ(Read(file_), old);
  EXPECT_TRUE(RuntimeIsEmpty());
}

TEST_F(Edit, ANewFileNeedsTheAlgorithm) {
  Editor("printf 'neu\\n' > \"$1\"");
  // The refused run has to come first, since the second one creates the file.
  const auto refused = RunEdit();
  EXPECT_EQ(refused.Status, 1);
  EXPECT_NE(refused.Err.find("-a ALGO"), std::string::npos) << refused.Err;
  EXPECT_FALSE(fs::exists(file_));

  const auto r = RunEdit({"-a", "mars"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(IdentifyAlgorithm(ReadTextFile(file_)), 4);
  // The editor saved an LF, yet the new file holds CRLF as well.
  EXPECT_EQ(Decrypted(), "neu\r\n");
}

TEST_F(Edit, AWrongPassphraseNeverStartsTheEditor) {
  Encrypted(0, kPlain);
  const std::string old = Read(file_);
  // The marker lies outside the runtime folder, so it cannot disturb the check that the folder is
  // empty.
  const fs::path marker = dir_ / "started";
  Editor("touch '" + marker.string() + "'");
  const auto r = RunEdit({}, "falsches Passwort");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("--force"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(Read(file_), old);
  EXPECT_TRUE(RuntimeIsEmpty());
}

// The editor's script finds vestrane-cli among its ancestors and signals it.
std::string SignalTheProgram(const char* signal) {
  // Field 4 of /proc/PID/stat is the parent's id, so the loop climbs from the shell until the
  // command name matches. Linux cuts that name at 15 characters; a longer program name would never
  // match. The sleep keeps the editor running while the signal takes effect, and its redirections
  // keep it from holding the test's pipes open.
  return std::string("p=$$; while [ \"$p\" -gt 1 ]; do p=$(awk '{print $4}' /proc/$p/stat); "
                     "[ \"$(cat /proc/$p/comm)\" = vestrane-cli ] && break; done; kill -") +
         signal + " $p; exec sleep 5 > /dev/null 2>&1 < /dev/null";
}

TEST_F(Edit, ASignalRemovesThePlaintextAndAKilledRunIsCleanedUpNextTime) {
  Encrypted(2, kPlain);
  const std::string old = Read(file_);
  Editor(SignalTheProgram("TERM"));
  const auto terminated = RunEdit();
  EXPECT_EQ(terminated.Status, -1);  // ended by the signal
  EXPECT_TRUE(RuntimeIsEmpty());
  EXPECT_EQ(Read(file_), old);

  // SIGKILL leaves the folder; the next edit of the same file removes it.
  Editor(SignalTheProgram("KILL"));
  EXPECT_EQ(RunEdit().Status, -1);
  // SIGKILL cannot be caught, so no cleanup can run. This check also proves that there is
  // something for the next run to remove.
  EXPECT_FALSE(RuntimeIsEmpty());
  Editor("true");
  const auto next = RunEdit();
  EXPECT_EQ(next.Status, 0) << next.Err;
  EXPECT_NE(next.Err.find("Reste einer abgebrochenen Bearbeitung"), std::string::npos) << next.Err;
  EXPECT_TRUE(RuntimeIsEmpty());
  EXPECT_EQ(Read(file_), old);
}

}  // namespace
