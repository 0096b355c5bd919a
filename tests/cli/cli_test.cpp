// vestrane-cli as a user runs it: commands, passphrase sources, messages,
// exit status, and output files that only change when a run succeeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "TestAccess.h"
#include "ciphers/VSNserpent.h"
#include "cli/VSNcli.h"
#include "engine/VSNcp1252.h"
#include "engine/VSNstream.h"
#include "engine/VSNengine.h"
#include "engine/VSNplausible.h"
#include "engine/VSNselftest.h"
#include "engine/VSNtextfile.h"
#include "framework/VSNselftestseam.h"
#include "hash/VSNsha512.h"

using namespace vestrane;
using testcli::RunCli;
using testcli::RunOnTerminal;
namespace fs = std::filesystem;

namespace {

// A message of vestrane-cli as it appears on standard error: one line that
// names the program.
std::string Message(std::string_view text) {
  return "vestrane-cli: " + std::string(text) + "\n";
}

const std::string kUnknown = Message(kMsgUnknownAlgorithm);

// What selftest writes: SHA-512, the five ciphers of every build, then any
// later row of the algorithm table; the class named failed fails.
std::string SelfTestReport(std::string_view failed = {}) {
  std::vector<std::string> names{"SHA512", "Blowfish", "Twofish", "Serpent", "Rijndael", "Mars"};
  for (int i = 5; i < kAlgorithmCount; ++i) names.emplace_back(AlgorithmInfo(i).TagName);
  std::string report;
  for (const std::string& name : names) report += name + (name == failed ? ": fehlgeschlagen\n" : ": bestanden\n");
  return report;
}

// What the window gives for the same file: open, encode, save.
std::string WindowEncode(const std::string& fileBytes, int algorithm, std::string_view passphrase) {
  // Serves as the reference for the program's output. It runs the engine in this process and takes
  // the passphrase as raw key bytes, so callers pass Windows-1252 where the program is given
  // UTF-8.
  TMemoryDocument doc = DocumentFromFileBytes(fileBytes);
  EncodeDocument(doc, algorithm, passphrase);
  return FileBytesOf(doc);
}

// Gives each test a folder of its own, named after the process and the test, so that tests running
// at the same time in several processes do not meet.
class Cli : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vestrane-cli-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Put(const std::string& name, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a program is started on it.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  std::string Bytes(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Lists everything in the test's folder, sorted because directory order is unspecified.
  // Comparing the full list also shows a temporary file left behind.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

const std::string kPlainLf =
    "Erste Zeile\n\nGr\xFC\xDF"
    "e \x80 und ein Tab\t\nletzte Zeile\n";
const std::string kPlainCrLf =
    "Erste Zeile\r\n\r\nGr\xFC\xDF"
    "e \x80 und ein Tab\t\r\nletzte Zeile\r\n";
// The same text as a UTF-8 file, which encode takes and decode gives without --raw-text.
const std::string kPlainUtf8 = Cp1252ToUtf8(kPlainLf);

TEST_F(Cli, RoundTripForEveryAlgorithm) {
  const std::vector<std::pair<std::string, int>> names = {{"blowfish", 0}, {"Twofish", 1},      {"SERPENT", 2},
                                                          {"aes", 3},      {"Rijndael", 4 - 1}, {"mars", 4}};
  for (const auto& [name, algorithm] : names) {
    SCOPED_TRACE(name);
    // A passphrase strong enough that encode gives no warning.
    const auto encoded =
        RunCli({"encode", "--raw-text", "-a", name, "--passphrase-fd", "3"}, kPlainLf, "Zeile um Zeile geheim\n");
    ASSERT_EQ(encoded.Status, 0) << encoded.Err;
    EXPECT_EQ(encoded.Err, "");
    EXPECT_EQ(encoded.Out, WindowEncode(kPlainLf, algorithm, "Zeile um Zeile geheim"));

    const std::string file = Put("text.vsn", encoded.Out);
    const auto identified = RunCli({"identify", file});
    EXPECT_EQ(identified.Status, 0);
    EXPECT_EQ(identified.Out, std::string(AlgorithmInfo(algorithm).TagName) + "\n");

    const auto decoded = RunCli({"decode", "--raw-text", "--passphrase-fd", "3", file}, "", "Zeile um Zeile geheim\n");
    EXPECT_EQ(decoded.Status, 0) << decoded.Err;
    EXPECT_EQ(decoded.Out, kPlainCrLf);
    EXPECT_EQ(decoded.Err, "");  // a tab is no control character here
  }
}

// Text in UTF-8 by default, its bytes unchanged with --raw-text: both give
// the window's encrypted text; decoding gives UTF-8 with LF, or the
// Windows-1252 bytes with CR LF.
TEST_F(Cli, TextRoundTripsInBothModes) {
  const std::vector<std::string> texts = {
      // UTF-8, with LF or CR LF
      "Gr\xC3\xBC\xC3\x9F"
      "e, \xC3\x84rger \xC3\xBC"
      "ber \xC3\x96l\n",
      "Preis: 12,50 \xE2\x82\xAC\t(netto)\r\n\xE2\x80\x9EZitat\xE2\x80\x9C\r\n",
      "\n\nnach zwei leeren Zeilen\n\n",
      "ohne Umbruch am Ende: sch\xC3\xB6n",
      "gemischt\r\nLF\nCR LF\r\n",
      "",
      std::string(65535, 'x') + "\xE2\x82\xAC\xC3\xBC\n",  // a character across the reader's first block
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)));
    const std::string bytes = Utf8ToCp1252(text).value();
    const std::string encrypted = WindowEncode(bytes, static_cast<int>(i % kAlgorithmCount), "Zeile um Zeile geheim");
    std::string lf = text, crlf = FileBytesOf(DocumentFromFileBytes(bytes));
    std::erase(lf, '\r');
    const std::string name = std::string(AlgorithmInfo(static_cast<int>(i % kAlgorithmCount)).Name);
    for (const bool raw : {false, true}) {
      SCOPED_TRACE(raw ? "--raw-text" : "UTF-8");
      std::vector<std::string> encode = {"encode", "-a", name, "--passphrase-fd", "3"};
      std::vector<std::string> decode = {"decode", "--passphrase-fd", "3"};
      if (raw) {
        encode.push_back("--raw-text");
        decode.push_back("--raw-text");
      }
      const auto encoded = RunCli(encode, raw ? bytes : text, "Zeile um Zeile geheim\n");
      EXPECT_EQ(encoded.Status, 0) << encoded.Err;
      EXPECT_EQ(encoded.Out, encrypted);
      const auto decoded = RunCli(decode, encrypted, "Zeile um Zeile geheim\n");
      EXPECT_EQ(decoded.Status, 0) << decoded.Err;
      EXPECT_EQ(decoded.Out, raw ? crlf : lf);
    }
  }
}

