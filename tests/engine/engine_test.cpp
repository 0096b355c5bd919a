// Encoding, decoding and identification of documents, the per-line routines
// and the run of the action.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "VectorFile.h"
#include "engine/FailingCipher.h"
#include "ciphers/VSNblowfish.h"
#include "ciphers/VSNrijndael.h"
#include "engine/U_ciphers.h"
#include "engine/VSNengine.h"

using namespace vestrane;

namespace {

const TVSN_cipherclass& Blowfish() {
  return CipherClass<TVSN_blowfish>();
}

// The text passes through FromText and ToText, so line breaks come back as CR LF. A comparison
// with the input holds only for texts that use CR LF already.
std::string Encoded(std::string_view text, int algorithm, std::string_view passphrase) {
  TMemoryDocument doc = TMemoryDocument::FromText(text);
  EncodeDocument(doc, algorithm, passphrase);
  return doc.ToText();
}

std::string Decoded(std::string_view text, int algorithm, std::string_view passphrase) {
  TMemoryDocument doc = TMemoryDocument::FromText(text);
  DecodeDocument(doc, algorithm, passphrase);
  return doc.ToText();
}

int Identified(std::string_view text) {
  return IdentifyAlgorithm(TMemoryDocument::FromText(text));
}

// A text with empty lines, Windows-1252 bytes and lengths around the block
// sizes; variants with and without a final line break.
const std::string kBody =
    "Erste Zeile\r\n\r\nGr\xFC\xDF"
    "e aus K\xF6ln \x80 100\r\n0123456789abcdef\r\n0123456789abcdefg\r\n\r\n\xFF";
const std::vector<std::string> kTexts = {kBody, kBody + "\r\n", "\r\n", "eine Zeile"};

// The first five rows are fixed: texts in the world name them by index and tag name.
TEST(AlgorithmTable, RowsMatchTheCipherClasses) {
  struct Row {
    const char* Caption;
    const char* TagName;
    const char* ClassName;
  };
  const Row rows[] = {{"-B-l-o-w-f-i-s-h-", "Blowfish", "TVSN_blowfish"},
                      {"-T-w-o-f-i-s-h-", "Twofish", "TVSN_twofish"},
                      {"-S-e-r-p-e-n-t-", "Serpent", "TVSN_serpent"},
                      {"-A-E-S-", "Rijndael", "TVSN_rijndael"},
                      {"-M-A-R-S-", "Mars", "TVSN_mars"}};
  // Later rows may be added, but the loop needs these five; the assertion stops the test before a
  // missing row is looked up.
  ASSERT_GE(kAlgorithmCount, 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const TAlgorithmInfo& info = AlgorithmInfo(i);
    // Compares addresses: the lookup must hand out the row of the table itself, not a copy.
    EXPECT_EQ(&info, &kAlgorithms[i]);
    EXPECT_EQ(info.Caption, rows[i].Caption);
    EXPECT_EQ(info.TagName, rows[i].TagName);
    EXPECT_EQ(info.ClassName, rows[i].ClassName);
  }
  // Runs over the whole table, so a row added after the fixed five is held to the same rule: its
  // tag name is the name its cipher class reports.
  for (const TAlgorithmInfo& info : kAlgorithms) EXPECT_EQ(info.CipherClass().Algorithm(), info.TagName);
  EXPECT_EQ(&AlgorithmInfo(3).CipherClass(), &CipherClass<TVSN_rijndael>());
  EXPECT_THROW(AlgorithmInfo(kNoAlgorithm), std::out_of_range);
  EXPECT_THROW(AlgorithmInfo(kAlgorithmCount), std::out_of_range);
}

TEST(AlgorithmTable, NamesOnTheCommandLine) {
  // Case does not matter, but the whole name must match: "ae" and "aes " with its trailing space
  // are refused. Captions and class names are no names here, and row 3 answers to both "aes" and
  // "Rijndael".
  const std::pair<const char*, int> names[] = {
      {"blowfish", 0}, {"Twofish", 1}, {"SERPENT", 2}, {"aes", 3}, {"Rijndael", 3}, {"AES", 3}, {"mars", 4},
      {"Mars", 4},     {"", kNoAlgorithm}, {"ae", kNoAlgorithm}, {"aes ", kNoAlgorithm}, {"idea", kNoAlgorithm},
      {"-A-E-S-", kNoAlgorithm}, {"TVSN_mars", kNoAlgorithm}};
  for (const auto& [name, algorithm] : names) EXPECT_EQ(AlgorithmFromName(name), algorithm) << name;
  // Every row is found by its own names, and no two rows share one.
  for (int i = 0; i < kAlgorithmCount; ++i) {
    EXPECT_EQ(AlgorithmFromName(AlgorithmInfo(i).Name), i);
    // A row without an alias is skipped, because the empty name stands for no algorithm.
    if (!AlgorithmInfo(i).Alias.empty()) {
      EXPECT_EQ(AlgorithmFromName(AlgorithmInfo(i).Alias), i);
    }
  }
}

TEST(EncryptLine, CipherObjectIsWipedAndDestroyedAlsoOnException) {
  TComponent owner;
  // Both calls create their cipher object under the same owner, so the count of 0 afterwards shows
  // that neither object stayed behind.
  EXPECT_EQ(DecryptLine(Blowfish(), "pw", EncryptLine(Blowfish(), "pw", "Zeile", &owner), &owner), "Zeile");
  EXPECT_EQ(owner.ComponentCount(), 0u);

  // The counter is static and outlives a test, so it is set to zero before the call whose wipes
  // are counted.
  testutil::FailingCipher::wipes = 0;
  EXPECT_THROW(EncryptLine(CipherClass<testutil::FailingCipher>(), "pw", "Zeile", &owner), EVSN_cipher);
  EXPECT_EQ(testutil::FailingCipher::live, 0);
  // A lower bound, since wiping the same object more than once does no harm to the rule tested
  // here.
  EXPECT_GE(testutil::FailingCipher::wipes, 1);
  EXPECT_EQ(owner.ComponentCount(), 0u);
}

// A document that is not kept in memory by the engine's own class: the
// engine reaches it through the five operations only.
class TListDocument final : public TDocument {
 public:
  explicit TListDocument(const TMemoryDocument& doc) : lines_(doc.CopyLines()), endsWithBreak_(doc.EndsWithBreak()) {}
  TMemoryDocument ToMemory() const {
    std::string text;
    // A break goes before each line except the first; the final one is added below only if the
    // document ends with one.
    for (std::size_t i = 0; i < lines_.size(); ++i) text += (i > 0 ? "\n" : "") + lines_[i];
    TMemoryDocument doc = TMemoryDocument::FromText(text + (endsWithBreak_ ? "\n" : ""));
    for (std::size_t i = 0; i < lines_.size(); ++i) doc.ReplaceLine(i, lines_[i]);  // values holding breaks
    return doc;
  }
  std::size_t Count() const override { return lines_.size(); }
  std::string ReadLine(std::size_t i) const override { return i < lines_.size() ? lines_[i] : std::string(); }
  void ReplaceLine(std::size_t i, std::string_view text) override { lines_.at(i) = text; }
  void InsertFirst(std::string_view text) override {
    // The first line put into an empty document gets a break, as in TMemoryDocument, where
    // inserting "t" gives "t\r\n". With lines present the flag belongs to the last line and must
    // stay as it is.
    if (lines_.empty()) endsWithBreak_ = true;
    lines_.insert(lines_.begin(), std::string(text));
  }
  void DeleteFirst() override {
    if (lines_.empty()) return;
    lines_.erase(lines_.begin());
    // An empty document has no final break; a flag left at true would make ToMemory produce one
    // empty line.
    if (lines_.empty()) endsWithBreak_ = false;
  }

