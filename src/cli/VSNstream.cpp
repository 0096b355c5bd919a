// VSNstream.cpp - chunked encoding and decoding.
#include "cli/VSNstream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/VSNengine.h"
#include "framework/VSNbase64.h"

namespace vestrane::cli {
namespace {

constexpr std::string_view kBreak = "\r\n";

const char* FindLast(const char* begin, const char* end, char c) {
  return begin < end ? static_cast<const char*>(::memrchr(begin, c, static_cast<std::size_t>(end - begin)))
                     : nullptr;
}

// Where a chunk may end in bytes[from, size): just after the last LF, or
// after the last CR that is not the final byte (an LF may still follow that
// one). 0 when there is no such place.
std::size_t LastCut(std::string_view bytes, std::size_t from) {
  const char* const data = bytes.data();
  const char* const end = data + bytes.size();
  const char* const lf = FindLast(data + from, end, '\n');
  const char* const crFrom = lf != nullptr ? lf + 1 : data + from;
  const char* const cr = end > crFrom ? FindLast(crFrom, end - 1, '\r') : nullptr;
  if (cr != nullptr) return static_cast<std::size_t>(cr + 1 - data);
  if (lf != nullptr) return static_cast<std::size_t>(lf + 1 - data);
  return 0;
}

// The lines of a chunk in order, each with whether a break ends it.
class TLineSplitter {
 public:
  explicit TLineSplitter(std::string_view text) : text_(text), lf_(Find('\n')), cr_(Find('\r')) {}
  bool Next(std::string_view& line, bool& hasBreak) {
    if (pos_ >= text_.size()) return false;
    if (lf_ < pos_) lf_ = Find('\n');
    if (cr_ < pos_) cr_ = Find('\r');
    const std::size_t stop = std::min(lf_, cr_);
    line = text_.substr(pos_, stop - pos_);
    hasBreak = stop < text_.size();
    pos_ = stop + 1;
    if (hasBreak && text_[stop] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return true;
  }

 private:
  // The next c at or after pos_, or the end; every byte is searched once.
  std::size_t Find(char c) const {
    const std::size_t found = text_.find(c, pos_);
    return found == std::string_view::npos ? text_.size() : found;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t lf_, cr_;  // the next LF and CR at or after pos_ once found
};

// What a thread needs to turn one chunk into output text.
struct TChunkCoder {
  const TLineCoder& Coder;
  bool Decode;
  std::size_t BatchLines;
};

// A chunk: its input bytes, its output text, and what the coding found.
struct TChunk {
  std::string In;
  std::string Out;
  bool DropFirstLine = false;
  TPlausibility Plausibility;
  bool Done = false;
};

// A line of a chunk: where it lies in the chunk's input and whether a break
// ends it.
struct TChunkLine {
  std::size_t Offset;
  std::size_t Size;
  bool Break;
};

// What a thread reuses from chunk to chunk.
struct TScratch {
  std::vector<TChunkLine> Lines;
  std::vector<TEncodeJob> Encode;
  std::vector<TDecodeJob> Decode;
};

// Encrypts a batch of lines of chunk.In straight into their place at the end
// of chunk.Out.
void EncodeBatch(const TChunkCoder& how, TChunk& chunk, TScratch& scratch) {
  std::size_t size = chunk.Out.size();
  for (const TChunkLine& line : scratch.Lines) size += Base64EncodedLength(line.Size) + (line.Break ? 2 : 0);
  std::size_t at = chunk.Out.size();
  chunk.Out.resize(size);
  scratch.Encode.clear();
  for (const TChunkLine& line : scratch.Lines) {
    scratch.Encode.push_back({chunk.In.data() + line.Offset, line.Size, chunk.Out.data() + at});
    at += Base64EncodedLength(line.Size);
    if (line.Break) {
      chunk.Out[at++] = '\r';
      chunk.Out[at++] = '\n';
    }
  }
  how.Coder.Encode(scratch.Encode);
}

// Decrypts a batch of lines where they lie in chunk.In, then appends them to
// chunk.Out.
void DecodeBatch(const TChunkCoder& how, TChunk& chunk, TScratch& scratch) {
  scratch.Decode.clear();
  for (const TChunkLine& line : scratch.Lines) scratch.Decode.push_back({chunk.In.data() + line.Offset, line.Size});
  how.Coder.Decode(scratch.Decode);
  for (std::size_t i = 0; i < scratch.Lines.size(); ++i) {
    const std::string_view plain(scratch.Decode[i].Text, scratch.Decode[i].Size);
    chunk.Out.append(plain);
    if (scratch.Lines[i].Break) chunk.Out.append(kBreak);
    chunk.Plausibility.AddLine(plain);
  }
}

// Codes the lines of chunk.In a batch at a time into chunk.Out. Decoding
// overwrites chunk.In.
void CodeChunk(const TChunkCoder& how, TChunk& chunk, TScratch& scratch) {
  chunk.Out.clear();
  chunk.Plausibility = {};
  TLineSplitter splitter(chunk.In);
  std::string_view line;
  bool hasBreak = false;
  if (chunk.DropFirstLine) splitter.Next(line, hasBreak);
  for (;;) {
    scratch.Lines.clear();
    while (scratch.Lines.size() < how.BatchLines && splitter.Next(line, hasBreak)) {
      scratch.Lines.push_back({static_cast<std::size_t>(line.data() - chunk.In.data()), line.size(), hasBreak});
    }
    if (scratch.Lines.empty()) return;
    if (how.Decode) {
      DecodeBatch(how, chunk, scratch);
    } else {
      EncodeBatch(how, chunk, scratch);
    }
  }
}

// Reads the chunks of in, codes them and writes their text to out in the
// order of the input; returns the judgement of the decoded lines.
//
// With more than one job, the calling thread only reads and writes, while jobs
// worker threads each code whole chunks: no thread waits for the others at
// the end of a chunk. Chunks are read ahead while those not yet written hold
// less than limits.Pending input bytes, which bounds the memory; the buffers
// of written chunks are reused for the next ones.
TPlausibility RunChunks(TTextReader& in, const TChunkCoder& how, TByteSink& out, unsigned jobs,
                        const TChunkLimits& limits) {
  TPlausibility plausibility;
  bool first = true;
  if (jobs <= 1) {
    TChunk chunk;
    TScratch scratch;
    while (in.Next(chunk.In)) {
      chunk.DropFirstLine = how.Decode && first;
      first = false;
      CodeChunk(how, chunk, scratch);
      out.Write(chunk.Out);
      plausibility.Add(chunk.Plausibility);
    }
    return plausibility;
  }

  std::mutex lock;
  std::condition_variable work;      // a chunk to code, or the end
  std::condition_variable finished;  // a chunk coded, or a failure
  std::deque<TChunk> queue;          // read and not yet written, in input order
  std::size_t pushed = 0, taken = 0, popped = 0;  // chunks so far
  std::size_t pendingBytes = 0;
  std::vector<TChunk> spare;
  bool stop = false;
  std::exception_ptr error;
  const std::size_t maxChunks = 4 * static_cast<std::size_t>(jobs);

  auto worker = [&] {
    TScratch scratch;
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      work.wait(guard, [&] { return stop || taken < pushed; });
      if (stop) return;
      TChunk& chunk = queue[taken - popped];  // deque elements stay put while others come and go
      ++taken;
      guard.unlock();
      try {
        CodeChunk(how, chunk, scratch);
      } catch (...) {
        guard.lock();
        if (!error) error = std::current_exception();
        stop = true;
        work.notify_all();
        finished.notify_all();
        return;
      }
      guard.lock();
      chunk.Done = true;
      finished.notify_one();  // only the reading and writing thread waits for it
    }
  };

  // Stops and joins the workers however the loop below ends.
  struct TWorkers {
    std::mutex& Lock;
    std::condition_variable& Work;
    bool& Stop;
    std::vector<std::thread> Threads;
    ~TWorkers() {
      {
        const std::lock_guard<std::mutex> guard(Lock);
        Stop = true;
      }
      Work.notify_all();
      for (std::thread& thread : Threads) thread.join();
    }
  } workers{lock, work, stop, {}};
  workers.Threads.reserve(jobs);
  for (unsigned i = 0; i < jobs; ++i) {
    try {
      workers.Threads.emplace_back(worker);
    } catch (const std::system_error&) {
      if (workers.Threads.empty()) throw;  // reported with its reason
      break;                               // fewer threads do the same work
    }
  }

  bool more = true;
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    if (error) std::rethrow_exception(error);
    if (!queue.empty() && queue.front().Done) {
      TChunk chunk = std::move(queue.front());
      queue.pop_front();
      ++popped;
      pendingBytes -= chunk.In.size();
      guard.unlock();
      out.Write(chunk.Out);
      plausibility.Add(chunk.Plausibility);
      guard.lock();
      spare.push_back(std::move(chunk));
      continue;
    }
    if (more && queue.size() < maxChunks && pendingBytes < std::max<std::size_t>(limits.Pending, 1)) {
      TChunk chunk;
      if (!spare.empty()) {
        chunk = std::move(spare.back());
        spare.pop_back();
      }
      guard.unlock();
      more = in.Next(chunk.In);
      chunk.DropFirstLine = how.Decode && first;
      chunk.Done = false;
      first = false;
      guard.lock();
      if (more) {
        pendingBytes += chunk.In.size();
        queue.push_back(std::move(chunk));
        ++pushed;
        work.notify_one();
      }
      continue;
    }
    if (!more && queue.empty()) break;
    finished.wait(guard, [&] { return error || (!queue.empty() && queue.front().Done); });
  }
  return plausibility;
}

}  // namespace

TTextReader::TTextReader(TByteSource& source, const TChunkLimits& limits) : source_(source), limits_(limits) {
  limits_.Bytes = std::max<std::size_t>(limits_.Bytes, 1);
  limits_.ReadBlock = std::max<std::size_t>(limits_.ReadBlock, 1);
}

void TTextReader::Fill(std::string& chunk) {
  chunk.assign(carry_);
  carry_.clear();
  // The carried bytes hold no place to cut but perhaps a final CR.
  std::size_t searched = chunk.empty() ? 0 : chunk.size() - 1;
  while (!atEnd_) {
    if (chunk.size() >= limits_.Bytes) {
      const std::size_t cut = LastCut(chunk, searched);
      if (cut != 0) {
        carry_.assign(chunk, cut);
        chunk.resize(cut);
        return;
      }
      searched = chunk.size() - 1;
    }
    const std::size_t size = chunk.size();
    chunk.resize(size + limits_.ReadBlock);
    const std::size_t n = source_.Read(chunk.data() + size, limits_.ReadBlock);
    chunk.resize(size + n);
    if (n == 0) atEnd_ = true;
  }
  // The rest of the text is the last chunk.
}

std::string_view TTextReader::FirstLine() {
  if (!haveAhead_) {
    Fill(ahead_);
    haveAhead_ = true;
  }
  const std::string_view chunk = ahead_;
  return chunk.substr(0, chunk.find_first_of("\r\n"));
}

bool TTextReader::Next(std::string& chunk) {
  if (haveAhead_) {
    chunk.swap(ahead_);
    haveAhead_ = false;
  } else {
    Fill(chunk);
  }
  return !chunk.empty();
}

void EncodeStream(TTextReader& in, const TLineCoder& coder, int algorithm, TByteSink& out, unsigned jobs,
                  const TChunkLimits& limits) {
  out.Write(TagLine(algorithm) + std::string(kBreak));
  RunChunks(in, {coder, false, std::max<std::size_t>(limits.Lines, 1)}, out, jobs, limits);
}

TPlausibility DecodeStream(TTextReader& in, const TLineCoder& coder, TByteSink& out, unsigned jobs,
                           const TChunkLimits& limits) {
  return RunChunks(in, {coder, true, std::max<std::size_t>(limits.Lines, 1)}, out, jobs, limits);
}

}  // namespace vestrane::cli