// The fixture the window and the page decode as well: its .vsn is the .txt's
// Windows-1252 form encrypted with AES.
TEST_F(Cli, TheUtf8FixtureEncodesToItsEncryptedText) {
  const auto data = [](const std::string& name) {
    std::ifstream in(std::string(VESTRANE_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string text = data("utf8_mode.txt"), encrypted = data("utf8_mode.vsn");
  ASSERT_FALSE(text.empty());
  const std::string passphrase = "Fixture-Passphrase\n";
  const auto encoded = RunCli({"encode", "-q", "-a", "aes", "--passphrase-fd", "3"}, text, passphrase);
  EXPECT_EQ(encoded.Status, 0) << encoded.Err;
  EXPECT_EQ(encoded.Out, encrypted);
  const auto decoded = RunCli({"decode", "--passphrase-fd", "3"}, encrypted, passphrase);
  EXPECT_EQ(decoded.Status, 0) << decoded.Err;
  EXPECT_EQ(decoded.Out, text);
}

// Text encode cannot convert stops the run: the message says where, an
// output file stays as it was, and malformed input points to --raw-text.
TEST_F(Cli, TextWithoutWindows1252FormIsRefusedWithLineAndColumn) {
  struct Case {
    std::string text;
    std::string err;
  };
  const std::string raw = " Mit --raw-text werden die Bytes des Textes unverändert verschlüsselt.";
  const std::vector<Case> cases = {
      {"Erste Zeile\nx \xCE\xA9 y\n", "Zeile 2, Stelle 3: Das Zeichen „Ω“ (U+03A9) gibt es in Windows-1252 nicht."},
      {"a\r\nb\r\n\xC3\xA4\xF0\x9F\x98\x80",
       "Zeile 3, Stelle 3: Das Zeichen „\xF0\x9F\x98\x80“ (U+1F600) gibt es in Windows-1252 nicht."},
      {"Gr\xFC\xDF"
       "e\n",
       "Zeile 1, Stelle 3: Das ist kein gültiges UTF-8." + raw},  // Windows-1252 bytes
      {std::string(200000, 'a') + "\nab\xC3", "Zeile 2, Stelle 3: Das ist kein gültiges UTF-8." + raw},
  };
  const std::string out = Put("out.vsn", "alter Inhalt\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 30)));
    const auto toFile =
        RunCli({"encode", "-a", "aes", "--passphrase-fd", "3", "-o", out}, c.text, "Zeile um Zeile geheim\n");
    EXPECT_EQ(toFile.Status, 1);
    EXPECT_EQ(toFile.Err, Message(c.err + " Die Ausgabedatei wurde nicht geschrieben."));
    EXPECT_EQ(Bytes("out.vsn"), "alter Inhalt\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.vsn"});
    const auto toStdout =
        RunCli({"encode", "-q", "-a", "aes", "--passphrase-fd", "3"}, c.text, "Zeile um Zeile geheim\n");
    EXPECT_EQ(toStdout.Status, 1);
    EXPECT_EQ(toStdout.Err, Message(c.err));
    // The same bytes under --raw-text are taken as they are.
    EXPECT_EQ(
        RunCli({"encode", "-q", "--raw-text", "-a", "aes", "--passphrase-fd", "3"}, c.text, "Zeile um Zeile geheim\n")
            .Status,
        0);
  }
}

// encode warns exactly when decoding its text will call it no text, as the
// same judgement on the same bytes; -q silences it.
TEST_F(Cli, EncodeWarnsOfBinaryInput) {
  std::string controls(300000, '\0'), letters(300000, ' ');  // lines longer than the stream's chunks
  for (std::size_t i = 0; i < controls.size(); ++i) {
    controls[i] = "\x01\x02\x1b\x7f\x00"[i % 5];
    if (i % 7 != 0) letters[i] = static_cast<char>('a' + i % 26);
  }
  const struct {
    std::string text;
    bool binary;
  } cases[] = {
      {std::string("PK\x03\x04\x14\0\x08\0\x08\0\0\0!\0\x1b\x02\x7f\x01\0\0\x10\x03\0\0", 24), true},
      {controls, true},
      {letters, false},
      {kPlainUtf8, false},
  };
  for (const auto& c : cases) {
    for (const bool raw : {false, true}) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(c.text.substr(0, 10)) << (raw ? " --raw-text" : ""));
      std::vector<std::string> args = {"encode", "-a", "serpent", "--passphrase-fd", "3"};
      if (raw) args.push_back("--raw-text");
      const auto encoded = RunCli(args, c.text, "Zeile um Zeile geheim\n");
      EXPECT_EQ(encoded.Status, 0);
      EXPECT_EQ(encoded.Err.find("Binärdaten") != std::string::npos, c.binary) << encoded.Err;
      EXPECT_EQ(encoded.Err.find('\n'), c.binary ? encoded.Err.size() - 1 : std::string::npos) << encoded.Err;
      // The warning keeps nothing back: an output file gets the same text.
      std::vector<std::string> toFile = args;
      toFile.insert(toFile.end(), {"-o", Put("out.vsn", "alter Inhalt\n")});
      EXPECT_EQ(RunCli(toFile, c.text, "Zeile um Zeile geheim\n").Status, 0);
      EXPECT_EQ(Bytes("out.vsn"), encoded.Out);
      const auto decoded =
          RunCli({"decode", "--raw-text", "--passphrase-fd", "3"}, encoded.Out, "Zeile um Zeile geheim\n");
      EXPECT_EQ(decoded.Status, c.binary ? 1 : 0);
      args.push_back("-q");
      const auto quiet = RunCli(args, c.text, "Zeile um Zeile geheim\n");
      EXPECT_EQ(quiet.Status, 0);
      EXPECT_EQ(quiet.Err, "");
      EXPECT_EQ(quiet.Out, encoded.Out);
    }
  }
}

