// VSNcli.cpp - the commands of vestrane-cli.
#include "cli/VSNcli.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <system_error>
#include <vector>

#include "cli/VSNedit.h"
#include "cli/VSNi18n.h"
#include "cli/VSNprogress.h"
#include "engine/VSNcp1252.h"
#include "engine/VSNengine.h"
#include "engine/VSNerrno.h"
#include "engine/VSNlinecoder.h"
#include "engine/VSNparallel.h"
#include "engine/VSNplausible.h"
#include "engine/VSNselftest.h"
#include "engine/VSNstream.h"
#include "engine/VSNtextfile.h"
#include "engine/VSNtextformat.h"
#include "engine/VSNutf8stream.h"
#include "engine/VSNversion.h"
#include "engine/strength/VSNstrength.h"
#include "framework/VSNbase64.h"
#include "framework/VSNwipe.h"
#include "hash/VSNsha512.h"

namespace vestrane::cli {
namespace {

constexpr std::string_view kProgramName = "vestrane-cli";

// The usage and the help, in English; Tr() gives them in the user's language.
constexpr char kUsage[] =
    N_("Usage:\n"
       "  vestrane-cli encode -a ALGO [-o OUTPUT] [--force] [--raw-text] [-j N] [-q] [PASSPHRASE-OPTION] [FILE]\n"
       "  vestrane-cli decode [-a ALGO] [-o OUTPUT] [--raw-text] [--force] [-j N] [-q] [PASSPHRASE-OPTION] [FILE]\n"
       "  vestrane-cli edit [-a ALGO] [--force] [-q] [PASSPHRASE-OPTION] FILE\n"
       "  vestrane-cli identify [FILE]\n"
       "  vestrane-cli selftest\n"
       "  vestrane-cli --help | --version\n");

constexpr char kHelp[] =
    N_("\n"
       "Encrypts a text line by line with a passphrase, as the window of Vestrane does.\n"
       "\n"
       "Commands:\n"
       "  encode    encrypts the text; the first line of the output names the algorithm\n"
       "  decode    decrypts a text; without -a the algorithm is recognised by the first line,\n"
       "            or, when that line is lost, by the one that decodes the first lines to text\n"
       "  edit      opens the decrypted text of FILE in the editor ($VISUAL, $EDITOR) and\n"
       "            encrypts it again afterwards; with -a a new FILE is created\n"
       "  identify  names the algorithm of an encrypted text\n"
       "  selftest  checks SHA-512 and all algorithms with known values\n"
       "\n"
       "Options:\n");
// The help goes on after the line of -a, which names the ciphers of the algorithm table.
constexpr char kHelpOptions[] =
    N_("  -o, --output OUTPUT       writes to OUTPUT instead of the standard output (- is the\n"
       "                            standard output); a file is only replaced once everything\n"
       "                            is written, a device, a FIFO or a socket is written to\n"
       "                            directly\n"
       "  --force                   replaces OUTPUT even when it is write-protected; decode\n"
       "                            writes it even when the result does not look like text\n"
       "                            (wrong passphrase?) and ends with status 0; edit then\n"
       "                            opens the editor all the same\n"
       "  --raw-text                takes and gives the bytes of the text unchanged (decode\n"
       "                            writes Windows-1252 with CR LF) instead of UTF-8\n"
       "  -j, --jobs N              encrypts with N threads, 1 to 1024 (default: one per\n"
       "                            processor core); reading and writing run beside them\n"
       "  -q, --quiet               no warnings (errors and exit status stay)\n"
       "  --passphrase-file FILE    the passphrase is the first line of the file (at most 64 KiB)\n"
       "  --passphrase-fd N         the passphrase is the first line of file descriptor N\n"
       "  --raw-passphrase          takes the bytes of the passphrase unchanged instead of\n"
       "                            converting UTF-8 to Windows-1252\n"
       "  --progress, --no-progress shows the progress (default: only when the messages go to a\n"
       "                            terminal and -q is not given)\n"
       "  -h, --help                shows this help\n"
       "  --version                 shows the version\n"
       "\n"
       "Long options may be abbreviated as long as they stay unique (--algo=aes);\n"
       "-- ends the options.\n"
       "Without FILE (or with -) the standard input is read. Without a passphrase option the\n"
       "passphrase is asked for on the terminal, without echo; encode asks twice.\n"
       "The text is read and written as UTF-8 and stored as Windows-1252; encode refuses\n"
       "a character Windows-1252 lacks. Line breaks CR LF, CR and LF are read; decode\n"
       "writes LF (CR LF with --raw-text). The text is read and written piece by piece,\n"
       "so that even very large files need little memory.\n"
       "\n"
       "When the decrypted text does not look like text, decode warns: OUTPUT then stays\n"
       "unchanged (unless --force is given), the standard output gets the text.\n"
       "\n"
       "Exit status: 0 success, 1 failure (no known algorithm, input or output not\n"
       "possible, decrypted text does not look like text), 2 wrong usage.\n");

// Ends a command with exit status 1 and the message.
class EFailure : public Exception {
 public:
  using Exception::Exception;
};
// Ends a command with exit status 2, the message and the usage text.
class EUsage : public Exception {
 public:
  using Exception::Exception;
};

// Ends a command with exit status 2 and the message alone.
class ERefused : public Exception {
 public:
  using Exception::Exception;
};

enum class TCommand { Encode, Decode, Identify, SelfTest, Edit };

// More threads than this only cost memory: no machine runs them at once.
constexpr unsigned kMaxJobs = 1024;

struct TOptions {
  TCommand Command = TCommand::Encode;
  int Algorithm = kNoAlgorithm;
  std::optional<std::string> Output;
  std::optional<std::string> Input;  // none or "-": standard input
  std::optional<std::string> PassphraseFile;
  std::optional<int> PassphraseFd;
  bool RawPassphrase = false;
  bool RawText = false;  // the text's bytes as they are, not UTF-8
  unsigned Jobs = 0;  // 0: as many threads as the hardware runs at once
  bool Quiet = false;  // no warnings; errors and exit statuses stay
  bool Force = false;  // decode: keeps a result that does not read as text; edit: opens it
  std::optional<bool> Progress;  // --progress / --no-progress; else shown on a terminal

