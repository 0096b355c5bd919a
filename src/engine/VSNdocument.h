// VSNdocument.h - the document the engine works on: an ordered list of text
// lines with exactly the five operations the engine uses.
#pragma once

#include <cstddef>
#include <memory>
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
//
// All line contents live in one buffer, so a document of many lines costs
// two allocations rather than one per line, and many lines can be rewritten
// in place by several threads at once (LineData, ShrinkLine).
class TMemoryDocument final : public TDocument {
 public:
  TMemoryDocument() = default;
  TMemoryDocument(const TMemoryDocument& other);
  TMemoryDocument& operator=(const TMemoryDocument& other);
  TMemoryDocument(TMemoryDocument&& other) noexcept;
  TMemoryDocument& operator=(TMemoryDocument&& other) noexcept;
  ~TMemoryDocument() override = default;

  // CR LF, a lone CR and a lone LF each count as one line break.
  static TMemoryDocument FromText(std::string_view text);
  // A document of count lines, line i of sizeOf(i) bytes, whose bytes are
  // not yet set (write them through LineData); endsWithBreak is ignored when
  // there are no lines.
  template <typename SizeOf>
  static TMemoryDocument WithLineSizes(std::size_t count, SizeOf sizeOf, bool endsWithBreak) {
    TMemoryDocument doc;
    doc.lines_.reserve(count);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t size = sizeOf(i);
      doc.lines_.push_back({offset, size});
      offset += size;
    }
    doc.Allocate(offset);
    doc.endsWithBreak_ = endsWithBreak && count > 0;
    return doc;
  }
  // CR LF between lines, and a CR LF at the end iff the text ends with a break.
  std::string ToText() const;

  // Line i without its break, valid until the document next changes; line 0
  // of an empty document reads as "".
  std::string_view Line(std::size_t i) const {
    if (i >= Count()) return LineOutside(i);
    const TSlice& line = lines_[head_ + i];
    return {bytes_.get() + line.Offset, line.Size};
  }
  // Copies of all lines, for inspection.
  std::vector<std::string> CopyLines() const;
  bool EndsWithBreak() const noexcept { return endsWithBreak_; }

  // The bytes of line i (0 <= i < Count()) for rewriting in place. Distinct
  // lines never overlap, so threads may write distinct lines at once; the
  // pointer stays valid until a call that is not LineData or ShrinkLine.
  char* LineData(std::size_t i) noexcept { return bytes_.get() + lines_[head_ + i].Offset; }
  // Cuts line i to its first size bytes (size <= its size); one thread at a
  // time.
  void ShrinkLine(std::size_t i, std::size_t size) noexcept;

  std::size_t Count() const override { return lines_.size() - head_; }
  std::string ReadLine(std::size_t i) const override;
  void ReplaceLine(std::size_t i, std::string_view text) override;
  void InsertFirst(std::string_view text) override;
  void DeleteFirst() override;

  friend bool operator==(const TMemoryDocument& a, const TMemoryDocument& b);

 private:
  struct TFreeBytes {
    void operator()(char* bytes) const noexcept;
  };
  using TBytes = std::unique_ptr<char[], TFreeBytes>;
  // An uninitialised buffer: a result is written over at once, so clearing
  // it first would only cost time.
  static TBytes NewBytes(std::size_t size);

  struct TSlice {
    std::size_t Offset;
    std::size_t Size;
  };

  // Line(i) past the last line: "" for line 0 of an empty document.
  static std::string_view LineOutside(std::size_t i);
  // A buffer of size bytes as the whole of the document's data.
  void Allocate(std::size_t size);
  // Puts text at the end of the buffer (text may lie in the buffer itself)
  // and returns its offset.
  std::size_t Append(std::string_view text);
  // Makes room for extra more bytes at the end of the buffer.
  void Reserve(std::size_t extra);
  // Copies the live lines into a buffer of their own size.
  void Compact();
  // A line's bytes no longer in use; the buffer is compacted when most of it
  // is unused.
  void Discard(std::size_t bytes);

  TBytes bytes_;
  std::size_t used_ = 0;      // bytes_[0, used_) holds data
  std::size_t capacity_ = 0;  // size of bytes_
  std::size_t unused_ = 0;    // bytes in [0, used_) that no line refers to
  // Lines are lines_[head_, end): deleting the first line is a step of head_.
  std::vector<TSlice> lines_;
  std::size_t head_ = 0;
  // Never true while there are no lines: an empty text has no line break.
  bool endsWithBreak_ = false;
};

}  // namespace vestrane