// Lines pasted without their tag line decode all the same, line 0 included,
// by the one algorithm that turns them into text; identify still knows none.
TEST_F(Cli, TextWithoutItsTagLineDecodesWithTheAlgorithmThatFits) {
  for (int algorithm = 0; algorithm < kAlgorithmCount; ++algorithm) {
    const std::string name(AlgorithmInfo(algorithm).Name);
    SCOPED_TRACE(name);
    // Every other text begins with a line longer than the lines the algorithm is found by.
    std::string plain = kPlainLf;
    for (int i = 0; algorithm % 2 == 1 && i < 800; ++i) plain.insert(0, i == 0 ? "Zeile\n" : "Lang\xE4nger ");
    const std::string encoded = WindowEncode(plain, algorithm, "richtig");
    const std::string lines = encoded.substr(encoded.find("\r\n") + 2);
    const std::string file = Put("lines.vsn", lines);
    // From a file (the first lines read before the passphrase) and from the standard input.
    for (const bool fromFile : {true, false}) {
      std::vector<std::string> args = {"decode", "--passphrase-fd", "3"};
      if (fromFile) args.push_back(file);
      const auto r = RunCli(args, fromFile ? "" : lines, "richtig\n");
      EXPECT_EQ(r.Status, 0) << r.Err;
      EXPECT_EQ(r.Out, Cp1252ToUtf8(plain));
      EXPECT_EQ(r.Err, Message("Die erste Zeile ist keine Kennzeile; der Text lässt sich mit " + name +
                               " entschlüsseln, und seine erste Zeile wird als Teil des Textes entschlüsselt."));
    }
    // -q silences the note naming the algorithm, not the text.
    const auto quiet = RunCli({"decode", "-q", "--passphrase-fd", "3", file}, "", "richtig\n");
    EXPECT_EQ(quiet.Status, 0) << quiet.Err;
    EXPECT_EQ(quiet.Err, "");
    EXPECT_EQ(quiet.Out, Cp1252ToUtf8(plain));
    const std::string out = Put("out.txt", "alter Inhalt\n");
    const auto wrong = RunCli({"decode", "--passphrase-fd", "3", "-o", out, file}, "", "falsch\n");
    EXPECT_EQ(wrong.Status, 1);
    EXPECT_EQ(wrong.Out, "");
    EXPECT_EQ(wrong.Err, Message("Die erste Zeile ist keine Kennzeile, und kein Algorithmus entschlüsselt die ersten "
                                 "Zeilen mit diesem Passwort zu Text: ein falsches Passwort oder kein verschlüsselter "
                                 "Text."));
    EXPECT_EQ(Bytes("out.txt"), "alter Inhalt\n");
    EXPECT_EQ(RunCli({"identify", file}).Err, kUnknown);
  }
}

// A line of three bytes reads as text under several algorithms for many a
// passphrase: then decode names them and lets -a choose.
TEST_F(Cli, TextWithoutItsTagLineThatSeveralAlgorithmsFitIsRefused) {
  const std::string line = "QUJD";  // three bytes
  for (int i = 0; i < 1000; ++i) {
    const std::string passphrase = "Versuch " + std::to_string(i);
    std::vector<std::string> fit;
    for (int algorithm = 0; algorithm < kAlgorithmCount; ++algorithm) {
      TMemoryDocument doc = DocumentFromFileBytes("Kennzeile\r\n" + line);
      DecodeDocument(doc, algorithm, passphrase);
      if (PlausibleText(doc)) fit.emplace_back(AlgorithmInfo(algorithm).Name);
    }
    if (fit.size() < 2) continue;
    std::string names;
    for (const std::string& name : fit) names += (names.empty() ? "" : ", ") + name;
    const auto r = RunCli({"decode", "--passphrase-fd", "3"}, line, passphrase + "\n");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, Message("Die erste Zeile ist keine Kennzeile, und mehrere Algorithmen entschlüsseln die ersten "
                             "Zeilen zu Text (" + names + "); wählen Sie einen mit -a."));
    return;
  }
  FAIL() << "no passphrase found under which several algorithms fit";
}

