// VSNstream.cpp - chunked encoding and decoding.
#include "engine/VSNstream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/VSNengine.h"
#include "engine/VSNparallel.h"
#include "engine/VSNtextformat.h"
#include "engine/VSNutf8stream.h"
#include "framework/VSNbase64.h"
#include "framework/VSNcomponent.h"

namespace vestrane {
namespace {

// What a thread needs to turn one chunk into output text.
struct TChunkCoder {
  const TLineCoder& Coder;
  bool Decode;
  std::size_t BatchLines;
  bool DropTag = true;      // decoding: line 0 is the tag line
  bool Utf8 = false;        // decoding: the output in UTF-8 with LF breaks
  bool JudgeInput = false;  // encoding: the plain lines are judged as decoded ones are
};

// Where a line cut between two chunks hands its carry from the one to the
// other.
struct TCarrySlot {
  TLineCarry Carry;
  bool Ready = false;
};

// A chunk: its input bytes, its output text, and what the coding found.
// The thread coding a chunk updates its output and judgement line by line,
// so chunks lie in cache lines of their own: neighbours in the queue are
// coded on other threads at the same time.
struct alignas(64) TChunk {
  std::string In;
  // The output text is Out's first OutSize bytes: a buffer used again keeps
  // its size, so that coding into it clears no memory.
  std::string Out;
  std::size_t OutSize = 0;
  std::size_t Size = 0;    // the input bytes, In's or those still to read
  bool Continues = false;  // the first line began in the chunk before
  bool GoesOn = false;     // the last line goes on in the chunk after
  bool DropFirst = false;  // the first line is (part of) the tag line: decoding skips it
  std::shared_ptr<TCarrySlot> CarryIn, CarryOut;
  TPlausibility Plausibility;
  bool Done = false;
  // With Unread > 0 the chunk's Unread bytes are still to be read, from
  // Offset in the source: by the thread that codes the chunk, into memory of
  // its own, or before by the calling thread (then Loading) into In while
  // the workers are busy.
  std::size_t Unread = 0;
  std::uint64_t Offset = 0;
  bool Loading = false;
};

// Lines of a chunk's input: the first begins at Begin, line i ends at
// Ends[i], and each has a break but the last where LastBreaks is false.
struct TBatch {
  std::size_t Begin;
  std::span<const std::uint32_t> Ends;
  bool LastBreaks;

