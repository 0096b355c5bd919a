// VSNdocument.cpp - the in-memory document: line contents in one buffer,
// each line a slice of it.
#include "engine/VSNdocument.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "engine/VSNtextformat.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vestrane {
namespace {

// Being noreturn lets LineOutside end in this call without a return value.
[[noreturn]] void OutOfRange() { throw std::out_of_range("line index out of range"); }

}  // namespace

// The bytes come from malloc or aligned_alloc, and free serves both.
void TMemoryDocument::TFreeBytes::operator()(char* bytes) const noexcept { std::free(bytes); }

// A large document's bytes lie in whole huge pages where the system offers
// them on request: writing a fresh document then faults in a page per 2 MiB
// instead of per 4 KiB, which took a large share of encoding long lines.
TMemoryDocument::TBytes TMemoryDocument::NewBytes(std::size_t size) {
  // Stays null for small sizes or when the aligned request fails; the plain malloc below then
  // takes over.
  void* bytes = nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (size >= kHugePage) {
    // The size is rounded up to a multiple of the alignment, as aligned_alloc may require: 3 MiB
    // becomes 4 MiB.
    bytes = std::aligned_alloc(kHugePage, (size + kHugePage - 1) / kHugePage * kHugePage);
    // Only advice: without huge pages the bytes serve as they are.
    if (bytes != nullptr) madvise(bytes, size, MADV_HUGEPAGE);
  }
#endif
  // malloc(0) may return null, which would look like a failure, so at least one byte is requested.
  if (bytes == nullptr) bytes = std::malloc(std::max<std::size_t>(size, 1));
  if (bytes == nullptr) throw std::bad_alloc();
  return TBytes(static_cast<char*>(bytes));
}

// Copies all used bytes, unused ones included, so that the offsets in the slices stay valid. Slots
// of deleted lines before head_ are left out, and the copy gets no spare capacity.
TMemoryDocument::TMemoryDocument(const TMemoryDocument& other)
    : used_(other.used_),
      capacity_(other.used_),
      unused_(other.unused_),
      lines_(other.lines_.begin() + static_cast<std::ptrdiff_t>(other.head_), other.lines_.end()),
      endsWithBreak_(other.endsWithBreak_) {
  if (used_ > 0) {
    bytes_ = NewBytes(used_);
    std::memcpy(bytes_.get(), other.bytes_.get(), used_);
  }
}

TMemoryDocument& TMemoryDocument::operator=(const TMemoryDocument& other) {
  // The copy is complete before this object changes, so a failed allocation leaves the old
  // document intact.
  if (this != &other) *this = TMemoryDocument(other);
  return *this;
}

