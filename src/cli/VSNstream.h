// VSNstream.h - encoding and decoding a text of any size in chunks of lines,
// with the same bytes as the whole-document engine gives for the whole text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/VSNlinecoder.h"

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

// How much is read and processed at a time. A chunk ends after Lines lines or
// once its lines hold Bytes bytes, whichever comes first; a single longer line
// is held whole.
struct TChunkLimits {
  std::size_t Lines = std::size_t{1} << 14;
  std::size_t Bytes = std::size_t{4} << 20;
  std::size_t ReadBlock = std::size_t{1} << 20;  // bytes asked of the source at a time
  std::size_t WriteBlock = std::size_t{1} << 20;  // bytes collected before a write
};

// Splits a byte stream into lines as TMemoryDocument::FromText does: CR LF, a
// lone CR and a lone LF each end a line, also when a CR LF pair is split
// between two reads.
class TLineReader {
 public:
  explicit TLineReader(TByteSource& source, const TChunkLimits& limits = {});

  // Line 0 of the text ("" for an empty text), read ahead: the next chunk
  // still begins with it.
  const std::string& FirstLine();
  // Replaces lines by the next chunk of lines; false (and lines empty) once
  // every line has been delivered.
  bool Next(std::vector<std::string>& lines);
  // Whether the text ends with a line break; final once Next returned false.
  bool EndsWithBreak() const noexcept { return endsWithBreak_; }

 private:
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

  void Fill(std::vector<std::string>& lines);
  bool Refill();
  // The index of the next c at or after blockPos_ in the block (blockEnd_ if
  // none); cached holds the last answer, so every block is searched once.
  std::size_t Find(char c, std::size_t& cached) const;

  TByteSource& source_;
  TChunkLimits limits_;
  std::vector<char> block_;
  std::size_t blockPos_ = 0, blockEnd_ = 0;
  std::size_t lfAt_ = kUnknown, crAt_ = kUnknown;
  bool atEnd_ = false;
  bool afterCr_ = false;  // the last byte taken was a CR: an LF right after it belongs to it
  bool anyByte_ = false;
  bool finished_ = false;  // the last line has been taken
  bool endsWithBreak_ = false;
  std::vector<std::string> ahead_;
  bool haveAhead_ = false;
};

// Writes the encrypted text: the tag line of algorithm, then every line of
// in encrypted by coder (an encrypting coder of that algorithm), CR LF between
// lines and a final CR LF exactly when the input had a final line break.
void EncodeStream(TLineReader& in, const TLineCoder& coder, int algorithm, TByteSink& out,
                  const TChunkLimits& limits = {});

// Writes the decrypted lines after line 0 (the tag line, never decrypted),
// CR LF between them and a final CR LF when the input had one. Returns whether
// a decrypted line holds a control character.
bool DecodeStream(TLineReader& in, const TLineCoder& coder, TByteSink& out, const TChunkLimits& limits = {});

}  // namespace vestrane::cli