TEST_F(Cli, PassphraseSourcesAndCharacterSet) {
  const std::string utf8 =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC";  // "Grüße €"
  const std::string cp1252 =
      "Gr\xFC\xDF"
      "e \x80";
  // The program is given UTF-8, while the reference uses the Windows-1252 bytes: the euro sign
  // goes from E2 82 AC to 80. Cases that expect this value thus check the conversion as well as
  // the source.
  const std::string expected = WindowEncode("Text", 0, cp1252);
  struct Case {
    std::vector<std::string> args;
    std::string in, fd3, out;
  };
  // The second line of each file must not reach the key. One file ends its first line with CR LF,
  // the other with CR alone.
  const std::string crlfFile = Put("pw-crlf", utf8 + "\r\nzweite Zeile\r\n");
  const std::string crFile = Put("pw-cr", utf8 + "\rzweite Zeile");
  // With --raw-passphrase the line break is still cut off but the UTF-8 bytes go into the key
  // unconverted, hence the reference made with utf8. On descriptor 0 the first line is the
  // passphrase and what follows it is the text.
  const std::vector<Case> cases = {
      {{"--passphrase-fd", "3"}, "Text", utf8 + "\nzweite Zeile\n", expected},
      {{"--passphrase-fd", "3"}, "Text", utf8, expected},  // no line break at all
      {{"--passphrase-file", crlfFile}, "Text", "", expected},
      {{"--passphrase-file=" + crFile}, "Text", "", expected},
      {{"--passphrase-fd", "0"}, utf8 + "\r\nText", "", expected},  // passphrase and text share stdin
      {{"--passphrase-fd", "3", "--raw-passphrase"}, "Text", utf8 + "\n", WindowEncode("Text", 0, utf8)},
      // The longest passphrase taken from a file or descriptor: 64 KiB.
      {{"--passphrase-file", Put("pw-64k", std::string(65536, 'p') + "\r\n")}, "Text", "",
       WindowEncode("Text", 0, std::string(65536, 'p'))},
      {{"--passphrase-fd", "3"}, "Text", std::string(65536, 'q') + "\r\n", WindowEncode("Text", 0, std::string(65536, 'q'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"encode", "-a", "blowfish"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // An empty fd3 still counts as given, so descriptor 3 is open and at its end in the cases that
    // read the passphrase elsewhere.
    const auto r = RunCli(args, c.in, c.fd3);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, c.out);
  }

  // A character Windows-1252 lacks, and malformed UTF-8, are refused without showing the passphrase.
  for (const std::string& bad : {std::string("ab\xC4\x80"
                                             "cd"),
                                 std::string("ab\xFF"
                                             "cd")}) {
    // C4 80 is valid UTF-8 for a letter outside Windows-1252, and FF occurs nowhere in UTF-8. Both
    // passphrases start with ab, which a check below looks for in the message.
    const auto r = RunCli({"encode", "-a", "aes", "--passphrase-fd", "3"}, "Text", bad + "\n");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("Das Passwort"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("ab"), std::string::npos) << r.Err;
    // Each refusal names its reason: a missing character, or no UTF-8 at all.
    const bool malformed = bad.find('\xFF') != std::string::npos;
    EXPECT_NE(r.Err.find(malformed ? "kein gültiger UTF-8-Text" : "in Windows-1252 nicht gibt"), std::string::npos)
        << r.Err;
  }
}

TEST_F(Cli, EmptyPassphraseWarnsOnEncodeOnly) {
  const auto encoded = RunCli({"encode", "-a", "serpent", "--passphrase-fd", "3"}, kPlainUtf8, "\n");
  EXPECT_EQ(encoded.Status, 0);
  EXPECT_EQ(encoded.Err, Message(kMsgNoPassphrase));
  EXPECT_EQ(encoded.Out, WindowEncode(kPlainLf, 2, ""));
  const auto decoded = RunCli({"decode", "--passphrase-fd", "3"}, encoded.Out, "");
  EXPECT_EQ(decoded.Status, 0);
  EXPECT_EQ(decoded.Err, "");
  EXPECT_EQ(decoded.Out, kPlainUtf8);
}

// Encoding names a passphrase that falls within a year; decoding never does.
TEST_F(Cli, WeakPassphraseIsNamedOnEncode) {
  const std::string warning =
      "vestrane-cli: Warnung: Das Passwort ist schwach. Ein Angreifer mit einer Grafikkarte (10^10 Versuche pro Sekunde) errät es in ";
  const auto weak = RunCli({"encode", "-a", "aes", "--passphrase-fd", "3"}, kPlainUtf8, "sommer2024\n");
  EXPECT_EQ(weak.Status, 0);
  EXPECT_EQ(weak.Err.rfind(warning, 0), 0u) << weak.Err;
  EXPECT_EQ(weak.Err.find('\n'), weak.Err.size() - 1) << weak.Err;  // one line
  EXPECT_EQ(weak.Out, WindowEncode(kPlainLf, 3, "sommer2024"));

  const auto strong =
      RunCli({"encode", "-a", "aes", "--passphrase-fd", "3"}, kPlainUtf8, "correct horse battery staple\n");
  EXPECT_EQ(strong.Status, 0);
  EXPECT_EQ(strong.Err, "");

  const auto decoded = RunCli({"decode", "--passphrase-fd", "3"}, weak.Out, "sommer2024\n");
  EXPECT_EQ(decoded.Status, 0);
  EXPECT_EQ(decoded.Err, "");
  EXPECT_EQ(decoded.Out, kPlainUtf8);
}

TEST_F(Cli, WrongPassphraseKeepsTheOutputFileUnlessForced) {
  const std::string encoded = WindowEncode(kPlainLf, 3, "richtig");
  const std::string in = Put("notes.vsn", encoded);
  TMemoryDocument wrong = DocumentFromFileBytes(encoded);
  DecodeDocument(wrong, 3, "falsch");
  const std::string warning = Message(kMsgImplausibleText);

  // The standard output gets the text as it streams, and the status tells.
  auto r = RunCli({"decode", "--raw-text", "--passphrase-fd", "3", in}, "", "falsch\n");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, FileBytesOf(wrong));
  EXPECT_EQ(r.Err, warning);

  // An output file stays as it was, and no temporary file is left.
  const std::string out = Put("notes.txt", "gute Notizen\n");
  r = RunCli({"decode", "--raw-text", "--passphrase-fd", "3", "-o", out, in}, "", "falsch\n");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, warning + Message(cli::Tr(cli::kMsgOutputKept)));
  EXPECT_EQ(Bytes("notes.txt"), "gute Notizen\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"notes.txt", "notes.vsn"}));

  // --force writes it and keeps the warning; the right passphrase needs neither.
  r = RunCli({"decode", "--raw-text", "--force", "--passphrase-fd", "3", "-o", out, in}, "", "falsch\n");
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, warning);
  EXPECT_EQ(Bytes("notes.txt"), FileBytesOf(wrong));
  r = RunCli({"decode", "--raw-text", "--passphrase-fd", "3", "-o", out, in}, "", "richtig\n");
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(Bytes("notes.txt"), kPlainCrLf);
}

TEST_F(Cli, DecodeWithAnAlgorithmWarnsWhenLineZeroIsNoTagLine) {
  const std::string encoded = WindowEncode(kPlainLf, 1, "pw");
  const std::string body = encoded.substr(encoded.find("\r\n") + 2);
  const std::string noTag = Message(cli::Tr(cli::kMsgNoTagLine));
  TMemoryDocument withoutTag = DocumentFromFileBytes(body);
  DecodeDocument(withoutTag, 1, "pw");
  struct Case {
    std::string in;
    std::string err;
    std::string out;
  };
  const std::vector<Case> cases = {
      {encoded, "", kPlainCrLf},
      {WindowEncode(kPlainLf, 0, "pw").substr(0, 14) + body, "", kPlainCrLf},  // another algorithm's tag line
      {body, noTag, FileBytesOf(withoutTag)},                                  // its first line is lost
      {"\r\n" + body, "", kPlainCrLf},                                         // an empty line 0 loses nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    const auto r = RunCli({"decode", "--raw-text", "-a", "twofish", "--passphrase-fd", "3"}, c.in, "pw\n");
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, c.err);
    EXPECT_EQ(r.Out, c.out);
  }
}