 private:
  std::vector<std::string> lines_;
  bool endsWithBreak_;
};

TEST(Engine, AnyDocumentGivesTheBytesOfTheDocumentInMemory) {
  std::string many;
  // Lengths run from 0 to 96 and the fill byte through all 256 values, so some fillings are breaks
  // themselves: i = 10 gives ten LF plus the final one, which FromText splits into eleven empty
  // lines.
  for (int i = 0; i < 3000; ++i) many += std::string(static_cast<std::size_t>(i % 97), static_cast<char>(i)) + "\n";
  std::vector<std::string> texts = kTexts;
  texts.push_back(many);
  texts.push_back("");
  TRunControl batches;  // asking for progress makes the engine work in batches
  batches.Jobs = 3;
  batches.Progress = [](std::size_t, std::size_t) {};
  for (int a = 0; a < kAlgorithmCount; ++a) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::Message() << "algorithm " << a << " text " << testing::PrintToString(text.substr(0, 40)));
      const TMemoryDocument plain = TMemoryDocument::FromText(text);
      TMemoryDocument memory = plain;
      // The reference result comes from one job on the document in memory; the list is encoded
      // with three jobs and in batches, so neither the kind of document nor the division of work
      // may change a byte.
      EncodeDocument(memory, a, "geheim", nullptr, TRunControl::WithJobs(1));
      TListDocument list(plain);
      EncodeDocument(list, a, "geheim", nullptr, batches);
      ASSERT_EQ(list.ToMemory(), memory);
      // Decoding swaps the setting: one job and no progress callback, on lines that were encoded
      // in batches.
      DecodeDocument(list, a, "geheim", nullptr, TRunControl::WithJobs(1));
      EXPECT_EQ(list.ToMemory(), plain);
    }
  }
}

