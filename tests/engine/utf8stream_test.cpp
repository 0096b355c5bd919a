// UTF-8 text streams: the same bytes however the text is cut into pieces,
// and a refusal that says where.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/VSNutf8stream.h"

using namespace vestrane;

namespace {

// Gives its text in pieces of the given size (the last one shorter).
class TPieces final : public TByteSource {
 public:
  TPieces(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, piece_, text_.size() - at_});
    std::copy_n(text_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// Everything the source gives, asked for ask bytes at a time.
std::string ReadAll(TByteSource& source, std::size_t ask) {
  std::string out, buffer(ask, '\0');
  while (const std::size_t n = source.Read(buffer.data(), ask)) out.append(buffer, 0, n);
  return out;
}

const std::string kEuro = "\xE2\x82\xAC";

TEST(Utf8Stream, SourceGivesTheWindows1252BytesWhereverThePiecesEnd) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"\xEF\xBB\xBF"
       "abc",
       "abc"},  // a byte order mark only says UTF-8
      {"\xEF\xBB\xBF", ""},
      {"Stra\xC3\x9F"
       "e",
       "Stra\xDF"
       "e"},
      {kEuro + kEuro +
           "\xE2\x80\x9E"
           "a\xE2\x80\x9C",
       "\x80\x80\x84"
       "a\x93"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\r\n\t\xC3\x84\n\n", "\xE4\xF6\xFC\r\n\t\xC4\n\n"},
      {std::string(70000, 'x') + kEuro + "\xC3\xBF", std::string(70000, 'x') + "\x80\xFF"},
  };
  for (const auto& [text, bytes] : cases) {
    for (const std::size_t piece : {1u, 2u, 3u, 5u, 64u, 65536u}) {
      for (const std::size_t ask : {1u, 4u, 65536u}) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(text.substr(0, 20)) << " pieces " << piece
                                        << " asked " << ask);
        TPieces source(text, piece);
        TUtf8Source utf8(source);
        EXPECT_EQ(ReadAll(utf8, ask), bytes);
      }
    }
  }
}

TEST(Utf8Stream, SourceRefusesWithLineAndColumn) {
  struct Case {
    std::string text;
    std::uint64_t line, column;
    bool malformed;
    char32_t character;
  };
  std::string crLfs;
  for (int i = 0; i < 4000; ++i) crLfs += "\r\n";
  std::vector<Case> cases = {
      {"x \xCE\xA9", 1, 3, false, 0x3A9},                       // Ω
      {"ab\ncd\r\n\xC3\xA4\xE2\x80\x95", 3, 3, false, 0x2015},  // columns count bytes
      {"a\rb\r\r\nc\xFF", 4, 2, true, 0xFFFD},                  // CR LF, CR and LF each end a line
      {"\xF0\x9F\x98\x80", 1, 1, false, 0x1F600},
      {"a\xEF\xBB\xBF", 1, 2, false, 0xFEFF},  // a byte order mark inside the text
      {"ab\xC3", 1, 3, true, 0xFFFD},          // the text ends inside a character
      {"ab\xC3(", 1, 3, true, 0xFFFD},
      {"\xED\xA0\x80", 1, 1, true, 0xFFFD},  // a surrogate
      {"\xC0\xAF", 1, 1, true, 0xFFFD},      // an overlong form
      // A stray byte that ASCII follows, first in a word of eight bytes.
      {"\xA4"
       "bcdefghij",
       1, 1, true, 0xFFFD},
      {"abcdefgh\xC3"
       "jklmnopq",
       1, 9, true, 0xFFFD},
      {std::string(70000, 'x') + "\n" + std::string(65535, 'y') + "\xE2\x82", 2, 65536, true, 0xFFFD},
      // Breaks are counted 16 bytes at a time, in counts of up to 255 each.
      {std::string(5000, '\n') + "\xFF", 5001, 1, true, 0xFFFD},
      {std::string(5000, '\r') + "\xFF", 5001, 1, true, 0xFFFD},
      {crLfs + "ab\xFF", 4001, 3, true, 0xFFFD},
  };
  // A CR LF, a CR and an LF at every place of a block.
  for (std::size_t before = 0; before < 34; ++before) {
    cases.push_back({std::string(before, 'a') + "\r\nb\rc\nd\xFF", 4, 2, true, 0xFFFD});
  }
  for (const Case& c : cases) {
    for (const std::size_t piece : {1u, 2u, 3u, 65536u}) {
      for (const std::size_t ask : {4096u, 65536u}) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.text.substr(0, 20)) << " pieces " << piece
                                        << " asked " << ask);
        TPieces source(c.text, piece);
        TUtf8Source utf8(source);
        try {
          ReadAll(utf8, ask);
          ADD_FAILURE() << "not refused";
        } catch (const EUnusableText& e) {
          EXPECT_EQ(e.Line, c.line);
          EXPECT_EQ(e.Column, c.column);
          EXPECT_EQ(e.Where.Malformed, c.malformed);
          EXPECT_EQ(e.Where.Character, c.character);
        }
      }
    }
  }
}

