// vestrane-cli edit: the decrypted text in an editor (small scripts here),
// FILE re-encrypted only when the text changed, and no plaintext left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CliProcess.h"
#include "TerminalSession.h"
#include "engine/VSNengine.h"
#include "engine/VSNtextfile.h"

using namespace vestrane;
using testcli::RunCli;
using testcli::RunOnTerminal;
using testcli::TTerminalSession;
namespace fs = std::filesystem;

namespace {

// The spaces matter: the whole line has to arrive as one passphrase, both through the descriptor
// and typed on the terminal.
const std::string kPassphrase = "Zeile um Zeile geheim";
// Byte E4 is ä and 80 is € in Windows-1252, so both become multi-byte in UTF-8 (C3 A4 and E2 82
// AC). With the CRLF breaks, this text shows a conversion missing in either direction.
const std::string kPlain = "erste Zeile\r\nzweite Zeile mit \xE4 und \x80\r\n";  // Windows-1252

class Edit : public testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a '/': one folder, not two, so that
    // TearDown removes it all.
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    dir_ = fs::temp_directory_path() / ("vestrane-edit-test-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "runtime");
    fs::permissions(dir_ / "runtime", fs::perms::owner_all);
    // The private folder goes where the test can look.
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
    ::unsetenv("VISUAL");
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
    DecodeDocument(doc, IdentifyAlgorithm(ReadTextFile(file_)), kPassphrase);
    return FileBytesOf(doc);
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  testcli::TResult RunEdit(std::vector<std::string> extra = {}, const std::string& passphrase = kPassphrase) {
    std::vector<std::string> args = {"edit", "--passphrase-fd", "3"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file_);
    return RunCli(args, "", passphrase + "\n");
  }
  bool RuntimeIsEmpty() { return fs::is_empty(dir_ / "runtime"); }
  // Waits until path exists (made by an editor script); false after the time.
  static bool Appears(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(path)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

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
  EXPECT_EQ(Decrypted(), "erste Zeile\r\nge\xE4ndert \x80\r\n");
  EXPECT_TRUE(RuntimeIsEmpty());

  // One letter changed: the same length is no sign of the same text.
  Editor("sed -i 's/erste/Erste/' \"$1\"");
  const auto same = RunEdit();
  ASSERT_EQ(same.Status, 0) << same.Err;
  EXPECT_EQ(Decrypted(), "Erste Zeile\r\nge\xE4ndert \x80\r\n");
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

TEST_F(Edit, OnlyARegularFileIsEdited) {
  Editor("printf 'neu\\n' > \"$1\"");
  const fs::path fifo = dir_ / "fifo.vsn";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir_ / "ordner.vsn");
  fs::create_symlink(dir_ / "fehlt.vsn", dir_ / "verwaist.vsn");
  const std::string noFile = "ist keine gewöhnliche Datei; edit bearbeitet nur Dateien.";
  const std::pair<fs::path, std::string> cases[] = {
      {fifo, noFile},
      {dir_ / "ordner.vsn", noFile},
      {dir_ / "verwaist.vsn", "konnte nicht gelesen werden"},  // a link to nothing is no new FILE
  };
  for (const auto& [target, err] : cases) {
    SCOPED_TRACE(target.string());
    const auto r = RunCli({"edit", "-a", "aes", "--passphrase-fd", "3", target.string()}, "", kPassphrase + "\n");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find(err), std::string::npos) << r.Err;
  }
  EXPECT_TRUE(RuntimeIsEmpty());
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

  // SIGKILL leaves the folder, here with subfolders the editor made; the
  // next edit of the same file removes it whole and says what it removed.
  Editor("d=$(dirname \"$1\"); mkdir -p \"$d/sub/deeper\" && cp \"$1\" \"$d/sub/deeper/copy\" && cp \"$1\" \"$d/sub/b\"; " +
         SignalTheProgram("KILL"));
  EXPECT_EQ(RunEdit().Status, -1);
  EXPECT_FALSE(RuntimeIsEmpty());
  Editor("true");
  const auto next = RunEdit();
  EXPECT_EQ(next.Status, 0) << next.Err;
  EXPECT_NE(next.Err.find("Reste einer abgebrochenen Bearbeitung von"), std::string::npos) << next.Err;
  EXPECT_NE(next.Err.find("3 Dateien"), std::string::npos) << next.Err;
  EXPECT_TRUE(RuntimeIsEmpty());
  EXPECT_EQ(Read(file_), old);
}

// What editors leave in the private folder (subfolders, swap and backup
// copies, links, a folder shut even to its owner) goes with it on every way the
// run ends, each regular file overwritten first: the hard links the script
// keeps outside hold no plaintext afterwards, and a link out of the folder is
// not followed.
TEST_F(Edit, ThePrivateFolderGoesWholeWhateverTheEditorLeftThere) {
  const fs::path keep = dir_ / "keep", victim = dir_ / "victim";
  fs::create_directories(keep);
  const std::string litter =
      "d=$(dirname \"$1\"); mkdir -p \"$d/.swap/undo\" && cp \"$1\" \"$d/.swap/undo/text.un~\" && "
      "cp \"$1\" \"$d/text.bak\" && chmod 0400 \"$d/text.bak\" && ln -s '" + victim.string() + "' \"$d/.swap/link\" && "
      "mkfifo \"$d/.swap/fifo\" && mkdir \"$d/.swap/shut\" && cp \"$1\" \"$d/.swap/shut/copy\" && "
      "chmod 0 \"$d/.swap/shut\" && ln \"$1\" '" + (keep / "text").string() + "' && ln \"$d/.swap/undo/text.un~\" '" +
      (keep / "undo").string() + "' && ln \"$d/text.bak\" '" + (keep / "bak").string() +
      "' && chmod 0500 \"$d/.swap/undo\" && printf 'neu\\n' >> \"$1\"";
  const struct {
    const char* Name;
    std::string Ending;
    int Status;
  } cases[] = {
      {"saved", "", 0},
      {"failing editor", "; exit 3", 1},
      {"SIGTERM", "; " + SignalTheProgram("TERM"), -1},
      {"SIGHUP", "; " + SignalTheProgram("HUP"), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Encrypted(1, kPlain);
    std::ofstream(victim) << "kein Klartext";
    fs::remove_all(keep);
    fs::create_directories(keep);
    Editor(litter + c.Ending);
    const auto r = RunEdit();
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    EXPECT_TRUE(RuntimeIsEmpty());
    for (const char* name : {"text", "undo", "bak"}) {
      const std::string left = Read(keep / name);
      EXPECT_EQ(left.find("Zeile"), std::string::npos) << name << ": " << left;
    }
    EXPECT_EQ(Read(victim), "kein Klartext");
  }
}

// FILE in a folder that takes no new file: said before the editor opens, as
// the edited text could not be saved there (root runs it as nobody).
TEST_F(Edit, AFolderThatTakesNoNewFileStopsBeforeTheEditor) {
  const bool root = ::geteuid() == 0;
  if (root && std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is not installed";
  Encrypted(1, kPlain);
  const std::string old = Read(file_);
  const fs::path log = dir_ / "log";
  fs::create_directories(log);
  fs::permissions(log, fs::perms::all);
  std::ofstream(dir_ / "pw") << kPassphrase << "\n";
  std::ofstream(dir_ / "editor.sh") << "#!/bin/sh\necho ran > '" << (log / "ran").string() << "'\necho neu >> \"$1\"\n";
  ::chmod((dir_ / "editor.sh").c_str(), 0755);
  ::chmod((dir_ / "pw").c_str(), 0644);
  ::chmod(file_.c_str(), 0644);
  ::chmod(dir_.c_str(), 0555);
  const std::string as = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string command = "cd '" + dir_.string() + "' && env -u XDG_RUNTIME_DIR LANGUAGE= LC_ALL=C EDITOR=./editor.sh " +
                              as + "'" + VESTRANE_CLI + "' edit --passphrase-fd 3 3<pw notizen.vsn 2>'" +
                              (log / "err").string() + "'";
  const int status = std::system(command.c_str());
  ::chmod(dir_.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(Read(log / "err").find("No file can be created in the folder"), std::string::npos) << Read(log / "err");
  EXPECT_FALSE(fs::exists(log / "ran"));
  EXPECT_EQ(Read(file_), old);
}

// An emptied text is no edit to save silently: without a terminal, and on one
// unless the answer is yes, FILE stays as it was.
TEST_F(Edit, AnEmptiedTextIsSavedOnlyWhenTheUserSaysSo) {
  Editor(": > \"$1\"");
  const struct {
    const char* Name;
    bool OnTerminal;
    const char* Answer;
    int Status;
    bool Saved;
  } cases[] = {
      {"no terminal", false, "", 1, false},
      {"Enter", true, "", 1, false},
      {"no", true, "n", 1, false},
      {"yes", true, "j", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Encrypted(0, kPlain);
    const std::string old = Read(file_);
    int status = 0;
    std::string said;
    if (c.OnTerminal) {
      TTerminalSession session({"edit", "--passphrase-fd", "3", file_}, kPassphrase, {});
      ASSERT_TRUE(session.WaitFor("mit leerem Text speichern? (j/n")) << session.Screen();
      session.Type(std::string(c.Answer) + "\r");
      status = session.Finish();
      said = session.Screen();
    } else {
      const auto r = RunEdit();
      status = r.Status;
      said = r.Err;
    }
    EXPECT_EQ(status, c.Status) << said;
    if (c.Saved) {
      EXPECT_EQ(Decrypted(), "");
    } else {
      EXPECT_EQ(Read(file_), old);
      EXPECT_NE(said.find("leer"), std::string::npos) << said;
    }
    EXPECT_TRUE(RuntimeIsEmpty());
  }
}

// A second edit of the same file under another name (a symbolic link, a
// linked folder, a hard link) is refused while the first runs, before it
// makes a folder or starts an editor; the first goes on unharmed.
TEST_F(Edit, ASecondEditOfTheSameFileUnderAnotherNameIsRefused) {
  const fs::path started = dir_ / "started", go = dir_ / "go";
  // A second editor (of an edit that should not have run) notes itself and ends.
  Editor("if [ -e '" + started.string() + "' ]; then echo again >> '" + started.string() + "'; exit 0; fi; "
         "echo started >> '" + started.string() + "'; while [ ! -e '" + go.string() +
         "' ]; do sleep 0.01; done; printf 'erste Zeile\\nvon der ersten Bearbeitung\\n' > \"$1\"");
  const auto inRuntime = [&] { return std::distance(fs::directory_iterator(dir_ / "runtime"), {}); };
  const auto whileTheFirstRuns = [&](const std::vector<std::string>& extra, const std::vector<fs::path>& others) {
    fs::remove(started);
    fs::remove(go);
    testcli::TResult first;
    std::thread running([&] { first = RunEdit(extra); });
    if (Appears(started)) {
      const auto firstsOwn = inRuntime();
      for (const fs::path& other : others) {
        SCOPED_TRACE(other);
        std::vector<std::string> args = {"edit", "--passphrase-fd", "3"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(other.string());
        const auto second = RunCli(args, "", kPassphrase + "\n");
        EXPECT_EQ(second.Status, 1);
        EXPECT_NE(second.Err.find("wird schon bearbeitet"), std::string::npos) << second.Err;
        EXPECT_EQ(inRuntime(), firstsOwn);
      }
    } else {
      ADD_FAILURE() << "the first editor did not start";
    }
    std::ofstream(go) << "";
    running.join();
    EXPECT_EQ(first.Status, 0) << first.Err;
    EXPECT_EQ(Read(started), "started\n");
    EXPECT_EQ(Decrypted(), "erste Zeile\r\nvon der ersten Bearbeitung\r\n");
    EXPECT_TRUE(RuntimeIsEmpty());
  };
  fs::create_directory_symlink(dir_, dir_ / "linked");
  {
    SCOPED_TRACE("an existing file");
    Encrypted(3, kPlain);
    fs::create_symlink(file_, dir_ / "link.vsn");
    fs::create_hard_link(file_, dir_ / "hard.vsn");
    whileTheFirstRuns({}, {dir_ / "link.vsn", dir_ / "linked" / "notizen.vsn", dir_ / "hard.vsn"});
  }
  {
    SCOPED_TRACE("a new file");
    fs::remove(file_);
    whileTheFirstRuns({"-a", "aes"}, {dir_ / "linked" / "notizen.vsn", dir_ / "runtime" / ".." / "notizen.vsn"});
  }
}

// A change another program makes to FILE while the editor runs stays; the
// edited text is kept, encrypted, beside FILE under a name that was free.
TEST_F(Edit, AChangeFromElsewhereDuringTheEditIsNeverOverwritten) {
  const std::string foreign = (dir_ / "fremd").string();
  const struct {
    const char* Name;
    bool Exists;
    std::string Change;  // shell commands run by the editor on $f (FILE)
  } cases[] = {
      // the same length, in place, and the time put back: only the bytes tell
      {"same length, same time", true,
       "touch -r \"$f\" '" + foreign + ".time'; printf X | dd of=\"$f\" bs=1 seek=40 conv=notrunc 2>/dev/null; "
       "touch -r '" + foreign + ".time' \"$f\""},
      {"replaced", true, "printf 'anders\\r\\n' > '" + foreign + "'; mv '" + foreign + "' \"$f\""},
      {"removed", true, "rm \"$f\""},
      {"made while a new file was edited", false, "printf 'anders\\r\\n' > \"$f\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(file_);
    for (const char* name : {"notizen.edited.vsn", "notizen.edited-2.vsn"}) fs::remove(dir_ / name);
    if (c.Exists) Encrypted(1, kPlain);
    // A name taken already is skipped.
    std::ofstream(dir_ / "notizen.edited.vsn") << "schon da";
    Editor("f='" + file_ + "'; " + c.Change + "; printf 'erste Zeile\\nneu\\n' > \"$1\"");
    std::string before;
    if (fs::exists(file_)) before = Read(file_);
    const auto r = c.Exists ? RunEdit() : RunEdit({"-a", "aes"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    const fs::path kept = dir_ / "notizen.edited-2.vsn";
    EXPECT_NE(r.Err.find(kept.string()), std::string::npos) << r.Err;
    EXPECT_EQ(Read(dir_ / "notizen.edited.vsn"), "schon da");
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TMemoryDocument doc = ReadTextFile(kept);
    DecodeDocument(doc, IdentifyAlgorithm(doc), kPassphrase);
    EXPECT_EQ(FileBytesOf(doc), "erste Zeile\r\nneu\r\n");
    // FILE is as the other program left it.
    if (std::string(c.Name) == "removed") {
      EXPECT_FALSE(fs::exists(file_));
    } else {
      EXPECT_NE(Read(file_), before);
      EXPECT_EQ(Read(file_).find("neu"), std::string::npos);
    }
    EXPECT_TRUE(RuntimeIsEmpty());
  }
}

// The editor is known by the program its command runs, through links as
// Debian's alternatives make them (editor -> /etc/alternatives/editor ->
// vim.basic); the options go after the command's own arguments.
TEST_F(Edit, EditorsAreKnownThroughTheirLinksAndKeepTheirArguments) {
  Encrypted(0, kPlain);
  const fs::path log = dir_ / "arguments";
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", ((dir_ / "bin").string() + ":" + path).c_str(), 1);
  const struct {
    const char* Program;                 // the name of the program the links end at
    std::optional<std::string> Command;  // EDITOR; nullopt: unset, so editor from PATH
    const char* Options;
  } cases[] = {
      {"vim.basic", std::nullopt, "-i\nNONE\n-n\n-c\n"},
      {"vim.basic", "editor --mine", "--mine\n-i\nNONE\n-n\n-c\n"},
      {"vim.basic", (dir_ / "bin" / "editor").string() + " --mine", "--mine\n-i\nNONE\n-n\n-c\n"},
      {"nvim", "exec editor", "-i\nNONE\n-n\n-c\n"},
      {"nvim", "LC_ALL=C env TERM=dumb editor", "-i\nNONE\n-n\n-c\n"},
      {"nano", "editor -m", "-m\n--ignorercfiles\n"},
      {"emacs-nox", "editor -nw", "-nw\n-Q\n--eval\n"},
      {"ed", "editor -p:", "-p:\n"},
      {"emacsclient", "editor -t", "-t\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Program);
    fs::remove_all(dir_ / "bin");
    fs::remove_all(dir_ / "alternatives");
    fs::remove_all(dir_ / "real");
    for (const char* folder : {"bin", "alternatives", "real"}) fs::create_directories(dir_ / folder);
    const fs::path real = dir_ / "real" / c.Program;
    std::ofstream(real) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log.string() << "'\n";
    fs::permissions(real, fs::perms::owner_all);
    fs::create_symlink(real, dir_ / "alternatives" / "editor");
    fs::create_symlink(dir_ / "alternatives" / "editor", dir_ / "bin" / "editor");
    if (!c.Command) {
      ::unsetenv("EDITOR");
    } else {
      ::setenv("EDITOR", c.Command->c_str(), 1);
    }
    const auto r = RunEdit();
    EXPECT_EQ(r.Status, 0) << r.Err;
    const std::string seen = Read(log);
    EXPECT_EQ(seen.rfind(c.Options, 0), 0u) << seen;
    EXPECT_NE(seen.find("notizen.txt\n"), std::string::npos) << seen;
    // After the options (and the value of the last, for -c and --eval) only the text's path.
    std::string rest = seen.substr(std::min(seen.size(), std::strlen(c.Options)));
    const std::string_view options = c.Options;
    if (options.ends_with("-c\n") || options.ends_with("--eval\n")) rest.erase(0, rest.find('\n') + 1);
    EXPECT_EQ(rest.find('\n'), rest.size() - 1) << seen;
    EXPECT_TRUE(rest.ends_with("notizen.txt\n")) << seen;
  }
  ::setenv("PATH", path.c_str(), 1);
}

// An editor as people use it, with settings in its home folder that ask for
// every trace (histories of yanks and searches, undo, backup and swap files
// there), and the keys that yank, search, change and save.
struct TEditorCase {
  const char* Program;
  const char* Settings;  // the settings file, in the home folder
  const char* Content;
  const char* Keys;
};

class EditorTraces : public Edit, public testing::WithParamInterface<TEditorCase> {};

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  for (std::string_view rest = path == nullptr ? "" : path; !rest.empty();) {
    const std::size_t colon = rest.find(':');
    const fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / program;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// Driven on a terminal, the editor leaves no line of the text and not the
// search term anywhere in the home folder.
TEST_P(EditorTraces, NoLineOfTheTextStaysInTheHomeFolder) {
  const TEditorCase& c = GetParam();
  if (FindOnPath(c.Program).empty()) GTEST_SKIP() << c.Program << " is not installed";
  const std::string lines[] = {"Geheime Zeile Alpha", "Zweite Zeile mit Suchwort Bravo"};
  Encrypted(3, lines[0] + "\r\n" + lines[1] + "\r\n");
  const fs::path home = dir_ / "home";
  for (const char* folder : {"undo", "backup", "swap", "autosave", ".local/share/nano", ".config/nano", ".config/nvim"}) {
    fs::create_directories(home / folder);
  }
  // ~/ written out: nano run by root takes root's home for it.
  std::string settings = c.Content;
  for (std::size_t at; (at = settings.find("~/")) != std::string::npos;) settings.replace(at, 1, home.string());
  std::ofstream(home / c.Settings) << settings;

  // The XDG folders too, for the same reason.
  TTerminalSession session({"edit", "--passphrase-fd", "3", file_}, kPassphrase,
                           {"HOME=" + home.string(), std::string("EDITOR=") + c.Program, "TERM=vt100",
                            "XDG_CONFIG_HOME=" + (home / ".config").string(),
                            "XDG_DATA_HOME=" + (home / ".local/share").string(),
                            "XDG_STATE_HOME=" + (home / ".local/state").string(),
                            "XDG_CACHE_HOME=" + (home / ".cache").string()});
  ASSERT_TRUE(session.WaitFor("Alpha")) << session.Screen();
  session.Type(c.Keys);
  ASSERT_EQ(session.Finish(), 0) << session.Screen();
  // The keys did their work: a line doubled, and saved.
  const std::string saved = Decrypted();
  EXPECT_GT(saved.size(), lines[0].size() + lines[1].size() + 4) << saved;
  EXPECT_NE(saved.find("Bravo"), std::string::npos) << saved;
  EXPECT_TRUE(RuntimeIsEmpty());

  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    if (!entry.is_regular_file()) continue;
    const std::string content = Read(entry.path());
    for (const std::string& secret : {lines[0], lines[1], std::string("Suchwort")}) {
      EXPECT_EQ(content.find(secret), std::string::npos) << entry.path() << " holds \"" << secret << "\":\n" << content;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EditorTraces,
    testing::Values(
        TEditorCase{"vim", ".vimrc",
                    "set viminfo='100,<500,s100,h\nset undofile undodir=~/undo\n"
                    "set backup writebackup backupdir=~/backup backupskip=\nset swapfile directory=~/swap updatecount=1\n",
                    "yy/Suchwort\rP:wq\r"},
        TEditorCase{"nvim", ".config/nvim/init.vim",
                    "set shada='100,<500,s100,h\nset undofile undodir=~/undo\n"
                    "set backup writebackup backupdir=~/backup backupskip=\nset swapfile directory=~/swap updatecount=1\n",
                    "yy/Suchwort\rP:wq\r"},
        // Ctrl+W searches, Ctrl+K cuts the line, Ctrl+U pastes it, Ctrl+S saves, Ctrl+X ends.
        TEditorCase{"nano", ".config/nano/nanorc", "set historylog\nset positionlog\nset backup\nset backupdir \"~/backup\"\n",
                    "\x17Suchwort\r\x0b\x15\x15\x13\x18"},
        // Ctrl+S searches, Ctrl+A Ctrl+K kills the line's text, Ctrl+Y yanks it twice, Ctrl+X Ctrl+S saves,
        // Ctrl+X Ctrl+C ends.
        TEditorCase{"emacs", ".emacs",
                    "(setq savehist-additional-variables '(kill-ring search-ring))\n(savehist-mode 1)\n(recentf-mode 1)\n"
                    "(setq backup-directory-alist '((\".\" . \"~/backup\")))\n"
                    "(setq auto-save-file-name-transforms '((\".*\" \"~/autosave/\" t)))\n",
                    "\x13Suchwort\r\x01\x0b\x19\x19\x18\x13\x18\x03"}),
    [](const testing::TestParamInfo<TEditorCase>& param) { return std::string(param.param.Program); });

}  // namespace
