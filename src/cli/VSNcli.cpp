// VSNcli.cpp - the commands of vestrane-cli.
#include "cli/VSNcli.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>

#include "engine/VSNcp1252.h"
#include "engine/VSNengine.h"
#include "engine/VSNlinecoder.h"
#include "engine/VSNparallel.h"
#include "engine/VSNselftest.h"
#include "engine/VSNstream.h"
#include "engine/VSNtextfile.h"
#include "engine/VSNversion.h"
#include "hash/VSNsha512.h"

namespace vestrane::cli {
namespace {

constexpr std::string_view kUsage =
    "Aufruf:\n"
    "  vestrane-cli encode -a ALGO [-o AUSGABE] [--jobs N] [PASSWORT-OPTION] [DATEI]\n"
    "  vestrane-cli decode [-a ALGO] [-o AUSGABE] [--jobs N] [PASSWORT-OPTION] [DATEI]\n"
    "  vestrane-cli identify [DATEI]\n"
    "  vestrane-cli selftest\n"
    "  vestrane-cli --help | --version\n";

constexpr std::string_view kHelp =
    "\n"
    "Verschlüsselt einen Text Zeile für Zeile mit einem Passwort, so wie das Fenster von Vestrane.\n"
    "\n"
    "Befehle:\n"
    "  encode    verschlüsselt den Text; die erste Zeile der Ausgabe nennt den Algorithmus\n"
    "  decode    entschlüsselt einen Text; ohne -a wird der Algorithmus an der ersten Zeile erkannt\n"
    "  identify  nennt den Algorithmus eines verschlüsselten Textes\n"
    "  selftest  prüft SHA-512 und die fünf Algorithmen mit bekannten Werten\n"
    "\n"
    "Optionen:\n"
    "  -a, --algorithm ALGO      blowfish, twofish, serpent, aes (oder rijndael), mars\n"
    "  -o, --output AUSGABE      schreibt in die Datei AUSGABE statt auf die Standardausgabe;\n"
    "                            sie wird erst ersetzt, wenn alles geschrieben ist\n"
    "  --jobs N                  verschlüsselt mit N Threads, 1 bis 1024 (Vorgabe: einer je\n"
    "                            Prozessorkern); gelesen und geschrieben wird daneben\n"
    "  --passphrase-file DATEI   das Passwort ist die erste Zeile der Datei (höchstens 64 KiB)\n"
    "  --passphrase-fd N         das Passwort ist die erste Zeile von Dateideskriptor N\n"
    "  --raw-passphrase          nimmt die Bytes des Passworts unverändert, statt UTF-8 nach\n"
    "                            Windows-1252 umzuwandeln\n"
    "  -h, --help                zeigt diese Hilfe\n"
    "  --version                 zeigt die Version\n"
    "\n"
    "Ohne DATEI (oder mit -) wird die Standardeingabe gelesen. Ohne Passwort-Option wird das\n"
    "Passwort am Terminal abgefragt, ohne Anzeige; encode fragt zweimal.\n"
    "Zeilenumbrüche CR LF, CR und LF werden gelesen, geschrieben wird CR LF. Der Text wird\n"
    "stückweise gelesen und geschrieben, so dass auch sehr große Dateien wenig Speicher brauchen.\n"
    "\n"
    "Exit-Status: 0 Erfolg, 1 Fehler (kein bekannter Algorithmus, Eingabe oder Ausgabe\n"
    "nicht möglich), 2 falscher Aufruf.\n";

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

enum class TCommand { Encode, Decode, Identify, SelfTest };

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
  unsigned Jobs = 0;  // 0: as many threads as the hardware runs at once

  bool InputIsFile() const { return Input && *Input != "-"; }
};

std::string Quoted(std::string_view text) {
  return "„" + std::string(text) + "“";
}

TOptions Parse(std::span<const std::string> args) {
  if (args.empty()) throw EUsage("Kein Befehl angegeben.");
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
  } else {
    throw EUsage("Unbekannter Befehl " + Quoted(command) + ".");
  }

