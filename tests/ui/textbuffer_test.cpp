// The text box's text: lines, pieces and edits across chunks against a plain
// string, the memory it holds, and the bytes an erase leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ui/VSNtextbuffer.h"

using namespace vestrane;

namespace {

// The capacity the buffer promises: every chunk but one within its slack of
// full, and every chunk but the last a quarter full at least.
std::uint64_t CapacityBound(const TTextBuffer& text) {
  const std::uint64_t chunkBytes = text.ChunkBytes();
  const std::uint64_t chunks = text.Size() / (chunkBytes / 4) + 1;
  return text.Size() + chunks * (chunkBytes / 64) + chunkBytes;
}

// Every query of text against model; the first difference found.
testing::AssertionResult Matches(const TTextBuffer& text, const std::string& model) {
  if (text.Size() != model.size()) return testing::AssertionFailure() << "Size " << text.Size();
  if (text.Empty() != model.empty()) return testing::AssertionFailure() << "Empty";
  std::vector<std::uint64_t> starts{0};
  std::uint64_t longest = 0, longestBytes = 0;
  for (std::size_t i = 0; i <= model.size(); ++i) {
    if (i < model.size() && model[i] != '\n') continue;
    if (i - starts.back() > longestBytes) {
      longestBytes = i - starts.back();
      longest = starts.size() - 1;
    }
    if (i < model.size()) starts.push_back(i + 1);
  }
  if (text.LineCount() != starts.size()) return testing::AssertionFailure() << "LineCount " << text.LineCount();
  if (text.LongestLine() != longest) {
    return testing::AssertionFailure() << "LongestLine " << text.LongestLine() << ", not " << longest;
  }
  for (std::uint64_t line = 0; line < starts.size(); ++line) {
    const std::uint64_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : model.size();
    if (text.LineStart(line) != starts[line] || text.LineEnd(line) != end) {
      return testing::AssertionFailure() << "line " << line << " is " << text.LineStart(line) << ".."
                                         << text.LineEnd(line) << ", not " << starts[line] << ".." << end;
    }
  }
  std::uint64_t line = 0;
  for (std::uint64_t offset = 0; offset <= model.size(); ++offset) {
    if (text.LineOf(offset) != line) return testing::AssertionFailure() << "LineOf " << offset;
    if (offset < model.size() && model[offset] == '\n') ++line;
    if (offset < model.size() && text.At(offset) != model[offset])
      return testing::AssertionFailure() << "At " << offset;
  }
  // The pieces from each piece's start cover the text, and every piece from
  // an offset inside one is the rest of it.
  std::uint64_t at = 0;
  while (at < model.size()) {
    const std::string_view piece = text.PieceAt(at);
    if (piece.empty() || piece != std::string_view(model).substr(at, piece.size())) {
      return testing::AssertionFailure() << "PieceAt " << at;
    }
    const std::uint64_t inside = at + piece.size() / 2;
    if (text.PieceAt(inside).data() != piece.data() + piece.size() / 2 ||
        text.PieceAt(inside).size() != piece.size() - piece.size() / 2) {
      return testing::AssertionFailure() << "PieceAt " << inside << " inside the piece at " << at;
    }
    at += piece.size();
  }
  if (!text.PieceAt(model.size()).empty()) return testing::AssertionFailure() << "PieceAt(Size())";
  std::string copied(model.size() + 3, '?');
  if (text.CopyOut(0, copied.data(), copied.size()) != model.size() || copied.substr(0, model.size()) != model) {
    return testing::AssertionFailure() << "CopyOut";
  }
  if (text.Capacity() > CapacityBound(text)) {
    return testing::AssertionFailure() << "Capacity " << text.Capacity() << " above " << CapacityBound(text);
  }
  return testing::AssertionSuccess();
}

// Random bytes, many of them "\n", some stretches without one.
std::string RandomBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  const int breakEvery = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? 0 : 6;
  for (char& byte : bytes) {
    const bool lf = breakEvery > 0 && std::uniform_int_distribution<int>(0, breakEvery - 1)(random) == 0;
    byte = lf ? '\n' : static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
  }
  return bytes;
}

