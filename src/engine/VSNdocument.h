// VSNdocument.h - the document the engine works on: an ordered list of text
// lines with exactly the five operations the engine uses.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestrane {

class TDocument {
 public:
  virtual ~TDocument() = default;

  // Number of lines. The empty line after a final line break is not counted;
  // an empty text has 0 lines.
  virtual std::size_t Count() const = 0;
  // Line i without its line break; line 0 of an empty document reads as "".
  virtual std::string ReadLine(std::size_t i) const = 0;
  // Replaces the characters of line i; its line break and the other lines stay.
  virtual void ReplaceLine(std::size_t i, std::string_view text) = 0;
  // Puts text and a line break in front of the document; an empty document
  // becomes that one line followed by a line break.
  virtual void InsertFirst(std::string_view text) = 0;
  // Removes line 0 with its line break; does nothing on an empty document.
  virtual void DeleteFirst() = 0;
};

// A document held in memory as its lines and whether the text ends with a
// line break. Lines are stored as given: a value holding NUL, CR or LF bytes
// is kept unchanged (ToText then writes those bytes as they are).
class TMemoryDocument final : public TDocument {
 public:
  TMemoryDocument() = default;

  // CR LF, a lone CR and a lone LF each count as one line break.
  static TMemoryDocument FromText(std::string_view text);
  // CR LF between lines, and a CR LF at the end iff the text ends with a break.
  std::string ToText() const;

  const std::vector<std::string>& Lines() const noexcept { return lines_; }
  // The lines for replacing their contents in place (in bulk, without
  // copies); the number of lines cannot change through it.
  std::span<std::string> MutableLines() noexcept { return lines_; }
  bool EndsWithBreak() const noexcept { return endsWithBreak_; }

  std::size_t Count() const override { return lines_.size(); }
  std::string ReadLine(std::size_t i) const override;
  void ReplaceLine(std::size_t i, std::string_view text) override;
  void InsertFirst(std::string_view text) override;
  void DeleteFirst() override;

  friend bool operator==(const TMemoryDocument& a, const TMemoryDocument& b) {
    return a.endsWithBreak_ == b.endsWithBreak_ && a.lines_ == b.lines_;
  }

 private:
  std::vector<std::string> lines_;
  // Never true while lines_ is empty: an empty text has no line break.
  bool endsWithBreak_ = false;
};

}  // namespace vestrane
