// The language of vestrane-cli: English under the C locale, German under a
// German one, from the catalogue the build compiles. Every test of this
// program runs in German (the environment below, inherited by the programs
// the tests start); the tests here switch languages themselves.
#include <gtest/gtest.h>

#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "cli/VSNi18n.h"
#include "cli/VSNprogress.h"
#include "engine/VSNengine.h"
#include "engine/VSNerrno.h"
#include "engine/VSNplausible.h"
#include "engine/VSNselftest.h"
#include "engine/VSNtextfile.h"
#include "engine/strength/VSNstrength.h"

using namespace vestrane;

namespace {

// German through LANGUAGE on the C.UTF-8 locale, which glibc always has.
class TGermanMessages : public testing::Environment {
 public:
  // Both variables must be set before InitMessages. TEnglish later returns to German through
  // setlocale with an empty name, which reads LC_ALL from here again.
  void SetUp() override {
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("LANGUAGE", "de", 1);
    cli::InitMessages(VESTRANE_LOCALEDIR);
  }
};
// The initializer registers the environment before main runs, so its SetUp precedes the first test
// of the whole program. googletest owns the object and deletes it; nothing here may do so.
testing::Environment* const gGerman = testing::AddGlobalTestEnvironment(new TGermanMessages);

// Sets LC_ALL and LANGUAGE (nullptr: unset) for the programs started while it lives.
class TLanguageEnvironment {
 public:
  // Only the environment changes. setlocale is not called, so the locale of the test process stays
  // as it was.
  TLanguageEnvironment(const char* lcAll, const char* language) {
    Set("LC_ALL", lcAll);
    Set("LANGUAGE", language);
  }
  // Puts back the fixed values of TGermanMessages, not those found at construction. Nested objects
  // would therefore lose the outer setting, and a change to SetUp must be repeated here.
  ~TLanguageEnvironment() {
    Set("LC_ALL", "C.UTF-8");
    Set("LANGUAGE", "de");
  }

