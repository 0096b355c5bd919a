// Chunked encoding and decoding give the bytes of the whole-document engine,
// whatever the chunk and read sizes, the line breaks and the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cli/VSNcli.h"
#include "cli/VSNstream.h"
#include "engine/VSNengine.h"
#include "engine/VSNlinecoder.h"

using namespace vestrane;
using cli::TChunkLimits;
using cli::TTextReader;

namespace {

class TStringSource final : public cli::TByteSource {
 public:
  explicit TStringSource(std::string_view text) : text_(text) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, text_.size());
    std::copy_n(text_.data(), n, buffer);
    text_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view text_;
};

class TStringSink final : public cli::TByteSink {
 public:
  void Write(std::string_view bytes) override { Bytes.append(bytes); }
  std::string Bytes;
};

// Texts with every kind of line break: CR LF, lone CR, lone LF, LF CR (two
// breaks), runs of breaks, empty lines, a final break or none.
std::vector<std::string> Texts() {
  using namespace std::string_literals;
  std::vector<std::string> texts = {
      ""s,       "\r\n"s,   "\r"s,        "\n"s,           "\n\r"s,           "a"s,
      "a\r\n"s,  "a\r"s,    "ab\r\ncd"s,  "\r\n\r\n\r\n"s, "x\r\r\n\ny\n\r"s, "eins\rzwei\ndrei\r\nvier"s,
      "\r\nvorn"s, "\xE4\x80\x00\xFF\r\n\t\r\n"s, std::string(300, 'L') + "\r\n\r\n" + std::string(7, 'k'),
  };
  // Random texts over a small alphabet, so that breaks come in every
  // combination; the last ones have enough lines to be shared among threads.
  std::mt19937 random(1252);
  const std::string alphabet = "ab\xE4\r\n\r\n";
  for (const std::size_t size : {0, 10, 50, 100, 200, 300, 400, 500}) {
    std::string text(size + random() % 100, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  const std::string breaks[] = {"\r\n", "\r", "\n"};
  for (const int lines : {2000, 3000}) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(random() % 30, 'q') + breaks[random() % 3];
    texts.push_back(text);
  }
  return texts;
}

// Tiny chunks and reads put chunk ends and read ends everywhere, also between
// the CR and the LF of a pair; a tiny read-ahead budget makes the reading wait
// for the writing.
const std::vector<TChunkLimits> kLimits = {
    {.Bytes = 1, .Lines = 1, .Pending = 1, .ReadBlock = 1},
    {.Bytes = 2, .Lines = 2, .Pending = 3, .ReadBlock = 2},
    {.Bytes = 5, .Lines = 1000, .ReadBlock = 3},
    {.Bytes = 40, .Lines = 7, .Pending = 100, .ReadBlock = 5},
    {.Bytes = 1000, .Lines = 100, .ReadBlock = 333},
    {},
};

std::string WholeEncode(const std::string& text, int algorithm, std::string_view passphrase) {
  TMemoryDocument doc = TMemoryDocument::FromText(text);
  EncodeDocument(doc, algorithm, passphrase);
  return doc.ToText();
}

TEST(Stream, EncodeAndDecodeGiveTheWholeDocumentBytes) {
  const std::vector<std::string> texts = Texts();
  int run = 0;
  for (const unsigned jobs : {1u, 4u}) {
    const int algorithm = static_cast<int>(jobs) % kAlgorithmCount;
    const TVSN_cipherclass& cipher = AlgorithmInfo(algorithm).CipherClass();
    const TLineCoder encrypt(cipher, "Passwort", TDirection::Encrypt);
    const TLineCoder decrypt(cipher, "Passwort", TDirection::Decrypt);
    for (std::size_t l = 0; l < kLimits.size(); ++l) {
      for (std::size_t t = 0; t < texts.size(); ++t) {
        if (jobs > 1 && kLimits[l].Bytes < 40 && texts[t].size() > 1000) continue;  // thousands of hand-overs
        SCOPED_TRACE(testing::Message() << "jobs " << jobs << ", limits " << l << ", text " << t << " "
                                        << testing::PrintToString(texts[t]));
        const std::string& text = texts[t];
        const std::string encoded = WholeEncode(text, algorithm, "Passwort");
        {
          TStringSource source(text);
          TTextReader reader(source, kLimits[l]);
          TStringSink sink;
          cli::EncodeStream(reader, encrypt, algorithm, sink, jobs, kLimits[l]);
          EXPECT_EQ(sink.Bytes, encoded);
        }
        // Decoding the encoded text (with its CR LF turned into other
        // breaks now and then) and decoding a text that is no encrypted text.
        std::string otherBreaks = encoded;
        for (std::size_t i = 0; (i = otherBreaks.find("\r\n", i)) != std::string::npos; ++i) {
          if (++run % 3 == 0) otherBreaks.erase(i + (run % 2), 1);
        }
        for (const std::string& input : {otherBreaks, text}) {
          TMemoryDocument expected = TMemoryDocument::FromText(input);
          DecodeDocument(expected, algorithm, "Passwort");
          TStringSource source(input);
          TTextReader reader(source, kLimits[l]);
          if (run % 2 == 0) reader.FirstLine();  // identification reads ahead
          TStringSink sink;
          EXPECT_EQ(cli::DecodeStream(reader, decrypt, sink, jobs, kLimits[l]).Plausible(), PlausibleText(expected));
          EXPECT_EQ(sink.Bytes, expected.ToText());
        }
      }
    }
  }
}

TEST(Stream, ChunksEndAfterBreaksNearTheirSizeAndHoldALongLineWhole) {
  const std::string longLine(100, 'x');
  const std::string text = "aaaa\nbbbb\r\ncccc\rdddd\r\n\r\n" + longLine + "\r\nee\rff\r\r\ngg";
  for (const std::size_t bytes : {1, 3, 10}) {
    for (const std::size_t block : {1, 2, 4, 7}) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes, reads of " << block);
      TStringSource source(text);
      TTextReader reader(source, {.Bytes = bytes, .ReadBlock = block});
      EXPECT_EQ(reader.FirstLine(), "aaaa");
      std::vector<std::string> chunks;
      std::string chunk;
      while (reader.Next(chunk)) chunks.push_back(chunk);
      EXPECT_FALSE(reader.Next(chunk));
      EXPECT_TRUE(chunk.empty());

      std::string joined;
      for (std::size_t i = 0; i < chunks.size(); ++i) {
        joined += chunks[i];
        const std::string& c = chunks[i];
        if (i + 1 < chunks.size()) {
          // Whole lines only, and never the CR of a pair without its LF.
          EXPECT_TRUE(c.back() == '\n' || (c.back() == '\r' && chunks[i + 1].front() != '\n')) << c;
        }
        const bool holdsLongLine = c.find(longLine) != std::string::npos;
        EXPECT_LT(c.size(), bytes + block + (holdsLongLine ? longLine.size() : 6) + 2) << c;
      }
      EXPECT_EQ(joined, text);
    }
  }
}

}  // namespace