TEST_F(Cli, FailuresAndUsage) {
  const std::string plain = Put("plain.txt", "nur Text\n");
  struct Case {
    std::vector<std::string> args;
    std::string in;
    int status;
    std::string err;  // a part of stderr
  };
  const std::string missing = (dir_ / "fehlt.vsn").string();
  const std::string longPassphrase = Put("pw-long", std::string(65537, 'p') + "\n");
  const std::string kTooLong = "Das Passwort ist länger als 64 KiB";
  const std::vector<Case> cases = {
      {{"identify", plain}, "", 1, kUnknown},
      {{"identify", "/dev/zero"}, "", 1, kUnknown},  // endless input
      {{"decode", "/dev/zero", "--passphrase-fd", "3"}, "", 1, kUnknown},
      {{"encode", "-a", "aes", "--passphrase-file", longPassphrase}, "", 2, kTooLong},
      {{"encode", "-a", "aes", "--passphrase-file", "/dev/zero"}, "", 2, kTooLong},  // never ends
      {{"decode", "-a", "aes", "--passphrase-fd", "0"}, std::string(65537, 'p') + "\r\nText", 2, kTooLong},
      // One byte over the limit and a line break: the CR LF allowance takes no other byte.
      {{"decode", "-a", "aes", "--passphrase-fd", "0"}, std::string(65537, 'p') + "\nText", 2, kTooLong},
      {{"identify"}, "", 1, kUnknown},
      {{"decode", "--passphrase-fd", "3", plain}, "", 1, kUnknown},
      {{"decode", "--passphrase-fd", "3"}, "\r\n\r\n\r\n", 1, kUnknown},  // no tag line and nothing to guess from
      {{"encode", "-a", "aes", "--passphrase-fd", "3", missing}, "", 1, "„" + missing + "“"},
      {{"decode", "-a", "aes", "--passphrase-fd", "3", missing}, "", 1, "nicht gelesen werden"},
      {{"identify", missing}, "", 1, "Datei oder Ordner nicht gefunden"},
      {{"encode", "-a", "aes"}, "Text", 1, std::string(cli::Tr(cli::kMsgNoTerminal))},
      {{"encode", "-a", "idea", "--passphrase-fd", "3"}, "", 2,
       "Unbekannter Algorithmus „idea“; möglich sind blowfish, twofish, serpent, aes (oder rijndael)"},
      {{"encode", "--passphrase-fd", "3"}, "", 2, "-a ALGO"},
      {{"encode", "-a"}, "", 2, "braucht einen Wert"},
      {{"encode", "-a", "aes", "--passphrase=geheim"}, "", 2, "Unbekannte Option „--passphrase“"},
      {{"encode", "-a", "aes", "a.txt", "b.txt"}, "", 2, "nur eine Eingabedatei"},
      {{"decode", "--passphrase-fd", "x"}, "", 2, "Deskriptornummer"},
      {{"encode", "-a", "aes", "--jobs", "0"}, "", 2, "Anzahl von Threads"},
      {{"encode", "-a", "aes", "--jobs=-2"}, "", 2, "Anzahl von Threads"},
      {{"decode", "--jobs", "vier"}, "", 2, "Anzahl von Threads"},
      {{"decode", "--jobs", "4x"}, "", 2, "Anzahl von Threads"},
      {{"decode", "--jobs", "1025"}, "", 2, "Anzahl von Threads von 1 bis 1024"},
      {{"decode", "--jobs"}, "", 2, "braucht einen Wert"},
      {{"identify", "--jobs", "2"}, "", 2, "Aufruf:"},
      {{"identify", "-a", "aes"}, "", 2, "Aufruf:"},
      {{"identify", "--force"}, "", 2, "--force gibt es nur für encode, decode und edit."},
      {{"edit", "--raw-text", "x.vsn"}, "", 2, "--raw-text gibt es nur für encode und decode."},
      {{"decode", "--force=ja"}, "", 2, "Unbekannte Option „--force“"},
      {{"selftest", "x"}, "", 2, "Aufruf:"},
      {{"frobnicate"}, "", 2, "Unbekannter Befehl"},
      {{}, "", 2, "Aufruf:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto r = RunCli(c.args, c.in, "pw\n");
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find(c.err), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("geheim"), std::string::npos);
  }
}

// The option forms of GNU tools: attached and "=" values, unique prefixes of
// long options, clustered short options, "--" before a file named like an
// option; all give the same text.
TEST_F(Cli, OptionFormsAndQuiet) {
  const std::string plain = Put("plain.txt", kPlainUtf8);
  const std::string dash = Put("-datei.txt", kPlainUtf8);
  const std::string expected = WindowEncode(kPlainLf, 3, "pw");
  const std::vector<std::vector<std::string>> forms = {
      {"encode", "-aaes", "--passphrase-fd=3", plain},
      {"encode", "--algorithm=aes", "--passphrase-fd", "3", plain},
      {"encode", "--algo=aes", "--passphrase-fd", "3", "--jo", "2", plain},
      {"encode", "--al", "AES", "-j2", "--passphrase-fd", "3", plain},
      {"encode", plain, "-j", "2", "-a", "rijndael", "--passphrase-fd", "3"},  // options after FILE
      {"encode", "-qj1", "-a", "aes", "--passphrase-fd", "3", plain},
      {"encode", "-a", "aes", "--passphrase-fd", "3", "--jobs=3", "--", dash},
  };
  for (const auto& args : forms) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto r = RunCli(args, "", "pw\n");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);
  }

  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"encode", "--pass=geheim", "-a", "aes"}, "Unbekannte Option „--pass“"},  // ambiguous; no value shown
      {{"encode", "-x", "-a", "aes"}, "Unbekannte Option „-x“"},
      {{"encode", "--quiet=ja", "-a", "aes"}, "Unbekannte Option „--quiet“"},
      {{"encode", "-a", "aes", "-j"}, "Die Option --jobs braucht einen Wert."},
      {{"encode", "-a", "aes", "--algorithm", "mars"}, "Die Option --algorithm ist mehrfach angegeben."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto r = RunCli(c.args, "", "pw\n");
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err.rfind("vestrane-cli: " + c.err, 0), 0u) << r.Err;
  }

  // --quiet silences warnings only: the empty passphrase and the weak one
  // pass without a word, the exit status stays; errors are still reported.
  for (const char* quiet : {"-q", "--quiet", "--qu"}) {
    const auto silent = RunCli({"encode", quiet, "-a", "aes", "--passphrase-fd", "3", plain}, "", "\n");
    EXPECT_EQ(silent.Status, 0);
    EXPECT_EQ(silent.Err, "");
    EXPECT_EQ(silent.Out, WindowEncode(kPlainLf, 3, ""));
    const auto weak = RunCli({"encode", quiet, "-a", "aes", "--passphrase-fd", "3", plain}, "", "sommer2024\n");
    EXPECT_EQ(weak.Status, 0);
    EXPECT_EQ(weak.Err, "");
    const auto failing = RunCli({"identify", quiet, plain});
    EXPECT_EQ(failing.Status, 1);
    EXPECT_EQ(failing.Err, kUnknown);
  }
}