 private:
  static void Set(const char* name, const char* value) {
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
};

// English in this process while it lives: gettext translates nothing under the C locale.
class TEnglish {
 public:
  // Switches the message category alone, so it leaves the environment for started programs
  // untouched. In the C locale gettext ignores LANGUAGE, which still says "de".
  TEnglish() { ::setlocale(LC_MESSAGES, "C"); }
  ~TEnglish() { ::setlocale(LC_MESSAGES, ""); }
};

// Shows that no German text slipped through: an umlaut or a typographic quote has bytes from 0x80
// up in UTF-8, as "ü" is C3 BC. Without the cast, a signed char would be negative there and never
// reach 0x80.
bool Ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Without a newline find gives npos, and substr then returns the whole text.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// The names -a accepts as a message lists them: the five ciphers of every
// build, then any later row of the algorithm table, the last after "and".
std::string PossibleAlgorithms(const std::string& aes, const std::string& and_) {
  std::string names = "blowfish, twofish, serpent, " + aes;
  // Rows 0 to 3 are taken to be the four names written out above, and the last row is left for the
  // "and". With five rows the loop adds nothing; with six it adds row 4 and row 5 ends the list.
  for (int i = 4; i + 1 < kAlgorithmCount; ++i) names += ", " + std::string(AlgorithmInfo(i).Name);
  return names + " " + and_ + " " + std::string(AlgorithmInfo(kAlgorithmCount - 1).Name);
}

TEST(Messages, ProgramSpeaksTheLanguageOfItsLocale) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vestrane-messages-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // "missing" is never created: it is the unreadable input of the decode case and later the output
  // file of the terminal run.
  const std::string missing = (folder / "missing.vsn").string(), plain = (folder / "plain.txt").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // program opens the file.
  std::ofstream(plain) << "Zeile\n";
  struct Case {
    std::vector<std::string> Args;
    // No value and "\n" are different cases: the second hands over an empty passphrase, which
    // brings the warning about encrypting without one.
    std::optional<std::string> Passphrase;  // on descriptor 3
    bool Out;                               // the first line of the output, else of the messages
    std::string English, German;
  };
  const Case cases[] = {
      {{}, {}, false, "vestrane-cli: No command given.", "vestrane-cli: Kein Befehl angegeben."},
      {{"--help"}, {}, true, "Usage:", "Aufruf:"},
      {{"encode", "-a", "idea"},
       {},
       false,
       "vestrane-cli: Unknown algorithm 'idea'; possible are " + PossibleAlgorithms("aes (or rijndael)", "and") + ".",
       "vestrane-cli: Unbekannter Algorithmus „idea“; möglich sind " +
           PossibleAlgorithms("aes (oder rijndael)", "und") + "."},
      {{"decode", "--passphrase-fd", "3", missing},
       "pw\n",
       false,
       "vestrane-cli: The file '" + missing + "' could not be read: No such file or folder.",
       "vestrane-cli: Die Datei „" + missing + "“ konnte nicht gelesen werden: Datei oder Ordner nicht gefunden."},
      {{"identify"}, {}, false, "vestrane-cli: No known algorithm!", "vestrane-cli: Kein bekannter Algorithmus!"},
      {{"selftest"}, {}, true, "SHA512: passed", "SHA512: bestanden"},
      {{"encode", "-a", "aes", "--passphrase-fd", "3"},
       "\n",
       false,
       "vestrane-cli: The text is encrypted WITHOUT A PASSPHRASE!!!",
       "vestrane-cli: Der Text wird OHNE PASSWORT verschlüsselt!!!"},
      {{"encode", "-a", "aes", "--passphrase-fd", "3"},
       "abc\n",
       false,
       "vestrane-cli: Warning: the passphrase is weak. An attacker with a graphics card (10^10 guesses a second) "
       "guesses it in less than a second.",
       "vestrane-cli: Warnung: Das Passwort ist schwach. Ein Angreifer mit einer Grafikkarte (10^10 Versuche pro "
       "Sekunde) errät es in weniger als eine Sekunde."},
  };
  struct Language {
    const char* LcAll;
    const char* Language;
    bool German;
  };
  // LANGUAGE counts only outside the C locale, as gettext has it.
  const Language languages[] = {
      {"C", nullptr, false}, {"C", "de", false}, {"C.UTF-8", "de", true}, {"de_DE.UTF-8", nullptr, true}};
  // Only a probe for whether the locale is installed. The object is freed at once, and the pointer
  // is afterwards compared with nullptr but not used.
  const locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  if (german != nullptr) ::freelocale(german);
  for (const Language& language : languages) {
    SCOPED_TRACE(std::string("LC_ALL=") + language.LcAll +
                 " LANGUAGE=" + (language.Language != nullptr ? language.Language : "(unset)"));
    // A missing locale fails the test instead of skipping the row silently, and the other
    // languages have still been checked.
    if (german == nullptr && std::string_view(language.LcAll) == "de_DE.UTF-8") {
      ADD_FAILURE() << "The locale de_DE.UTF-8 is missing: tools/install-deps.sh --with-tests generates it.";
      continue;
    }
    // Lives for one pass of the loop, so it covers the cases below as well as the terminal run
    // after them.
    const TLanguageEnvironment environment(language.LcAll, language.Language);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.Args));
      const testcli::TResult r = testcli::RunCli(c.Args, "Zeile\n", c.Passphrase);
      EXPECT_EQ(FirstLine(c.Out ? r.Out : r.Err), language.German ? c.German : c.English);
    }
    // The prompts on the terminal; two passphrases that differ write nothing.
    const testcli::TResult r = testcli::RunOnTerminal({"encode", "-a", "aes", "-o", missing, plain}, {"a", "b"});
    const std::string expected[] = {
        language.German ? "Passwort: " : "Passphrase: ",
        language.German ? "Passwort wiederholen: " : "Repeat passphrase: ",
        language.German ? "Die beiden Passwörter stimmen nicht überein." : "The two passphrases do not match."};
    for (const std::string& text : expected) EXPECT_NE(r.Out.find(text), std::string::npos) << r.Out;
    // Also matters for the next language: a file left here would make the decode case above find
    // its input.
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
  std::filesystem::remove_all(folder);
}

TEST(Messages, SystemErrorsAreTheEngineTextsInGermanAndEnglishOtherwise) {
  // The range takes in 0 and, on Linux, numbers above 133 that stand for no error, so the fallback
  // texts are compared too.
  for (int error = 0; error < 140; ++error) {
    SCOPED_TRACE(error);
    EXPECT_EQ(cli::ErrnoReason(error), ErrnoText(error));
    // German must be compared before this line. The object ends with each pass, which brings
    // German back for the next one.
    const TEnglish english;
    EXPECT_NE(cli::ErrnoReason(error), ErrnoText(error));
    EXPECT_TRUE(Ascii(cli::ErrnoReason(error))) << cli::ErrnoReason(error);
  }
  const TEnglish english;
  EXPECT_EQ(cli::ErrnoReason(ENOENT), "No such file or folder");
  // An error without a sentence of its own is given by name and number; 71 is the Linux value of
  // EPROTO.
  EXPECT_EQ(cli::ErrnoReason(EPROTO), "System error EPROTO (71)");
}