// Slices hold offsets, not pointers, so they remain right when the buffer changes owner. The
// source is left as an empty document that can be used again.
TMemoryDocument::TMemoryDocument(TMemoryDocument&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      used_(std::exchange(other.used_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      unused_(std::exchange(other.unused_, 0)),
      lines_(std::move(other.lines_)),
      head_(std::exchange(other.head_, 0)),
      endsWithBreak_(std::exchange(other.endsWithBreak_, false)) {
  other.lines_.clear();
}

TMemoryDocument& TMemoryDocument::operator=(TMemoryDocument&& other) noexcept {
  if (this != &other) {
    bytes_ = std::move(other.bytes_);
    used_ = std::exchange(other.used_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    unused_ = std::exchange(other.unused_, 0);
    lines_ = std::move(other.lines_);
    other.lines_.clear();
    head_ = std::exchange(other.head_, 0);
    endsWithBreak_ = std::exchange(other.endsWithBreak_, false);
  }
  return *this;
}

// The text is copied as it is and the lines point into the copy; the line
// breaks stay in the buffer unused.
TMemoryDocument TMemoryDocument::FromText(std::string_view text) {
  TMemoryDocument doc;
  if (text.empty()) return doc;
  doc.bytes_ = NewBytes(text.size());
  std::memcpy(doc.bytes_.get(), text.data(), text.size());
  doc.used_ = doc.capacity_ = text.size();
  const char* const data = doc.bytes_.get();
  TLineSplitter splitter(std::string_view(data, text.size()));
  TLinePart part{};
  std::size_t live = 0;
  while (splitter.Next(part)) {
    // Stored as an offset from the start of the buffer, so the slice survives a later move to
    // another buffer.
    doc.lines_.push_back({static_cast<std::size_t>(part.Bytes.data() - data), part.Bytes.size()});
    live += part.Bytes.size();
  }
  // The last line has a break exactly when the text ends with one.
  doc.endsWithBreak_ = part.Break;
  // What no line covers, here the line breaks, counts as unused: "ab\r\ncd" has used_ 6, live 4
  // and unused_ 2.
  doc.unused_ = doc.used_ - live;
  return doc;
}

// Drops the old bytes without copying them and leaves lines_ and head_ alone; existing slices do
// not describe the new buffer, so the caller has to set them.
void TMemoryDocument::Allocate(std::size_t size) {
  bytes_ = size > 0 ? NewBytes(size) : TBytes();
  used_ = capacity_ = size;
  unused_ = 0;
}

// Two passes: the first adds up the exact size, the second writes into a string of that size. Both
// must decide about breaks alike, or PutLine would write past the end or leave a gap. Every line
// but the last has a break; the last has one only when endsWithBreak_ is set.
std::string TMemoryDocument::ToText() const {
  const std::size_t n = Count();
  if (n == 0) return std::string();
  std::size_t size = 0;
  for (std::size_t i = head_; i < lines_.size(); ++i) {
    size += LineTextSize(lines_[i].Size, i + 1 < lines_.size() || endsWithBreak_);
  }
  std::string text(size, '\0');
  char* out = text.data();
  for (std::size_t i = head_; i < lines_.size(); ++i) {
    const bool hasBreak = i + 1 < lines_.size() || endsWithBreak_;
    out = PutLine(out, {bytes_.get() + lines_[i].Offset, lines_[i].Size}, hasBreak);
  }
  return text;
}

std::string_view TMemoryDocument::LineOutside(std::size_t i) {
  if (i == 0) return {};
  OutOfRange();
}

std::vector<std::string> TMemoryDocument::CopyLines() const {
  std::vector<std::string> lines;
  lines.reserve(Count());
  for (std::size_t i = 0; i < Count(); ++i) lines.emplace_back(Line(i));
  return lines;
}

// The line keeps its offset and gives up its tail. size must not exceed the current size, or the
// unsigned difference wraps and spoils unused_. It never compacts, so other lines stay where they
// are.
void TMemoryDocument::ShrinkLine(std::size_t i, std::size_t size) noexcept {
  TSlice& line = lines_[head_ + i];
  unused_ += line.Size - size;
  line.Size = size;
}

std::string TMemoryDocument::ReadLine(std::size_t i) const {
  return std::string(Line(i));
}

void TMemoryDocument::ReplaceLine(std::size_t i, std::string_view text) {
  if (i >= Count()) {
    if (i != 0) OutOfRange();
    // Line 0 of an empty document exists as an empty line without a break.
    const std::size_t offset = Append(text);
    lines_.assign(1, {offset, text.size()});
    head_ = 0;
    return;
  }
  TSlice& line = lines_[head_ + i];
  if (text.size() <= line.Size) {
    // memmove, because text may be a part of this same line.
    if (!text.empty()) std::memmove(bytes_.get() + line.Offset, text.data(), text.size());
    ShrinkLine(i, text.size());
    return;
  }
  const std::size_t old = line.Size;
  const std::size_t offset = Append(text);
  // The slice is updated before Discard, which may compact: Compact copies what the slices name,
  // and its new buffer has room only for the live bytes.
  lines_[head_ + i] = {offset, text.size()};
  Discard(old);
}

void TMemoryDocument::InsertFirst(std::string_view text) {
  // An inserted line is followed by a break, so when it is the only line the document ends with
  // one.
  if (Count() == 0) endsWithBreak_ = true;
  const TSlice line{Append(text), text.size()};
  // A slot freed by DeleteFirst is reused at once; otherwise every slice moves up by one.
  if (head_ > 0) {
    lines_[--head_] = line;
  } else {
    lines_.insert(lines_.begin(), line);
  }
}

void TMemoryDocument::DeleteFirst() {
  if (Count() == 0) return;
  const std::size_t size = lines_[head_].Size;
  // Deleting only advances head_, so the remaining slices need not move. This comes before
  // Discard, so that a compaction no longer counts the deleted line.
  ++head_;
  if (Count() == 0) {
    *this = TMemoryDocument();
    return;
  }
  Discard(size);
  // Erasing moves Count() slices, fewer than the deletions made since head_ was 0, so the cost per
  // deletion stays small. After a compaction head_ is already 0.
  if (head_ > 4096 && head_ > Count()) {
    // Many deletions: give the slots of deleted lines back.
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

// Compares contents, not layout: offsets, unused bytes and deleted slots do not matter, but a
// break after the last line does.
bool operator==(const TMemoryDocument& a, const TMemoryDocument& b) {
  if (a.endsWithBreak_ != b.endsWithBreak_ || a.Count() != b.Count()) return false;
  for (std::size_t i = 0; i < a.Count(); ++i) {
    if (a.Line(i) != b.Line(i)) return false;
  }
  return true;
}

std::size_t TMemoryDocument::Append(std::string_view text) {
  const char* const buffer = bytes_.get();
  // Only growth is a problem. Without it, text inside the used bytes cannot overlap the target,
  // which starts at used_.
  if (text.size() > capacity_ - used_ && text.data() >= buffer && text.data() < buffer + capacity_) {
    // Growing frees the buffer the text lies in.
    return Append(std::string(text));
  }
  Reserve(text.size());
  const std::size_t offset = used_;
  if (!text.empty()) std::memcpy(bytes_.get() + offset, text.data(), text.size());
  used_ += text.size();
  return offset;
}

void TMemoryDocument::Reserve(std::size_t extra) {
  if (extra <= capacity_ - used_) return;
  // Growing by half keeps repeated appends cheap: with capacity 100, 90 used and 20 more needed,
  // the new capacity is max(110, 214) = 214.
  const std::size_t capacity = std::max(used_ + extra, capacity_ + capacity_ / 2 + 64);
  TBytes bytes = NewBytes(capacity);
  if (used_ > 0) std::memcpy(bytes.get(), bytes_.get(), used_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

// Copies the live lines in order into a buffer of exactly their size. This relies on used_ -
// unused_ being the sum of the live line sizes, so every change to a line must keep unused_ exact.
// Views into the old buffer become invalid.
void TMemoryDocument::Compact() {
  const std::size_t live = used_ - unused_;
  TBytes bytes = live > 0 ? NewBytes(live) : TBytes();
  std::size_t offset = 0;
  std::vector<TSlice> lines;
  lines.reserve(Count());
  for (std::size_t i = head_; i < lines_.size(); ++i) {
    if (lines_[i].Size > 0) std::memcpy(bytes.get() + offset, bytes_.get() + lines_[i].Offset, lines_[i].Size);
    lines.push_back({offset, lines_[i].Size});
    offset += lines_[i].Size;
  }
  bytes_ = std::move(bytes);
  used_ = capacity_ = live;
  unused_ = 0;
  lines_ = std::move(lines);
  head_ = 0;
}

void TMemoryDocument::Discard(std::size_t bytes) {
  unused_ += bytes;
  // Compacts only when more than 64 KiB and more than half of the used bytes are waste. With
  // 200000 used, 90000 unused does nothing; 20000 more makes 110000 and leaves a buffer of 90000.
  if (unused_ > 65536 && unused_ > used_ / 2) Compact();
}

}  // namespace vestrane
