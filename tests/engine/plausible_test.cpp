// The plausibility judgement: real texts pass, in Windows-1252 and as the
// UTF-8 bytes an older command line encrypted; wrong-key decodes do not; and
// the corpora of real German and English text never warn.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/U_ciphers.h"
#include "engine/VSNcp1252.h"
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

// Short real texts, written in UTF-8: umlaut runs, prices, names, signs,
// capitals, lines of high letters only, other scripts, emoji, quotes,
// dashes, tabs, single characters, numbers, dates, addresses, code,
// sentences of many languages, Spanish sentences opened by ¡ and ¿, and
// formulas and units (2³=8, 3×4, 25 °C, µl). Each is judged as its Windows-1252 bytes
// where it has them, and as its UTF-8 bytes.
const std::vector<std::string> kRealTexts = {
    "äöü", "ÄÖÜ äöü ß", "Umlaute: äöüÄÖÜß", "ÄÖÜ", "ÄÄÄ", "üü", "Öö", "Ää", "£10.50", "€ 3,99", "¥500",
    "3,99 €", "€3.50", "£5", "12 €", "1.000,00 €", "$4.99", "¢50", "Preis: 9,99 €", "€€€", "100 ¥",
    "José Müller", "Zoë", "Ångström", "François", "Björk", "Søren Kierkegaard", "Chloë", "Noël",
    "Frédéric Chopin", "Dvořák", "Łódź", "Gödel", "Erdős", "Ñoño", "Jürgen", "Öztürk", "Çelik", "Þór",
    "Æsir", "Œuvre", "Škoda", "Žižek", "Brontë", "Saint-Saëns", "Ibáñez", "Ørsted", "Åsa", "Ólafur", "Ýr",
    "Ærø", "©2024", "© 2024 Firma GmbH", "®", "™", "Marke®", "iPhone™", "STRASSE", "ÄRGER", "ÖL", "ÜBER",
    "GRÜSSE", "MÜNCHEN", "ZÜRICH", "ÉCOLE", "ÇA VA", "ÅRHUS", "ØRESUND", "STRAẞE", "ÉÈÊË", "ßßß", "äöüß",
    "àâæçéèêëîïôœùûüÿ", "ÀÂÆÇÉÈÊËÎÏÔŒÙÛÜŸ", "ñ", "ÿ", "øæå", "ÆØÅ", "þð", "ÐÞ", "ìíîï", "òóôõö", "ÒÓÔÕÖ",
    "ÙÚÛÜ", "ªº", "日本語", "こんにちは", "カタカナ", "中文", "你好", "한국어", "안녕하세요", "Ελληνικά",
    "Αθήνα", "Привет, мир", "Москва", "Україна", "Српски", "עברית", "العربية", "हिन्दी", "ภาษาไทย",
    "ქართული", "Tiếng Việt", "😀", "👍", "❤\uFE0F", "🇩🇪", "Hallo 👋", "👨\u200D👩\u200D👧", "✅ Fertig",
    "⚠\uFE0F Achtung", "🙂🙂🙂", "→", "✓", "≈", "∑", "½", "Ω", "π ≈ 3,14", "H₂O", "¯\\_(ツ)_/¯", "„Ja“",
    "„Hallo“, sagte er.", "‚einfach‘", "«Bonjour»", "« Bonjour »", "»Zitat«", "›Zitat‹", "“Hello”",
    "‘single’", "it’s", "don’t", "it´s", "„“", "«»", "–", "—", "1990–2000", "A – B", "Wait—what?",
    "S. 12–14", "…", "Und dann…", "… und so", "\t", "a\tb", "\tEingerückt", "Name\tAlter\tOrt", "1\t2\t3",
    "\t\t", "Müller\t€ 5", "a", "Z", "0", ".", "ä", "ß", "€", "§", "°", "µ", " ", "?", "©", "¶", "†", "‡",
    "•", "¬", "¤", "¦", "¨", "¯", "´", "¸", "¹", "ˆ", "˜", "‰", "‹", "ƒ", "¡", "¿", "×", "÷", "±", "\u00AD",
    "42", "1234", "3.14159", "2024", "12:30", "+49 30 123456", "0176/1234567", "1.000.000", "50%", "1/2",
    "−5", "#1", "Nr. 5", "№ 5", "1,5 km²", "20 °C", "-273,15 °C", "±0,5 mm", "½ Liter", "¼", "¾", "90°",
    "5‰", "04.01.2027", "2027-01-04", "4. Januar 2027", "Jan 4, 2027", "04/01/27", "Mo, 4. Jän. 2027",
    "4 février 2027", "août", "3 de março", "14:30 Uhr", "2027-01-04T21:30:00Z", "März", "1. května",
    "max.mueller@example.de", "info@müller.de", "a@b.c", "josé@correo.es", "<support@firma.com>",
    "https://example.com/path?x=1&y=2", "www.müller.de", "http://localhost:8080/",
    "https://de.wikipedia.org/wiki/Stra%C3%9Fe", "file:///home/user/Schön.txt", "example.com",
    "int main() { return 0; }", "for (i = 0; i < n; ++i)", "x := y + 1", "if (a != b) {", "#!/bin/sh",
    "print(\"Grüße\")", "SELECT * FROM t WHERE name = 'Müller';", "$x = ['a' => 1];", "<div class=\"x\">",
    "a[i] ^= b[i] >> 3;", "{}", "();", "/* Kommentar: äöü */", "// TODO: ß", "\tif (x) {", "    return;",
    "~/.bashrc", "C:\\Users\\Jörg\\Dokumente", "`ls -la`", "&&", "0x7FFF", "1e-9", "@Override",
    "Où est la gare ?", "C'est déjà l'été.", "Ça va très bien, merci !", "À bientôt", "élève", "cœur",
    "garçon", "naïve", "l'œil", "« Qu'est-ce que c'est ? »", "¿Dónde está el baño?", "mañana",
    "Señor Núñez", "año", "¿Qué tal?", "Ñ", "pingüino", "São Paulo", "ação", "coração", "Não sei", "você",
    "João", "Perché no?", "città", "più", "caffè", "È vero", "Kraków", "Józef", "Zażółć gęślą jaźń",
    "Wrocław", "Gdańsk", "Šárka", "Žofie", "Příliš žluťoučký kůň úpěl ďábelské ódy", "Plzeň",
    "Česká republika", "Türkçe", "Üsküdar", "Çay", "İstanbul", "Gümüşhane", "ığüşöç", "Şişli", "Ærøskøbing",
    "Smørrebrød", "Blåbærsyltetøy", "Göteborg", "Århus", "Reykjavík", "Þingvellir", "Jökulsárlón",
    "Hyvää päivää", "Sää", "Øl", "Ål", "Æ", "å", "Tórshavn", "Håkon", "Jõgeva", "één", "coöperatie",
    "reünie", "Curaçao", "Grüß Gott", "Schöne Grüße", "Straße", "Fußgängerübergänge", "Äpfel, Öl & Übung",
    "Maß", "süß", "Öl", "Übermorgen", "z. B.", "Gruß, Jörg", "Mit freundlichen Grüßen", "Tschüß!",
    "Heizölrückstoßabdämpfung", "Größe: XL", "Hello", "OK", "Hi!", "I'm fine.", "e.g.", "Q&A", "N/A", "I",
    "x", "ok", "Dear Sir,", "Café ☕", "Temperatur: 21 °C", "Gewicht ≈ 5 kg", "Punkt 1 • Punkt 2",
    "§ 3 Abs. 2", "Zahlung: 15 € (inkl. MwSt.)", "→ weiter", "†1900", "* 1850 † 1920", "Nº 5", "1ª", "2º",
    "Fig. 3 µm", "10 €", "Silben\u00ADtrennung", "\uFEFFHallo", "Größe", "Ärzte",
    "Übung macht den Meister.", "Öffnungszeiten: Mo–Fr 9–17 Uhr", "Grüße aus Köln", "Bücher",
    "Führerschein", "Weißwurst", "Fußball-WM 2014", "Schloss Neuschwanstein", "Zürich HB", "Österreich",
    "Äquator", "Ölwechsel fällig", "Straßenbahn Linie 5", "„Guten Morgen!“", "»Nein«, sagte sie.",
    "Café au lait", "déjà vu", "crème brûlée", "Señorita", "¿Cómo estás?", "Málaga", "Düsseldorf", "Łukasz",
    "Ústí nad Labem", "Køge", "Hjørring", "Bjørn", "Þorsteinn", "Eyjafjallajökull", "Ðakovo", "Malmö",
    "Jyväskylä", "Tromsø", "Wörthersee", "naïveté", "résumé", "Ça marche", "Île-de-France", "Élysée",
    "Œdipe", "Müsli", "Äpfel", "öffentlich", "ÜBERGABE", "GRÖSSTE", "FÜR", "ÀÉÎÕÜ", "àéîõü", "ÿÿ", "ßß",
    "éé", "Mañana", "Niño", "Açaí", "Ação", "Leão", "São João", "Coração", "über", "daß", "Preis: 12,50 €",
    "€ 1.299,-", "EUR 50", "£ 3.20", "¥ 1000", "US$ 20", "25 %", "-10 °C", "3 × 4 = 12", "10 ÷ 2 = 5",
    "± 5 %", "½ Tasse Zucker", "¾ h", "nº 7", "No. 1", "§§ 1–3 BGB", "© Vestrane 2027", "• Liste",
    "– Gedankenstrich", "— langer Strich", "… und weiter", "‚Gänsefüßchen‘", "‹einfach›", "«doppelt»",
    "\"straight\"", "'single'", "Tel.: +49 (0)30 1234567", "Fax 030/123456", "PLZ 10115", "Berlin-Mitte",
    "12.03.2026, 14:45", "03/12/2026 2:45 PM", "2026-03-12", "Q3/2026", "KW 11", "v1.2.3", "x86_64",
    "UTF-8", "ISO-8859-1", "Windows-1252", "a.b@c.de", "jörg.müller@web.de",
    "https://www.müller.de/öffnungszeiten", "mailto:info@example.org", "ftp://files.example.com/pub/",
    "C:\\Programme\\Vestrane", "/usr/share/doc", "~/Dokumente/Übersicht.txt", "if (x > 0) { y = -x; }",
    "while (*p++) ;", "return a && b || !c;", "std::vector<int> v;", "def f(x): return x**2",
    "SELECT name FROM users;", "<a href=\"x\">Link</a>", "{\"key\": \"wert\"}", "key=value", "# Kommentar",
    "-- SQL comment", "/* äöü */", "#FF00AA", "rgb(255, 0, 0)", "1+1=2", "E=mc²", "m³", "km²", "H2O", "CO₂",
    "5 €/m²", "Hello, World!", "Good morning.", "How are you?", "See you tomorrow!", "Thank you very much.",
    "Dear John,", "Kind regards,", "P.S.", "ASAP", "FYI", "OK!", "Yes.", "No!", "Hm.", "Ah", "Oh", "Hi",
    "Ja", "Nein", "Tschüss", "Hallo!", "Moin", "Servus", "Grüezi", "Danke schön", "Bitte sehr",
    "Entschuldigung", "Wie geht's?", "Gut, danke.", "Bis morgen!", "Alles klar.", "Kein Problem.", "Genau!",
    "Prima", "ÄÖÜäöüß€", "áéíóú", "ÁÉÍÓÚ", "âêîôû", "ÂÊÎÔÛ", "àèìòù", "ÀÈÌÒÙ", "äëïöü", "ÄËÏÖÜ", "ãõñ",
    "ÃÕÑ", "çÇ", "åÅ", "æÆ", "øØ", "œŒ", "šŠ", "žŽ", "ðÐ", "þÞ", "Приветствую", "Спасибо", "Ελλάδα",
    "Ευχαριστώ", "東京タワー", "ありがとう", "谢谢", "감사합니다", "שלום עולם", "مرحبا بالعالم", "नमस्ते",
    "สวัสดี", "Xin chào", "Türkiye", "Ağaç", "Ğ", "ş", "ı", "İ", "ő ű", "Őr", "Łódź Fabryczna", "Żółw",
    "Čeština", "Řeka", "Ďáblice", "Ťava", "Ňadra", "Ľubica", "Ĺ", "Ŕ", "Ǆ", "😂😂😂", "🎂 Geburtstag",
    "👍🏻", "🇦🇹🇨🇭", "★★★☆☆", "♥", "☺", "✔ erledigt", "✘", "→ ← ↑ ↓", "≤ ≥ ≠", "∞", "√2", "µg",
    "¡Olé!", "¿Qué?", "¡Sí!", "¿Sí?", "¡Ay!", "¡Hola!", "¡Hola, Pep!", "¿Dónde?", "¡Vamos!", "¿Por qué no?",
    "¡Qué bien!", "¿Cómo?", "¡Adéu!", "¿Vienes?", "¡Feliz año!", "Bon dia!", "Força Barça!", "Col·legi",
    "És així.", "L'àvia", "x²", "x³", "2³=8", "2² = 4", "n² + 1", "3×4", "3×4=12", "2×2", "10÷2", "±5", "±1",
    "25 °C", "25°C", "+5 °C", "37,5°", "½ l", "¼ kg", "5 µl", "µA", "1 µm = 10⁻⁶ m", "ÿŸ", "ÿŸ ÿŸ", "Ÿ!", "ÿ.",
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

TEST(Plausible, RealTextsPassAsWindows1252AndAsUtf8) {
  std::string all;
  for (const std::string& utf8 : kRealTexts) {
    const std::optional<std::string> cp1252 = Utf8ToCp1252(utf8);
    if (cp1252) {
      EXPECT_TRUE(PlausibleLine(*cp1252)) << utf8 << " in Windows-1252";
      all += *cp1252 + "\r\n";
    }
    if (!cp1252 || *cp1252 != utf8) {
      EXPECT_TRUE(PlausibleLine(utf8)) << utf8 << " as UTF-8 bytes";
    }
  }
  EXPECT_TRUE(PlausibleText(TMemoryDocument::FromText(all)));
  EXPECT_TRUE(PlausibleText(TMemoryDocument()));
  EXPECT_TRUE(PlausibleLine(""));
}

// Alone, every byte passes but control bytes (tab aside) and the five bytes
// Windows-1252 leaves undefined.
TEST(Plausible, SingleBytesPassButControls) {
  for (int b = 0; b < 256; ++b) {
    const bool control = (b < 0x20 && b != '\t') || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F ||
                         b == 0x90 || b == 0x9D;
    EXPECT_EQ(PlausibleLine(std::string(1, static_cast<char>(b))), !control) << b;
  }
}

// A control byte weighs heavily wherever it stands, but a long text bears a
// stray one (an old text's form feed or end-of-file mark).
TEST(Plausible, ControlBytesAreStrongEvidence) {
  const std::string sentence = kSentence + " " + kSentence;
  struct Case {
    std::string line;
    bool plausible;
  };
  const std::vector<Case> cases = {
      {"Zeile\rmit CR", false},
      {"Stra\xDF" "e\x01", false},
      {"\x1B[0m", false},
      {"ab\x81", false},
      {std::string("Ein\0Text", 8), false},
      {sentence + "\x0C", true},
      {sentence + "\x1A", true},
      {"\x0C" + sentence, true},
      {sentence.substr(0, 20) + "\x0C\x0C\x0C\x0C" + sentence.substr(20, 20), false},
  };
  for (const Case& c : cases) EXPECT_EQ(PlausibleLine(c.line), c.plausible) << testing::PrintToString(c.line);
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

// Lines judged together with their breaks count as each line alone; a text
// cut between lines into parts judged apart and added counts as the whole,
// and so do lines cut anywhere into parts judged apart (a stream's chunks
// within a long line): CRs and LFs within lines count as they stand.
TEST(Plausible, ScoresAddOverBreaksAndParts) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    std::vector<std::string> lines;
    TPlausibility oneByOne;
    std::size_t breaks = 0;
    const int count = static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) {
      std::string line(rng() % 90, '\0');
      for (char& c : line) c = round % 2 ? static_cast<char>(rng()) : "aZ\xE4\xC4\xC3\xA4 x\r\n"[rng() % 10];
      oneByOne.AddLine(line);
      lines.push_back(line);
      text += line;
      if (i + 1 < count || rng() % 2) {
        text += "\r\n";
        ++breaks;
      }
    }
    TPlausibility together;
    together.AddLinesWithBreaks(text, breaks);
    ASSERT_EQ(together, oneByOne) << round;
    TPlausibility parts, part;
    for (const std::string& line : lines) {
      part.AddLine(line);
      if (rng() % 3 == 0) {
        parts.Add(part);
        part = {};
      }
    }
    parts.Add(part);
    ASSERT_EQ(parts, oneByOne) << round;
    TPlausibility pieces, inOne;  // each piece alone and added, or all given to one
    for (const std::string& line : lines) {
      for (std::size_t at = 0; at < line.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(line.size() - at, rng() % 4);
        const bool goesOn = at + n < line.size();
        TPlausibility piece;
        piece.AddLinePart(std::string_view(line).substr(at, n), at > 0, goesOn);
        inOne.AddLinePart(std::string_view(line).substr(at, n), at > 0, goesOn);
        pieces.Add(piece);
        at += n;
        if (!goesOn) break;
      }
    }
    ASSERT_EQ(pieces.Score(), oneByOne.Score()) << round;
    ASSERT_EQ(pieces.Bytes(), oneByOne.Bytes()) << round;
    ASSERT_EQ(inOne.Score(), oneByOne.Score()) << round;
  }
}

