// The plausibility judgement: real Windows-1252 texts pass, wrong-key decodes
// do not, and the corpora of real German and English text never warn.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/U_ciphers.h"
#include "engine/VSNengine.h"
#include "engine/VSNplausible.h"
#include "engine/VSNtextfile.h"
#include "framework/VSNcpu.h"

using namespace vestrane;

namespace {

bool PlausibleLine(std::string_view line) {
  TPlausibility judgement;
  judgement.AddLine(line);
  return judgement.Plausible();
}

// Real lines, in Windows-1252 bytes: umlauts, ß, €, tabs, typographic
// quotes, other languages, short and long lines, lines without letters.
const std::vector<std::string> kRealLines = {
    "a",
    "\xF6",             // ö
    "\xD6l",            // Öl
    "s\xFC\xDF",        // süß
    "L\xF6\xDF",        // Löß
    "F\xFC\xDF" "e",    // Füße
    "5 \x80",           // 5 €
    "\x80 10",          // € 10
    "\xA7 12",          // § 12
    "\x84Ja\x93",       // „Ja“
    "Ma\xDF!",          // Maß!
    "Gr\xFC\xDF" "e",   // Grüße
    "\xDC" "BERSICHT",  // ÜBERSICHT
    "SCH\xDCTZEN",      // SCHÜTZEN
    "M\xE4" "des\xFC\xDF",  // Mädesüß
    "Gr\xF6\xDF" "e 42",    // Größe 42
    "\xBFQu\xE9?",          // ¿Qué?
    "\xDE\xF3r\xF0ur",      // Þórður
    "\xC6r\xF8",            // Ærø
    "GmbH",
    "iPhone",
    "a\tb",
    "\tEinger\xFC" "ckt\tmit\tTabs",
    "Name\tStra\xDF" "e\tOrt",
    "12,50 \x80",
    "20 \xB0" "C",
    "\xA9 2024 Vestrane",
    "2024-01-01 12:00:00",
    "----------------------------------------",
    "#include <stdio.h>",
    "D\xE9j\xE0 vu, \xE0 c\xF4t\xE9 de l'h\xF4tel.",
    "S\xE3o Paulo \xE9 a maior cidade do Brasil.",
    "\xBF" "D\xF3nde est\xE1 la estaci\xF3n?",
    "\xCDsland er eyja \xED Nor\xF0ur-Atlantshafi.",
    "Gr\xFC\xDF" "e aus M\xFCnchen \x96 \x84sch\xF6n\x93, sagte sie\x85",
    std::string(20, '\xE4') + " " + std::string(400, 'x'),
    "Die Stra\xDF" "enbahn f\xE4hrt \xFC" "ber die Br\xFC" "cke; \xC4pfel kosten 3 \x80 das Kilo. " +
        std::string(3000, 'w'),
};

// A sentence to encrypt, cut to the lengths under test.
const std::string kSentence =
    "Gr\xFC\xDF" "e aus M\xFCnchen, wo die Stra\xDF" "en voller Schnee sind und es kalt ist.";

std::string RandomPassphrase(std::mt19937& random) {
  std::uniform_int_distribution<int> length(1, 16), byte(0x20, 0x7E);
  std::string passphrase(static_cast<std::size_t>(length(random)), ' ');
  for (char& c : passphrase) c = static_cast<char>(byte(random));
  return passphrase;
}

}  // namespace

TEST(Plausible, RealLinesPassAloneAndTogether) {
  std::string all;
  for (const std::string& line : kRealLines) {
    SCOPED_TRACE(testing::PrintToString(line));
    EXPECT_TRUE(PlausibleLine(line));
    all += line + "\r\n";
  }
  EXPECT_TRUE(PlausibleText(TMemoryDocument::FromText(all)));
  EXPECT_TRUE(PlausibleText(TMemoryDocument()));
}