TEST(Engine, EmptyDocument) {
  for (int a = 0; a < kAlgorithmCount; ++a) {
    SCOPED_TRACE(a);
    const std::string encoded = Encoded("", a, "pw");
    // The tag line is inserted even when there is nothing to encrypt, and it brings a break with
    // it.
    EXPECT_EQ(encoded, TagLine(a) + "\r\n");
    EXPECT_EQ(Decoded(encoded, a, "pw"), "");
    // With no line to delete and none to decrypt, an empty text stays empty.
    EXPECT_EQ(Decoded("", a, "pw"), "");
  }
  TMemoryDocument empty;
  EXPECT_EQ(IdentifyAlgorithm(empty), kNoAlgorithm);
}

TEST(Engine, RoundTripKeepsLinesEmptyLinesAndFinalBreak) {
  for (int a = 0; a < kAlgorithmCount; ++a) {
    const TVSN_cipherclass& cipher = AlgorithmInfo(a).CipherClass();
    for (const std::string& text : kTexts) {
      SCOPED_TRACE(testing::Message() << "algorithm " << a << " text " << testing::PrintToString(text));
      const TMemoryDocument plain = TMemoryDocument::FromText(text);
      TMemoryDocument doc = plain;
      EncodeDocument(doc, a, "geheim");
      ASSERT_EQ(doc.Count(), plain.Count() + 1);
      // Encoding keeps the final break as it was. Only the empty document gains one, from the tag
      // line inserted into it.
      EXPECT_EQ(doc.EndsWithBreak(), plain.EndsWithBreak() || plain.Count() == 0);
      EXPECT_EQ(doc.ReadLine(0), TagLine(a));
      for (std::size_t k = 0; k < plain.Count(); ++k) {
        const std::string line(plain.Line(k));
        EXPECT_EQ(doc.Line(k + 1), EncryptLine(cipher, "geheim", line));
        // Four characters for each three bytes begun: 16 bytes give 4 * (18 / 3) = 24 characters,
        // and an empty line gives 4 * (2 / 3) = 0, so it stays empty.
        EXPECT_EQ(doc.Line(k + 1).size(), 4 * ((line.size() + 2) / 3));
      }
      EXPECT_EQ(IdentifyAlgorithm(doc), a);
      DecodeDocument(doc, a, "geheim");
      EXPECT_EQ(doc.ToText(), text);
    }
  }
}

TEST(Engine, EachEncryptedLineDependsOnlyOnItsPlainLine) {
  for (int a = 0; a < kAlgorithmCount; ++a) {
    SCOPED_TRACE(a);
    TMemoryDocument doc = TMemoryDocument::FromText("Hallo Welt\r\nzwei\r\nHallo Wald\r\nzwei\r\n");
    EncodeDocument(doc, a, "pw");
    const std::vector<std::string> e = doc.CopyLines();  // tag, then one line per plain line
    EXPECT_EQ(e[2], e[4]);
    EXPECT_NE(e[1], e[3]);
    EXPECT_EQ(e[1].substr(0, 8), e[3].substr(0, 8));  // 7 equal leading bytes: 4 * (7 / 3) characters

    // Reordered and deleted encrypted lines decode to the same plain lines.
    const std::string shuffled = e[0] + "\r\n" + e[3] + "\r\n" + e[2] + "\r\n" + e[1];
    // The lines come back in their new order, and without a final break because the shuffled text
    // has none.
    EXPECT_EQ(Decoded(shuffled, a, "pw"), "Hallo Wald\r\nzwei\r\nHallo Welt");
    EXPECT_EQ(Decoded(e[0] + "\r\n" + e[3] + "\r\n", a, "pw"), "Hallo Wald\r\n");
  }
}