  bool InputIsFile() const { return Input && *Input != "-"; }
};

// The names -a accepts, "blowfish, ..., aes (or rijndael)", the last after
// "and" when withAnd is set.
std::string AlgorithmNames(bool withAnd) {
  std::string names, last;
  for (int i = 0; i < kAlgorithmCount; ++i) {
    const TAlgorithmInfo& info = kAlgorithms[i];
    std::string name(info.Name);
    // TRANSLATORS: an algorithm's name and the other name -a accepts for it.
    if (!info.Alias.empty()) name = Tr(N_("%1 (or %2)"), {info.Name, info.Alias});
    if (i + 1 < kAlgorithmCount) {
      names += (i > 0 ? ", " : "") + name;
    } else {
      last = name;
    }
  }
  if (names.empty()) return last;
  // TRANSLATORS: the last of a list of names.
  return withAnd ? Tr(N_("%1 and %2"), {names, last}) : names + ", " + last;
}

// The long options; their short forms are the values of the single letters.
enum : int {
  kOptPassphraseFile = 256,
  kOptPassphraseFd,
  kOptRawPassphrase,
  kOptRawText,
  kOptForce,
  kOptProgress,
  kOptNoProgress
};
constexpr char kShortOptions[] = ":a:o:j:q";
const struct option kLongOptions[] = {
    {"algorithm", required_argument, nullptr, 'a'},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"passphrase-file", required_argument, nullptr, kOptPassphraseFile},
    {"passphrase-fd", required_argument, nullptr, kOptPassphraseFd},
    {"raw-passphrase", no_argument, nullptr, kOptRawPassphrase},
    {"raw-text", no_argument, nullptr, kOptRawText},
    {"force", no_argument, nullptr, kOptForce},
    {"progress", no_argument, nullptr, kOptProgress},
    {"no-progress", no_argument, nullptr, kOptNoProgress},
    {nullptr, 0, nullptr, 0},
};

// The name of an option for messages: its long name.
std::string OptionName(int value) {
  for (const struct option& o : kLongOptions) {
    if (o.name != nullptr && o.val == value) return std::string("--") + o.name;
  }
  return std::string("-") + static_cast<char>(value);
}

// The name of an option getopt_long refused: the argument that held a long
// name, without any "=value" (it may be secret), or the short letter.
std::string UnknownOptionName(char* const* argv, int next) {
  const std::string_view arg = next > 0 ? argv[next - 1] : "";
  const bool longForm = arg.rfind("--", 0) == 0;
  // A known long option given a value it does not take comes back as its
  // letter; so does an unknown letter in a cluster, while argv[next - 1] may
  // still be an earlier argument.
  if (optopt != 0 && !(longForm && OptionName(optopt).rfind(arg.substr(0, arg.find('=')), 0) == 0)) {
    return std::string("-") + static_cast<char>(optopt);
  }
  return std::string(arg.substr(0, arg.find('=')));
}

TOptions Parse(std::span<const std::string> args) {
  if (args.empty()) throw EUsage(Tr(N_("No command given.")));
  TOptions o;
  const std::string& command = args[0];
  if (command == "encode") {
    o.Command = TCommand::Encode;
  } else if (command == "decode") {
    o.Command = TCommand::Decode;
  } else if (command == "identify") {
    o.Command = TCommand::Identify;
  } else if (command == "selftest") {
    o.Command = TCommand::SelfTest;
  } else if (command == "edit") {
    o.Command = TCommand::Edit;
  } else {
    throw EUsage(Tr(N_("Unknown command %1."), {Quoted(command)}));
  }

  // getopt_long works on a copy of the arguments (it reorders them: options
  // may follow FILE, as with GNU tools); the command stands where a program
  // name would.
  std::vector<std::string> copies(args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  bool algorithmGiven = false;
  bool jobsGiven = false;
  opterr = 0;  // the messages are ours
  optind = 0;  // a fresh scan: Run may be called more than once in a process
  for (;;) {
    const int option = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (option == -1) break;
    auto once = [&](bool seen) {
      if (seen) throw EUsage(Tr(N_("The option %1 is given more than once."), {OptionName(option)}));
    };
    switch (option) {
      case 'a': {
        once(algorithmGiven);
        o.Algorithm = AlgorithmFromName(optarg);
        if (o.Algorithm == kNoAlgorithm) {
          throw EUsage(Tr(N_("Unknown algorithm %1; possible are %2."), {Quoted(optarg), AlgorithmNames(true)}));
        }
        algorithmGiven = true;
        break;
      }
      case 'o':
        once(o.Output.has_value());
        o.Output = optarg;
        if (o.Output->empty()) throw EUsage(Tr(N_("The name of the output file is missing.")));
        if (*o.Output == "-" || *o.Output == "/dev/stdout") o.Output = std::string();  // the standard output
        break;
      case 'j': {
        once(jobsGiven);
        const std::string_view text = optarg;
        unsigned jobs = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
        if (error != std::errc() || end != text.data() + text.size() || jobs == 0 || jobs > kMaxJobs) {
          throw EUsage(Tr(N_("The option --jobs needs a number of threads from 1 to %1."), {std::to_string(kMaxJobs)}));
        }
        o.Jobs = jobs;
        jobsGiven = true;
        break;
      }
      case 'q':
        o.Quiet = true;
        break;
      case kOptPassphraseFile:
        once(o.PassphraseFile.has_value());
        o.PassphraseFile = optarg;
        break;
      case kOptPassphraseFd: {
        once(o.PassphraseFd.has_value());
        const std::string_view text = optarg;
        int fd = -1;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
        if (error != std::errc() || end != text.data() + text.size() || fd < 0) {
          throw EUsage(Tr(N_("The option --passphrase-fd needs a descriptor number (0, 1, 2, ...).")));
        }
        o.PassphraseFd = fd;
        break;
      }
      case kOptRawPassphrase:
        once(o.RawPassphrase);
        o.RawPassphrase = true;
        break;
      case kOptRawText:
        once(o.RawText);
        o.RawText = true;
        break;
      case kOptForce:
        once(o.Force);
        o.Force = true;
        break;
      case kOptProgress:
      case kOptNoProgress:
        once(o.Progress.has_value());
        o.Progress = option == kOptProgress;
        break;
      case ':':
        throw EUsage(Tr(N_("The option %1 needs a value."), {OptionName(optopt)}));
      default:
        // An unknown option, an ambiguous prefix, or a value given to an
        // option that takes none.
        throw EUsage(Tr(N_("Unknown option %1."), {Quoted(UnknownOptionName(argv.data(), optind))}));
    }
  }
  for (int i = optind; i < argc; ++i) {
    if (o.Input) throw EUsage(Tr(N_("Only one input file is possible.")));
    o.Input = argv[static_cast<std::size_t>(i)];
  }

  const bool passphraseOption = o.PassphraseFile || o.PassphraseFd || o.RawPassphrase;
  if (o.PassphraseFile && o.PassphraseFd) {
    throw EUsage(Tr(N_("--passphrase-file and --passphrase-fd exclude each other.")));
  }
  switch (o.Command) {
    case TCommand::Encode:
      if (!algorithmGiven) throw EUsage(Tr(N_("encode needs the algorithm: -a ALGO.")));
      break;
    case TCommand::Decode:
      break;
    case TCommand::Identify:
      if (algorithmGiven || o.Output || passphraseOption || jobsGiven) {
        throw EUsage(Tr(N_("identify knows only the input file.")));
      }
      break;
    case TCommand::SelfTest:
      if (args.size() > 1) throw EUsage(Tr(N_("selftest takes no arguments.")));
      break;
    case TCommand::Edit:
      if (!o.InputIsFile()) throw EUsage(Tr(N_("edit needs the file it edits: edit FILE.")));
      if (o.Output) throw EUsage(Tr(N_("edit writes into the file itself and knows no -o.")));
      break;
  }
  if (o.Force && o.Command != TCommand::Encode && o.Command != TCommand::Decode && o.Command != TCommand::Edit) {
    throw EUsage(Tr(N_("--force is only for encode, decode and edit.")));
  }
  if (o.RawText && o.Command != TCommand::Encode && o.Command != TCommand::Decode) {
    throw EUsage(Tr(N_("--raw-text is only for encode and decode.")));
  }
  return o;
}

// A passphrase from a file or descriptor is at most this long; reading stops
// as soon as it is longer.
constexpr std::size_t kMaxPassphraseBytes = std::size_t{64} << 10;

[[noreturn]] void RefuseLongPassphrase(TSecret& passphrase) {
  passphrase.Wipe();
  throw ERefused(Tr(N_("The passphrase is longer than 64 KiB (%1 bytes) and is not used."),
                    {std::to_string(kMaxPassphraseBytes)}));
}

// The first line of what fd delivers, read byte by byte so that nothing
// after it is consumed (the text may follow on the same descriptor).
void ReadFirstLineFromFd(int fd, TSecret& line) {
  // A descriptor open for writing only would say EBADF, as a closed one does.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY) {
    throw EFailure(Tr(N_("No passphrase can be read from file descriptor %1: it is open for writing only."),
                      {std::to_string(fd)}));
  }
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      SecureZero(&c, sizeof c);
      throw EFailure(Tr(N_("No passphrase can be read from file descriptor %1: %2."),
                        {std::to_string(fd), ErrnoReason(error)}));
    }
    if (n == 0 || c == '\n') break;
    // One byte more than the limit may be the CR of a CR LF.
    if (line.Size() > kMaxPassphraseBytes) {
      SecureZero(&c, sizeof c);
      RefuseLongPassphrase(line);
    }
    line.Push(c);
  }
  SecureZero(&c, sizeof c);
}