// The AVX-512 scores against the portable ones, on lines that cross and end
// at every place of their 64-byte blocks: random bytes, every byte value at
// a block's edges, UTF-8 sequences and continuation bytes across them, and
// long lines.
TEST(Plausible, Avx512ScoresEqualThePortableOnes) {
  TCpuFeatures portable = DetectedCpuFeatures();
  portable.Avx512 = false;
  RestrictCpuFeatures(portable);
  EXPECT_EQ(PlausibilityPath(), "portable");
  RestrictCpuFeatures(DetectedCpuFeatures());
  if (PlausibilityPath() != "avx512") GTEST_SKIP() << "the processor lacks the AVX-512 byte permutes";
  std::vector<std::string> lines;
  std::mt19937 rng(21);
  for (std::size_t n = 0; n <= 200; ++n) {
    std::string line(n, '\0');
    for (char& c : line) c = static_cast<char>(rng());
    lines.push_back(line);
    for (char& c : line) c = "a\xC3\xA4\xE2\x80\x9E\xF0\x9F \x81\x01"[rng() % 11];  // leads, continuations
    lines.push_back(line);
  }
  for (int value = 0; value < 256; ++value) {
    for (const std::size_t at : {0, 1, 2, 62, 63, 64, 65, 66, 127, 128, 129}) {
      std::string line(130, '\xA4');
      line[at] = static_cast<char>(value);
      lines.push_back(line);
      lines.push_back(line.substr(0, at + 1));
    }
  }
  std::string mixed(200003, '\0');
  for (char& c : mixed) c = static_cast<char>(rng() % 3 == 0 ? rng() : "e\xE4\x9F\xCE"[rng() % 4]);
  lines.push_back(mixed);
  for (const std::string& line : lines) {
    TPlausibility simd, scalar;
    simd.AddLine(line);
    RestrictCpuFeatures(portable);
    scalar.AddLine(line);
    RestrictCpuFeatures(DetectedCpuFeatures());
    ASSERT_EQ(simd.Score(), scalar.Score()) << testing::PrintToString(line.substr(0, 200));
  }
}