TEST(TextBuffer, EveryQueryAgreesWithAStringAfterRandomEdits) {
  for (const std::size_t chunkBytes : {64, 256, 1024}) {
    SCOPED_TRACE("chunk bytes " + std::to_string(chunkBytes));
    std::mt19937 random(7);
    TTextBuffer text(chunkBytes);
    ASSERT_EQ(text.ChunkBytes(), chunkBytes);
    std::string model;
    auto pick = [&](std::uint64_t most) { return std::uniform_int_distribution<std::uint64_t>(0, most)(random); };
    // Sizes from nothing to several chunks, mostly small like typing.
    auto size = [&] {
      const auto kind = pick(9);
      return static_cast<std::size_t>(kind < 6 ? pick(3) : kind < 9 ? pick(chunkBytes) : pick(5 * chunkBytes));
    };
    // Offsets anywhere, often at a chunk's start or end.
    auto offset = [&] {
      std::uint64_t at = pick(model.size());
      if (pick(2) == 0) at = std::min<std::uint64_t>(model.size(), at + text.PieceAt(at).size());
      return at;
    };
    for (int step = 0; step < 1500; ++step) {
      const std::uint64_t revision = text.Revision();
      const std::uint64_t before = model.size();
      const auto kind = pick(9);
      std::string what;
      if (kind < 2) {
        const std::string bytes = RandomBytes(random, size());
        text.Append(bytes);
        model += bytes;
        what = "Append " + std::to_string(bytes.size());
      } else if (kind < 5 || model.size() < 2 * chunkBytes) {
        const std::uint64_t at = offset();
        const std::string bytes = RandomBytes(random, size());
        text.Insert(at, bytes);
        model.insert(at, bytes);
        what = "Insert " + std::to_string(bytes.size()) + " at " + std::to_string(at);
      } else {
        std::uint64_t at = offset();
        std::uint64_t count = size();
        if (pick(40) == 0) count = model.size();  // at times the whole rest,
        if (pick(80) == 0) at = 0;                // or the whole text
        if (model.size() > 30 * chunkBytes) count = pick(model.size());
        text.Erase(at, count);
        model.erase(at, count);
        what = "Erase " + std::to_string(count) + " at " + std::to_string(at);
      }
      SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
      ASSERT_TRUE(Matches(text, model));
      if (model.size() != before) {
        EXPECT_GT(text.Revision(), revision);
      }
    }
  }
}