  bool algorithmGiven = false;
  bool jobsGiven = false;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      if (o.Input) throw EUsage("Es ist nur eine Eingabedatei möglich.");
      o.Input = arg;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" or "--name value"; only the name ever appears in a
    // message, since a value may be secret.
    const std::size_t eq = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, eq);
    std::optional<std::string> inlineValue;
    if (eq != std::string::npos) inlineValue = arg.substr(eq + 1);
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) throw EUsage("Die Option " + name + " braucht einen Wert.");
      return args[++i];
    };
    auto once = [&](bool given) {
      if (given) throw EUsage("Die Option " + name + " ist mehrfach angegeben.");
    };

    if (name == "-a" || name == "--algorithm") {
      once(algorithmGiven);
      const std::string algorithm = value();
      o.Algorithm = AlgorithmFromName(algorithm);
      if (o.Algorithm == kNoAlgorithm) {
        throw EUsage("Unbekannter Algorithmus " + Quoted(algorithm) +
                     "; möglich sind blowfish, twofish, serpent, aes (oder rijndael) und mars.");
      }
      algorithmGiven = true;
    } else if (name == "-o" || name == "--output") {
      once(o.Output.has_value());
      o.Output = value();
      if (o.Output->empty()) throw EUsage("Der Name der Ausgabedatei fehlt.");
    } else if (name == "--passphrase-file") {
      once(o.PassphraseFile.has_value());
      o.PassphraseFile = value();
    } else if (name == "--passphrase-fd") {
      once(o.PassphraseFd.has_value());
      const std::string text = value();
      int fd = -1;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
      if (error != std::errc() || end != text.data() + text.size() || fd < 0) {
        throw EUsage("Die Option --passphrase-fd braucht eine Deskriptornummer (0, 1, 2, ...).");
      }
      o.PassphraseFd = fd;
    } else if (name == "--jobs") {
      once(jobsGiven);
      const std::string text = value();
      unsigned jobs = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
      if (error != std::errc() || end != text.data() + text.size() || jobs == 0 || jobs > kMaxJobs) {
        throw EUsage("Die Option --jobs braucht eine Anzahl von Threads von 1 bis " + std::to_string(kMaxJobs) + ".");
      }
      o.Jobs = jobs;
      jobsGiven = true;
    } else if (name == "--raw-passphrase" && !inlineValue) {
      once(o.RawPassphrase);
      o.RawPassphrase = true;
    } else {
      throw EUsage("Unbekannte Option " + Quoted(name) + ".");
    }
  }

  const bool passphraseOption = o.PassphraseFile || o.PassphraseFd || o.RawPassphrase;
  if (o.PassphraseFile && o.PassphraseFd) {
    throw EUsage("--passphrase-file und --passphrase-fd schließen einander aus.");
  }
  switch (o.Command) {
    case TCommand::Encode:
      if (!algorithmGiven) throw EUsage("encode braucht den Algorithmus: -a ALGO.");
      break;
    case TCommand::Decode:
      break;
    case TCommand::Identify:
      if (algorithmGiven || o.Output || passphraseOption || jobsGiven) throw EUsage("identify kennt nur die Eingabedatei.");
      break;
    case TCommand::SelfTest:
      if (args.size() > 1) throw EUsage("selftest hat keine Argumente.");
      break;
  }
  return o;
}

std::string ErrorText(int error) {
  switch (error) {
    case EBADF:
      return "Der Deskriptor ist nicht geöffnet";
    case EISDIR:
      return "Der Deskriptor gehört zu einem Ordner";
    case EIO:
      return "Ein-/Ausgabefehler";
    default:
      return "Systemfehler " + std::to_string(error) + " (" + std::strerror(error) + ")";
  }
}

// A passphrase from a file or descriptor is at most this long; reading stops
// as soon as it is longer.
constexpr std::size_t kMaxPassphraseBytes = std::size_t{64} << 10;

[[noreturn]] void RefuseLongPassphrase(TSecret& passphrase) {
  passphrase.Wipe();
  throw ERefused("Das Passwort ist länger als 64 KiB (" + std::to_string(kMaxPassphraseBytes) +
                 " Bytes) und wird nicht verwendet.");
}

// The first line of what fd delivers, read byte by byte so that nothing
// after it is consumed (the text may follow on the same descriptor).
void ReadFirstLineFromFd(int fd, TSecret& line) {
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      SecureZero(&c, sizeof c);
      throw EFailure("Vom Dateideskriptor " + std::to_string(fd) +
                     " lässt sich kein Passwort lesen: " + ErrorText(error) + ".");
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
    const bool malformed = where.Character == 0xFFFD && passphrase.View().substr(where.Offset, 3) != "\xEF\xBF\xBD";
    SecureZero(&where, sizeof where);  // it holds a character of the passphrase
    passphrase.Wipe();
    throw EFailure(malformed ? "Das Passwort ist kein gültiger UTF-8-Text. Mit --raw-passphrase werden seine Bytes "
                               "unverändert verwendet."
                             : "Das Passwort enthält ein Zeichen, das es in Windows-1252 nicht gibt; das Fenster "
                               "könnte es nicht eingeben. Mit --raw-passphrase werden die Bytes unverändert "
                               "verwendet.");
  }
  passphrase.Assign(*bytes);
}