// Keeps the bytes before the first CR or LF.
void CutAtLineBreak(TSecret& line) {
  const std::size_t end = line.View().find_first_of("\r\n");
  if (end != std::string_view::npos) line.Truncate(end);
}

// The first line of a file, read in small pieces straight into the secret;
// the rest of the file is never read.
void ReadFirstLineFromFile(const std::string& path, TSecret& line) {
  TFileReader file(path);
  char buffer[256];
  try {
    for (;;) {
      const std::size_t n = file.Read(buffer, sizeof buffer);
      const std::string_view piece(buffer, n);
      const std::size_t end = piece.find_first_of("\r\n");
      line.Append(piece.substr(0, end));
      if (line.Size() > kMaxPassphraseBytes) RefuseLongPassphrase(line);
      if (n == 0 || end != std::string_view::npos) break;
    }
  } catch (...) {
    SecureZero(buffer, sizeof buffer);
    line.Wipe();
    throw;
  }
  SecureZero(buffer, sizeof buffer);
}

// The passphrase as Windows-1252 bytes (or unchanged with --raw-passphrase).
void ToPassphraseBytes(const TOptions& o, TSecret& passphrase) {
  if (o.RawPassphrase) return;
  TUnmappable where;
  std::optional<std::string> bytes = Utf8ToCp1252(passphrase.View(), &where);
  if (!bytes) {
    // The character itself is not named: it is part of the passphrase.
    const bool malformed = where.Malformed;
    SecureZero(&where, sizeof where);  // it holds a character of the passphrase
    passphrase.Wipe();
    throw EFailure(malformed ? Tr(N_("The passphrase is not valid UTF-8 text. With --raw-passphrase its bytes are "
                                     "used unchanged."))
                             : Tr(N_("The passphrase holds a character that Windows-1252 does not have; the window "
                                     "could not enter it. With --raw-passphrase the bytes are used unchanged.")));
  }
  passphrase.Assign(*bytes);
}