TEST(Messages, EngineTextsAreUnchangedInGermanAndEnglishOtherwise) {
  const std::string texts[] = {
      std::string(kMsgNoPassphrase),         std::string(kMsgUnknownAlgorithm), std::string(kReasonDanglingLink),
      std::string(kReasonForeignLink),       std::string(kReasonNoFile),        std::string(kMsgImplausibleText),
      SelfTestFailureMessage("TVSN_serpent")};
  for (const std::string& german : texts) {
    SCOPED_TRACE(german);
    EXPECT_EQ(cli::SharedText(german), german);
    const TEnglish english;
    EXPECT_NE(cli::SharedText(german), german);
    EXPECT_TRUE(Ascii(cli::SharedText(german))) << cli::SharedText(german);
  }
  const TEnglish english;
  // Another name than in the list above shows that the name is carried over into the translation
  // and is not part of a fixed text.
  EXPECT_EQ(cli::SharedText(SelfTestFailureMessage("TVSN_mars")),
            "The self-test of TVSN_mars failed. Vestrane does not encrypt or decrypt with this program.");
  EXPECT_EQ(cli::SharedText("Selbsttest fehlgeschlagen."), "Selbsttest fehlgeschlagen.");  // not the engine's
}

TEST(Messages, FileErrorsAreTheEngineMessageInGermanAndEnglishOtherwise) {
  const std::string missing = "fehlt/nirgends.vsn";
  // Keeps a copy of the exception beyond its handler, and stays empty if nothing was thrown, which
  // the ASSERT below reports.
  std::optional<ETextFile> read;
  try {
    TFileReader file(missing);
  } catch (const ETextFile& e) {
    read = e;
  }
  ASSERT_TRUE(read.has_value());
  // An error with a reason of its own instead of a system error: the number is 0, and "true"
  // selects the wording for saving.
  const ETextFile own(true, "ziel.vsn", 0, std::string(kReasonDanglingLink));
  EXPECT_EQ(cli::FileErrorText(*read), read->Message());
  EXPECT_EQ(cli::FileErrorText(own), own.Message());
  const TEnglish english;
  // The same objects, made while German was active, now give English, so the text must be formed
  // at the call and not when the error arises.
  EXPECT_EQ(cli::FileErrorText(*read), "The file '" + missing + "' could not be read: No such file or folder.");
  EXPECT_EQ(cli::FileErrorText(own), "The file 'ziel.vsn' could not be saved: The symbolic link points to nothing.");
}

TEST(Messages, CrackTimeInBothLanguages) {
  const struct {
    // The values sit at the edges of rounding: 59.6 rounds to 60 seconds and must become "1
    // minute", while 100 days are about 3.3 months and give 3.
    double Seconds;
    const char* English;
  } cases[] = {
      {0.49, "less than a second"},
      {1, "about 1 second"},
      {42, "about 42 seconds"},
      {59.6, "about 1 minute"},
      {3600 * 5, "about 5 hours"},
      {86400, "about 1 day"},
      {86400 * 100, "about 3 months"},
      {86400 * 365.25, "about 1 year"},
      {86400 * 365.25 * 5000, "more than 1000 years"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Seconds);
    // Only the seconds vary; the first member stays 0 in every case.
    const TStrengthEstimate estimate{0, c.Seconds};
    EXPECT_EQ(cli::CrackTimeWords(c.Seconds), CrackTimeText(c.Seconds));
    EXPECT_EQ(cli::WeakPassphraseText(estimate), WeakPassphraseWarning(estimate));
    const TEnglish english;
    EXPECT_EQ(cli::CrackTimeWords(c.Seconds), c.English);
  }
}

TEST(Messages, ProgressLineInEnglish) {
  const TEnglish english;
  // The arguments are bytes done, bytes in total and seconds elapsed. 420 MB in 5 s are 84 MB/s,
  // and the remaining 580 MB take 6.9 s, shown as 0:07.
  EXPECT_EQ(cli::TProgress::Line(420'000'000, 1'000'000'000, 5), " 42 %  420.0 MB of 1.0 GB  84.0 MB/s  0:07 left");
  // A total of 0 means that the size is unknown: the percentage, the total and the time left are
  // dropped. 999 is the last count still shown in plain bytes.
  EXPECT_EQ(cli::TProgress::Line(999, 0, 1), "999 B  999 B/s");
}

}  // namespace