void ObtainPassphrase(const TOptions& o, const TConsole& console, bool confirm, TSecret& passphrase) {
  if (o.PassphraseFile) {
    ReadFirstLineFromFile(*o.PassphraseFile, passphrase);
  } else if (o.PassphraseFd) {
    ReadFirstLineFromFd(*o.PassphraseFd, passphrase);
    CutAtLineBreak(passphrase);
    if (passphrase.Size() > kMaxPassphraseBytes) RefuseLongPassphrase(passphrase);
  } else {
    if (!console.Terminal.ReadHidden("Passwort: ", passphrase)) throw EFailure(std::string(kMsgNoTerminal));
    if (confirm) {
      TSecret again;
      if (!console.Terminal.ReadHidden("Passwort wiederholen: ", again)) {
        throw EFailure(std::string(kMsgNoTerminal));
      }
      if (!(again == passphrase)) {
        passphrase.Wipe();
        throw EFailure(std::string(kMsgPassphrasesDiffer));
      }
    }
  }
  ToPassphraseBytes(o, passphrase);
}

constexpr std::string_view kMsgStdinUnreadable = "Die Standardeingabe konnte nicht gelesen werden.";
constexpr std::string_view kMsgStdoutUnwritable = "Die Standardausgabe konnte nicht geschrieben werden.";

class TIstreamSource final : public TByteSource {
 public:
  explicit TIstreamSource(std::istream& in) : in_(in) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    in_.read(buffer, static_cast<std::streamsize>(size));
    if (in_.bad()) throw EFailure(std::string(kMsgStdinUnreadable));
    return static_cast<std::size_t>(in_.gcount());
  }

 private:
  std::istream& in_;
};

class TFileSource final : public TByteSource {
 public:
  explicit TFileSource(const std::string& path) : file_(path) {}
  std::size_t Read(char* buffer, std::size_t size) override { return file_.Read(buffer, size); }

 private:
  TFileReader file_;
};

// The input text, from the file (opened here, so that a missing file stops
// the command at once) or from the standard input.
std::unique_ptr<TByteSource> OpenInput(const TOptions& o, const TConsole& console) {
  if (o.InputIsFile()) return std::make_unique<TFileSource>(*o.Input);
  return std::make_unique<TIstreamSource>(console.In);
}

class TOstreamSink final : public TByteSink {
 public:
  explicit TOstreamSink(std::ostream& out) : out_(out) {}
  void Write(std::string_view bytes) override {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_) throw EFailure(std::string(kMsgStdoutUnwritable));
  }
  void Flush() {
    out_.flush();
    if (!out_) throw EFailure(std::string(kMsgStdoutUnwritable));
  }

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

// While an output file is being written, a signal that ends the program
// removes its temporary file first.
char gTempPath[PATH_MAX + 1] = {};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RemoveTempAndReraise(int signal) {
  if (gTempPath[0] != '\0') ::unlink(gTempPath);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

class TTempFileGuard {
 public:
  explicit TTempFileGuard(const std::string& path) {
    if (path.empty() || path.size() >= sizeof gTempPath) return;
    std::memcpy(gTempPath, path.c_str(), path.size() + 1);
    struct sigaction action {};
    action.sa_handler = RemoveTempAndReraise;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], nullptr, &previous_[i]);
      // A signal the caller ignores stays ignored.
      if (previous_[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &action, nullptr);
    }
    active_ = true;
  }
  ~TTempFileGuard() {
    if (!active_) return;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    gTempPath[0] = '\0';
  }
  TTempFileGuard(const TTempFileGuard&) = delete;
  TTempFileGuard& operator=(const TTempFileGuard&) = delete;

 private:
  struct sigaction previous_[std::size(kEndingSignals)] = {};
  bool active_ = false;
};

// Messages of the engine go to the message stream, one a line.
class TStreamSink final : public TMessageSink {
 public:
  explicit TStreamSink(std::ostream& err) : err_(err) {}
  void ShowMessage(std::string_view text) override { err_ << text << '\n' << std::flush; }

 private:
  std::ostream& err_;
};

// The algorithm whose tag line begins the text, or EFailure.
int IdentifyFirstLine(TTextReader& reader) {
  TMemoryDocument first;
  first.ReplaceLine(0, reader.FirstLine());
  const int algorithm = IdentifyAlgorithm(first);
  if (algorithm == kNoAlgorithm) throw EFailure(std::string(kMsgUnknownAlgorithm));
  return algorithm;
}