TEST(Engine, TagLineIsFixedPerAlgorithmAndIdentifiedWithoutPassphrase) {
  for (int a = 0; a < kAlgorithmCount; ++a) {
    SCOPED_TRACE(a);
    const std::string tag = TagLine(a);
    // 12 characters for the first four, 8 for Mars; a later row by the length of its name.
    const std::size_t sizes[] = {12, 12, 12, 12, 8};
    // The length follows from the name: "Blowfish" has 8 bytes and gives 4 * (10 / 3) = 12, "Mars"
    // has 4 and gives 4 * (6 / 3) = 8.
    EXPECT_EQ(tag.size(), a < 5 ? sizes[a] : 4 * ((AlgorithmInfo(a).TagName.size() + 2) / 3));
    // The tag line is encrypted under TagPassphrase, not under the passphrase of the text, so it
    // must be the same for each of these.
    for (const char* passphrase : {"", "x", "ein langes Passwort"}) {
      const std::string encoded = Encoded("Text", a, passphrase);
      EXPECT_EQ(encoded.substr(0, tag.size() + 2), tag + "\r\n");
      EXPECT_EQ(Identified(encoded), a);
    }
    EXPECT_EQ(Identified(tag), a);
  }
}

TEST(Engine, IdentificationComparesWholeNamesUnderTheTagPassphrase) {
  const std::string tp(TagPassphrase());
  // Chosen to differ from the tag passphrase whatever that is; otherwise the row using it would
  // hold a valid tag line.
  const std::string other = tp == "Andere" ? "Fremde" : "Andere";
  const std::vector<std::string> firstLines = {
      EncryptLine(Blowfish(), tp, "mars"),
      EncryptLine(Blowfish(), tp, "Mars "),
      EncryptLine(Blowfish(), tp, "MARS"),
      EncryptLine(Blowfish(), tp, "Rijndae"),
      EncryptLine(Blowfish(), tp, "AES"),
      EncryptLine(Blowfish(), tp, " Blowfish"),
      EncryptLine(Blowfish(), other, "Mars"),
      EncryptLine(Blowfish(), tp + "x", "Twofish"),
      "Hallo Welt",
      "",
  };
  for (const std::string& line : firstLines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Identified(line + "\r\n" + TagLine(0)), kNoAlgorithm);
  }
  // The counterpart to the refusals: the exact name under the tag passphrase is recognised, here
  // as row 4.
  EXPECT_EQ(Identified(EncryptLine(Blowfish(), tp, "Mars") + "\r\nx"), 4);
}

// Names of the right length that differ from a tag name in one place ("Marx")
// are no tag names.
TEST(Engine, IdentificationRefusesEveryOneLetterChangeOfATagName) {
  const std::string tp(TagPassphrase());
  for (int a = 0; a < kAlgorithmCount; ++a) {
    const std::string name(AlgorithmInfo(a).TagName);
    for (std::size_t at = 0; at < name.size(); ++at) {
      std::string nearMiss = name;
      // Flipping the lowest bit changes one letter and keeps the length, as "Mars" to "Marr", so a
      // comparison of lengths or of a prefix would not be enough.
      nearMiss[at] = static_cast<char>(nearMiss[at] ^ 0x01);
      SCOPED_TRACE(nearMiss);
      EXPECT_EQ(Identified(EncryptLine(Blowfish(), tp, nearMiss) + "\r\nx"), kNoAlgorithm);
    }
  }
}

TEST(Engine, EncodingTwiceAndDecodingTwice) {
  const std::string once = Encoded(kBody, 1, "innen");
  // The second run treats the first tag line as an ordinary line and encrypts it too. The layers
  // must therefore be taken off in reverse order, algorithm 4 before algorithm 1.
  const std::string twice = Encoded(once, 4, "aussen");
  EXPECT_EQ(Identified(twice), 4);
  EXPECT_EQ(Decoded(twice, 4, "aussen"), once);
  EXPECT_EQ(Identified(once), 1);
  EXPECT_EQ(Decoded(once, 1, "innen"), kBody);
}