// A terminal's line holds at most 4095 bytes: what is typed beyond them is
// dropped without a sign, so a line that long may have been cut.
constexpr std::size_t kMaxTypedPassphraseBytes = 4094;

void ReadTyped(const TConsole& console, std::string_view prompt, TSecret& passphrase) {
  if (!console.Terminal.ReadHidden(prompt, passphrase)) throw EFailure(Tr(kMsgNoTerminal));
  if (passphrase.Size() <= kMaxTypedPassphraseBytes) return;
  passphrase.Wipe();
  throw ERefused(Tr(N_("A passphrase typed on the terminal can have at most %1 bytes (the terminal cuts a longer "
                       "line); a longer one can come from --passphrase-file or --passphrase-fd."),
                    {std::to_string(kMaxTypedPassphraseBytes)}));
}

void ObtainPassphrase(const TOptions& o, const TConsole& console, bool confirm, TSecret& passphrase) {
  if (o.PassphraseFile) {
    ReadFirstLineFromFile(*o.PassphraseFile, passphrase);
  } else if (o.PassphraseFd) {
    ReadFirstLineFromFd(*o.PassphraseFd, passphrase);
    CutAtLineBreak(passphrase);
    if (passphrase.Size() > kMaxPassphraseBytes) RefuseLongPassphrase(passphrase);
  } else {
    ReadTyped(console, Tr(N_("Passphrase: ")), passphrase);
    if (confirm) {
      TSecret again;
      ReadTyped(console, Tr(N_("Repeat passphrase: ")), again);
      if (!(again == passphrase)) {
        passphrase.Wipe();
        throw EFailure(Tr(kMsgPassphrasesDiffer));
      }
    }
  }
  ToPassphraseBytes(o, passphrase);
  // Reading and converting it leave bytes of it in dead frames and registers.
  WipeStackAndRegisters();
}