// The text is streamed: read, processed and written a chunk of lines at a
// time. An input file is opened (and, for identification, its first line
// read) before the passphrase is asked for, so that a missing file stops the
// command at once; the standard input is read after it, so that the
// passphrase and the text can share descriptor 0.
int EncodeOrDecode(const TOptions& o, const TConsole& console) {
  // A build whose known-answer tests fail neither encrypts nor decrypts; it
  // does not even ask for the passphrase.
  const std::string& failure = SelfTestFailureOnce();
  if (!failure.empty()) throw EFailure(failure);

  const bool encode = o.Command == TCommand::Encode;
  const std::unique_ptr<TByteSource> source = OpenInput(o, console);
  TTextReader reader(*source);
  int algorithm = o.Algorithm;
  if (algorithm == kNoAlgorithm && o.InputIsFile()) algorithm = IdentifyFirstLine(reader);

  std::optional<TLineCoder> coder;
  {
    TSecret passphrase;
    ObtainPassphrase(o, console, encode, passphrase);
    if (algorithm == kNoAlgorithm) algorithm = IdentifyFirstLine(reader);
    // The window's checks: the self-test again, and the empty-passphrase warning.
    TStreamSink messages(console.Err);
    if (!PrepareAction(encode ? kMethodEncode : kMethodDecode, algorithm, passphrase.View(),
                       encode ? kEncodeCaption : kDecodeCaption, messages)) {
      return kExitFailure;
    }
    // One job per coder: the stream spreads its chunks over the threads.
    coder.emplace(AlgorithmInfo(algorithm).CipherClass(), passphrase.View(),
                  encode ? TDirection::Encrypt : TDirection::Decrypt, nullptr, 1);
  }  // the passphrase is wiped here: only the keyed cipher is needed now

  const unsigned jobs = o.Jobs != 0 ? o.Jobs : HardwareJobs();
  auto stream = [&](TByteSink& sink) {
    if (encode) {
      EncodeStream(reader, *coder, algorithm, sink, jobs);
      return false;
    }
    return DecodeStream(reader, *coder, sink, jobs);
  };
  bool control = false;
  if (o.Output) {
    TAtomicFile file(*o.Output);
    const TTempFileGuard guard(file.TempPath().string());
    TFileSink sink(file);
    control = stream(sink);
    file.Commit();
  } else {
    TOstreamSink sink(console.Out);
    control = stream(sink);
    sink.Flush();
  }
  if (control) console.Err << kMsgControlCharacters << '\n' << std::flush;
  return kExitSuccess;
}

int Identify(const TOptions& o, const TConsole& console) {
  const std::unique_ptr<TByteSource> source = OpenInput(o, console);
  const int algorithm = IdentifyStream(*source);
  if (algorithm == kNoAlgorithm) throw EFailure(std::string(kMsgUnknownAlgorithm));
  console.Out << AlgorithmInfo(algorithm).TagName << '\n' << std::flush;
  if (!console.Out) throw EFailure(std::string(kMsgStdoutUnwritable));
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
    console.Out << name << ": " << (passed ? "bestanden" : "fehlgeschlagen") << '\n';
  };
  const TVSN_hashclass& sha512 = HashClass<TVSN_sha512>();
  report(sha512.Algorithm(), [&] { return sha512.RunSelfTest(); });
  for (int i = 0; i < kAlgorithmCount; ++i) {
    const TVSN_cipherclass& cipher = AlgorithmInfo(i).CipherClass();
    report(cipher.Algorithm(), [&] { return cipher.RunSelfTest(); });
  }
  console.Out.flush();
  return all ? kExitSuccess : kExitFailure;
}

}  // namespace

int AlgorithmFromName(std::string_view name) {
  std::string lower;
  for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "aes") return 3;
  for (int i = 0; i < kAlgorithmCount; ++i) {
    std::string tag(AlgorithmInfo(i).TagName);
    for (char& c : tag) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == tag) return i;
  }
  return kNoAlgorithm;
}

int Run(std::span<const std::string> args, const TConsole& console) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      console.Out << kUsage << kHelp << std::flush;
      return kExitSuccess;
    }
  }
  if (!args.empty() && args[0] == "--version") {
    if (args.size() > 1) {
      console.Err << "--version hat keine Argumente.\n" << kUsage;
      return kExitUsage;
    }
    console.Out << kVersionText << '\n' << std::flush;
    return kExitSuccess;
  }
  try {
    const TOptions o = Parse(args);
    switch (o.Command) {
      case TCommand::Encode:
      case TCommand::Decode:
        return EncodeOrDecode(o, console);
      case TCommand::Identify:
        return Identify(o, console);
      case TCommand::SelfTest:
        return SelfTest(console);
    }
  } catch (const EUsage& e) {
    console.Err << e.Message() << '\n' << kUsage << std::flush;
    return kExitUsage;
  } catch (const ERefused& e) {
    console.Err << e.Message() << '\n' << std::flush;
    return kExitUsage;
  } catch (const Exception& e) {
    console.Err << e.Message() << '\n' << std::flush;
  } catch (const std::bad_alloc&) {
    console.Err << "Nicht genügend Arbeitsspeicher.\n" << std::flush;
  } catch (const std::exception& e) {
    console.Err << e.what() << '\n' << std::flush;
  }
  return kExitFailure;
}

}  // namespace vestrane::cli