TEST(Engine, WrongPassphraseOrAlgorithmGivesOtherBytesOfTheSameLengths) {
  const TMemoryDocument plain = TMemoryDocument::FromText("Geheime Zeile\r\n\r\nnoch eine\r\n");
  for (int a = 0; a < kAlgorithmCount; ++a) {
    SCOPED_TRACE(a);
    TMemoryDocument encoded = plain;
    EncodeDocument(encoded, a, "richtig");
    // One thing is wrong at a time: first the passphrase, then the algorithm. The remainder wraps
    // the last row round to row 0.
    for (const auto& [algorithm, passphrase] :
         {std::pair{a, "falsch"}, std::pair{(a + 1) % kAlgorithmCount, "richtig"}}) {
      TMemoryDocument doc = encoded;
      DecodeDocument(doc, algorithm, passphrase);
      ASSERT_EQ(doc.Count(), plain.Count());
      EXPECT_EQ(doc.EndsWithBreak(), plain.EndsWithBreak());
      for (std::size_t k = 0; k < plain.Count(); ++k) {
        EXPECT_EQ(doc.Line(k).size(), plain.Line(k).size());
        // An empty line decodes to an empty line under any key, so a difference can be asked for
        // only where there are bytes.
        if (!plain.Line(k).empty()) {
          EXPECT_NE(doc.Line(k), plain.Line(k));
        }
      }
    }
  }
}

TEST(Engine, DecodeAlwaysDeletesLineZeroAndPassesValuesOnUnchanged) {
  EXPECT_EQ(Decoded("kein Tag", 0, "pw"), "");
  EXPECT_EQ(Decoded("kein Tag\r\n", 0, "pw"), "");
  // Without a tag line the first encrypted line is lost.
  const std::string e = EncryptLine(Blowfish(), "pw", "eins");
  EXPECT_EQ(Decoded(e + "\r\n" + e, 0, "pw"), "eins");

  // A decrypted value holding CR LF and NUL stays one line, byte for byte.
  const std::string odd("a\r\nb\0c\rd\n", 9);
  TMemoryDocument doc = TMemoryDocument::FromText(TagLine(0) + "\r\n" + EncryptLine(Blowfish(), "pw", odd) + "\r\n");
  DecodeDocument(doc, 0, "pw");
  ASSERT_EQ(doc.Count(), 1u);
  // Read as a line, not through ToText, where the breaks inside the value could not be told from
  // those between lines.
  EXPECT_EQ(doc.ReadLine(0), odd);
  EXPECT_TRUE(doc.EndsWithBreak());
}

TEST(Engine, LongLinesSurviveWhole) {
  std::string l3072(3072, '\0');
  std::string l100k(100000, '\0');
  // The first long line uses bytes 32 to 126 and the second 0x80 to 0xFF. Neither contains CR or
  // LF, so each stays a single line.
  for (std::size_t i = 0; i < l3072.size(); ++i) l3072[i] = static_cast<char>(' ' + i % 95);
  for (std::size_t i = 0; i < l100k.size(); ++i) l100k[i] = static_cast<char>(0x80 + i % 128);
  const std::string text = l3072 + "\r\nkurz\r\n" + l100k;
  for (int a = 0; a < kAlgorithmCount; ++a) {
    SCOPED_TRACE(a);
    TMemoryDocument doc = TMemoryDocument::FromText(text);
    EncodeDocument(doc, a, "pw");
    // 3072 bytes are exactly 1024 groups of three, hence 4096 characters.
    EXPECT_EQ(doc.Line(1).size(), 4096u);
    DecodeDocument(doc, a, "pw");
    EXPECT_EQ(doc.ToText(), text);
  }
}

class RecordingSink final : public TMessageSink {
 public:
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  std::vector<std::string> messages;
};