// Writes bytes to the output stream (flushed when flush is set); a stream
// that fails gives EFailure with the reason the system gave.
void WriteOut(std::ostream& out, std::string_view bytes, bool flush) {
  errno = 0;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (flush && out) out.flush();
  if (out) return;
  // A stream marked bad from the start (a closed descriptor 1) sets no errno.
  const int error = errno != 0 ? errno : EBADF;
  throw EFailure(Tr(N_("The standard output could not be written: %1."), {ErrnoReason(error)}));
}

class TIstreamSource final : public TByteSource {
 public:
  explicit TIstreamSource(std::istream& in) : in_(in) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    errno = 0;
    in_.read(buffer, static_cast<std::streamsize>(size));
    // std::cin reports a failing read(2) as the end of the text: its C stream knows better.
    if (in_.bad() || (&in_ == &std::cin && std::ferror(stdin) != 0)) {
      const int error = errno;
      throw EFailure(error != 0 ? Tr(N_("The standard input could not be read: %1."), {ErrnoReason(error)})
                                : Tr(N_("The standard input could not be read.")));
    }
    return static_cast<std::size_t>(in_.gcount());
  }

 private:
  std::istream& in_;
};

class TFileSource final : public TByteSource {
 public:
  explicit TFileSource(const std::string& path) : file_(path) {}
  std::size_t Read(char* buffer, std::size_t size) override { return file_.Read(buffer, size); }
  // A regular file with bytes in it; the stream's threads then read their
  // chunks themselves.
  bool ReadsAtAnyPlace() const noexcept override { return file_.SizeHint() > 0; }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    return file_.ReadAt(offset, buffer, size);
  }

 private:
  TFileReader file_;
};

// The input text, from the file (opened here, so that a missing file stops
// the command at once) or from the standard input.
std::unique_ptr<TByteSource> OpenInput(const TOptions& o, const TConsole& console) {
  if (o.InputIsFile()) return std::make_unique<TFileSource>(*o.Input);
  return std::make_unique<TIstreamSource>(console.In);
}

// The size of the input when it is a regular file (named or on the standard
// input), else 0.
std::uint64_t InputSize(const TOptions& o, const TConsole& console) {
  struct stat st {};
  const bool known = o.InputIsFile() ? ::stat(o.Input->c_str(), &st) == 0
                                     : console.InFd >= 0 && ::fstat(console.InFd, &st) == 0;
  return known && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Counts the bytes the text reader takes from the source.
class TCountingSource final : public TByteSource {
 public:
  explicit TCountingSource(TByteSource& source) : source_(source) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = source_.Read(buffer, size);
    count_.fetch_add(n, std::memory_order_relaxed);
    return n;
  }
  bool ReadsAtAnyPlace() const noexcept override { return source_.ReadsAtAnyPlace(); }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    const std::size_t n = source_.ReadAt(offset, buffer, size);
    count_.fetch_add(n, std::memory_order_relaxed);
    return n;
  }
  std::uint64_t Count() const noexcept { return count_.load(std::memory_order_relaxed); }

 private:
  TByteSource& source_;
  std::atomic<std::uint64_t> count_{0};
};

// Passes every chunk on and then tells the progress how much input is done:
// the update comes from the writer's side, once a chunk, never per line.
class TProgressSink final : public TByteSink {
 public:
  TProgressSink(TByteSink& sink, TProgress& progress, const TCountingSource& source)
      : sink_(sink), progress_(progress), source_(source) {}
  void Write(std::string_view bytes) override {
    sink_.Write(bytes);
    progress_.Update(source_.Count());
  }

 private:
  TByteSink& sink_;
  TProgress& progress_;
  const TCountingSource& source_;
};

class TOstreamSink final : public TByteSink {
 public:
  explicit TOstreamSink(std::ostream& out) : out_(out) {}
  void Write(std::string_view bytes) override { WriteOut(out_, bytes, false); }
  void Flush() { WriteOut(out_, {}, true); }

 private:
  std::ostream& out_;
};

class TFileSink final : public TByteSink {
 public:
  explicit TFileSink(TAtomicFile& file) : file_(file) {}
  void Write(std::string_view bytes) override { file_.Write(bytes); }

 private:
  TAtomicFile& file_;
};

// A message on the message stream: one line that names the program, as GNU
// tools write them.
void Report(std::ostream& err, std::string_view text) {
  err << kProgramName << ": " << text << '\n' << std::flush;
}
// A warning: a message that --quiet silences.
void Warn(const TOptions& o, const TConsole& console, std::string_view text) {
  if (!o.Quiet) Report(console.Err, text);
}

