// VSNstream.cpp - chunked encoding and decoding.
#include "cli/VSNstream.h"

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <span>

#include "cli/VSNcli.h"
#include "engine/VSNengine.h"

namespace vestrane::cli {
namespace {

// Collects small writes into blocks.
class TOutput {
 public:
  TOutput(TByteSink& sink, std::size_t block) : sink_(sink), block_(std::max<std::size_t>(block, 1)) {
    buffer_.reserve(block_);
  }
  void Append(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > block_) Flush();
    if (bytes.size() >= block_) {
      sink_.Write(bytes);
    } else {
      buffer_.append(bytes);
    }
  }
  void Flush() {
    if (buffer_.empty()) return;
    sink_.Write(buffer_);
    buffer_.clear();
  }

 private:
  TByteSink& sink_;
  std::size_t block_;
  std::string buffer_;
};

constexpr std::string_view kBreak = "\r\n";

}  // namespace

TLineReader::TLineReader(TByteSource& source, const TChunkLimits& limits) : source_(source), limits_(limits) {
  limits_.Lines = std::max<std::size_t>(limits_.Lines, 1);
  limits_.Bytes = std::max<std::size_t>(limits_.Bytes, 1);
  block_.resize(std::max<std::size_t>(limits_.ReadBlock, 1));
}

bool TLineReader::Refill() {
  if (atEnd_) return false;
  const std::size_t n = source_.Read(block_.data(), block_.size());
  if (n == 0) {
    atEnd_ = true;
    return false;
  }
  blockPos_ = 0;
  blockEnd_ = n;
  lfAt_ = crAt_ = kUnknown;
  anyByte_ = true;
  return true;
}

std::size_t TLineReader::Find(char c, std::size_t& cached) const {
  if (cached == kUnknown || cached < blockPos_) {
    const void* found = std::memchr(block_.data() + blockPos_, c, blockEnd_ - blockPos_);
    cached = found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - block_.data()) : blockEnd_;
  }
  return cached;
}

// Lines are read into the strings already in lines, whose buffers are reused
// from chunk to chunk.
void TLineReader::Fill(std::vector<std::string>& lines) {
  std::size_t count = 0;
  std::size_t bytes = 0;
  std::string* line = nullptr;  // the line being read, while it has no break yet
  while (count < limits_.Lines && bytes < limits_.Bytes) {
    if (blockPos_ == blockEnd_ && !Refill()) {
      // A last line without a line break; the text ends with a break exactly
      // when it is not empty and nothing follows its last break.
      if (!finished_) {
        finished_ = true;
        if (line != nullptr) {
          ++count;
        } else {
          endsWithBreak_ = anyByte_;
        }
      }
      break;
    }
    if (afterCr_) {
      afterCr_ = false;
      if (block_[blockPos_] == '\n') {
        ++blockPos_;
        continue;
      }
    }
    if (line == nullptr) {
      if (count == lines.size()) lines.emplace_back();
      line = &lines[count];
      // A buffer left by an overlong line is not kept for the lines after it.
      if (line->capacity() > 2 * limits_.Bytes) std::string().swap(*line);
      line->clear();
    }
    const std::size_t stop = std::min(Find('\n', lfAt_), Find('\r', crAt_));
    line->append(block_.data() + blockPos_, stop - blockPos_);
    blockPos_ = stop;
    if (stop == blockEnd_) continue;
    afterCr_ = block_[stop] == '\r';
    ++blockPos_;
    bytes += line->size();
    ++count;
    line = nullptr;
  }
  lines.resize(count);
}

const std::string& TLineReader::FirstLine() {
  static const std::string kEmpty;
  if (!haveAhead_) {
    Fill(ahead_);
    haveAhead_ = true;
  }
  return ahead_.empty() ? kEmpty : ahead_.front();
}

bool TLineReader::Next(std::vector<std::string>& lines) {
  if (haveAhead_) {
    lines.swap(ahead_);
    ahead_.clear();
    haveAhead_ = false;
  } else {
    Fill(lines);
  }
  return !lines.empty();
}

namespace {

// Calls body on every chunk of lines in turn. With readAhead, one more
// thread reads the next chunk while body works on the current one; so two
// chunks are in memory at most, and their string buffers are reused.
template <class Body>
void ForEachChunk(TLineReader& in, bool readAhead, Body body) {
  std::vector<std::string> current;
  if (!readAhead) {
    while (in.Next(current)) body(current);
    return;
  }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> handed;  // the chunk read ahead, while full
  bool full = false, more = true, stop = false;
  std::exception_ptr error;
  std::thread reader([&] {
    std::vector<std::string> lines;
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return !full || stop; });
        if (stop) return;
      }
      bool got = false;
      std::exception_ptr failure;
      try {
        got = in.Next(lines);
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard<std::mutex> guard(lock);
      handed.swap(lines);
      full = true;
      more = got;
      error = failure;
      changed.notify_all();
      if (!got || failure) return;
    }
  });
  try {
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return full; });
        if (error) std::rethrow_exception(error);
        if (!more) break;
        current.swap(handed);
        full = false;
        changed.notify_all();
      }
      body(current);
    }
  } catch (...) {
    {
      const std::lock_guard<std::mutex> guard(lock);
      stop = true;
      changed.notify_all();
    }
    reader.join();
    throw;
  }
  reader.join();
}

}  // namespace

void EncodeStream(TLineReader& in, const TLineCoder& coder, int algorithm, TByteSink& out,
                  const TChunkLimits& limits) {
  TOutput output(out, limits.WriteBlock);
  output.Append(TagLine(algorithm));
  bool anyLine = false;
  ForEachChunk(in, coder.Jobs() > 1, [&](std::vector<std::string>& lines) {
    coder.Process(lines);
    for (const std::string& line : lines) {
      output.Append(kBreak);
      output.Append(line);
    }
    anyLine = true;
  });
  // The tag line always ends with a break; the last plain line keeps its own.
  if (!anyLine || in.EndsWithBreak()) output.Append(kBreak);
  output.Flush();
}

bool DecodeStream(TLineReader& in, const TLineCoder& coder, TByteSink& out, const TChunkLimits& limits) {
  TOutput output(out, limits.WriteBlock);
  bool first = true;
  bool anyLine = false;
  bool control = false;
  ForEachChunk(in, coder.Jobs() > 1, [&](std::vector<std::string>& lines) {
    std::span<std::string> chunk(lines);
    if (first) chunk = chunk.subspan(1);  // the tag line is dropped
    first = false;
    coder.Process(chunk);
    for (const std::string& line : chunk) {
      if (anyLine) output.Append(kBreak);
      output.Append(line);
      anyLine = true;
      control = control || HoldsControlCharacter(line);
    }
  });
  if (anyLine && in.EndsWithBreak()) output.Append(kBreak);
  output.Flush();
  return control;
}

}  // namespace vestrane::cli