TEST(Plausible, ControlAndUndefinedBytesDecideUpToOneIn64) {
  const std::string text(100, 'x');
  struct Case {
    std::string line;
    bool plausible;
  };
  const std::vector<Case> cases = {
      {"\x01", false},
      {"a\x7F", false},
      {"Zeile\rmit CR", false},
      {"Zeile\nmit LF", false},
      {"ab\x81", false},  // undefined in Windows-1252, as 0x8D, 0x8F, 0x90, 0x9D
      {"\x9D", false},
      {std::string(62, 'x') + "\x0C", false},
      {std::string(63, 'x') + "\x0C", true},  // an old text's form feed
      {text + "\x1A", true},                        // or its end-of-file mark
      {text + "\x1A\x1A", false},
      {"\x8Akoda", true},  // Škoda, œuvre: letters
      {"\x9Cuvre", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(PlausibleLine(c.line), c.plausible);
  }
}

TEST(Plausible, TheWholeDocumentIsJudged) {
  // Every line is too short to judge alone; together they are not text.
  const std::string plain = "ja\r\nok\r\nab\r\nzu\r\nso\r\nda\r\nun\r\nwo\r\n";
  for (const char* wrong : {"falsch", "FALSCH", "nein", "x"}) {
    SCOPED_TRACE(wrong);
    TMemoryDocument doc = TMemoryDocument::FromText(plain);
    EncodeDocument(doc, 2, "richtig");
    DecodeDocument(doc, 2, wrong);
    EXPECT_FALSE(PlausibleText(doc));
  }
}

// A line of 200,012 bytes sits exactly at the limits, with the bytes that
// count spread over the whole line and case changes at many places; one
// point or one control byte more tips it.
TEST(Plausible, LongLinesCountEveryByteWhereverItStands) {
  const std::size_t n = 200012;  // the score may be (n - 12) / 8 = 25000
  std::string atScoreLimit(n, '0');
  for (std::size_t j = 0; j < 3124; ++j) atScoreLimit[32 + 64 * j] = '\xF7';  // +8 each
  for (std::size_t at : {0, 4095, 65535, 98303, 131071, 163839, 196607, 200010}) {
    atScoreLimit.replace(at, 2, "aA");  // -2, then -1 + 4: +1 each
  }
  std::string overScoreLimit = atScoreLimit;
  overScoreLimit.replace(20, 2, "aA");
  std::string atControlLimit(n, 'x');  // one control byte in 64 at the most
  for (std::size_t j = 0; j < n / 64; ++j) atControlLimit[5 + 64 * j] = '\x01';
  std::string overControlLimit = atControlLimit;
  overControlLimit[n - 1] = '\x01';
  EXPECT_TRUE(PlausibleLine(atScoreLimit));
  EXPECT_FALSE(PlausibleLine(overScoreLimit));
  EXPECT_TRUE(PlausibleLine(atControlLimit));
  EXPECT_FALSE(PlausibleLine(overControlLimit));
  // The same lines cut into parts judged apart and added together.
  for (const std::string* line : {&atScoreLimit, &overScoreLimit}) {
    TPlausibility whole, later;
    whole.AddLine(std::string_view(*line).substr(0, 20));
    later.AddLine(std::string_view(*line).substr(22));
    whole.Add(later);
    whole.AddLine(std::string_view(*line).substr(20, 2));
    EXPECT_EQ(whole.Plausible(), line == &atScoreLimit);
  }
}

// The SIMD sums against the scalar code, on lines that cross and end at
// every place of their 32- and 64-byte blocks: random bytes, every byte value
// at a block's edges, case changes across them, and lines long enough for the
// AVX2 code to empty its byte counters, each counted at every byte.
class PlausibleSimd : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (Avx512()) {
      if (!(DetectedCpuFeatures().Avx512 && HasAvx512BytePermutes()))
        GTEST_SKIP() << "the processor lacks AVX-512 VBMI or VBMI2";
    } else if (!DetectedCpuFeatures().Avx2) {
      GTEST_SKIP() << "the processor lacks AVX2";
    }
    RestrictCpuFeatures(Allowed());
  }
  void TearDown() override { RestrictCpuFeatures(DetectedCpuFeatures()); }

  static bool Avx512() { return std::string_view(GetParam()) == "avx512"; }
  static TCpuFeatures Allowed() {
    TCpuFeatures allowed = DetectedCpuFeatures();
    allowed.Avx512 = Avx512();
    return allowed;
  }
};