TEST_F(Cli, OutputFileIsReplacedOnlyBySuccessfulRuns) {
  const std::string out = Put("out.vsn", "alter Inhalt\r\n");
  const std::string plain = Put("plain.txt", kPlainUtf8);
  const std::vector<std::vector<std::string>> failing = {
      {"decode", "--passphrase-fd", "3", "-o", out, plain},                  // no known algorithm
      {"encode", "-a", "mars", "--passphrase-fd", "3", "-o", out, "fehlt"},  // missing input
      {"encode", "-a", "mars", "-o", out, plain},                            // no terminal
      {"encode", "-a", "mars", "--passphrase-fd", "3", "-o", (dir_ / "nicht-da" / "x").string(), plain},
  };
  for (const auto& args : failing) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(RunCli(args, "", "pw\n").Status, 1);
    EXPECT_EQ(Bytes("out.vsn"), "alter Inhalt\r\n");
  }
  const auto mismatch = RunOnTerminal({"encode", "-a", "mars", "-o", out, plain}, {"eins", "zwei"});
  EXPECT_EQ(mismatch.Status, 1);
  EXPECT_EQ(Bytes("out.vsn"), "alter Inhalt\r\n");

  const auto ok = RunCli({"encode", "-a", "mars", "--passphrase-fd", "3", "-o", out, plain}, "", "pw\n");
  EXPECT_EQ(ok.Status, 0) << ok.Err;
  EXPECT_EQ(ok.Out, "");
  EXPECT_EQ(Bytes("out.vsn"), WindowEncode(kPlainLf, 4, "pw"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"out.vsn", "plain.txt"}));  // no temporary file left
}

TEST_F(Cli, TerminalPromptHidesThePassphraseAndEncodeAsksTwice) {
  const std::string plain = Put("plain.txt", kPlainUtf8);
  const std::string out = (dir_ / "out.vsn").string();

  const auto differ = RunOnTerminal({"encode", "-a", "twofish", "-o", out, plain}, {"Geheim1", "Geheim2"});
  EXPECT_EQ(differ.Status, 1);
  EXPECT_NE(differ.Out.find("Passwort wiederholen: "), std::string::npos) << differ.Out;
  EXPECT_NE(differ.Out.find(cli::Tr(cli::kMsgPassphrasesDiffer)), std::string::npos) << differ.Out;
  EXPECT_FALSE(fs::exists(out));

  const auto same = RunOnTerminal({"encode", "-a", "twofish", "-o", out, plain}, {"Gr\xC3\xBC\xC3\x9F"
                                                                                  "e",
                                                                                  "Gr\xC3\xBC\xC3\x9F"
                                                                                  "e"});
  EXPECT_EQ(same.Status, 0) << same.Out;
  EXPECT_EQ(same.Out.find("Gr\xC3\xBC"), std::string::npos) << same.Out;  // no echo
  EXPECT_EQ(Bytes("out.vsn"), WindowEncode(kPlainLf, 1,
                                           "Gr\xFC\xDF"
                                           "e"));

  const auto decoded = RunOnTerminal({"decode", "-o", (dir_ / "back.txt").string(), out}, {"Gr\xC3\xBC\xC3\x9F"
                                                                                           "e"});
  EXPECT_EQ(decoded.Status, 0) << decoded.Out;
  EXPECT_EQ(decoded.Out.find("wiederholen"), std::string::npos);  // decode asks once
  EXPECT_EQ(Bytes("back.txt"), kPlainUtf8);
}

// The terminal cuts a typed line after 4095 bytes without a sign: a
// passphrase that long is refused, not used cut; one byte less decodes with
// the same bytes from a file.
TEST_F(Cli, APassphraseTheTerminalWouldCutIsRefused) {
  const std::string plain = Put("plain.txt", kPlainUtf8);
  const std::string out = (dir_ / "out.vsn").string();
  const struct {
    std::size_t Length;
    int Status;
  } cases[] = {{4094, 0}, {4095, 2}, {5000, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Length);
    fs::remove(out);
    std::string typed;
    while (typed.size() < c.Length) typed += "Ab1-";
    typed.resize(c.Length);
    const auto r = RunOnTerminal({"encode", "-a", "aes", "-o", out, plain}, {typed, typed});
    EXPECT_EQ(r.Status, c.Status) << r.Out.substr(r.Out.size() - std::min<std::size_t>(r.Out.size(), 300));
    if (c.Status != 0) {
      EXPECT_NE(r.Out.find("--passphrase-file"), std::string::npos);
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    Put("pw", typed);
    const auto back = RunCli({"decode", "--passphrase-file", (dir_ / "pw").string(), out});
    EXPECT_EQ(back.Status, 0) << back.Err;
    EXPECT_EQ(back.Out, kPlainUtf8);
  }
}

TEST_F(Cli, SelfTestVersionAndHelp) {
  const auto r = RunCli({"selftest"});
  EXPECT_EQ(r.Out, SelfTestReport());
  EXPECT_EQ(r.Status, 0);

  const auto version = RunCli({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out.substr(0, version.Out.find('\n')), "vestrane-cli 1.5");
  EXPECT_NE(version.Out.find("-v.1.5-"), std::string::npos);
  for (const char* help : {"--help", "-h"}) {
    const auto h = RunCli({help});
    EXPECT_EQ(h.Status, 0);
    EXPECT_NE(h.Out.find("Aufruf:"), std::string::npos);
    EXPECT_NE(h.Out.find("--passphrase-fd"), std::string::npos);
    EXPECT_NE(h.Out.find("\n  -a, --algorithm ALGO      blowfish, twofish, serpent, aes (oder rijndael), mars"),
              std::string::npos);
  }
}

// The options of each command as the manual page's synopsis lists them are
// those of the usage line --help shows (in German here), in the same order.
TEST_F(Cli, TheManualPageShowsTheOptionsOfTheUsage) {
  std::ifstream in(std::string(VESTRANE_TEST_DATA) + "/../../docs/vestrane-cli.1");
  std::string page(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(page.empty());
  for (std::size_t at; (at = page.find("\\-")) != std::string::npos;) page.erase(at, 1);  // roff's \- is a -
  const std::size_t top = page.find(".SH SYNOPSIS");
  const std::string synopsis = page.substr(top, page.find(".SH", top + 1) - top);
  const std::string help = RunCli({"--help"}).Out;
  const auto options = [](const std::string& text) {
    static const std::regex kOption("-{1,2}[a-z][a-z-]*");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption); it != std::sregex_iterator(); ++it) {
      found.push_back(it->str());
    }
    return found;
  };
  for (const std::string command : {"encode", "decode", "edit", "identify"}) {
    SCOPED_TRACE(command);
    const std::string usageStart = "\n  vestrane-cli " + command + " ", pageStart = ".B vestrane-cli " + command + "\n";
    const std::size_t usage = help.find(usageStart), entry = synopsis.find(pageStart);
    ASSERT_NE(usage, std::string::npos) << help;
    ASSERT_NE(entry, std::string::npos) << synopsis;
    const std::size_t from = usage + usageStart.size(), start = entry + pageStart.size();
    EXPECT_EQ(options(synopsis.substr(start, synopsis.find(".br", start) - start)),
              options(help.substr(from, help.find('\n', from) - from)));
  }
}

// A text of many lines, so that --jobs has lines to share out.
std::string ManyLines(std::size_t count) {
  std::string text;
  const char* const breaks[] = {"\r\n", "\n", "\r"};
  for (std::size_t i = 0; i < count; ++i) text += std::string(i % 97, static_cast<char>('A' + i % 26)) + breaks[i % 3];
  return text;
}

TEST_F(Cli, JobsGiveTheSameBytes) {
  const std::string plain = ManyLines(5000) + "ohne Umbruch";
  const std::string file = Put("plain.txt", plain);
  const std::string expected = WindowEncode(plain, 4, "pw");
  const std::string back = FileBytesOf(DocumentFromFileBytes(plain));
  std::string backLf = back;
  std::erase(backLf, '\r');
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const auto encoded = RunCli({"encode", "-a", "mars", "--jobs", jobs, "--passphrase-fd", "3", file}, "", "pw\n");
    ASSERT_EQ(encoded.Status, 0) << encoded.Err;
    EXPECT_EQ(encoded.Out, expected);
    for (const bool raw : {true, false}) {
      std::vector<std::string> args = {"decode", "--jobs=" + std::string(jobs), "--passphrase-fd", "3"};
      if (raw) args.push_back("--raw-text");
      const auto decoded = RunCli(args, encoded.Out, "pw\n");
      EXPECT_EQ(decoded.Status, 0) << decoded.Err;
      EXPECT_EQ(decoded.Out, raw ? back : backLf);
    }
  }
}