  bool Breaks(std::size_t i) const { return LastBreaks || i + 1 < Ends.size(); }
  // Calls line(begin, size, hasBreak) for each line in turn.
  template <typename Line>
  void ForEach(std::string_view in, const Line& line) const {
    std::size_t begin = Begin;
    for (std::size_t i = 0; i < Ends.size(); ++i) {
      const std::size_t end = Ends[i];
      const bool hasBreak = Breaks(i);
      line(begin, end - begin, hasBreak);
      begin = hasBreak ? AfterBreak(in, end) : end;
    }
  }
};

// What a thread reuses from chunk to chunk.
struct TScratch {
  std::vector<std::uint32_t> Breaks;
  std::vector<TEncodeJob> Encode;
  std::vector<TDecodeIntoJob> Decode;
  std::vector<std::uint8_t> Work;
  // A chunk's input, read here by the thread that codes it: so the memory
  // it reads into, and codes from, stays in that core's cache.
  std::string In;
  std::string Converted;  // a decoded chunk in UTF-8
};

// Takes the lock, trying a few hundred times before sleeping on it. It is
// held for a microsecond or two at a time; a thread that sleeps on it instead
// is woken only some ten microseconds after it is free (more on a virtual
// machine), and with many workers those sleeps were most of their waiting.
void LockSoon(std::unique_lock<std::mutex>& guard) {
  for (int i = 0; i < 200; ++i) {
    if (guard.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  guard.lock();
}

// The output of a chunk.
std::string_view TextOf(const TChunk& chunk) { return {chunk.Out.data(), chunk.OutSize}; }

// Makes Out at least size bytes long, keeping its first OutSize bytes. A
// buffer too small is replaced by one an eighth larger than asked, which the
// chunks after, needing about as much, then fit; only the output text is
// copied, not the rest of the old buffer.
void GrowOut(TChunk& chunk, std::size_t size) {
  if (chunk.Out.size() >= size) return;
  if (chunk.Out.capacity() < size) {
    std::string bigger;
    bigger.reserve(size + size / 8);
    bigger.assign(chunk.Out, 0, chunk.OutSize);
    chunk.Out.swap(bigger);
  }
  chunk.Out.resize(size);
}

// Makes Out end at the output text, to append to it.
std::string& OutToAppend(TChunk& chunk) {
  chunk.Out.resize(chunk.OutSize);
  return chunk.Out;
}

// Encrypts a batch of lines of in straight into their place at the end of
// the chunk's output.
void EncodeBatch(const TChunkCoder& how, TChunk& chunk, const std::string& in, const TBatch& batch, TScratch& scratch) {
  std::size_t size = chunk.OutSize;
  batch.ForEach(
      in, [&](std::size_t, std::size_t n, bool hasBreak) { size += LineTextSize(Base64EncodedLength(n), hasBreak); });
  std::size_t at = chunk.OutSize;
  GrowOut(chunk, size);
  chunk.OutSize = size;
  scratch.Encode.clear();
  batch.ForEach(in, [&](std::size_t begin, std::size_t n, bool hasBreak) {
    scratch.Encode.push_back({in.data() + begin, n, chunk.Out.data() + at});
    at += Base64EncodedLength(n);
    if (hasBreak) at = static_cast<std::size_t>(PutLine(chunk.Out.data() + at, {}, true) - chunk.Out.data());
  });
  how.Coder.Encode(scratch.Encode);
  if (how.JudgeInput) {
    batch.ForEach(in,
                  [&](std::size_t begin, std::size_t n, bool) { chunk.Plausibility.AddLine({in.data() + begin, n}); });
  }
}

// Decrypts a batch of lines of in straight into their place at the end of
// the chunk's output, each followed by its break.
void DecodeBatch(const TChunkCoder& how, TChunk& chunk, const std::string& in, const TBatch& batch, TScratch& scratch) {
  std::size_t room = chunk.OutSize;
  scratch.Decode.clear();
  batch.ForEach(in, [&](std::size_t begin, std::size_t n, bool hasBreak) {
    const std::size_t gap = LineTextSize(0, hasBreak);
    room += Base64DecodedMaxLength(n) + gap;
    scratch.Decode.push_back({in.data() + begin, n, gap});
  });
  GrowOut(chunk, room);
  char* const from = chunk.Out.data() + chunk.OutSize;
  const std::size_t size = how.Coder.DecodeInto(scratch.Decode, from);
  char* at = from;
  for (const TDecodeIntoJob& line : scratch.Decode) at = PutLine(at + line.Size, {}, line.Gap != 0);
  chunk.Plausibility.AddLinesWithBreaks({from, size}, batch.Ends.size() - (batch.LastBreaks ? 0 : 1));
  chunk.OutSize += size;
}

// Codes a part of a line longer than a chunk onto the chunk's output;
// continued: the part goes on with a line of the chunk before.
void CodePart(const TChunkCoder& how, TChunk& chunk, const TLinePart& part, bool continued, TLineCarry& carry,
              TScratch& scratch) {
  std::string& out = OutToAppend(chunk);
  if (how.Decode) {
    const std::size_t at = out.size();
    how.Coder.DecodePart(part.Bytes, part.Ends, carry, out, scratch.Work);
    chunk.Plausibility.AddLinePart(std::string_view(out).substr(at), continued, !part.Ends);
  } else {
    how.Coder.EncodePart(part.Bytes, part.Ends, carry, out, scratch.Work);
    if (how.JudgeInput) chunk.Plausibility.AddLinePart(part.Bytes, continued, !part.Ends);
  }
  if (part.Ends) AppendLine(out, {}, part.Break);
  chunk.OutSize = out.size();
}

// Codes the lines of in, the chunk's input, a batch at a time into its
// output; a line that began in the chunk before goes on from carry, and one
// that goes on in the chunk after leaves its state in carry.
void CodeLines(const TChunkCoder& how, TChunk& chunk, const std::string& in, TLineCarry& carry, TScratch& scratch) {
  chunk.OutSize = 0;
  chunk.Plausibility = {};
  const std::size_t breaks = ListBreaks(in, scratch.Breaks);
  const std::span<const std::uint32_t> ends(scratch.Breaks.data(), breaks);
  std::size_t next = 0;   // the next break
  std::size_t begin = 0;  // where the next line begins
  if ((chunk.DropFirst || chunk.Continues) && !in.empty()) {
    const TLinePart first = breaks > 0 ? TLinePart{std::string_view(in).substr(0, ends[0]), true, true}
                                       : TLinePart{in, !chunk.GoesOn, false};
    if (chunk.DropFirst && !first.Ends) return;
    if (!chunk.DropFirst) CodePart(how, chunk, first, true, carry, scratch);
    begin = breaks > 0 ? AfterBreak(in, ends[0]) : in.size();
    next = breaks > 0 ? 1 : 0;
  }
  const auto codeBatch = [&](const TBatch& batch) {
    if (how.Decode) {
      DecodeBatch(how, chunk, in, batch, scratch);
    } else {
      EncodeBatch(how, chunk, in, batch, scratch);
    }
  };
  while (next < breaks) {
    const std::size_t end = std::min(breaks, next + how.BatchLines);
    codeBatch({begin, ends.subspan(next, end - next), true});
    begin = AfterBreak(in, ends[end - 1]);
    next = end;
  }
  if (begin == in.size()) return;
  // The rest has no break: the text's last line, or one that goes on.
  if (chunk.GoesOn) {
    carry = TLineCarry{};
    CodePart(how, chunk, {std::string_view(in).substr(begin), false, false}, false, carry, scratch);
  } else {
    const auto size = static_cast<std::uint32_t>(in.size());
    codeBatch({begin, {&size, 1}, false});
  }
}

// Codes a chunk as CodeLines does; decoded text wanted in UTF-8 is converted
// here, on the thread that decoded it.
void CodeChunk(const TChunkCoder& how, TChunk& chunk, const std::string& in, TLineCarry& carry, TScratch& scratch) {
  CodeLines(how, chunk, in, carry, scratch);
  if (!how.Utf8) return;
  scratch.Converted.clear();
  AppendUtf8Lines(TextOf(chunk), scratch.Converted);
  chunk.OutSize = scratch.Converted.size();
  chunk.Out.swap(scratch.Converted);
}

// Reads the chunks of in, codes them and writes their text to out in the
// order of the input; returns the judgement of the decoded lines.
//
// With jobs 0 the calling thread does everything in turn, and so it does
// for one job where the process may run on one core only: a worker and the
// calling thread would just take turns on that core, and each turn costs a
// switch (about a tenth of AES decoding). Otherwise up to jobs worker
// threads, started as chunks come for them, code the chunks beside it (see
// run below). Encoding a chunk that goes on with a line of the chunk before
// waits for that chunk's carry; every other chunk is coded as soon as a
// thread is free. Chunks are read ahead while those not yet written (those
// being written included) hold less than limits.Pending bytes of input and
// coded text per worker (for 16 workers at most),
// which bounds the memory and lets a worker fall behind by several chunks
// before the others wait for it (on a shared machine a worker may go
// unscheduled for milliseconds, while the others code dozens of chunks);
// the buffers of written chunks are reused for the next ones.
TPlausibility RunChunks(TTextReader& in, const TChunkCoder& how, TByteSink& out, unsigned jobs,
                        const TChunkLimits& limits) {
  TPlausibility plausibility;
  bool first = true;
  bool lastGoesOn = false, lastDropped = false;
  // The place of a chunk in the text, as the reader found it.
  auto place = [&](TChunk& chunk) {
    chunk.Continues = lastGoesOn;
    chunk.GoesOn = in.LineGoesOn();
    chunk.DropFirst = how.Decode && how.DropTag && (first || (lastDropped && lastGoesOn));
    lastGoesOn = chunk.GoesOn;
    lastDropped = chunk.DropFirst;
    first = false;
  };
  const unsigned cores = AvailableCores();
  if (jobs == 0 || (jobs == 1 && cores == 1)) {
    TChunk chunk;
    TScratch scratch;
    TLineCarry carry;
    while (in.Next(chunk.In)) {
      place(chunk);
      CodeChunk(how, chunk, chunk.In, carry, scratch);
      out.Write(TextOf(chunk));
      plausibility.Add(chunk.Plausibility);
    }
    return plausibility;
  }

  std::mutex lock;
  std::condition_variable work;    // workers: a chunk to code, or the end
  std::condition_variable caller;  // the calling thread: reading or writing to do, or the end
  bool callerWaits = false;
  std::deque<TChunk> queue;        // read and not yet written, in input order
  std::size_t pendingBytes = 0;
  // The chunks of the queue not yet being coded, in input order: what the
  // threads look through, under the lock, for a chunk to code or read.
  std::deque<TChunk*> untaken;
  std::vector<TChunk> spare;
  // The output buffers of written chunks, for the chunks coded next: a
  // buffer goes with a chunk only from its coding to its writing, so a run
  // faults in buffers for the chunks being coded and written at once, not
  // for every chunk that waits to be coded.
  std::vector<std::string> outs;
  bool reading = false, writing = false;  // a thread is at it
  bool readAll = false, stop = false;
  std::exception_ptr error;
  const std::size_t maxChunks = 8 * static_cast<std::size_t>(jobs);
  const std::size_t maxPending = std::max<std::size_t>(limits.Pending, 1) * std::min(jobs, 16u);
  // The calling thread reads and writes for the workers only where it has a
  // core of its own; without, once it has started a worker, it only waits for
  // the end. On a core a worker needs it would hold that worker up, and a
  // thread that shares a core is the one most likely to be preempted while
  // it reads or writes, which holds up every worker waiting for a chunk or
  // for room to read more.
  const bool callerHelps = jobs < cores;
  std::shared_ptr<TCarrySlot> lastSlot;  // encoding: where the last chunk read leaves its carry
  TLineCarry decodeCarry;                // decoding: the carry after the last chunk read
  // Workers are started as chunks come for them, up to jobs, so a short
  // text pays for no more threads than it keeps busy; any thread starts one,
  // so that many start side by side. Looking: workers not coding a chunk,
  // the ones being started included. Starting: threads being started now.
  unsigned started = 0, looking = 0, starting = 0;
  auto wantsWorker = [&] { return !stop && started < jobs && untaken.size() > looking; };

  auto wakeCaller = [&] {
    if (callerHelps && callerWaits) caller.notify_one();
  };
  // Ends every thread: at the end of the text, or with the first failure.
  auto end = [&] {
    stop = true;
    work.notify_all();
    caller.notify_all();
  };
  auto fail = [&] {
    if (!error) error = std::current_exception();
    end();
  };
  // The first chunk that may be coded now, or nullptr.
  auto ready = [&]() -> TChunk* {
    for (TChunk* chunk : untaken) {
      if (!chunk->Loading && (!chunk->CarryIn || chunk->CarryIn->Ready)) return chunk;
    }
    return nullptr;
  };
  // The first chunk waiting for a worker whose bytes are not all read, or nullptr.
  auto unread = [&]() -> TChunk* {
    for (TChunk* chunk : untaken) {
      if (!chunk->Loading && chunk->Unread > 0) return chunk;
    }
    return nullptr;
  };
  // Reads the next chunk and finds where it stands; false at the end.
  auto readChunk = [&](TChunk& chunk) {
    if (!in.NextLeavingRead(chunk.In, chunk.Unread, chunk.Offset)) return false;
    place(chunk);
    if (how.Decode) {
      // What a part leaves for the next is found from its characters, so
      // the parts of a line are decoded side by side.
      chunk.CarryIn = chunk.Continues ? std::make_shared<TCarrySlot>(TCarrySlot{decodeCarry, true}) : nullptr;
      if (!chunk.Continues) decodeCarry = TLineCarry{};
      if (chunk.GoesOn && !chunk.DropFirst) how.Coder.AdvanceDecodeCarry(decodeCarry, chunk.In);
    } else {
      // Encrypting a part needs the ciphertext of the one before.
      chunk.CarryIn = chunk.Continues ? std::move(lastSlot) : nullptr;
      chunk.CarryOut = chunk.GoesOn ? std::make_shared<TCarrySlot>() : nullptr;
      lastSlot = chunk.CarryOut;
    }
    chunk.Done = false;
    return true;
  };

  // Starts the worker of slot i (see workers below), without the lock. It
  // and run outlive the workers, which may still be starting others.
  std::function<void(unsigned)> startWorker;

  // Every thread writes the coded chunks at the front, reads ahead while
  // there is room, and (the workers) codes chunks, whichever it finds to do
  // first; one thread at a time reads and one writes. So reading and writing
  // overlap the coding, and a thread that is slow or not scheduled holds up
  // only its own chunk. The workers read only when they would soon run out
  // of chunks to code; the calling thread codes none, and reads and writes
  // only where it has a core of its own (callerHelps). From a source that
  // reads at any place, reading a chunk takes only its end: the chunk is
  // read by the worker that codes it, into memory it then codes from, so the
  // threads read side by side; the calling thread reads chunks ahead of
  // workers that are busy. A thread that changes what there is to do looks
  // again itself, so it wakes others only for work they can do beside it.
  auto run = [&](bool codes) {
    TScratch scratch;
    std::vector<TChunk> written;
    TLineCarry carry;
    // The calling thread without a core of its own neither reads (once a
    // worker is started) nor writes: see callerHelps.
    const bool serves = codes || callerHelps;
    std::unique_lock<std::mutex> guard(lock, std::defer_lock);
    LockSoon(guard);
    // Runs step without the lock; false, all threads ending, when it fails.
    const auto unlocked = [&](auto step) {
      guard.unlock();
      try {
        step();
      } catch (...) {
        LockSoon(guard);
        fail();
        return false;
      }
      LockSoon(guard);
      return true;
    };
    for (;;) {
      if (stop) return;
      if (wantsWorker()) {
        const unsigned slot = started++;
        ++looking;
        ++starting;
        const bool ok = unlocked([&] { startWorker(slot); });
        if (--starting == 0 && stop) caller.notify_all();  // the end may wait for it
        if (!ok) return;
        continue;
      }
      if (serves && !writing && !queue.empty() && queue.front().Done) {
        // Every coded chunk at the front at once, in one turn of the lock.
        writing = true;
        while (!queue.empty() && queue.front().Done) {
          written.push_back(std::move(queue.front()));
          queue.pop_front();
        }
        if (!unlocked([&] {
              for (const TChunk& chunk : written) out.Write(TextOf(chunk));
            })) {
          return;
        }
        writing = false;
        // Only written chunks make room to read more: the ones being written
        // still hold their buffers.
        for (TChunk& chunk : written) {
          pendingBytes -= chunk.Size + chunk.OutSize;
          plausibility.Add(chunk.Plausibility);
          outs.emplace_back().swap(chunk.Out);
          spare.push_back(std::move(chunk));
        }
        written.clear();
        if (readAll && queue.empty()) end();
        continue;
      }
      if ((serves || started == 0) && !reading && !readAll && queue.size() < maxChunks && pendingBytes < maxPending &&
          (!codes || untaken.size() < jobs)) {
        reading = true;
        TChunk chunk;
        if (!spare.empty()) {
          chunk = std::move(spare.back());
          spare.pop_back();
        }
        bool more = false;
        if (!unlocked([&] { more = readChunk(chunk); })) return;
        reading = false;
        if (!more) {
          readAll = true;
          if (queue.empty() && !writing) end();
          continue;
        }
        chunk.Size = chunk.Unread > 0 ? chunk.Unread : chunk.In.size();
        pendingBytes += chunk.Size;
        queue.push_back(std::move(chunk));
        untaken.push_back(&queue.back());
        work.notify_one();
        continue;
      }
      if (!codes && callerHelps) {
        // Reads what is left of a chunk ahead of the workers.
        if (TChunk* load = unread()) {
          load->Loading = true;
          if (!unlocked([&] { in.Load(load->In, load->Unread, load->Offset); })) return;
          load->Unread = 0;
          load->Loading = false;
          work.notify_one();  // a worker may wait for it
          continue;
        }
      }
      TChunk* next = codes ? ready() : nullptr;
      if (next == nullptr) {
        if (codes) {
          // Once the text is read and every chunk taken, nothing is left for
          // this worker: it ends now rather than when the run ends, so that
          // joining it then need not wait for it to wake up and end.
          if (readAll && untaken.empty()) return;
          work.wait(guard);
        } else {
          callerWaits = true;
          caller.wait(guard);
          callerWaits = false;
        }
        continue;
      }
      TChunk& chunk = *next;  // deque elements stay put while others come and go
      untaken.erase(std::find(untaken.begin(), untaken.end(), &chunk));
      --looking;
      if (!outs.empty()) {
        chunk.Out.swap(outs.back());
        outs.pop_back();
      }
      wakeCaller();  // to read ahead
      carry = chunk.CarryIn ? chunk.CarryIn->Carry : TLineCarry{};
      if (!unlocked([&] {
            std::string* input = &chunk.In;
            if (chunk.Unread > 0) {
              in.Load(scratch.In, chunk.Unread, chunk.Offset);
              input = &scratch.In;
            }
            CodeChunk(how, chunk, *input, carry, scratch);
          })) {
        return;
      }
      ++looking;
      chunk.Unread = 0;
      chunk.CarryIn.reset();
      if (chunk.CarryOut) {
        chunk.CarryOut->Carry = carry;
        chunk.CarryOut->Ready = true;
        chunk.CarryOut.reset();
        work.notify_one();  // the chunk after may wait for it
      }
      chunk.Done = true;
      pendingBytes += chunk.OutSize;  // its text waits to be written too
      if (&chunk == &queue.front()) wakeCaller();  // to write it
    }
  };

  // Stops and joins the workers however the run ends, once no thread is
  // being started any more. Slot i holds the i-th worker started.
  struct TWorkers {
    std::mutex& Lock;
    std::condition_variable& Caller;
    bool& Stop;
    unsigned& Starting;
    std::condition_variable& Work;
    std::vector<std::thread> Threads;
    ~TWorkers() {
      {
        std::unique_lock<std::mutex> guard(Lock);
        Stop = true;
        Caller.wait(guard, [&] { return Starting == 0; });
      }
      Work.notify_all();
      for (std::thread& thread : Threads) {
        if (thread.joinable()) thread.join();
      }
    }
  } workers{lock, caller, stop, starting, work, std::vector<std::thread>(jobs)};
  startWorker = [&](unsigned slot) {
    try {
      workers.Threads[slot] = std::thread(run, true);
    } catch (const std::system_error&) {
      if (slot == 0) throw;  // reported with its reason
      // Fewer threads do the same work.
      const std::lock_guard<std::mutex> guard(lock);
      started = jobs;
      --looking;
    }
  };
  run(false);
  // The workers are done once the text is; a failure ended them all.
  const std::lock_guard<std::mutex> guard(lock);
  if (error) std::rethrow_exception(error);
  return plausibility;
}

}  // namespace

std::size_t TByteSource::ReadAt(std::uint64_t, char*, std::size_t) {
  throw Exception("this source reads only in turn");
}

TTextReader::TTextReader(TByteSource& source, const TChunkLimits& limits)
    : source_(source), limits_(limits), atAnyPlace_(source.ReadsAtAnyPlace()) {
  limits_.Bytes = std::max<std::size_t>(limits_.Bytes, 1);
  limits_.ReadBlock = std::max<std::size_t>(limits_.ReadBlock, 1);
  // A few kilobytes hold the end of some line of ordinary text.
  if (atAnyPlace_) tail_ = std::min<std::size_t>(4096, limits_.Bytes / 2);
}

std::size_t TTextReader::ReadOn(char* buffer, std::size_t size) {
  if (!atAnyPlace_) return source_.Read(buffer, size);
  const std::size_t n = source_.ReadAt(position_, buffer, size);
  position_ += n;
  return n;
}

bool TTextReader::Fill(std::string& chunk, std::size_t have) {
  // The bytes go straight into chunk, read into the size it had before: a
  // buffer used again is not cleared for every chunk, only grown when a
  // chunk needs more. It is cut to the chunk's bytes at the end.
  std::size_t size = have;
  std::size_t searched = 0;
  if (have == 0) {
    size = carry_.size();
    if (chunk.size() < size) chunk.resize(size);
    std::memcpy(chunk.data(), carry_.data(), size);
    carry_.clear();
    // The carried bytes hold no place to cut but perhaps a final CR.
    searched = size == 0 ? 0 : size - 1;
  }
  bool goesOn = false;
  while (!atEnd_) {
    if (size >= limits_.Bytes) {
      const std::string_view bytes(chunk.data(), size);
      const std::size_t cut = LastLineEnd(bytes, searched);
      if (cut != 0) {
        carry_.assign(bytes.substr(cut));
        size = cut;
        break;
      }
      // A line longer than a chunk is cut before its last byte read, which
      // may be the CR of a pair; so the chunk holds no break, and the next
      // one is not empty.
      if (size > 1) {
        carry_.assign(1, bytes.back());
        --size;
        goesOn = true;
        break;
      }
      searched = size - 1;
    }
    // Up to a block into the room the buffer has; more room once it is full.
    if (chunk.size() == size) chunk.resize(size + limits_.ReadBlock);
    const std::size_t n = ReadOn(chunk.data() + size, std::min(chunk.size() - size, limits_.ReadBlock));
    size += n;
    if (n == 0) atEnd_ = true;
  }
  // At the end, the rest of the text is the last chunk.
  chunk.resize(size);
  if (atAnyPlace_) {
    // The bytes after the chunk are read again from where they lie.
    position_ -= carry_.size();
    carry_.clear();
  }
  return goesOn;
}

std::string_view TTextReader::FirstLine() {
  const std::string_view chunk = FirstChunk();
  return chunk.substr(0, chunk.find_first_of("\r\n"));
}

std::string_view TTextReader::FirstChunk() {
  if (!haveAhead_) {
    aheadGoesOn_ = Fill(ahead_);
    haveAhead_ = true;
  }
  return ahead_;
}

bool TTextReader::Next(std::string& chunk) {
  std::size_t unread = 0;
  std::uint64_t offset = 0;
  const bool more = NextLeavingRead(chunk, unread, offset);
  Load(chunk, unread, offset);
  return more;
}

bool TTextReader::NextLeavingRead(std::string& chunk, std::size_t& unread, std::uint64_t& offset) {
  unread = 0;
  offset = 0;
  if (haveAhead_ || tail_ == 0 || atEnd_) return NextWhole(chunk);
  // The chunk ends after the last break in its last tail_ bytes, read here
  // into a buffer of the reader's own; the whole chunk, those bytes again
  // included, is left for Load. So the reading thread touches no more than
  // a few kilobytes of memory per chunk, and a fresh chunk buffer is filled
  // (its pages faulted in) by the thread that codes it.
  const std::size_t body = limits_.Bytes - tail_;
  tailBuffer_.resize(tail_);
  std::size_t n = 0;
  while (n < tail_) {
    const std::size_t got = source_.ReadAt(position_ + body + n, tailBuffer_.data() + n, tail_ - n);
    if (got == 0) break;
    n += got;
  }
  const std::size_t cut = n == tail_ ? LastLineEnd(std::string_view(tailBuffer_.data(), tail_), 0) : 0;
  if (cut == 0) {
    // The end of the text, or a line longer than the tail: the rest of the
    // chunk is read here, in turn, and cut as any other.
    if (chunk.size() < limits_.Bytes) chunk.resize(limits_.Bytes);
    std::memcpy(chunk.data() + body, tailBuffer_.data(), n);
    const std::size_t front = source_.ReadAt(position_, chunk.data(), body);
    const std::size_t have = front < body ? front : body + n;
    position_ += have;
    if (have == 0) return NextWhole(chunk);
    goesOn_ = Fill(chunk, have);
    return true;
  }
  unread = body + cut;
  offset = position_;
  position_ += unread;
  goesOn_ = false;
  return true;
}

void TTextReader::Load(std::string& chunk, std::size_t unread, std::uint64_t offset) const {
  if (unread == 0) return;
  // A buffer used again keeps its bytes: only what it grows by is cleared.
  // It is made large enough for any chunk at once, not grown in steps that
  // each move it to fresh memory.
  chunk.reserve(limits_.Bytes);
  chunk.resize(unread);
  for (std::size_t done = 0; done < unread;) {
    const std::size_t n = source_.ReadAt(offset + done, chunk.data() + done, unread - done);
    // The bytes after these were there: the file was cut short meanwhile.
    if (n == 0) throw Exception("the input file became shorter while it was read");
    done += n;
  }
}

bool TTextReader::NextWhole(std::string& chunk) {
  if (haveAhead_) {
    chunk.swap(ahead_);
    goesOn_ = aheadGoesOn_;
    haveAhead_ = false;
  } else {
    goesOn_ = Fill(chunk);
  }
  return !chunk.empty();
}

TChunkLimits ChunkLimitsFor(unsigned jobs) noexcept {
  TChunkLimits limits;
  if (jobs > 8) limits.Bytes *= 2;
  // Beyond 16 threads the chunks shrink with their number, so that all
  // threads' buffers together stay those of 16.
  constexpr unsigned kFullThreads = 16;
  constexpr std::size_t kSmallestChunk = std::size_t{16} << 10;
  if (jobs > kFullThreads) limits.Bytes = std::max(kSmallestChunk, limits.Bytes * kFullThreads / jobs);
  return limits;
}

int IdentifyStream(TByteSource& source) {
  // A line of 4 (m + 1) characters decodes to more than m bytes, so no
  // longer line can be the tag line of a name of m bytes.
  std::size_t longest = 0;
  for (int i = 0; i < kAlgorithmCount; ++i) longest = std::max(longest, AlgorithmInfo(i).TagName.size());
  const std::size_t limit = 4 * (longest + 1);
  std::string line;
  char c = 0;
  while (line.size() < limit && source.Read(&c, 1) == 1 && c != '\r' && c != '\n') line.push_back(c);
  if (line.size() >= limit) return kNoAlgorithm;
  TMemoryDocument first;
  first.ReplaceLine(0, line);
  return IdentifyAlgorithm(first);
}

TPlausibility EncodeStream(TTextReader& in, const TLineCoder& coder, int algorithm, TByteSink& out, unsigned jobs,
                           const TChunkLimits& limits, bool judge) {
  std::string tag;
  AppendLine(tag, TagLine(algorithm), true);
  out.Write(tag);
  TChunkCoder how{coder, false, std::max<std::size_t>(limits.Lines, 1)};
  how.JudgeInput = judge;
  return RunChunks(in, how, out, jobs, limits);
}

TPlausibility DecodeStream(TTextReader& in, const TLineCoder& coder, TByteSink& out, unsigned jobs,
                           const TChunkLimits& limits, const TDecodeOptions& options) {
  TChunkCoder how{coder, true, std::max<std::size_t>(limits.Lines, 1)};
  how.DropTag = options.LineZero == TLineZero::Tag;
  how.Utf8 = options.Utf8;
  return RunChunks(in, how, out, jobs, limits);
}

}  // namespace vestrane