// Messages of the engine's checks, held until it is known whether they were
// warnings (the run goes on) or the reason it does not.
class THeldMessages final : public TMessageSink {
 public:
  void ShowMessage(std::string_view text) override { held_.push_back(SharedText(text)); }
  void Flush(std::ostream& err, bool asWarnings, bool quiet) {
    if (!(asWarnings && quiet)) {
      for (const std::string& text : held_) Report(err, text);
    }
    held_.clear();
  }

 private:
  std::vector<std::string> held_;
};

// The algorithm whose tag line line is, or kNoAlgorithm.
int AlgorithmOfTagLine(std::string_view line) {
  TMemoryDocument first;
  first.ReplaceLine(0, line);
  return IdentifyAlgorithm(first);
}

// A text whose tag line is lost is decoded by the algorithm that alone turns
// its first lines, about this many characters, into text.
constexpr std::size_t kGuessBytes = 4096;

// The first lines of an encrypted text whose algorithm is guessed.
struct TGuessLines {
  std::vector<std::string> Lines;
  bool LastCut = false;  // the last one is the start of a longer line
  bool Empty() const noexcept { return Lines.empty(); }
};

// The first lines of chunk, the start of an encrypted text, up to about
// kGuessBytes characters, a longer one cut after a whole group of four; none
// when they hold a character that is no Base64 or only empty lines.
TGuessLines LinesToGuessFrom(std::string_view chunk) {
  TGuessLines guess;
  bool any = false;
  TLineSplitter lines(chunk);
  TLinePart part;
  for (std::size_t budget = kGuessBytes; budget > 0 && lines.Next(part);) {
    std::string_view line = part.Bytes;
    for (char c : line) {
      if (Base64ValueOf(c) < 0 && c != '=') return {};
    }
    if (line.size() > budget) {
      line = line.substr(0, budget / 4 * 4);
      guess.LastCut = true;
    }
    guess.Lines.emplace_back(line);
    any = any || !line.empty();
    budget -= std::min(budget, line.size() + 1);
  }
  if (!any) guess = {};
  return guess;
}

// The algorithms that decrypt lines with the passphrase to what the
// judgement takes for text.
std::vector<int> AlgorithmsThatFit(const TGuessLines& guess, std::string_view passphrase) {
  std::vector<int> fit;
  for (int i = 0; i < kAlgorithmCount; ++i) {
    const TLineCoder coder(AlgorithmInfo(i).CipherClass(), passphrase, TDirection::Decrypt, nullptr, 1);
    std::vector<std::string> plain = guess.Lines;
    coder.Process(plain);
    TPlausibility judged;
    for (std::size_t k = 0; k < plain.size(); ++k) {
      if (k + 1 == plain.size() && guess.LastCut) {
        judged.AddLinePart(plain[k], false, true);
      } else {
        judged.AddLine(plain[k]);
      }
      SecureZero(plain[k].data(), plain[k].size());
    }
    if (judged.Plausible()) fit.push_back(i);
  }
  return fit;
}

// The algorithm a text without its tag line decodes with, or EFailure.
int GuessAlgorithm(const TGuessLines& guess, std::string_view passphrase) {
  const std::vector<int> fit = AlgorithmsThatFit(guess, passphrase);
  if (fit.size() == 1) return fit[0];
  if (fit.empty()) {
    throw EFailure(Tr(N_("The first line is no tag line, and no algorithm decodes the first lines to text with "
                         "this passphrase: a wrong passphrase, or no encrypted text.")));
  }
  std::string names;
  for (int algorithm : fit) names += (names.empty() ? "" : ", ") + std::string(AlgorithmInfo(algorithm).Name);
  throw EFailure(Tr(N_("The first line is no tag line, and several algorithms decode the first lines to text "
                       "(%1); choose one with -a."),
                    {names}));
}

// The refusal of a text that encode cannot convert, with where it lies.
[[noreturn]] void RefuseText(const EUnusableText& e, bool outputKept) {
  std::string text = UnusableCharacterText(e.Line, e.Column, e.Where);
  if (e.Where.Malformed) {
    text += ' ';
    text += Tr(N_("With --raw-text the bytes of the text are encrypted unchanged."));
  }
  if (outputKept) {
    text += ' ';
    text += Tr(N_("The output file was not written."));
  }
  throw EFailure(text);
}