// Texts of whole chunks of 'a'..'z' cycling, with a break every 10 bytes.
std::string Chunks(std::size_t chunkBytes, std::size_t count) {
  std::string bytes(chunkBytes * count, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 10 == 9 ? '\n' : static_cast<char>('a' + i % 26);
  return bytes;
}

TEST(TextBuffer, EditsAcrossSeveralChunks) {
  constexpr std::size_t kChunk = 256;
  struct TCase {
    const char* Name;
    std::uint64_t Offset;
    std::uint64_t Erased;
    std::string Inserted;
  };
  const std::vector<TCase> cases = {
      {"erase from inside one chunk to inside a later one", 2 * kChunk + 17, 5 * kChunk + 30, ""},
      {"erase whole chunks exactly", 2 * kChunk, 3 * kChunk, ""},
      {"erase all but a byte at each end", 1, 10 * kChunk - 2, ""},
      {"erase to the end from inside a chunk", 3 * kChunk + 5, 100 * kChunk, ""},
      {"insert many chunks' worth inside a chunk", 4 * kChunk + 99, 0, std::string(7 * kChunk + 3, '\n')},
      {"insert one long line at a chunk boundary", 6 * kChunk, 0, std::string(3 * kChunk, 'L')},
      {"replace across chunks with a longer text", kChunk + 1, 4 * kChunk, std::string(9 * kChunk, 'x') + "\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextBuffer text(kChunk);
    std::string model = Chunks(kChunk, 10);
    text.Append(model);
    text.Erase(c.Offset, c.Erased);
    model.erase(c.Offset, c.Erased);
    ASSERT_TRUE(Matches(text, model));
    text.Insert(c.Offset, c.Inserted);
    model.insert(std::min<std::size_t>(c.Offset, model.size()), c.Inserted);
    ASSERT_TRUE(Matches(text, model));
  }
}

TEST(TextBuffer, InsertsBytesOfTheTextItself) {
  // The last chunk, 100 bytes of 256, has room for the copy in place.
  TTextBuffer text(256);
  std::string model = Chunks(256, 2).substr(0, 356);
  text.Append(model);
  model.insert(260, model.substr(270, 80));
  text.Insert(260, text.PieceAt(270).substr(0, 80));
  EXPECT_TRUE(Matches(text, model));
}

TEST(TextBuffer, ErasingEverythingLeavesOneEmptyLineAndNoMemory) {
  TTextBuffer text(256);
  text.Append(Chunks(256, 5) + "tail");
  const std::uint64_t revision = text.Revision();
  text.Erase(0, text.Size() + 10);
  EXPECT_TRUE(Matches(text, ""));
  EXPECT_EQ(text.LineEnd(0), 0u);
  EXPECT_EQ(text.Capacity(), 0u);
  EXPECT_GT(text.Revision(), revision);

  // Edits of nothing and clearing an empty text change nothing.
  const std::uint64_t empty = text.Revision();
  text.Erase(0, 5);
  text.Insert(3, "");
  text.Append("");
  text.Clear();
  EXPECT_EQ(text.Revision(), empty);
  // An offset past the end is the end.
  text.Insert(99, "ab\nc");
  text.Insert(99, "d");
  EXPECT_TRUE(Matches(text, "ab\ncd"));
  text.Clear();
  EXPECT_TRUE(Matches(text, ""));
  EXPECT_GT(text.Revision(), empty + 2);
}

TEST(TextBuffer, TypingIntoFullChunksKeepsTheMemoryClose) {
  constexpr std::size_t kChunk = std::size_t{64} << 10;
  constexpr std::size_t kCount = 50;
  TTextBuffer text(kChunk);
  std::string model = Chunks(kChunk, kCount);
  text.Append(model);
  EXPECT_EQ(text.Capacity(), text.Size()) << "Append fills every chunk";
  // One byte into the middle of each chunk, from the last back so that each
  // lands in a chunk not yet typed into.
  for (std::size_t c = kCount; c-- > 0;) {
    text.Insert(c * kChunk + kChunk / 2, "#");
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(c * kChunk + kChunk / 2), '#');
  }
  EXPECT_LE(text.Capacity(), text.Size() + kCount * (kChunk / 64) + kChunk);
  // A chunk typed into until it splits, and erasing most of every chunk.
  const std::string line = std::string(169, '-') + "\n";
  for (int i = 0; i < 300; ++i) {
    text.Insert(kChunk + 7, line);
    model.insert(kChunk + 7, line);
  }
  EXPECT_LE(text.Capacity(), CapacityBound(text));
  for (std::size_t at = 0; at < model.size(); at += 1000) {
    text.Erase(at, 3 * kChunk / 4);
    model.erase(at, 3 * kChunk / 4);
  }
  EXPECT_LE(text.Capacity(), CapacityBound(text));
  EXPECT_TRUE(Matches(text, model));
}

TEST(TextBuffer, ErasedBytesThatStayInAChunkAreWiped) {
  constexpr std::size_t kChunk = 4096;
  struct TCase {
    const char* Name;
    std::size_t Offset;
    std::size_t Erased;
  };
  // Erases small enough that the chunk is kept as it is.
  for (const TCase& c : {TCase{"middle", 1000, 40}, TCase{"start", 0, 40}, TCase{"end", kChunk - 40, 40},
                         TCase{"end of the first of two chunks", kChunk - 30, 50}}) {
    SCOPED_TRACE(c.Name);
    TTextBuffer text(kChunk);
    text.Append(std::string(2 * kChunk, 'x'));
    const char* const data = text.PieceAt(0).data();
    const std::uint64_t capacity = text.Capacity();
    text.Erase(c.Offset, c.Erased);
    ASSERT_EQ(text.PieceAt(0).data(), data);
    ASSERT_EQ(text.Capacity(), capacity);
    const std::size_t used = text.PieceAt(0).size();
    ASSERT_LT(used, kChunk);
    EXPECT_EQ(std::string_view(data + used, kChunk - used), std::string(kChunk - used, '\0'));
  }
}

TEST(TextBuffer, MovingTakesTheTextAndLeavesTheSourceEmpty) {
  TTextBuffer source(64);
  source.Append(Chunks(64, 3));
  const std::uint64_t sourceRevision = source.Revision();
  TTextBuffer target(std::move(source));
  EXPECT_TRUE(Matches(target, Chunks(64, 3)));
  EXPECT_TRUE(Matches(source, ""));
  EXPECT_NE(source.Revision(), sourceRevision);

  TTextBuffer other;
  other.Append("old\ntext");
  const std::uint64_t otherRevision = other.Revision();
  other = std::move(target);
  EXPECT_TRUE(Matches(other, Chunks(64, 3)));
  EXPECT_TRUE(Matches(target, ""));
  EXPECT_EQ(other.ChunkBytes(), 64u);
  EXPECT_GT(other.Revision(), std::max(otherRevision, sourceRevision));
  // The moved text goes on being edited in its own chunks.
  other.Insert(100, "\n");
  std::string model = Chunks(64, 3);
  model.insert(model.begin() + 100, '\n');
  EXPECT_TRUE(Matches(other, model));
}

}  // namespace
