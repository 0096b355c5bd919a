// VSNstream.h - encoding and decoding a text of any size in chunks of lines,
// with the same bytes as the whole-document engine gives for the whole text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/VSNlinecoder.h"
#include "engine/VSNplausible.h"

namespace vestrane {

// Where the bytes of a text come from, and where they go. The stream calls
// them from any of its threads, one call at a time, except ReadAt, which
// several threads call at once.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // Reads up to size bytes into buffer; 0 at the end.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // Whether ReadAt works: a regular file can be read at any place, and by
  // several threads at once, which the stream uses instead of Read.
  virtual bool ReadsAtAnyPlace() const noexcept { return false; }
  // Reads up to size bytes found at offset into buffer, fewer only at the
  // end; leaves where Read goes on alone.
  virtual std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size);
};

class TByteSink {
 public:
  virtual ~TByteSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// How much is read and processed at a time.
struct TChunkLimits {
  // A chunk, the work of one thread, holds whole lines up to about this many
  // bytes; a longer line is cut into chunks of about this size.
  std::size_t Bytes = std::size_t{128} << 10;
  // Lines of a chunk handed to the coder at a time.
  std::size_t Lines = 4096;
  // Chunks are read ahead while those not yet written hold less than this
  // per coding thread, for 16 threads at most.
  std::size_t Pending = std::size_t{1} << 20;
  // Bytes asked of the source at a time where a chunk is read whole, in
  // turn; where the source reads at any place, a chunk's end and then its
  // rest are each asked for at once.
  std::size_t ReadBlock = std::size_t{64} << 10;
};

// The limits for a stream coded on jobs threads: the default ones (chunks of
// 128 KiB) for up to 8 threads, chunks twice as large beyond. Finding where
// a chunk ends is done one chunk at a time; on 15 threads AES decodes about
// 75 chunks of 128 KiB a millisecond, which that turn and its hand-overs
// could not keep up with.
// Every thread holds a few chunks' worth of buffers, so chunks grow no
// further with more threads, and beyond 16 threads they shrink (down to
// 16 KiB) so that all threads' buffers stay those of 16.
TChunkLimits ChunkLimitsFor(unsigned jobs) noexcept;

// Cuts a byte stream into chunks of whole lines, and a line longer than a
// chunk into chunks of its own. A chunk never ends between the CR and the LF
// of a pair, so its lines and breaks are those the whole text has: CR LF, a
// lone CR and a lone LF each end a line.
class TTextReader {
 public:
  explicit TTextReader(TByteSource& source, const TChunkLimits& limits = {});

  // Line 0 of the text without its break ("" for an empty text), or as much
  // of it as a chunk holds, read ahead: the next chunk still begins with it.
  std::string_view FirstLine();
  // The first chunk, read ahead as FirstLine does: the first lines, or the
  // start of line 0 when it is longer than a chunk.
  std::string_view FirstChunk();
  // Replaces chunk by the next lines with their breaks; the last chunk of a
  // text that does not end with a break ends without one. False, and chunk
  // empty, once the whole text has been delivered.
  bool Next(std::string& chunk);
  // As Next, but from a source that reads at any place it may leave the
  // chunk's bytes for Load to read, on any thread, while the reader goes on
  // with the chunks after: then only the end of a chunk is read to find
  // where it ends, and chunk is left as it was. unread is the size of the
  // chunk so left, 0 when chunk holds all its bytes.
  bool NextLeavingRead(std::string& chunk, std::size_t& unread, std::uint64_t& offset);
  // Makes chunk the unread bytes found at offset in the source (nothing
  // when unread is 0).
  void Load(std::string& chunk, std::size_t unread, std::uint64_t offset) const;
  // Whether the chunk Next gave last ends inside a line that the next chunk
  // goes on with (such a chunk holds no break).
  bool LineGoesOn() const noexcept { return goesOn_; }

 private:
  // Next with every byte read here.
  bool NextWhole(std::string& chunk);
  // Reads the next chunk; true when it ends inside a line. With have, the
  // chunk's first have bytes are read already (from a source that reads at
  // any place, which leaves no carry).
  bool Fill(std::string& chunk, std::size_t have = 0);
  // Reads from the source, at the place reached when it reads at any place.
  std::size_t ReadOn(char* buffer, std::size_t size);

  TByteSource& source_;
  TChunkLimits limits_;
  // A source that reads at any place is read at position_, the bytes given
  // so far; the end of a chunk is looked for in its last tail_ bytes (0:
  // the chunk is read whole).
  bool atAnyPlace_;
  std::uint64_t position_ = 0;
  std::size_t tail_ = 0;
  std::string carry_;  // bytes read beyond the end of the last chunk
  std::string tailBuffer_;  // the end of a chunk, where NextLeavingRead looks for its cut
  bool atEnd_ = false;
  bool goesOn_ = false;
  std::string ahead_;
  bool haveAhead_ = false;
  bool aheadGoesOn_ = false;
};

// Writes the encrypted text: the tag line of algorithm, then every line of
// in encrypted by coder (an encrypting coder of that algorithm), with CR LF
// after the tag line and after every line that ends with a break in the
// input. Chunks are spread over jobs threads, each handing its own lines to
// the coder, while the calling thread reads and writes (with jobs 0, or
// with one job on a process bound to one core, it codes them itself in
// turn); so coder should be made for one job. A line of any length is coded
// in parts of about a chunk. With judge, returns the judgement of the lines
// of in, the one decoding them will give; else a plausible one.
TPlausibility EncodeStream(TTextReader& in, const TLineCoder& coder, int algorithm, TByteSink& out, unsigned jobs = 1,
                           const TChunkLimits& limits = {}, bool judge = false);

// What line 0 of an encrypted text is: the tag line, never decrypted, or
// (where the tag line was lost) a line of the text.
enum class TLineZero { Tag, Text };

struct TDecodeOptions {
  TLineZero LineZero = TLineZero::Tag;
  // The decrypted Windows-1252 text written as UTF-8 with LF breaks, each
  // chunk converted on the thread that decoded it.
  bool Utf8 = false;
};

// Writes the decrypted lines, each followed by CR LF when it ends with a
// break in the input; line 0 and the form as options say. Returns the
// judgement of the decrypted lines. Threads as for EncodeStream.
TPlausibility DecodeStream(TTextReader& in, const TLineCoder& coder, TByteSink& out, unsigned jobs = 1,
                           const TChunkLimits& limits = {}, const TDecodeOptions& options = {});

// The algorithm whose tag line begins the text, or kNoAlgorithm. Reads a
// byte at a time and stops as soon as the answer is certain: at the end of
// the first line, or once it is too long to be a tag line.
int IdentifyStream(TByteSource& source);

}  // namespace vestrane