// The text is streamed: read, processed and written a chunk of lines at a
// time, converted from and to UTF-8 on the way unless --raw-text. An input
// file is opened (and, for identification, its first line read) before the
// passphrase is asked for, so that a missing file stops the command at once;
// the standard input is read after it, so that the passphrase and the text
// can share descriptor 0.
int EncodeOrDecode(const TOptions& o, const TConsole& console) {
  // A build whose known-answer tests fail neither encrypts nor decrypts; it
  // does not even ask for the passphrase.
  const std::string& failure = SelfTestFailureOnce();
  if (!failure.empty()) throw EFailure(SharedText(failure));

  const bool encode = o.Command == TCommand::Encode;
  const std::unique_ptr<TByteSource> input = OpenInput(o, console);
  TCountingSource source(*input);
  std::optional<TUtf8Source> utf8;
  if (encode && !o.RawText) utf8.emplace(source);
  const unsigned jobs = o.Jobs != 0 ? o.Jobs : HardwareJobs();
  const TChunkLimits limits = ChunkLimitsFor(jobs);
  TTextReader reader(utf8 ? static_cast<TByteSource&>(*utf8) : source, limits);
  // Without -a the tag line names the algorithm; a text without one is
  // decoded by the algorithm that fits its first lines, found once the
  // passphrase is known.
  int algorithm = o.Algorithm;
  TGuessLines guessFrom;
  auto identify = [&] {
    algorithm = AlgorithmOfTagLine(reader.FirstLine());
    if (algorithm == kNoAlgorithm) guessFrom = LinesToGuessFrom(reader.FirstChunk());
    if (algorithm == kNoAlgorithm && guessFrom.Empty()) throw EFailure(SharedText(kMsgUnknownAlgorithm));
  };
  if (algorithm == kNoAlgorithm && o.InputIsFile()) identify();

  std::unique_ptr<TLineCoder> coder;
  {
    TSecret passphrase;
    ObtainPassphrase(o, console, encode, passphrase);
    if (algorithm == kNoAlgorithm && guessFrom.Empty()) identify();
    if (algorithm == kNoAlgorithm) {
      algorithm = GuessAlgorithm(guessFrom, passphrase.View());
      Warn(o, console,
           Tr(N_("The first line is no tag line; the text decodes with %1, and its first line is decoded as part "
                 "of the text."),
              {AlgorithmInfo(algorithm).Name}));
    }
    // The window's checks: the self-test again, and the empty-passphrase warning.
    THeldMessages messages;
    const TAction action(encode ? kMethodEncode : kMethodDecode, algorithm, passphrase.View(),
                         encode ? kEncodeCaption : kDecodeCaption, messages);
    messages.Flush(console.Err, action.Ready(), o.Quiet);
    // A weak passphrase is named; the empty one has had its own warning.
    if (action.Ready() && encode && passphrase.Size() > 0 && !o.Quiet) {
      const TStrengthEstimate estimate = EstimateStrength(passphrase.View());
      if (estimate.Weak()) Warn(o, console, WeakPassphraseText(estimate));
    }
    // One job per coder: the stream spreads its chunks over the threads.
    coder = action.Coder(nullptr, 1);
    if (!coder) return kExitFailure;
  }  // the passphrase is wiped here: only the keyed cipher is needed now
  WipeStackAndRegisters();
  const TLineZero lineZero = guessFrom.Empty() ? TLineZero::Tag : TLineZero::Text;
  // Decoding drops line 0 whatever it holds; with -a it may be no tag line.
  if (!encode && o.Algorithm != kNoAlgorithm && !reader.FirstLine().empty() &&
      AlgorithmOfTagLine(reader.FirstLine()) == kNoAlgorithm) {
    Warn(o, console, Tr(kMsgNoTagLine));
  }

  TPlausibility judged;  // of the decoded text, or of the text encode reads
  // The progress line: on a terminal unless -q, or wherever --progress asks;
  // it is gone before any message that follows.
  const bool terminal = console.ErrFd >= 0 && ::isatty(console.ErrFd) == 1;
  std::optional<TProgress> progress;
  if (o.Progress.value_or(terminal && !o.Quiet)) progress.emplace(console.Err, terminal, InputSize(o, console));
  const bool toFile = o.Output && !o.Output->empty();
  // outputKept: a refused text leaves the output as it was.
  auto stream = [&](TByteSink& out, bool outputKept) {
    std::optional<TProgressSink> watched;
    if (progress) watched.emplace(out, *progress, source);
    TByteSink& sink = watched ? static_cast<TByteSink&>(*watched) : out;
    try {
      if (encode) {
        judged = EncodeStream(reader, *coder, algorithm, sink, jobs, limits, !o.Quiet);
      } else {
        judged = DecodeStream(reader, *coder, sink, jobs, limits, {.LineZero = lineZero, .Utf8 = !o.RawText});
      }
    } catch (const EUnusableText& e) {
      RefuseText(e, outputKept);
    }
    if (progress) progress->Finish();
  };
  // A decoded text that does not read as text (a wrong passphrase or
  // algorithm, most likely) leaves an output file as it was, unless --force;
  // the standard output has already had it.
  bool direct = false;  // the output had the text as it came
  if (toFile) {
    TAtomicFile file(*o.Output, o.Force ? TAtomicFile::TReplace::Any : TAtomicFile::TReplace::Writable);
    direct = file.IsDirect();
    TFileSink sink(file);
    stream(sink, !file.IsDirect());
    if (encode || judged.Plausible() || o.Force) file.Commit();
  } else {
    TOstreamSink sink(console.Out);
    stream(sink, false);
    sink.Flush();
  }
  if (judged.Plausible()) return kExitSuccess;
  if (encode) {
    Warn(o, console,
         Tr(N_("The text holds binary data (NUL or other control bytes): decoding it will say that it does not look "
               "like text and write an output file only with --force.")));
    return kExitSuccess;
  }
  Warn(o, console, SharedText(kMsgImplausibleText));
  if (toFile && !o.Force) Report(console.Err, Tr(direct ? kMsgOutputGone : kMsgOutputKept));
  return o.Force ? kExitSuccess : kExitFailure;
}