TEST(Action, MessageAndDispatch) {
  const std::string plain = "eins\r\nzwei\r\n\r\ndrei";
  // The input of the decoding cases, encrypted with the empty passphrase; the case that decodes it
  // with "pw" thus expects the bytes a wrong passphrase gives.
  const std::string encodedEmpty = Encoded(plain, 2, "");
  enum Result { kUnchanged, kEncoded, kDecoded };
  struct Case {
    int method, algorithm;
    const char* passphrase;
    std::string_view caption;
    bool message;
    Result result;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {0, 2, "", kEncodeCaption, true, kEncoded},  // one message for the whole run
      {0, 2, "pw", kEncodeCaption, false, kEncoded},
      {1, 2, "", kDecodeCaption, false, kDecoded},
      {1, 2, "pw", kDecodeCaption, false, kDecoded},
      {-1, 2, "", "", false, kUnchanged},
      {0, -1, "", kEncodeCaption, true, kUnchanged},  // the warning depends on the caption alone
      {1, -1, "", kDecodeCaption, false, kUnchanged},
      {0, kAlgorithmCount, "pw", kEncodeCaption, false, kUnchanged},
      {2, 2, "pw", kEncodeCaption, false, kUnchanged},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.algorithm << " '" << c.passphrase << "' " << c.caption);
    // Only method 1 starts from encrypted text. The unknown methods -1 and 2 get the plain text
    // and must leave it as it is.
    const std::string input = c.method == 1 ? encodedEmpty : plain;
    TMemoryDocument doc = TMemoryDocument::FromText(input);
    RecordingSink sink;
    const TAction action(c.method, c.algorithm, c.passphrase, c.caption, sink);
    // An action is ready only with method 0 or 1 and an algorithm that is a row of the table; the
    // passphrase and the caption have no part in it.
    EXPECT_EQ(action.Ready(), c.result != kUnchanged);
    // The coder the command line streams through gives the lines the run gives.
    const std::unique_ptr<TLineCoder> coder = action.Coder(nullptr, 1);
    ASSERT_EQ(coder != nullptr, action.Ready());
    if (coder) {
      const TVSN_cipherclass& cipher = AlgorithmInfo(c.algorithm).CipherClass();
      const std::string text = c.method == 0 ? "zwei" : TMemoryDocument::FromText(input).ReadLine(2);
      std::vector<std::string> line = {text};
      // The coder replaces the lines of the vector in place, so the result is read from the same
      // element.
      coder->Process(line);
      EXPECT_EQ(line[0],
                c.method == 0 ? EncryptLine(cipher, c.passphrase, text) : DecryptLine(cipher, c.passphrase, text));
    }
    action.Run(doc);
    // Checked after both Coder and Run, so a warning from building the coder as well would show up
    // as a second message.
    EXPECT_EQ(sink.messages,
              c.message ? std::vector<std::string>{std::string(kMsgNoPassphrase)} : std::vector<std::string>{});
    const std::string expected = c.result == kUnchanged ? input
                                 : c.result == kEncoded ? Encoded(plain, c.algorithm, c.passphrase)
                                                        : Decoded(input, c.algorithm, c.passphrase);
    EXPECT_EQ(doc.ToText(), expected);
  }
  // Encrypted with the empty passphrase, the text comes back with it.
  EXPECT_EQ(Decoded(encodedEmpty, 2, ""), plain);
}

// The whole line text form against an independent implementation (OpenSSL),
// see tools/gen_line_vectors.py.
TEST(EncryptLine, MatchesOpenSslForAes256AndBlowfish) {
  const auto records = testutil::ReadVectorTable(VESTRANE_TEST_DATA "/line_text.vec",
                                                 {"Algorithm", "Passphrase", "Plain", "Text"});
  // Passphrases and plain texts are stored as hexadecimal digits. Building the string from
  // iterators keeps NUL bytes, which a C string would cut off.
  const auto bytes = [](const std::string& hex) {
    const auto b = testutil::Hex(hex);
    return std::string(b.begin(), b.end());
  };
  int rows = 0;
  for (const auto& r : records) {
    const std::string passphrase = bytes(r.at("Passphrase")), plain = bytes(r.at("Plain"));
    const std::string& text = r.at("Text");
    SCOPED_TRACE(r.at("Algorithm") + " " + r.at("Passphrase") + " " + r.at("Plain"));
    // Any name other than "Blowfish" is taken as Rijndael, so vectors of a further algorithm need
    // a branch of their own here.
    const TVSN_cipherclass& cipher = r.at("Algorithm") == "Blowfish" ? Blowfish() : CipherClass<TVSN_rijndael>();
    EXPECT_EQ(EncryptLine(cipher, passphrase, plain), text);
    EXPECT_EQ(DecryptLine(cipher, passphrase, text), plain);
    ++rows;
  }
  // Without a minimum, an empty or shortened vector file would let the test pass with little or
  // nothing compared.
  EXPECT_GE(rows, 90);
}

}  // namespace