// The passphrase travels only through the file or descriptor it is given on:
// it is in no argument, no environment variable, no output or message, and no
// file but the passphrase file, also not in the temporary folder.
TEST_F(Cli, ThePassphraseStaysOffEveryChannel) {
  const std::string utf8 = "Quokka-Zebra-\xC3\xA4-4711";  // "ä" as UTF-8
  const std::string cp1252 = "Quokka-Zebra-\xE4-4711";    // ... and as the key's bytes
  const fs::path tmp = dir_ / "tmp";
  fs::create_directory(tmp);
  const char* const oldTmp = std::getenv("TMPDIR");
  const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);

  const std::string pwFile = Put("pw.txt", utf8 + "\n");
  const std::string plain = Put("plain.txt", kPlainUtf8);
  const std::string out = (dir_ / "out.vsn").string();
  const std::string back = (dir_ / "back.txt").string();
  struct Run {
    std::vector<std::string> args;
    std::string in;
    std::optional<std::string> fd3;
    int status = 0;
  };
  const std::vector<Run> runs = {
      {{"encode", "-a", "aes", "--passphrase-file", pwFile, "-o", out, plain}, "", std::nullopt},
      {{"decode", "--passphrase-fd", "3", "-o", back, out}, "", utf8 + "\n"},
      {{"encode", "-a", "blowfish", "--passphrase-fd", "3"}, kPlainUtf8, utf8},
      {{"decode", "-a", "mars", "--passphrase-fd", "0"}, utf8 + "\n" + kPlainLf, std::nullopt, 1},  // wrong algorithm
  };
  auto holds = [&](std::string_view bytes) {
    return bytes.find(utf8) != std::string_view::npos || bytes.find(cp1252) != std::string_view::npos;
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(testing::PrintToString(run.args));
    for (const std::string& arg : run.args) EXPECT_FALSE(holds(arg));
    for (char** variable = environ; *variable != nullptr; ++variable) EXPECT_FALSE(holds(*variable));
    const auto r = RunCli(run.args, run.in, run.fd3);
    EXPECT_EQ(r.Status, run.status) << r.Err;
    EXPECT_FALSE(holds(r.Out));
    EXPECT_FALSE(holds(r.Err));
  }
  if (oldTmp != nullptr) {
    ::setenv("TMPDIR", savedTmp.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(Bytes("back.txt"), kPlainUtf8);

  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    if (!e.is_regular_file()) continue;
    files.push_back(fs::relative(e.path(), dir_).string());
    if (e.path() == pwFile) continue;
    std::ifstream in(e.path(), std::ios::binary);
    EXPECT_FALSE(holds(std::string(std::istreambuf_iterator<char>(in), {}))) << e.path();
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"back.txt", "out.vsn", "plain.txt", "pw.txt"}));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESTRANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VESTRANE_SANITIZED 1
#endif
#endif

// A text of 40 MB is encoded and decoded in well under 64 MB; reading it
// whole would take more than that, and so would holding its line whole when
// it is a single line. (bench/cli_memory.sh measures 1 GB.)
TEST_F(Cli, LargeTextsStreamInBoundedMemory) {
#if defined(VESTRANE_SANITIZED) || !defined(__OPTIMIZE__)
  GTEST_SKIP() << "the peak is only meaningful, and quick, in an optimised build without sanitizers";
#endif
  constexpr std::size_t kSize = 40u << 20;
  // The texts are written and compared a piece at a time: the peak of a
  // program started from this process counts what this process holds.
  const auto sameFiles = [](const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::string p(1 << 20, '\0'), q(1 << 20, '\0');
    for (;;) {
      x.read(p.data(), static_cast<std::streamsize>(p.size()));
      y.read(q.data(), static_cast<std::streamsize>(q.size()));
      if (x.gcount() != y.gcount() || p.compare(0, x.gcount(), q, 0, y.gcount()) != 0) return false;
      if (x.gcount() == 0) return true;
    }
  };
  for (const std::size_t longest : {std::size_t{160}, kSize}) {
    SCOPED_TRACE(testing::Message() << "lines of up to " << longest << " bytes");
    const fs::path plain = dir_ / "big.txt";
    std::uintmax_t lines = 0;
    {
      std::ofstream file(plain, std::ios::binary);
      std::mt19937_64 random(4648);
      std::string line;
      for (std::size_t size = 0; size < kSize;) {
        const std::size_t length = random() % (longest + 1);
        line.clear();
        for (std::size_t i = 0; i < length; ++i) {
          line.push_back(static_cast<char>(0x20 + random() % 0x5F));
          if (line.size() == 1 << 20) {
            file << line;
            line.clear();
          }
        }
        file << line << "\r\n";
        size += length + 2;
        ++lines;
      }
    }
    const long limitKb = 64 * 1024;
    // Both ways of taking the text: its bytes, and UTF-8 converted on the way.
    for (const bool raw : {true, false}) {
      SCOPED_TRACE(raw ? "--raw-text" : "UTF-8");
      const std::string out = (dir_ / (raw ? "big-raw.vsn" : "big.vsn")).string();
      const std::string back = (dir_ / "back.txt").string();
      const std::string mode = raw ? "--raw-text" : "--no-progress";
      const auto encoded =
          RunCli({"encode", mode, "-a", "aes", "--passphrase-fd", "3", "-o", out, plain.string()}, "", "pw\n");
      ASSERT_EQ(encoded.Status, 0) << encoded.Err;
      EXPECT_LT(encoded.MaxRssKb, limitKb);
      const auto decoded = RunCli({"decode", mode, "--passphrase-fd", "3", "-o", back, out}, "", "pw\n");
      ASSERT_EQ(decoded.Status, 0) << decoded.Err;
      EXPECT_LT(decoded.MaxRssKb, limitKb);
      if (raw) {
        EXPECT_TRUE(sameFiles(back, plain));
      } else {
        // The text is ASCII: the same encrypted bytes, and LF for each CR LF.
        EXPECT_TRUE(sameFiles(out, dir_ / "big-raw.vsn"));
        EXPECT_EQ(fs::file_size(back), fs::file_size(plain) - lines);
      }
    }
  }
}