TEST_P(PlausibleSimd, SumsEqualTheScalarCode) {
  EXPECT_EQ(CountLinePath(), GetParam());
  RestrictCpuFeatures({});
  EXPECT_EQ(CountLinePath(), "portable");
  RestrictCpuFeatures(Allowed());
  const auto scalar = [](std::string_view line) {
    RestrictCpuFeatures({});
    const TLineCounts counts = CountLine(line);
    RestrictCpuFeatures(Allowed());
    return counts;
  };
  std::vector<std::string> lines;
  std::mt19937 rng(21);
  for (std::size_t n = 0; n <= 200; ++n) {
    std::string line(n, '\0');
    for (char& c : line) c = static_cast<char>(rng());
    lines.push_back(line);
    for (char& c : line) c = "aZ\xE4\xC4 x\x01"[rng() % 7];  // letters of both cases, controls
    lines.push_back(line);
  }
  for (int value = 0; value < 256; ++value) {
    for (const std::size_t at : {0, 31, 32, 33, 62, 63, 64, 65, 127, 128, 129}) {
      std::string line(130, 'a');
      line[at] = static_cast<char>(value);
      lines.push_back(line);
      lines.push_back(line.substr(0, at + 1));
    }
  }
  lines.push_back(std::string(200012, 'q') + "Q");
  // Every byte a control, a high byte or a case change, for longer than the
  // AVX2 byte counters hold.
  lines.push_back(std::string(20000, '\x01'));
  lines.push_back(std::string(20000, '\xE4'));
  std::string changes;
  for (int i = 0; i < 10000; ++i) changes += "aZ";
  lines.push_back(changes);
  std::string mixed(20000, '\0');
  for (char& c : mixed) c = "aZ\xE4\xC4\x81\x01"[rng() % 6];
  lines.push_back(mixed);
  for (const std::string& line : lines) {
    ASSERT_EQ(CountLine(line), scalar(line)) << line.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, PlausibleSimd, ::testing::Values("avx512", "avx2"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

// Lines judged together with their breaks count as each line alone: a
// lower-case end before an upper-case start counts no case change across the
// break, and CRs and LFs within lines count as they stand.
TEST(Plausible, LinesWithBreaksCountAsTheLinesOneByOne) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    TPlausibility oneByOne;
    std::size_t breaks = 0;
    const int count = static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) {
      std::string line(rng() % 90, '\0');
      for (char& c : line) c = round % 2 ? static_cast<char>(rng()) : "aZ\xE4\xC4 x\r\n"[rng() % 8];
      if (!line.empty() && round % 3 == 0) {
        line.front() = 'Q';
        line.back() = 'q';
      }
      oneByOne.AddLine(line);
      text += line;
      if (i + 1 < count || rng() % 2) {
        text += "\r\n";
        ++breaks;
      }
    }
    TPlausibility together;
    together.AddLinesWithBreaks(text, breaks);
    ASSERT_EQ(together, oneByOne) << round;
  }
}

// Wrong passphrases for every algorithm: the share of decodes taken for
// text stays within what the rule promises (the README gives the figures).
TEST(Plausible, WrongKeyDecodesAreCaught) {
  struct Bound {
    std::size_t length;
    int trials;
    double maxMissed;
  };
  const std::array<Bound, 4> bounds = {{{4, 10000, 0.10}, {8, 10000, 0.01}, {16, 2000, 0.01}, {32, 1000, 0.01}}};
  std::mt19937 random(20);
  for (const Bound& b : bounds) {
    SCOPED_TRACE(b.length);
    const std::string plain = kSentence.substr(0, b.length);
    std::array<std::string, kAlgorithmCount> encrypted;
    for (int a = 0; a < kAlgorithmCount; ++a) encrypted[a] = EncryptLine(AlgorithmInfo(a).CipherClass(), "richtig", plain);
    int missed = 0;
    for (int t = 0; t < b.trials; ++t) {
      const int a = t % kAlgorithmCount;
      std::string passphrase = RandomPassphrase(random);
      if (passphrase == "richtig") passphrase += "!";
      missed += PlausibleLine(DecryptLine(AlgorithmInfo(a).CipherClass(), passphrase, encrypted[a]));
    }
    EXPECT_LE(missed, b.maxMissed * b.trials);
    // The right passphrase under the wrong algorithm, too (from 16 bytes on,
    // where a miss is rarer than one in 2000).
    for (int a = 0; a < kAlgorithmCount; ++a) {
      for (int wrong = 0; wrong < kAlgorithmCount; ++wrong) {
        const std::string decoded = DecryptLine(AlgorithmInfo(wrong).CipherClass(), "richtig", encrypted[a]);
        if (wrong == a || b.length >= 16) {
          EXPECT_EQ(PlausibleLine(decoded), wrong == a) << a << " as " << wrong;
        }
      }
    }
  }
}

// The corpora of tools/make-corpora.sh: not one line, and for the word lists
// not one word by itself, is taken for a wrong-key decode.
TEST(Plausible, RealCorporaNeverWarn) {
  const std::filesystem::path dir = VESTRANE_CORPORA;
  int found = 0;
  for (const char* name : {"de-words.txt", "en-words.txt", "de-man.txt", "en-man.txt"}) {
    if (!std::filesystem::exists(dir / name)) continue;
    ++found;
    SCOPED_TRACE(name);
    const bool words = std::string_view(name).find("words") != std::string_view::npos;
    const std::string bytes = ReadFileBytes(dir / name);
    TPlausibility whole;
    std::size_t alarms = 0;
    auto check = [&](std::string_view text) {
      if (PlausibleLine(text)) return;
      if (++alarms <= 10) ADD_FAILURE() << testing::PrintToString(std::string(text));
    };
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
      const std::string_view line(bytes.data() + at, end - at);
      whole.AddLine(line);
      check(line);
      for (std::size_t w = 0; words && w < line.size();) {
        const std::size_t stop = std::min(line.find_first_of(" \t", w), line.size());
        check(line.substr(w, stop - w));
        w = stop + 1;
      }
      at = end + 1;
    }
    EXPECT_EQ(alarms, 0u);
    EXPECT_TRUE(whole.Plausible());
  }
  if (found == 0) GTEST_SKIP() << "no corpora in " << dir << " (tools/install-deps.sh --with-corpora)";
}
