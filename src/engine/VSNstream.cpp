// VSNstream.cpp - chunked encoding and decoding.
#include "engine/VSNstream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/VSNengine.h"
#include "engine/VSNtextformat.h"
#include "framework/VSNbase64.h"

namespace vestrane {
namespace {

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
  bool Control = false;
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
    if (line.Break) at = static_cast<std::size_t>(PutLine(chunk.Out.data() + at, {}, true) - chunk.Out.data());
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
    AppendLine(chunk.Out, plain, scratch.Lines[i].Break);
    if (!chunk.Control) chunk.Control = HoldsControlCharacter(plain);
  }
}

// Codes the lines of chunk.In a batch at a time into chunk.Out. Decoding
// overwrites chunk.In.
void CodeChunk(const TChunkCoder& how, TChunk& chunk, TScratch& scratch) {
  chunk.Out.clear();
  chunk.Control = false;
  TLineSplitter splitter(chunk.In);
  TLinePart line{};
  if (chunk.DropFirstLine) splitter.Next(line);
  for (;;) {
    scratch.Lines.clear();
    while (scratch.Lines.size() < how.BatchLines && splitter.Next(line)) {
      scratch.Lines.push_back({static_cast<std::size_t>(line.Bytes.data() - chunk.In.data()), line.Bytes.size(), line.Break});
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
// order of the input; returns whether a chunk held a control character.
//
// With more than one job, the calling thread only reads and writes, while jobs
// worker threads each code whole chunks: no thread waits for the others at
// the end of a chunk. Chunks are read ahead while those not yet written hold
// less than limits.Pending input bytes, which bounds the memory; the buffers
// of written chunks are reused for the next ones.
bool RunChunks(TTextReader& in, const TChunkCoder& how, TByteSink& out, unsigned jobs, const TChunkLimits& limits) {
  bool control = false;
  bool first = true;
  if (jobs <= 1) {
    TChunk chunk;
    TScratch scratch;
    while (in.Next(chunk.In)) {
      chunk.DropFirstLine = how.Decode && first;
      first = false;
      CodeChunk(how, chunk, scratch);
      out.Write(chunk.Out);
      control = control || chunk.Control;
    }
    return control;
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
  for (unsigned i = 0; i < jobs; ++i) workers.Threads.emplace_back(worker);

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
      control = control || chunk.Control;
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
  return control;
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
      const std::size_t cut = LastLineEnd(chunk, searched);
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
  std::string tag;
  AppendLine(tag, TagLine(algorithm), true);
  out.Write(tag);
  RunChunks(in, {coder, false, std::max<std::size_t>(limits.Lines, 1)}, out, jobs, limits);
}

bool DecodeStream(TTextReader& in, const TLineCoder& coder, TByteSink& out, unsigned jobs,
                  const TChunkLimits& limits) {
  return RunChunks(in, {coder, true, std::max<std::size_t>(limits.Lines, 1)}, out, jobs, limits);
}

}  // namespace vestrane
