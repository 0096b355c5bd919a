// fuzz_cli.cpp - the command line of vestrane-cli run in-process on arbitrary
// arguments: every command line ends with exit status 0, 1 or 2, a wrong one
// (status 2) with the usage text, and the passphrase never shows in what is
// printed. A failure says why, except the one -q silences: a decoded text that
// does not read as text (status 1), a run that then fails with a message
// without -q. Nothing escapes: each command line runs in a new temporary
// folder holding two prepared files (a passphrase file "pw" and a text
// "in.txt"), arguments holding "/" or naming "." or ".." are not run, the
// standard input and output are in memory, and the terminal is a stand-in.
//
// Input: flags byte (1: the terminal answers, 2: its second answer differs),
// argument count byte (b % 8), that many NUL-terminated arguments, then the
// standard input (the rest).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "cli/VSNcli.h"

using namespace vestrane;
using namespace vestrane::fuzz;

namespace {

constexpr std::string_view kPassphrase = "Qz8#kWv2";

class TStandInTerminal final : public cli::TTerminal {
 public:
  TStandInTerminal(bool answers, bool secondDiffers) : answers_(answers), secondDiffers_(secondDiffers) {}
  bool ReadHidden(std::string_view /*prompt*/, TSecret& secret) override {
    if (!answers_) return false;
    secret.Append(kPassphrase);
    if (secondDiffers_ && asked_++ == 1) secret.Append("x");
    return true;
  }

 private:
  bool answers_;
  bool secondDiffers_;
  int asked_ = 0;
};

// The two prepared files of the working folder.
void PrepareFiles() {
  std::ofstream("pw", std::ios::binary) << kPassphrase << "\r\n";
  std::ofstream("in.txt", std::ios::binary) << "Erste Zeile\r\n\r\nDritte Zeile\r\n";
}

// A passphrase descriptor can only name a descriptor that answers at once:
// the standard input reads as empty.
bool NullStandardInput() {
  const int null = ::open("/dev/null", O_RDONLY);
  if (null < 0 || ::dup2(null, 0) < 0) Fail("cannot put /dev/null on the standard input");
  ::close(null);
  return true;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

struct TResult {
  int Status;
  std::string Out, Err;
};

// One run in a new temporary folder holding the prepared files.
TResult RunOnce(const std::vector<std::string>& args, const std::string& standardInput, std::uint8_t flags) {
  const TTempFolder folder("vestrane-fuzz-cli", /*enter=*/true);
  PrepareFiles();
  std::istringstream in(standardInput);
  std::ostringstream out;
  std::ostringstream err;
  TStandInTerminal terminal((flags & 1) != 0, (flags & 2) != 0);
  const int status = cli::Run(args, {in, out, err, terminal});
  return {status, out.str(), err.str()};
}

// The arguments without -q and --quiet (or a prefix of it, as getopt_long
// takes it); nullopt when none was given. Short options up to the first one
// that takes a value (-a, -o, -j) may share an argument; after "--" come
// only names.
std::optional<std::vector<std::string>> WithoutQuiet(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  bool quiet = false;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") options = false;
    if (options && arg.size() >= 3 && arg.rfind("--", 0) == 0 && std::string_view("quiet").starts_with(arg.substr(2))) {
      quiet = true;
      continue;
    }
    if (options && arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
      std::string cluster = "-";
      std::size_t i = 1;
      for (; i < arg.size() && arg[i] != 'a' && arg[i] != 'o' && arg[i] != 'j'; ++i) {
        if (arg[i] == 'q') {
          quiet = true;
        } else {
          cluster += arg[i];
        }
      }
      cluster += arg.substr(i);
      if (cluster != "-") kept.push_back(cluster);
      continue;
    }
    kept.push_back(arg);
  }
  if (!quiet) return std::nullopt;
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  std::vector<std::string> args(input.Byte() % 8);
  for (auto& arg : args) {
    const std::string_view rest(reinterpret_cast<const char*>(data) + (size - input.Remaining()), input.Remaining());
    const std::size_t end = rest.find('\0');
    arg = std::string(input.Bytes(end == std::string_view::npos ? rest.size() : end));
    input.Byte();  // the NUL
  }
  const std::string standardInput(input.Rest());
  for (const std::string& arg : args) {
    if (Contains(arg, "/") || arg == "." || arg == "..") return -1;
  }
  // A passphrase descriptor above 2 could be one the fuzzer itself holds, and
  // one that is a terminal would wait for typing.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--passphrase-fd", 0) == 0) {
      const std::string value = args[i].size() > 15 && args[i][15] == '='
                                    ? args[i].substr(16)
                                    : (i + 1 < args.size() ? args[i + 1] : std::string());
      // 0 is /dev/null; 1 and 2 fail at once unless they are a terminal.
      const bool readable = value == "0" || ((value == "1" || value == "2") && !::isatty(value[0] - '0'));
      if (!readable) return -1;
    }
  }

  static const bool nullInput = NullStandardInput();
  (void)nullInput;
  const auto [status, out, err] = RunOnce(args, standardInput, flags);

  Check(status == cli::kExitSuccess || status == cli::kExitFailure || status == cli::kExitUsage,
        "exit status outside 0, 1 and 2");
  // Wrong usage shows the usage text (in English here: the fuzzer loads no
  // catalogue); only a refused over-long passphrase comes alone.
  if (status == cli::kExitUsage) {
    Check(Contains(err, "Usage:") || Contains(err, "longer than 64 KiB"), "a wrong command line without usage text");
  }
  if (status == cli::kExitFailure && err.empty()) {
    const auto loud = WithoutQuiet(args);
    Check(loud.has_value(), "a failure without a message");
    const TResult again = RunOnce(*loud, standardInput, flags);
    Check(again.Status == cli::kExitFailure && !again.Err.empty(),
          "a silent failure under -q that does not fail with a message without -q");
  }

  bool given = Contains(standardInput, kPassphrase);
  for (const std::string& arg : args) given = given || Contains(arg, kPassphrase);
  if (!given) {
    Check(!Contains(err, kPassphrase), "the passphrase shows in the messages");
    Check(!Contains(out, kPassphrase), "the passphrase shows in the output");
  }
  return 0;
}
