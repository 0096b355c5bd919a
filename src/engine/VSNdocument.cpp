// VSNdocument.cpp - the in-memory document.
#include "engine/VSNdocument.h"

#include <stdexcept>

namespace vestrane {

TMemoryDocument TMemoryDocument::FromText(std::string_view text) {
  TMemoryDocument doc;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char ch = text[i];
    if (ch != '\r' && ch != '\n') {
      ++i;
      continue;
    }
    doc.lines_.emplace_back(text.substr(start, i - start));
    i += (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  if (start < text.size()) {
    doc.lines_.emplace_back(text.substr(start));
  } else {
    // Either the text is empty or it ended with a line break.
    doc.endsWithBreak_ = !text.empty();
  }
  return doc;
}

std::string TMemoryDocument::ToText() const {
  std::size_t size = 0;
  for (const auto& line : lines_) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines_[i];
  }
  if (endsWithBreak_) text += "\r\n";
  return text;
}

std::string TMemoryDocument::ReadLine(std::size_t i) const {
  if (i < lines_.size()) return lines_[i];
  if (i == 0) return std::string();
  throw std::out_of_range("line index out of range");
}

void TMemoryDocument::ReplaceLine(std::size_t i, std::string_view text) {
  if (i < lines_.size()) {
    lines_[i].assign(text);
  } else if (i == 0) {
    // Line 0 of an empty document exists as an empty line without a break.
    lines_.emplace_back(text);
  } else {
    throw std::out_of_range("line index out of range");
  }
}

void TMemoryDocument::InsertFirst(std::string_view text) {
  if (lines_.empty()) endsWithBreak_ = true;
  lines_.emplace(lines_.begin(), text);
}

void TMemoryDocument::DeleteFirst() {
  if (lines_.empty()) return;
  lines_.erase(lines_.begin());
  if (lines_.empty()) endsWithBreak_ = false;
}

}  // namespace vestrane