// Editing: the passphrase is asked for once (twice for a new file) through
// the usual sources, and warnings follow -q.
int Edit(const TOptions& o, const TConsole& console) {
  const std::string& failure = SelfTestFailureOnce();
  if (!failure.empty()) throw EFailure(SharedText(failure));
  TEditRequest request;
  request.File = *o.Input;
  request.Algorithm = o.Algorithm;
  request.Force = o.Force;
  request.ObtainPassphrase = [&](bool confirm, TSecret& passphrase) {
    ObtainPassphrase(o, console, confirm, passphrase);
  };
  request.Warn = [&](std::string_view text) { Warn(o, console, text); };
  request.Terminal = &console.Terminal;
  return RunEdit(request);
}

int Identify(const TOptions& o, const TConsole& console) {
  const std::unique_ptr<TByteSource> source = OpenInput(o, console);
  const int algorithm = IdentifyStream(*source);
  if (algorithm == kNoAlgorithm) throw EFailure(SharedText(kMsgUnknownAlgorithm));
  WriteOut(console.Out, std::string(AlgorithmInfo(algorithm).TagName) + "\n", true);
  return kExitSuccess;
}

int SelfTest(const TConsole& console) {
  bool all = true;
  auto report = [&](const std::string& name, auto&& run) {
    bool passed = false;
    try {
      passed = run();
    } catch (const std::exception&) {
      passed = false;
    }
    all = all && passed;
    WriteOut(console.Out, name + ": " + (passed ? Tr(N_("passed")) : Tr(N_("failed"))) + "\n", false);
  };
  const TVSN_hashclass& sha512 = HashClass<TVSN_sha512>();
  report(sha512.Algorithm(), [&] { return sha512.RunSelfTest(); });
  for (const TAlgorithmInfo& info : kAlgorithms) {
    const TVSN_cipherclass& cipher = info.CipherClass();
    report(cipher.Algorithm(), [&] { return cipher.RunSelfTest(); });
  }
  WriteOut(console.Out, {}, true);
  return all ? kExitSuccess : kExitFailure;
}

}  // namespace

int Run(std::span<const std::string> args, const TConsole& console) {
  try {
    for (const std::string& arg : args) {
      if (arg == "--") break;
      if (arg == "--help" || arg == "-h") {
        WriteOut(console.Out,
                 std::string(Tr(kUsage)) + Tr(kHelp) + "  -a, --algorithm ALGO      " + AlgorithmNames(false) + "\n" +
                     Tr(kHelpOptions),
                 true);
        return kExitSuccess;
      }
    }
    if (!args.empty() && args[0] == "--version") {
      if (args.size() > 1) {
        Report(console.Err, Tr(N_("--version takes no arguments.")));
        console.Err << Tr(kUsage) << std::flush;
        return kExitUsage;
      }
      WriteOut(console.Out,
               std::string(kProgramName) + " " + std::string(kVersionNumber) + "\nVestrane " +
                   std::string(kVersionText) +
                   "\nCopyright (c) 2026 The Vestrane project contributors\n" +
                   Tr(N_("MIT License: free software, without any warranty.")) + "\n",
               true);
      return kExitSuccess;
    }
    const TOptions o = Parse(args);
    switch (o.Command) {
      case TCommand::Encode:
      case TCommand::Decode:
        return EncodeOrDecode(o, console);
      case TCommand::Identify:
        return Identify(o, console);
      case TCommand::SelfTest:
        return SelfTest(console);
      case TCommand::Edit:
        return Edit(o, console);
    }
  } catch (const EUsage& e) {
    Report(console.Err, e.Message());
    console.Err << Tr(kUsage) << std::flush;
    return kExitUsage;
  } catch (const ERefused& e) {
    Report(console.Err, e.Message());
    return kExitUsage;
  } catch (const ETextFile& e) {
    Report(console.Err, FileErrorText(e));
  } catch (const Exception& e) {
    Report(console.Err, e.Message());
  } catch (const std::bad_alloc&) {
    Report(console.Err, Tr(N_("Not enough memory.")));
  } catch (const std::system_error& e) {
    // A thread that could not be started, or another refused system call.
    const std::string reason =
        e.code().category() == std::generic_category() || e.code().category() == std::system_category()
            ? ErrnoReason(e.code().value())
            : e.code().message();
    Report(console.Err, Tr(N_("A system call failed: %1."), {reason}));
  } catch (const std::exception& e) {
    Report(console.Err, e.what());
  }
  return kExitFailure;
}

}  // namespace vestrane::cli