// Uniform random bytes, as a wrong key gives, are taken for text at most as
// often as promised: 10 % at 4 bytes, 1 % at 8, 0.1 % at 16.
TEST(Plausible, RandomBytesAreCaught) {
  struct Bound {
    std::size_t length;
    int trials;
    double maxMissed;
  };
  const std::array<Bound, 4> bounds = {{{4, 100000, 0.10}, {8, 100000, 0.01}, {16, 200000, 0.001}, {64, 10000, 0}}};
  std::mt19937 random(20);
  for (const Bound& b : bounds) {
    std::string bytes(b.length, '\0');
    int missed = 0;
    for (int t = 0; t < b.trials; ++t) {
      for (char& c : bytes) c = static_cast<char>(random());
      missed += PlausibleLine(bytes);
    }
    EXPECT_LE(missed, b.maxMissed * b.trials) << b.length << " bytes";
  }
}

// Wrong passphrases for every algorithm, and the right one under the wrong
// algorithm: decodes within the same bounds.
TEST(Plausible, WrongKeyDecodesAreCaught) {
  struct Bound {
    std::size_t length;
    int trials;
    double maxMissed;
  };
  const std::array<Bound, 3> bounds = {{{4, 5000, 0.10}, {8, 5000, 0.01}, {16, 2000, 0.001}}};
  std::mt19937 random(20);
  for (const Bound& b : bounds) {
    SCOPED_TRACE(b.length);
    const std::string plain = kSentence.substr(0, b.length);
    std::array<std::string, kAlgorithmCount> encrypted;
    for (int a = 0; a < kAlgorithmCount; ++a) encrypted[a] = EncryptLine(AlgorithmInfo(a).CipherClass(), "richtig", plain);
    // The five ciphers of every build share one draw; each later row of the
    // table has a fifth as many trials from a draw of its own, so a row added
    // leaves the draws of the others as they were.
    int missed = 0, trials = 0;
    const auto trial = [&](int a, std::mt19937& draw) {
      std::string passphrase = RandomPassphrase(draw);
      if (passphrase == "richtig") passphrase += "!";
      missed += PlausibleLine(DecryptLine(AlgorithmInfo(a).CipherClass(), passphrase, encrypted[a]));
      ++trials;
    };
    for (int t = 0; t < b.trials; ++t) trial(t % 5, random);
    for (int a = 5; a < kAlgorithmCount; ++a) {
      std::mt19937 own(static_cast<std::uint32_t>(a));
      for (int t = 0; t < b.trials / 5; ++t) trial(a, own);
    }
    EXPECT_LE(missed, b.maxMissed * trials);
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
// not one word by itself, is taken for a wrong-key decode, nor the same as
// UTF-8 bytes.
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
      if (PlausibleLine(text) && PlausibleLine(Cp1252ToUtf8(text))) return;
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