// The same command logic in-process, on string streams.
TEST(CliInProcess, CommandsRunOnStreams) {
  // ReadHidden returning false stands for a missing terminal, the same state RunCli creates with a
  // new session.
  struct NoTerminal final : cli::TTerminal {
    bool ReadHidden(std::string_view, TSecret&) override { return false; }
  } terminal;
  std::istringstream in("zeile\r\n");
  std::ostringstream out, err;
  const std::vector<std::string> args = {"encode", "-a", "aes"};
  EXPECT_EQ(cli::Run(args, {in, out, err, terminal}), cli::kExitFailure);
  EXPECT_EQ(err.str(), Message(cli::Tr(cli::kMsgNoTerminal)));

  std::istringstream encoded(WindowEncode("zeile\r\n", 3, "pw"));
  std::ostringstream out2, err2;
  EXPECT_EQ(cli::Run(std::vector<std::string>{"identify"}, {encoded, out2, err2, terminal}), cli::kExitSuccess);
  EXPECT_EQ(out2.str(), "Rijndael\n");
}

// An input that fails after several chunks have been written to the
// temporary file leaves the output file as it was, and no temporary file.
TEST(CliInProcess, InputFailingMidStreamLeavesTheOutputFileWhole) {
  // Answers each prompt with the same pw, so encode's repeated question is passed. Truncate(0)
  // first drops what the buffer may already hold; otherwise a reused buffer could end up as pwpw.
  struct Typing final : cli::TTerminal {
    bool ReadHidden(std::string_view, TSecret& secret) override {
      secret.Truncate(0);
      secret.Append("pw");
      return true;
    }
  } terminal;
  // Delivers more lines than are ever read ahead, then fails like a broken device.
  struct TFailingBuffer final : std::streambuf {
    // 120000 lines come to 5,919,527 bytes: 5,759,527 of letters and 160,000 of breaks.
    std::string text = ManyLines(120000);
    bool delivered = false;
    // The first call hands over the whole text in one piece; the next, once that is used up,
    // throws. A normal end of input is not reported at any point, so the run cannot take the text
    // for complete.
    int_type underflow() override {
      if (delivered) throw std::ios_base::failure("Ein-/Ausgabefehler");
      delivered = true;
      setg(text.data(), text.data(), text.data() + text.size());
      return traits_type::to_int_type(text[0]);
    }
  } failing;
  // Two threads read ahead at most twice the read-ahead of one.
  ASSERT_GT(failing.text.size(), 2 * TChunkLimits().Pending + (1u << 20));
  const fs::path dir = fs::temp_directory_path() / ("vestrane-cli-midstream-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path out = dir / "out.vsn";
  std::ofstream(out, std::ios::binary) << "alter Inhalt\r\n";

  std::istream in(&failing);
  std::ostringstream outText, err;
  const std::vector<std::string> args = {"encode", "-a", "serpent", "-j", "2", "-o", out.string()};
  EXPECT_EQ(cli::Run(args, {in, outText, err, terminal}), cli::kExitFailure);
  // No FILE is given, so the message has to name standard input as the source that failed.
  EXPECT_NE(err.str().find("Standardeingabe"), std::string::npos) << err.str();
  std::ifstream back(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "alter Inhalt\r\n");
  // The one entry is out.vsn itself; a temporary file left behind would be the second.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

// A class whose known answer no longer comes out is reported, and the run fails.
TEST(CliInProcess, SelftestReportsABrokenClass) {
  struct NoTerminal final : cli::TTerminal {
    bool ReadHidden(std::string_view, TSecret&) override { return false; }
  } terminal;
  SelfTestBreaker<TVSN_serpent> = [](TVSN_serpent& c) { TestAccess::SubKeys(c)[0][0] ^= 1; };
  std::istringstream in;
  std::ostringstream out, err;
  const int status = cli::Run(std::vector<std::string>{"selftest"}, {in, out, err, terminal});
  SelfTestBreaker<TVSN_serpent> = nullptr;
  EXPECT_EQ(status, cli::kExitFailure);
  EXPECT_EQ(out.str(), SelfTestReport("Serpent"));
}

// A build whose self-test fails writes nothing, not even an output file.
TEST(CliInProcess, FailedSelfTestRefusesToRun) {
  struct NoTerminal final : cli::TTerminal {
    bool ReadHidden(std::string_view, TSecret&) override { return false; }
  } terminal;
  const fs::path out = fs::temp_directory_path() / ("vestrane-cli-selftest-" + std::to_string(::getpid()));
  // The override is shared by the whole process and stays until the reset below, so both runs meet
  // it.
  OverrideSelfTestFailureForTests("Selbsttest fehlgeschlagen.");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"encode", "-a", "aes", "-o", out.string()}, std::vector<std::string>{"decode"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::istringstream in(WindowEncode("zeile\r\n", 3, "pw"));
    std::ostringstream outText, err;
    EXPECT_EQ(cli::Run(args, {in, outText, err, terminal}), cli::kExitFailure);
    // This terminal gives no passphrase, which would bring another message. Getting the self-test
    // message shows that the check comes before the prompt.
    EXPECT_EQ(err.str(), Message("Selbsttest fehlgeschlagen."));
    EXPECT_EQ(outText.str(), "");
  }
  OverrideSelfTestFailureForTests(std::nullopt);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
