// What a core of a running vestrane-cli shows: taken by root with gdb's gcore
// while a long encode or decode waits for the rest of its input, it must hold
// neither the passphrase nor the key nor the digest the key is cut from.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CliProcess.h"
#include "engine/VSNcp1252.h"
#include "engine/VSNengine.h"
#include "engine/VSNtextfile.h"
#include "framework/VSNcrypt.h"
#include "framework/VSNsecretmemory.h"
#include "hash/VSNsha512.h"

using namespace vestrane;
namespace fs = std::filesystem;

namespace {

// Typed as UTF-8, used as Windows-1252: both forms must be absent.
const std::string kPassphrase = "K\xC3\xB6rbe-Zq7xWvTj-Probe41-Nebel";

std::string Digest(std::string_view bytes) {
  std::unique_ptr<TVSN_hash> hash(HashClass<TVSN_sha512>().Create(nullptr));
  std::string digest(64, '\0');
  hash->Start();
  hash->FeedText(bytes);
  hash->Finish(digest.data());
  return digest;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Why gcore cannot be used here, or empty.
std::string WhyNoCore() {
  if (!SecretMemoryIsProtected()) return "this build keeps secrets in ordinary memory (the sanitizers)";
  if (::geteuid() != 0) return "needs root: the program is not dumpable, only root may read it with gcore";
  if (std::system("command -v gcore >/dev/null 2>&1") != 0) return "gdb's gcore is not installed";
  std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
  int level = 0;
  if (scope >> level && level >= 3) return "ptrace is switched off (kernel.yama.ptrace_scope = 3)";
  return {};
}

class CliCore : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = WhyNoCore(); !why.empty()) GTEST_SKIP() << why;
    // A short name: how much of the stack a run overwrites later depends on
    // the length of its paths, and a long one happened to hide the copies.
    dir_ = fs::temp_directory_path() / ("vc" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path dir_;
};

// Many lines of text; with encoded set, their encrypted text under the passphrase.
std::string LongText(int algorithm, bool encoded) {
  std::string plain;
  for (int i = 0; plain.size() < (1u << 20); ++i) plain += "Zeile " + std::to_string(i) + " eines langen Textes\n";
  if (!encoded) return plain;
  TMemoryDocument doc = DocumentFromFileBytes(plain);
  EncodeDocument(doc, algorithm, *Utf8ToCp1252(kPassphrase));
  return FileBytesOf(doc);
}

// Starts the program with a pipe as its standard input, feeds it the first
// half of the text, takes a core while it waits for the rest, then lets it
// finish. With onTerminal the passphrase is typed at the prompt, else it
// comes on descriptor 3. Returns the core's path.
fs::path CoreOfARun(const fs::path& dir, const std::vector<std::string>& args, const std::string& text,
                       bool onTerminal, int& status) {
  std::vector<std::string> all = args;
  if (!onTerminal) all.insert(all.begin() + 1, {"--passphrase-fd", "3"});
  std::vector<char*> argv = testcli::Argv(all);
  testcli::TPipe input, passphrase;

  int master = -1;
  pid_t pid = -1;
  if (onTerminal) {
    pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  } else {
    pid = ::fork();
    if (pid == 0) {
      ::dup2(passphrase.Read, 3);
      ::setsid();
    }
  }
  if (pid == 0) {
    ::dup2(input.Read, 0);
    const int out = ::open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  input.CloseRead();
  passphrase.CloseRead();
  const int in = input.Write;
  // The first part goes in whole from a thread of its own (the program may
  // read the first line before it asks for the passphrase), the rest once
  // the core is taken.
  const std::size_t half = text.size() / 2;
  std::promise<void> halfWritten, coreTaken;
  std::thread writer([&, coreTaken = coreTaken.get_future()]() mutable {
    auto put = [&](std::size_t from, std::size_t to) {
      for (std::size_t done = from; done < to;) {
        const ssize_t n = ::write(in, text.data() + done, to - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
      }
    };
    put(0, half);
    halfWritten.set_value();
    coreTaken.wait();
    put(half, text.size());
    input.CloseWrite();
  });
  if (onTerminal) {
    // Encode asks twice; each prompt ends with ": ".
    const int prompts = args[0] == "encode" ? 2 : 1;
    std::string shown;
    for (int answered = 0; answered < prompts;) {
      char buffer[256];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<std::size_t>(n));
      if (std::count(shown.begin(), shown.end(), ':') > answered) {
        const std::string line = kPassphrase + "\r";
        if (::write(master, line.data(), line.size()) < 0) break;
        ++answered;
      }
    }
  } else {
    const std::string line = kPassphrase + "\n";
    if (::write(passphrase.Write, line.data(), line.size()) < 0) throw std::runtime_error("write");
    passphrase.CloseWrite();
  }
  halfWritten.get_future().wait();
  // A moment for the threads to code what they have and wait for more.
  ::usleep(300 * 1000);
  const fs::path core = dir / "core";
  const std::string command = "gcore -o '" + core.string() + "' " + std::to_string(pid) + " >'" +
                              (dir / "gcore.log").string() + "' 2>&1";
  const int gcore = std::system(command.c_str());
  coreTaken.set_value();
  writer.join();
  if (master >= 0) {
    char buffer[4096];
    while (::read(master, buffer, sizeof buffer) > 0) {
    }
    ::close(master);
  }
  status = testcli::ExitStatus(pid);
  if (gcore != 0) throw std::runtime_error(ReadAll(dir / "gcore.log"));
  return core.string() + "." + std::to_string(pid);
}

// The names of the needles the file holds, read a mebibyte at a time with an
// overlap as long as the longest needle.
std::vector<std::string> Found(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& needles) {
  std::size_t overlap = 0;
  for (const auto& needle : needles) overlap = std::max(overlap, needle.second.size());
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> found;
  std::string window;
  std::vector<char> block(1 << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    window.append(block.data(), static_cast<std::size_t>(in.gcount()));
    for (const auto& [name, bytes] : needles) {
      if (window.find(bytes) != std::string::npos && std::find(found.begin(), found.end(), name) == found.end()) {
        found.push_back(name);
      }
    }
    window.erase(0, window.size() - std::min(window.size(), overlap));
  }
  return found;
}

TEST_F(CliCore, HoldsNeitherThePassphraseNorTheKey) {
  const std::string passphrase = *Utf8ToCp1252(kPassphrase);
  const std::string digest = Digest(passphrase);
  // Every form of the passphrase, also the lower case one a strength
  // estimate makes, and the digest in pieces of 8 bytes (the key of every
  // cipher is its first bytes).
  std::vector<std::pair<std::string, std::string>> needles = {
      {"the passphrase as typed", kPassphrase},
      {"the passphrase in Windows-1252", passphrase},
      {"the passphrase in lower case", Lower(kPassphrase.substr(3))},
  };
  for (std::size_t i = 0; i < digest.size(); i += 8) {
    needles.push_back({"bytes " + std::to_string(i) + " to " + std::to_string(i + 7) + " of the digest",
                       digest.substr(i, 8)});
  }
  // The command, the algorithm (given to decode only with -a), whether the
  // passphrase is typed at the prompt, the threads and the output.
  struct Case {
    std::string command;
    std::string algorithm;
    bool withA;
    bool onTerminal;
    std::string jobs;
    bool toFile;  // -o FILE, else the standard output (a file)
  };
  const Case cases[] = {
      {"encode", "aes", true, false, "16", false},     {"decode", "aes", false, false, "16", false},
      {"encode", "aes", true, false, "16", true},      {"decode", "aes", false, false, "16", true},
      {"decode", "mars", true, false, "2", true},      {"encode", "blowfish", true, true, "16", false},
      {"decode", "twofish", false, true, "16", true},  {"encode", "serpent", true, false, "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.algorithm + (c.onTerminal ? " at the prompt" : " from a descriptor"));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::vector<std::string> args{c.command, "-j", c.jobs};
    if (c.withA) args.insert(args.end(), {"-a", c.algorithm});
    if (c.toFile) args.insert(args.end(), {"-o", (dir_ / "o").string()});
    int status = -1;
    fs::path core;
    try {
      core = CoreOfARun(dir_, args, LongText(AlgorithmFromName(c.algorithm), c.command == "decode"), c.onTerminal,
                        status);
    } catch (const std::runtime_error& e) {
      // A container may forbid ptrace even to root.
      if (std::string(e.what()).find("not permitted") != std::string::npos) GTEST_SKIP() << "ptrace is not permitted";
      FAIL() << "gcore failed: " << e.what();
    }
    EXPECT_EQ(status, 0);
    ASSERT_GT(fs::file_size(core), 1u << 20);
    EXPECT_EQ(Found(core, needles), std::vector<std::string>{});
  }
}

}  // namespace
