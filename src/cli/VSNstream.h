// VSNstream.h - encoding and decoding a text of any size in chunks of lines,
// with the same bytes as the whole-document engine gives for the whole text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/VSNlinecoder.h"
#include "engine/VSNplausible.h"

namespace vestrane::cli {

// Where the bytes of a text come from.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // Reads up to size bytes into buffer; 0 at the end.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// Where the bytes of a text go.
class TByteSink {
 public:
  virtual ~TByteSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// How much is read and processed at a time.
struct TChunkLimits {
  // A chunk, the work of one thread, holds whole lines up to about this many
  // bytes; a single longer line is held whole.
  std::size_t Bytes = std::size_t{128} << 10;
  // Lines of a chunk handed to the coder at a time.
  std::size_t Lines = 4096;
  // Chunks are read ahead while those not yet written hold less than this.
  std::size_t Pending = std::size_t{4} << 20;
  // Bytes asked of the source at a time.
  std::size_t ReadBlock = std::size_t{64} << 10;
};

// Cuts a byte stream into chunks of whole lines. A chunk never ends between
// the CR and the LF of a pair, so its lines and breaks are those the whole
// text has: CR LF, a lone CR and a lone LF each end a line.
class TTextReader {
 public:
  explicit TTextReader(TByteSource& source, const TChunkLimits& limits = {});

  // Line 0 of the text without its break ("" for an empty text), read ahead:
  // the next chunk still begins with it.
  std::string_view FirstLine();
  // Replaces chunk by the next lines with their breaks; the last chunk of a
  // text that does not end with a break ends without one. False, and chunk
  // empty, once the whole text has been delivered.
  bool Next(std::string& chunk);

 private:
  void Fill(std::string& chunk);

  TByteSource& source_;
  TChunkLimits limits_;
  std::string carry_;  // bytes read beyond the end of the last chunk
  bool atEnd_ = false;
  std::string ahead_;
  bool haveAhead_ = false;
};

// Writes the encrypted text: the tag line of algorithm, then every line of
// in encrypted by coder (an encrypting coder of that algorithm), with CR LF
// after the tag line and after every line that ends with a break in the
// input. Chunks are spread over jobs threads, each handing its own lines to
// the coder; so coder should be made for one job.
void EncodeStream(TTextReader& in, const TLineCoder& coder, int algorithm, TByteSink& out, unsigned jobs = 1,
                  const TChunkLimits& limits = {});

// Writes the decrypted lines after line 0 (the tag line, never decrypted),
// each followed by CR LF when it ends with a break in the input. Returns
// the judgement of the decrypted lines. Threads as for EncodeStream.
TPlausibility DecodeStream(TTextReader& in, const TLineCoder& coder, TByteSink& out, unsigned jobs = 1,
                  const TChunkLimits& limits = {});

}  // namespace vestrane::cli
