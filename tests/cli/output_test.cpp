// Where vestrane-cli writes and what it leaves: every kind of OUT, closed and
// full standard descriptors, the file size limit, signals in the middle of a
// run, job control at the prompt, and a process that dumps no core.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CliProcess.h"
#include "engine/VSNengine.h"
#include "engine/VSNtextfile.h"

using namespace vestrane;
using testcli::RunCli;
namespace fs = std::filesystem;

namespace {

const std::string kPlain = "Erste Zeile\nzweite Zeile\n";

std::string Encoded(const std::string& plain, std::string_view passphrase) {
  TMemoryDocument doc = DocumentFromFileBytes(plain);
  EncodeDocument(doc, 3, passphrase);
  return FileBytesOf(doc);
}

class CliOutput : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vestrane-out-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    plain_ = Put("plain.txt", kPlain);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  std::string Bytes(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names(const fs::path& where) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(where)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs a shell script in the folder, with $CLI the program; stdout and
  // stderr go to the files "out" and "err".
  int Shell(const std::string& script) const {
    const std::string command =
        "cd '" + dir_.string() + "' && CLI='" + VESTRANE_CLI + "' && { " + script + " ; } >out 2>err";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
  std::string plain_;
};

// Every kind of OUT: what the run says and what is there afterwards.
TEST_F(CliOutput, EveryKindOfTarget) {
  const std::string expected = Encoded(kPlain, "pw");
  struct Case {
    const char* what;
    std::function<std::string()> make;  // prepares the target, returns OUT
    int status;
    std::string out;  // the standard output
    std::string err;  // a part of stderr ("" for none at all)
    std::function<void()> check;
  };
  std::string received;  // what a reader of the FIFO got
  std::thread reader;
  const fs::path sticky = dir_ / "tmp";
  const std::vector<Case> cases = {
      {"a new file", [&] { return (dir_ / "neu.vsn").string(); }, 0, "", "",
       [&] { EXPECT_EQ(Bytes("neu.vsn"), expected); }},
      {"-", [] { return std::string("-"); }, 0, expected, "", [&] { EXPECT_FALSE(fs::exists(dir_ / "-")); }},
      {"/dev/stdout", [] { return std::string("/dev/stdout"); }, 0, expected, "", [] {}},
      {"a FIFO with a reader",
       [&] {
         const fs::path fifo = dir_ / "fifo";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         reader = std::thread([&received, fifo] {
           std::ifstream in(fifo, std::ios::binary);
           received.assign(std::istreambuf_iterator<char>(in), {});
         });
         return fifo.string();
       },
       0, "", "",
       [&] {
         reader.join();
         EXPECT_EQ(received, expected);
         EXPECT_EQ(fs::status(dir_ / "fifo").type(), fs::file_type::fifo);
       }},
      {"a device node (a copy of /dev/null)",
       [&] {
         // Only root may make one (and must not aim at /dev/null, which a fault would replace).
         if (::geteuid() != 0) return std::string();
         const fs::path node = dir_ / "null";
         EXPECT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
         return node.string();
       },
       0, "", "",
       [&] {
         struct stat st {};
         ASSERT_EQ(::stat((dir_ / "null").c_str(), &st), 0);
         EXPECT_TRUE(S_ISCHR(st.st_mode));
         EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
       }},
      // For an ordinary user, who may not replace it.
      {"/dev/null", [] { return ::geteuid() == 0 ? std::string() : std::string("/dev/null"); }, 0, "", "",
       [] {
         struct stat st {};
         ASSERT_EQ(::stat("/dev/null", &st), 0);
         EXPECT_TRUE(S_ISCHR(st.st_mode));
       }},
      {"a link to a file",
       [&] {
         Put("ziel.vsn", "alt\r\n");
         fs::create_symlink("ziel.vsn", dir_ / "link.vsn");
         return (dir_ / "link.vsn").string();
       },
       0, "", "",
       [&] {
         EXPECT_TRUE(fs::is_symlink(dir_ / "link.vsn"));
         EXPECT_EQ(Bytes("ziel.vsn"), expected);
       }},
      {"a dangling link",
       [&] {
         fs::create_symlink("fehlt.vsn", dir_ / "link.vsn");
         return (dir_ / "link.vsn").string();
       },
       1, "", "Die symbolische Verknüpfung zeigt auf nichts.",
       [&] {
         EXPECT_TRUE(fs::is_symlink(dir_ / "link.vsn"));
         EXPECT_FALSE(fs::exists(dir_ / "fehlt.vsn"));
       }},
      {"another user's link in a sticky folder writable by all",
       [&] {
         fs::create_directory(sticky);
         ::chmod(sticky.c_str(), 01777);
         Put("ziel.vsn", "alt\r\n");
         fs::create_symlink(dir_ / "ziel.vsn", sticky / "link.vsn");
         // Only root can give the link away; for anyone else the user owns it.
         if (::lchown((sticky / "link.vsn").c_str(), 65534, 65534) != 0) return std::string();
         return (sticky / "link.vsn").string();
       },
       1, "", "gehört einem anderen Benutzer", [&] { EXPECT_EQ(Bytes("ziel.vsn"), "alt\r\n"); }},
      {"a folder", [&] { return dir_.string(); }, 1, "", "Der Pfad ist ein Ordner.", [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = c.make();
    if (out.empty()) {
      // Not "[  SKIPPED ]": ctest would take the whole test for skipped, failed or not.
      std::cout << "Not run for this user: " << c.what << "\n";
      continue;
    }
    // -q: the short passphrase would be named as weak; errors still show.
    const auto r = RunCli({"encode", "-q", "-a", "aes", "--passphrase-fd", "3", "-o", out, plain_}, "", "pw\n");
    EXPECT_EQ(r.Status, c.status) << r.Err;
    EXPECT_EQ(r.Out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(r.Err, "");
    } else {
      EXPECT_NE(r.Err.find(c.err), std::string::npos) << r.Err;
    }
    c.check();
    for (const std::string& name : Names(dir_)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path() != dir_ / "plain.txt") fs::remove_all(e.path());
    }
  }
}

// A socket takes the text like a FIFO.
TEST_F(CliOutput, ASocketIsWrittenInto) {
  const fs::path path = dir_ / "sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  std::string received;
  std::thread reader([&] {
    const int peer = ::accept(listener, nullptr, nullptr);
    char buffer[4096];
    for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(n));
    ::close(peer);
  });
  const auto r =
      RunCli({"encode", "-q", "-a", "aes", "--passphrase-fd", "3", "-o", path.string(), plain_}, "", "pw\n");
  reader.join();
  ::close(listener);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(received, Encoded(kPlain, "pw"));
}

// A path that names a descriptor (/dev/fd/N, /proc/self/fd/N, a process
// substitution of bash) is written into as that descriptor, whatever it is
// open on; a decode that does not read as text says that the text has gone
// there, as to a FIFO or a device, instead of claiming it was kept.
TEST_F(CliOutput, DescriptorPathsAreWrittenIntoAndSaySo) {
  const std::string expected = Encoded(kPlain, "pw");
  Put("text.vsn", expected);
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // A device: root's own copy of /dev/null, which a fault would replace; an
  // ordinary user may neither make one nor replace /dev/null.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::mknod((dir_ / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  }
  const std::string device = root ? "null" : "/dev/null";
  const std::string encode = "\"$CLI\" encode -q -a aes --passphrase-fd 3 3<pw plain.txt";
  const std::string wrong = "\"$CLI\" decode --raw-text --passphrase-fd 3 3<bad text.vsn";
  Put("pw", "pw\n");
  Put("bad", "falsch\n");
  Put("cp1252.txt", "Gro\xDF\n");
  struct Case {
    std::string script;  // run by bash
    int status;
    std::string file;  // where the text arrives, "" for nowhere to look
    std::string err;   // a part of stderr, "" for none at all
  };
  const std::string gone = "The text has gone to the output all the same";
  const std::vector<Case> cases = {
      {encode + " -o /dev/fd/5 5>fd.vsn", 0, "fd.vsn", ""},
      {encode + " -o /proc/self/fd/5 5>fd.vsn", 0, "fd.vsn", ""},
      {encode + " -o /dev/fd/5 5>&1 | cat >piped.vsn", 0, "piped.vsn", ""},
      {encode + " -o >(cat >sub.vsn); wait $!", 0, "sub.vsn", ""},
      {encode + " -o /dev/fd/5 5<plain.txt", 1, "", "The descriptor is open for reading only."},
      {encode + " -o /dev/fd/7", 1, "", "The descriptor is not open."},
      {wrong + " -o /dev/fd/5 5>fd.txt", 1, "", gone},
      {wrong + " -o fifo & cat fifo >/dev/null; wait $!", 1, "", gone},
      {wrong + " -o " + device, 1, "", gone},
      {wrong + " -o kept.txt", 1, "", "The output file was not written"},
      // A text encode refuses part-way has also gone out as far as it came.
      {"\"$CLI\" encode -q -a aes --passphrase-fd 3 3<pw -o /dev/fd/5 5>/dev/null cp1252.txt", 1, "",
       "this is not valid UTF-8."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(Shell("CLI=\"$CLI\" LANGUAGE= LC_ALL=C bash -c '" + c.script + "'"), c.status) << Bytes("err");
    if (!c.file.empty()) {
      EXPECT_EQ(Bytes(c.file), expected);
    }
    if (c.err.empty()) {
      EXPECT_EQ(Bytes("err"), "");
    } else {
      EXPECT_NE(Bytes("err").find(c.err), std::string::npos) << Bytes("err");
    }
    if (c.err.find("was not written") == std::string::npos) {
      EXPECT_EQ(Bytes("err").find("was not written"), std::string::npos);
    }
    if (!c.file.empty()) fs::remove(dir_ / c.file);
  }
  EXPECT_FALSE(fs::exists(dir_ / "kept.txt"));
}

// -o refuses a file its user may not write to, as the shell and cp do, and
// --force replaces it all the same; a folder that takes no new file is
// named as the problem. Root runs the cases as an ordinary user (setpriv),
// and also as itself, for whom only a file without any write bit is
// write-protected.
TEST_F(CliOutput, WriteProtectedFilesAndFoldersAreRefused) {
  const std::string expected = Encoded(kPlain, "pw");
  Put("pw", "pw\n");
  const bool root = ::geteuid() == 0;
  struct Case {
    std::string what;
    mode_t file;    // the mode of the existing out.vsn, 0 for none
    mode_t folder;  // the mode of its folder
    bool force;
    bool asUser;  // as root: run as the user nobody
    int status;
    std::string err;  // a part of stderr, "" for none at all
  };
  const std::string refused = "The file is write-protected; --force replaces it all the same.";
  std::vector<Case> cases = {
      {"a file of mode 0444", 0444, 0755, false, true, 1, refused},
      {"a file of mode 0444, --force", 0444, 0755, true, true, 0, ""},
      {"a file of mode 0644", 0644, 0755, false, true, 0, ""},
      {"a folder of mode 0555", 0, 0555, false, true, 1, "No file can be created in the folder '"},
      {"a folder of mode 0555, --force", 0, 0555, true, true, 1, "No file can be created in the folder '"},
  };
  if (root) {
    cases.push_back({"root: a file of mode 0444", 0444, 0755, false, false, 1, refused});
    cases.push_back({"root: a file of mode 0400 owned by root", 0400, 0755, false, false, 1, refused});
    cases.push_back({"root: a file of mode 0444, --force", 0444, 0755, true, false, 0, ""});
    cases.push_back({"root: a file of mode 0200", 0200, 0755, false, false, 0, ""});
    cases.push_back({"root: a file of mode 0464 (only its group may write)", 0464, 0755, false, false, 0, ""});
  }
  const bool setpriv = std::system("command -v setpriv >/dev/null") == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (root && c.asUser && !setpriv) continue;
    const fs::path folder = dir_ / "f";
    fs::create_directory(folder);
    ::chmod(dir_.c_str(), 0755);
    ::chmod(plain_.c_str(), 0644);
    if (c.file != 0) {
      Put("f/out.vsn", "alt\r\n");
      ::chmod((folder / "out.vsn").c_str(), c.file);
      if (root && c.asUser) {
        ASSERT_EQ(::chown((folder / "out.vsn").c_str(), 65534, 65534), 0);
      }
    }
    if (root && c.asUser) {
      ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    ::chmod(folder.c_str(), c.folder);
    const std::string as = root && c.asUser ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string script = "LANGUAGE= LC_ALL=C " + as + "\"$CLI\" encode -q -a aes --passphrase-fd 3 3<pw " +
                               (c.force ? "--force " : "") + "-o f/out.vsn plain.txt";
    EXPECT_EQ(Shell(script), c.status) << Bytes("err");
    if (c.err.empty()) {
      EXPECT_EQ(Bytes("err"), "");
    } else {
      EXPECT_NE(Bytes("err").find(c.err), std::string::npos) << Bytes("err");
    }
    ::chmod(folder.c_str(), 0755);
    if (c.status == 0) {
      EXPECT_EQ(Bytes("f/out.vsn"), expected);
      struct stat st {};
      ASSERT_EQ(::stat((folder / "out.vsn").c_str(), &st), 0);
      if (c.file != 0) {
        EXPECT_EQ(st.st_mode & 07777, c.file);
      }
    } else if (c.file != 0) {
      EXPECT_EQ(Bytes("f/out.vsn"), "alt\r\n");
    }
    EXPECT_EQ(Names(folder).size(), c.file != 0 || c.status == 0 ? 1u : 0u);
    fs::remove_all(folder);
  }
}

// "--" ends the options: a relative file name that looks like an option, and
// --help, are input files after it.
TEST_F(CliOutput, TwoDashesEndTheOptions) {
  Put("pw", "pw\n");
  Put("-x", kPlain);
  Put("-o", kPlain);
  struct Case {
    std::string args;
    int status;
    std::string err;  // a part of stderr, "" for none at all
  };
  const std::vector<Case> cases = {
      {"encode -q -a aes -o out.vsn -- -x", 0, ""},
      {"encode -q -a aes -- -o >out.vsn", 0, ""},
      {"encode -q -a aes -o out.vsn -- -x -o", 2, "Only one input file is possible."},
      {"decode -- --help", 1, "The file '--help' could not be read: No such file or folder."},
      {"encode -a aes -- -h", 1, "The file '-h' could not be read: No such file or folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove(dir_ / "out.vsn");
    std::string args = c.args;
    const std::size_t after = args.find(' ');
    args.insert(after, " --passphrase-fd 3");
    EXPECT_EQ(Shell("LANGUAGE= LC_ALL=C \"$CLI\" " + args + " 3<pw"), c.status) << Bytes("err");
    if (c.err.empty()) {
      EXPECT_EQ(Bytes("err"), "");
      EXPECT_EQ(Bytes("out.vsn"), Encoded(kPlain, "pw"));
    } else {
      EXPECT_NE(Bytes("err").find(c.err), std::string::npos) << Bytes("err");
      EXPECT_EQ(Bytes("out").find("Usage"), std::string::npos);
    }
  }
}

// Standard descriptors closed or full, a write-only passphrase descriptor,
// the file size limit: each gives its reason and exit status 1, or, for a
// closed standard input, reads nothing from a file opened in its place.
TEST_F(CliOutput, ClosedAndFullDescriptorsAndTheFileSizeLimit) {
  Put("alt.vsn", "alter Inhalt\r\n");
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "eine Zeile von vielen, genug für mehr als die Grenze\n";
  Put("big.txt", big);
  Put("text.vsn", Encoded(kPlain, "pw"));
  struct Case {
    std::string script;
    int status;
    std::string err;  // a part of stderr
  };
  const std::string full = "Die Standardausgabe konnte nicht geschrieben werden: Kein freier Speicherplatz mehr.";
  const std::vector<Case> cases = {
      {"\"$CLI\" --version >/dev/full", 1, full},
      {"\"$CLI\" --help >/dev/full", 1, full},
      {"\"$CLI\" selftest >/dev/full", 1, full},
      {"\"$CLI\" identify text.vsn >/dev/full", 1, full},
      {"echo pw | \"$CLI\" decode --passphrase-fd 0 text.vsn >/dev/full", 1, full},
      {"\"$CLI\" --version >&-", 1, "Der Deskriptor ist nicht geöffnet."},
      {"\"$CLI\" encode -a aes --passphrase-fd 3 plain.txt 3>pw.txt", 1, "nur zum Schreiben geöffnet"},
      {"\"$CLI\" encode -a aes --passphrase-fd 3 3<plain.txt <.", 1,
       "Die Standardeingabe konnte nicht gelesen werden: Der Pfad ist ein Ordner."},
      {"ulimit -f 64; echo pw | \"$CLI\" encode -a aes --passphrase-fd 0 -o alt.vsn big.txt", 1,
       "„alt.vsn“ konnte nicht gespeichert werden: Die Datei ist zu groß."},
      // The input file would get descriptor 0 and lose its first line to the passphrase.
      {"\"$CLI\" encode -a aes --passphrase-fd 0 -o neu.vsn plain.txt <&-", 0, std::string(kMsgNoPassphrase)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(Shell(c.script), c.status);
    EXPECT_NE(Bytes("err").find(c.err), std::string::npos) << Bytes("err");
  }
  EXPECT_EQ(Bytes("alt.vsn"), "alter Inhalt\r\n");
  EXPECT_EQ(Bytes("neu.vsn"), Encoded(kPlain, ""));
  for (const std::string& name : Names(dir_)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// The output file of a run killed half-way is the old one: no temporary is
// left, not even by SIGKILL.
TEST_F(CliOutput, ARunKilledHalfWayLeavesTheOldFile) {
  const fs::path out = dir_ / "out.vsn";
  std::string chunk;
  for (int i = 0; i < 4000; ++i) chunk += "geheimer Klartext, Zeile für Zeile\n";
  for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(signal);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    Put("plain.txt", kPlain);
    Put("out.vsn", "alter Inhalt\r\n");
    testcli::TPipe input;
    testcli::TPipe report;  // the progress lines
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.Read, 0);
    posix_spawn_file_actions_adddup2(&actions, report.Write, 2);
    std::vector<std::string> args = {"encode", "-a", "aes", "--passphrase-fd", "0", "--progress", "-o", out.string()};
    std::vector<char*> argv = testcli::Argv(args);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    input.CloseRead();
    report.CloseWrite();
    const std::string first = "pw\n" + chunk;
    ASSERT_EQ(::write(input.Write, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    // Waits until the run reports progress, which it does after a part of the
    // text has gone to the output file (its descriptors are out of reach
    // when it runs as an ordinary user: it is not dumpable).
    // The weak passphrase's warning comes first; a progress line gives a speed.
    std::string reported;
    bool writing = false;
    for (int i = 0; i < 3000 && !writing; ++i) {
      ASSERT_EQ(::write(input.Write, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
      pollfd ready{report.Read, POLLIN, 0};
      if (::poll(&ready, 1, 10) != 1) continue;
      char bytes[512];
      const ssize_t n = ::read(report.Read, bytes, sizeof bytes);
      if (n <= 0) break;  // the run ended
      reported.append(bytes, static_cast<std::size_t>(n));
      writing = reported.find("B/s\n") != std::string::npos;
    }
    ASSERT_TRUE(writing) << reported;
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(Bytes("out.vsn"), "alter Inhalt\r\n");
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"out.vsn", "plain.txt"}));
  }
}

// Ctrl+Z at the prompt and the job continued: what is typed afterwards is
// still hidden. The program runs as a job of a small shell on a terminal,
// which continues it at once as "fg" would.
TEST_F(CliOutput, ThePromptHidesTheInputAgainAfterAStop) {
  const std::string encoded = Put("text.vsn", Encoded(kPlain, "Geheimnis"));
  std::vector<std::string> args = {"decode", "--raw-text", "-o", (dir_ / "back.txt").string(), encoded};
  std::vector<char*> argv = testcli::Argv(args);
  int master = -1;
  const pid_t shell = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    ::signal(SIGTTOU, SIG_IGN);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::tcsetpgrp(0, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(0, job);
    int status = 0;
    while (::waitpid(job, &status, WUNTRACED) == job) {
      if (WIFSTOPPED(status)) {
        ::tcsetpgrp(0, job);
        ::kill(-job, SIGCONT);
        // Says so once the job has hidden the input again, or after 2 s.
        for (int i = 0; i < 200; ++i) {
          struct termios now {};
          if (::tcgetattr(0, &now) == 0 && (now.c_lflag & ECHO) == 0) break;
          ::usleep(10000);
        }
        static const char kResumed[] = "[fg]\r\n";
        ::write(1, kResumed, sizeof kResumed - 1);
        continue;
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
    }
    ::_exit(125);
  }
  std::string shown;
  auto readUntil = [&](const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shown.find(what) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<std::size_t>(n));
    }
    return shown.find(what) != std::string::npos;
  };
  ASSERT_TRUE(readUntil("Passwort: ")) << shown;
  ASSERT_EQ(::write(master, "\x1A", 1), 1);  // Ctrl+Z
  ASSERT_TRUE(readUntil("[fg]")) << shown;
  const std::size_t resumed = shown.size();
  ASSERT_EQ(::write(master, "Geheimnis\r", 10), 10);
  readUntil("\x04");  // everything until the program ends
  ::close(master);
  const int status = testcli::ExitStatus(shell);
  EXPECT_EQ(status, 0) << shown;
  EXPECT_EQ(shown.find("Geheimnis", resumed), std::string::npos) << shown;
  EXPECT_EQ(Bytes("back.txt"), "Erste Zeile\r\nzweite Zeile\r\n");
}

// Threads the system refuses to start: with one thread the run does the same
// work; with none it says why, in German. (Needs root to run the program as a
// user of its own, whose thread count the limit counts.)
TEST_F(CliOutput, ThreadsTheSystemRefuses) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  // That user must reach the program: a build below a folder private to root
  // (mktemp -d) is out of its reach.
  const pid_t probe = ::fork();
  ASSERT_GE(probe, 0);
  if (probe == 0) {
    const bool reached = ::setgroups(0, nullptr) == 0 && ::setgid(54321) == 0 && ::setuid(54321) == 0 &&
                         ::access(VESTRANE_CLI, X_OK) == 0;
    ::_exit(reached ? 0 : 1);
  }
  if (testcli::ExitStatus(probe) != 0) GTEST_SKIP() << "another user cannot run " << VESTRANE_CLI;
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "Zeile " + std::to_string(i) + "\n";
  const std::string file = Put("many.txt", text);
  const std::string encoded = Encoded(text, "pw");
  struct Case {
    rlim_t tasks;  // the process itself and its threads
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {2, 0, ""},
      {1, 1, "Ein Systemaufruf ist fehlgeschlagen: Die Ressource ist vorübergehend nicht verfügbar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tasks);
    testcli::TPipe passphrase, output, error;
    std::vector<std::string> args = {"encode", "-a", "aes", "--jobs", "4", "--passphrase-fd", "3", file};
    std::vector<char*> argv = testcli::Argv(args);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(passphrase.Read, 3);
      ::dup2(output.Write, 1);
      ::dup2(error.Write, 2);
      // LeakSanitizer needs a thread of its own at exit, which this limit refuses.
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      const struct rlimit limit { c.tasks, c.tasks };
      if (::setrlimit(RLIMIT_NPROC, &limit) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(54321) != 0 ||
          ::setuid(54321) != 0) {
        ::_exit(126);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    passphrase.CloseRead();
    output.CloseWrite();
    error.CloseWrite();
    ASSERT_EQ(::write(passphrase.Write, "pw\n", 3), 3);
    passphrase.CloseWrite();
    auto drain = [](int fd) {
      std::string all;
      char buffer[65536];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
      return all;
    };
    std::string out;
    std::thread outReader([&] { out = drain(output.Read); });
    const std::string err = drain(error.Read);
    outReader.join();
    EXPECT_EQ(testcli::ExitStatus(pid), c.status) << err;
    // The standard output streams: a failed run has written its beginning.
    if (c.status == 0) {
      EXPECT_EQ(out, encoded);
    } else {
      EXPECT_EQ(encoded.compare(0, out.size(), out), 0);
    }
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
  }
}

// The program limits its core size to 0 before it asks for anything.
TEST_F(CliOutput, TheProgramDumpsNoCore) {
  testcli::TPipe passphrase;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, passphrase.Read, 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"encode", "-a", "aes", "--passphrase-fd", "3", plain_};
  std::vector<char*> argv = testcli::Argv(args);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  passphrase.CloseRead();
  // It now waits for the passphrase.
  std::string limits;
  for (int i = 0; i < 200 && limits.find("Max core file size        0                    0") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    limits.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(limits.find("Max core file size        0                    0"), std::string::npos) << limits;
  passphrase.CloseWrite();
  EXPECT_EQ(testcli::ExitStatus(pid), 0);
}

}  // namespace
