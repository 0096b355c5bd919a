// VSNtextio.cpp - the text box's text in and out: runs and files.
#include "ui/VSNtextio.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/VSNcp1252.h"
#include "engine/VSNengine.h"
#include "engine/VSNtextfile.h"
#include "framework/VSNwipe.h"

namespace vestrane {

TBufferSource::TBufferSource(const TTextBuffer& text, std::function<bool()> cancelled,
                             std::function<void(std::size_t)> progress)
    : text_(text), cancelled_(std::move(cancelled)), progress_(std::move(progress)) {}

void TBufferSource::Count(std::size_t bytes) {
  if (cancelled_ && cancelled_()) throw ERunCancelled();
  const std::uint64_t read = read_.fetch_add(bytes) + bytes;
  if (progress_) progress_(static_cast<std::size_t>(std::min<std::uint64_t>(read, text_.Size())));
}

std::size_t TBufferSource::Read(char* buffer, std::size_t size) {
  const std::size_t n = text_.CopyOut(position_, buffer, size);
  position_ += n;
  Count(n);
  return n;
}

std::size_t TBufferSource::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  const std::size_t n = text_.CopyOut(offset, buffer, size);
  Count(n);
  return n;
}

void TBreakFolder::Fold(std::string_view bytes, TTextBuffer& out) {
  std::size_t i = 0;
  if (afterCr_ && !bytes.empty() && bytes[0] == '\n') i = 1;
  if (!bytes.empty()) afterCr_ = false;
  while (i < bytes.size()) {
    const std::size_t cr = bytes.find('\r', i);
    if (cr == std::string_view::npos) {
      out.Append(bytes.substr(i));
      return;
    }
    out.Append(bytes.substr(i, cr - i));
    out.Append("\n");
    i = cr + 1;
    if (i == bytes.size()) {
      afterCr_ = true;
      return;
    }
    if (bytes[i] == '\n') ++i;
  }
}

namespace {

constexpr std::size_t kFileBlock = std::size_t{1} << 20;

// One reading of the file: in UTF-8 (nothing when the file turns out not to
// be UTF-8) or as Windows-1252 bytes.
std::optional<std::optional<TFileRefusal>> ReadPass(const std::filesystem::path& path, bool utf8, TTextBuffer& out,
                                                    const std::function<bool()>& cancelled,
                                                    const std::function<void(std::size_t, std::size_t)>& progress) {
  out.Clear();
  TFileReader file(path);
  const std::size_t total = file.SizeHint();
  std::string buffer(kFileBlock, '\0');
  std::string text;  // in UTF-8: an unfinished character carried over, then the block
  std::string converted;
  TBreakFolder folder;
  std::optional<TFileRefusal> unmappable;
  bool atStart = true;
  std::size_t done = 0;
  while (const std::size_t n = file.Read(buffer.data(), buffer.size())) {
    if (cancelled && cancelled()) throw ERunCancelled();
    const std::string_view block(buffer.data(), n);
    if (const std::size_t nul = block.find('\0'); nul != std::string_view::npos) {
      TFileRefusal refusal;
      refusal.Nul = true;
      refusal.Offset = done + nul;
      return refusal;
    }
    if (!utf8) {
      folder.Fold(block, out);
    } else {
      text.append(block);
      std::string_view rest(text);
      // A byte order mark at the start says UTF-8 and is no character of the text.
      if (atStart && rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
      converted.resize(rest.size());
      for (;;) {
        std::size_t used = 0;
        TUnmappable where;
        if (const auto written = Utf8PieceToCp1252(rest, converted.data(), used, &where)) {
          if (!unmappable) folder.Fold(std::string_view(converted.data(), *written), out);
          rest.remove_prefix(used);
          break;
        }
        if (where.Malformed) return std::nullopt;
        if (!unmappable) {
          const std::size_t before = *Utf8PieceToCp1252(rest.substr(0, where.Offset), converted.data(), used);
          folder.Fold(std::string_view(converted.data(), before), out);
          unmappable = TFileRefusal{false, 0, static_cast<std::size_t>(out.LineCount()), where.Character};
        }
        // Only whether the file is UTF-8 is still of interest.
        rest.remove_prefix(where.Offset + Utf8Of(where.Character).size());
      }
      atStart = atStart && rest.size() == text.size();
      text.erase(0, text.size() - rest.size());
    }
    done += n;
    if (progress && total > 0) progress(std::min(done, total), total);
  }
  if (utf8 && !text.empty()) return std::nullopt;  // the file ends inside a character
  if (unmappable) return unmappable;
  return std::optional<TFileRefusal>();
}

}  // namespace

std::optional<TFileRefusal> ReadTextFile(const std::filesystem::path& path, TTextBuffer& out,
                                         const std::function<bool()>& cancelled,
                                         const std::function<void(std::size_t, std::size_t)>& progress) {
  if (auto result = ReadPass(path, true, out, cancelled, progress)) return *result;
  return *ReadPass(path, false, out, cancelled, progress);
}

void WriteTextFile(const std::filesystem::path& path, const TTextBuffer& text, const std::function<bool()>& cancelled,
                   const std::function<void(std::size_t, std::size_t)>& progress) {
  TAtomicFile file(path);
  std::string buffer;
  buffer.reserve(2 * kFileBlock);
  const auto total = static_cast<std::size_t>(text.Size());
  std::size_t done = 0;
  while (done < total) {
    const std::string_view part = text.PieceAt(done).substr(0, kFileBlock);
    std::size_t from = 0;
    for (std::size_t lf = part.find('\n'); lf != std::string_view::npos; lf = part.find('\n', from)) {
      buffer.append(part.substr(from, lf - from)).append("\r\n");
      from = lf + 1;
    }
    buffer.append(part.substr(from));
    done += part.size();
    if (cancelled && cancelled()) throw ERunCancelled();
    file.Write(buffer);
    SecureZero(buffer.data(), buffer.size());
    buffer.clear();
    if (progress) progress(done, total);
  }
  file.Commit();
}

}  // namespace vestrane
