// The in-memory document: splitting a text into lines, joining it back, and
// the edge rules of the five operations.
#include <gtest/gtest.h>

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
    EXPECT_EQ(doc.Lines(), c.lines);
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

}  // namespace