TEST(Utf8Stream, DecodedLinesBecomeUtf8WithLf) {
  // Every byte at every place of an eight-byte word, among ASCII.
  std::string bytes, text;
  for (int b = 0; b < 256; ++b) {
    const std::string ascii(static_cast<std::size_t>(b % 11), 'a');
    bytes += ascii + static_cast<char>(b);
    text += ascii + (b == '\r' ? std::string("\r") : Utf8Of(Cp1252ToUnicode(static_cast<std::uint8_t>(b))));
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Stra\xDF"
       "e\r\n\r\n\x80 \x84"
       "a\x93\t\r\nEnde",
       "Stra\xC3\x9F"
       "e\n\n" +
           kEuro +
           " \xE2\x80\x9E"
           "a\xE2\x80\x9C\t\nEnde"},
      {"a\rb\r", "a\rb\r"},  // a CR without LF is no break here: it stays
      {"\r\r\n\n", "\r\n\n"},
      {bytes, text},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(testing::PrintToString(in.substr(0, 40)));
    std::string converted = "davor ";
    AppendUtf8Lines(in, converted);
    EXPECT_EQ(converted, "davor " + out);
  }
}

// The conversion looks at blocks of bytes; every byte it does not copy as
// it is, at every place of a block and of the last bytes, with a CR LF split
// between blocks, and texts that need more room than their ASCII.
TEST(Utf8Stream, DecodedLinesBecomeUtf8WhereverTheBlocksEnd) {
  // Byte by byte, as a reference.
  const auto expected = [](const std::string& in, bool lines) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (lines && in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') continue;  // the LF follows
      out += Utf8Of(Cp1252ToUnicode(static_cast<std::uint8_t>(in[i])));
    }
    return out;
  };
  std::vector<std::string> cases = {std::string(100000, '\x80'), std::string(100000, '\xE4'),
                                    std::string(50000, 'a') + std::string(50000, '\x9F') + "\r\n",
                                    std::string(50000, '\r') + std::string(50000, '\n')};
  for (const std::string special : {"\r\n", "\r", "\r\r\n", "\xE4", "\x80", "\x81", "\xE4\r\n", "\r\x80"}) {
    for (std::size_t before = 0; before < 68; ++before) {
      for (const std::size_t after : {0u, 1u, 31u, 70u}) {
        cases.push_back(std::string(before, 'a') + special + std::string(after, 'b'));
      }
    }
  }
  for (const std::string& in : cases) {
    SCOPED_TRACE(testing::PrintToString(in.substr(0, 40)) + " of " + std::to_string(in.size()));
    std::string converted = "davor ";
    AppendUtf8Lines(in, converted);
    EXPECT_EQ(converted, "davor " + expected(in, true));
    EXPECT_EQ(Cp1252ToUtf8(in), expected(in, false));
  }
}

}  // namespace
