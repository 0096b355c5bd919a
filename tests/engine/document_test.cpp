// The in-memory document: splitting a text into lines, joining it back, and
// the edge rules of the five operations.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/VSNdocument.h"

using namespace vestrane;

namespace {

struct SplitCase {
  std::string text;
  std::vector<std::string> lines;
  bool endsWithBreak;
  std::string canonical;  // ToText of the result
};

TEST(MemoryDocument, FromTextSplitsAtEveryKindOfBreak) {
  const std::vector<SplitCase> cases = {
      {"", {}, false, ""},
      {"a", {"a"}, false, "a"},
      {"\r\n", {""}, true, "\r\n"},
      {"\n", {""}, true, "\r\n"},
      {"\r", {""}, true, "\r\n"},
      {"a\r\nb", {"a", "b"}, false, "a\r\nb"},
      {"a\r\nb\r\n", {"a", "b"}, true, "a\r\nb\r\n"},
      {"a\nb\rc\r\nd", {"a", "b", "c", "d"}, false, "a\r\nb\r\nc\r\nd"},
      {"\r\n\r\n", {"", ""}, true, "\r\n\r\n"},
      {"\n\r", {"", ""}, true, "\r\n\r\n"},  // LF then a lone CR: two breaks
      {"a\r\r\nb", {"a", "", "b"}, false, "a\r\n\r\nb"},
      {"x\n\ny\n", {"x", "", "y"}, true, "x\r\n\r\ny\r\n"},
      {std::string("n\0l\r\n", 5), {std::string("n\0l", 3)}, true, std::string("n\0l\r\n", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const TMemoryDocument doc = TMemoryDocument::FromText(c.text);
    EXPECT_EQ(doc.CopyLines(), c.lines);
    EXPECT_EQ(doc.Count(), c.lines.size());
    EXPECT_EQ(doc.EndsWithBreak(), c.endsWithBreak);
    EXPECT_EQ(doc.ToText(), c.canonical);
  }
}

TEST(MemoryDocument, ReadLineOfEmptyDocumentIsEmptyAndOutOfRangeThrows) {
  TMemoryDocument empty;
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_EQ(empty.ReadLine(0), "");
  EXPECT_THROW(empty.ReadLine(1), std::out_of_range);
  const TMemoryDocument two = TMemoryDocument::FromText("a\r\nb");
  EXPECT_EQ(two.ReadLine(1), "b");
  EXPECT_THROW(two.ReadLine(2), std::out_of_range);
}

TEST(MemoryDocument, ReplaceLineKeepsBreaksAndOtherLines) {
  TMemoryDocument doc = TMemoryDocument::FromText("a\r\n\r\nc\r\n");
  doc.ReplaceLine(1, "BB");
  doc.ReplaceLine(2, "");
  EXPECT_EQ(doc.ToText(), "a\r\nBB\r\n\r\n");
  EXPECT_EQ(doc.Count(), 3u);
  EXPECT_THROW(doc.ReplaceLine(3, "x"), std::out_of_range);

  // Values holding breaks or NUL are stored as given, not split.
  const std::string odd("p\r\nq\0r", 6);
  doc.ReplaceLine(0, odd);
  EXPECT_EQ(doc.Count(), 3u);
  EXPECT_EQ(doc.ReadLine(0), odd);
}

TEST(MemoryDocument, InsertFirstAndDeleteFirst) {
  TMemoryDocument doc;
  doc.DeleteFirst();  // no-op on an empty document
  EXPECT_EQ(doc.ToText(), "");
  doc.InsertFirst("t");
  EXPECT_EQ(doc.ToText(), "t\r\n");
  EXPECT_EQ(doc.Count(), 1u);
  doc.DeleteFirst();
  EXPECT_EQ(doc.ToText(), "");
  EXPECT_EQ(doc.Count(), 0u);

  struct Case {
    std::string text, inserted, deleted;
  };
  const std::vector<Case> cases = {
      {"a", "t\r\na", ""},
      {"a\r\nb", "t\r\na\r\nb", "b"},
      {"a\r\nb\r\n", "t\r\na\r\nb\r\n", "b\r\n"},
      {"\r\n", "t\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    TMemoryDocument d = TMemoryDocument::FromText(c.text);
    d.InsertFirst("t");
    EXPECT_EQ(d.ToText(), c.inserted);
    d.DeleteFirst();
    EXPECT_EQ(d.ToText(), c.text);
    d.DeleteFirst();
    EXPECT_EQ(d.ToText(), c.deleted);
  }
}

// Many edits in a row against a plain list of strings: lines that grow and
// shrink, values taken from the document's own lines, first lines inserted
// and deleted, copies and moves taken along the way. Enough edits for the
// buffer to grow and to be compacted several times.
TEST(MemoryDocument, EditsAgreeWithAListOfStrings) {
  std::mt19937 rng(11);
  TMemoryDocument doc = TMemoryDocument::FromText("eins\r\nzwei\nd\rvier");
  std::vector<std::string> model = {"eins", "zwei", "d", "vier"};
  for (int step = 0; step < 20000; ++step) {
    const unsigned op = rng() % 10;
    const std::size_t n = model.size();
    if (op < 4 && n > 0) {
      const std::size_t i = rng() % n;
      const std::string text(rng() % 3 == 0 ? rng() % 3000 : rng() % 40, static_cast<char>('a' + step % 26));
      doc.ReplaceLine(i, text);
      model[i] = text;
    } else if (op == 4 && n > 0) {
      // The new value is another line of the same document.
      const std::size_t i = rng() % n;
      const std::size_t from = rng() % n;
      doc.ReplaceLine(i, doc.Line(from));
      model[i] = model[from];
    } else if (op == 5 || (op == 6 && n == 0)) {
      doc.InsertFirst(std::to_string(step));
      model.insert(model.begin(), std::to_string(step));
    } else if (op == 6) {
      const std::size_t from = rng() % n;
      doc.InsertFirst(doc.Line(from));  // lies in the buffer that may have to grow
      model.insert(model.begin(), model[from]);
    } else if (op < 9) {
      doc.DeleteFirst();
      if (!model.empty()) model.erase(model.begin());
    } else if (step % 7 == 0) {
      const TMemoryDocument copy = doc;
      doc = copy;
    } else {
      TMemoryDocument moved = std::move(doc);
      doc = std::move(moved);
    }
    ASSERT_EQ(doc.Count(), model.size()) << "step " << step;
    if (step % 97 == 0 || model.size() < 3) {
      ASSERT_EQ(doc.CopyLines(), model) << "step " << step;
    }
  }
  EXPECT_EQ(doc.CopyLines(), model);
  EXPECT_EQ(TMemoryDocument::FromText(doc.ToText()).CopyLines(), model);

  // Most lines of a long document deleted from the front, one line put back.
  std::string text;
  for (int i = 0; i < 10000; ++i) text += std::to_string(i) + "\n";
  TMemoryDocument tail = TMemoryDocument::FromText(text);
  for (int i = 0; i < 9000; ++i) tail.DeleteFirst();
  tail.InsertFirst("x");
  ASSERT_EQ(tail.Count(), 1001u);
  EXPECT_EQ(tail.ReadLine(0), "x");
  EXPECT_EQ(tail.ReadLine(1), "9000");
  EXPECT_EQ(tail.ReadLine(1000), "9999");
  EXPECT_TRUE(tail.EndsWithBreak());
}

TEST(MemoryDocument, LinesOfGivenSizesAreWrittenInPlace) {
  const std::vector<std::size_t> sizes = {3, 0, 5, 1};
  TMemoryDocument doc = TMemoryDocument::WithLineSizes(sizes.size(), [&](std::size_t i) { return sizes[i]; }, true);
  const std::vector<std::string> lines = {"abc", "", "defgh", "i"};
  for (std::size_t i = 0; i < lines.size(); ++i) std::copy(lines[i].begin(), lines[i].end(), doc.LineData(i));
  EXPECT_EQ(doc.ToText(), "abc\r\n\r\ndefgh\r\ni\r\n");
  doc.ShrinkLine(2, 2);
  EXPECT_EQ(doc.ReadLine(2), "de");
  EXPECT_EQ(doc, TMemoryDocument::FromText("abc\n\nde\ni\n"));
  EXPECT_EQ(TMemoryDocument::WithLineSizes(0, [](std::size_t) { return 1; }, true), TMemoryDocument());  // no lines, no break
}

}  // namespace
