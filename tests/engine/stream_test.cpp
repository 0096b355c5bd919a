// Chunked encoding and decoding give the bytes of the whole-document engine,
// whatever the chunk and read sizes, the line breaks and the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/VSNengine.h"
#include "engine/VSNlinecoder.h"
#include "engine/VSNparallel.h"
#include "engine/VSNplausible.h"
#include "engine/VSNstream.h"
#include "engine/VSNtextformat.h"

#if defined(__linux__)
#include <sched.h>
#endif

using namespace vestrane;

namespace {

// Reads in turn, or (atAnyPlace) at any place as a regular file does.
class TStringSource final : public TByteSource {
 public:
  explicit TStringSource(std::string_view text, bool atAnyPlace = false) : text_(text), atAnyPlace_(atAnyPlace) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    EXPECT_FALSE(atAnyPlace_) << "read in turn";
    const std::size_t n = std::min(size, text_.size() - read_);
    std::copy_n(text_.data() + read_, n, buffer);
    read_ += n;
    return n;
  }
  bool ReadsAtAnyPlace() const noexcept override { return atAnyPlace_; }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    EXPECT_TRUE(atAnyPlace_);
    if (offset >= text_.size()) return 0;
    const std::size_t n = std::min(size, text_.size() - static_cast<std::size_t>(offset));
    std::copy_n(text_.data() + offset, n, buffer);
    atOnce_.fetch_add(n, std::memory_order_relaxed);
    return n;
  }
  // Bytes read at any place so far, each as often as it was read.
  std::size_t ReadAtAnyPlace() const noexcept { return atOnce_.load(); }

 private:
  std::string_view text_;
  std::size_t read_ = 0;
  bool atAnyPlace_;
  std::atomic<std::size_t> atOnce_{0};
};

class TStringSink final : public TByteSink {
 public:
  void Write(std::string_view bytes) override { Bytes.append(bytes); }
  std::string Bytes;
};

// Texts with every kind of line break: CR LF, lone CR, lone LF, LF CR (two
// breaks), runs of breaks, empty lines, a final break or none.
std::vector<std::string> Texts() {
  using namespace std::string_literals;
  std::vector<std::string> texts = {
      ""s,       "\r\n"s,   "\r"s,        "\n"s,           "\n\r"s,           "a"s,
      "a\r\n"s,  "a\r"s,    "ab\r\ncd"s,  "\r\n\r\n\r\n"s, "x\r\r\n\ny\n\r"s, "eins\rzwei\ndrei\r\nvier"s,
      "\r\nvorn"s, "\xE4\x80\x00\xFF\r\n\t\r\n"s, std::string(300, 'L') + "\r\n\r\n" + std::string(7, 'k'),
  };
  // Random texts over a small alphabet, so that breaks come in every
  // combination; the last ones have enough lines to be shared among threads.
  std::mt19937 random(1252);
  const std::string alphabet = "ab\xE4\r\n\r\n";
  for (const std::size_t size : {0, 10, 50, 100, 200, 300, 400, 500}) {
    std::string text(size + random() % 100, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  const std::string breaks[] = {"\r\n", "\r", "\n"};
  for (const int lines : {2000, 3000}) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(random() % 30, 'q') + breaks[random() % 3];
    texts.push_back(text);
  }
  return texts;
}

// Tiny chunks and reads put chunk ends and read ends everywhere, also between
// the CR and the LF of a pair; a tiny read-ahead budget makes the reading wait
// for the writing.
const std::vector<TChunkLimits> kLimits = {
    {.Bytes = 1, .Lines = 1, .Pending = 1, .ReadBlock = 1},
    {.Bytes = 2, .Lines = 2, .Pending = 3, .ReadBlock = 2},
    {.Bytes = 5, .Lines = 1000, .ReadBlock = 3},
    {.Bytes = 40, .Lines = 7, .Pending = 100, .ReadBlock = 5},
    {.Bytes = 1000, .Lines = 100, .ReadBlock = 333},
    {},
};

std::string WholeEncode(const std::string& text, int algorithm, std::string_view passphrase) {
  TMemoryDocument doc = TMemoryDocument::FromText(text);
  EncodeDocument(doc, algorithm, passphrase);
  return doc.ToText();
}

// The judgement of a document's lines, each added whole.
TPlausibility JudgementOfLines(const TMemoryDocument& doc) {
  TPlausibility judgement;
  for (std::size_t i = 0; i < doc.Count(); ++i) judgement.AddLine(doc.Line(i));
  return judgement;
}

TEST(Stream, EncodeAndDecodeGiveTheWholeDocumentBytes) {
  const std::vector<std::string> texts = Texts();
  int run = 0;
  for (const unsigned jobs : {0u, 1u, 4u}) {
    const int algorithm = jobs == 0 ? 3 : static_cast<int>(jobs) % kAlgorithmCount;
    const TVSN_cipherclass& cipher = AlgorithmInfo(algorithm).CipherClass();
    const TLineCoder encrypt(cipher, "Passwort", TDirection::Encrypt);
    const TLineCoder decrypt(cipher, "Passwort", TDirection::Decrypt);
    for (std::size_t l = 0; l < kLimits.size(); ++l) {
      for (std::size_t t = 0; t < texts.size(); ++t) {
        if (jobs > 0 && kLimits[l].Bytes < 40 && texts[t].size() > 1000) continue;  // thousands of hand-overs
        // Read in turn, or at any place: each text and limit both ways.
        const bool atAnyPlace = (l + t + jobs) % 2 == 1;
        SCOPED_TRACE(testing::Message() << "jobs " << jobs << ", limits " << l << ", text " << t
                                        << (atAnyPlace ? ", read at any place " : " ")
                                        << testing::PrintToString(texts[t]));
        const std::string& text = texts[t];
        const std::string encoded = WholeEncode(text, algorithm, "Passwort");
        {
          TStringSource source(text, atAnyPlace);
          TTextReader reader(source, kLimits[l]);
          TStringSink sink;
          const TPlausibility judged = EncodeStream(reader, encrypt, algorithm, sink, jobs, kLimits[l], true);
          EXPECT_EQ(sink.Bytes, encoded);
          // The plain lines are judged as decoding will judge them.
          const TPlausibility lines = JudgementOfLines(TMemoryDocument::FromText(text));
          EXPECT_EQ(judged.Bytes(), lines.Bytes());
          EXPECT_EQ(judged.Score(), lines.Score());
        }
        // Decoding the encoded text (with its CR LF turned into other
        // breaks now and then) and decoding a text that is no encrypted text.
        std::string otherBreaks = encoded;
        for (std::size_t i = 0; (i = otherBreaks.find("\r\n", i)) != std::string::npos; ++i) {
          if (++run % 3 == 0) otherBreaks.erase(i + (run % 2), 1);
        }
        for (const std::string& input : {otherBreaks, text}) {
          TMemoryDocument expected = TMemoryDocument::FromText(input);
          DecodeDocument(expected, algorithm, "Passwort");
          TStringSource source(input, atAnyPlace);
          TTextReader reader(source, kLimits[l]);
          if (run % 2 == 0) reader.FirstLine();  // identification reads ahead
          TStringSink sink;
          const TPlausibility judged = DecodeStream(reader, decrypt, sink, jobs, kLimits[l]);
          EXPECT_EQ(judged.Plausible(), PlausibleText(expected));
          // Lines cut between chunks score as the whole lines.
          const TPlausibility lines = JudgementOfLines(expected);
          EXPECT_EQ(judged.Bytes(), lines.Bytes());
          EXPECT_EQ(judged.Score(), lines.Score());
          EXPECT_EQ(sink.Bytes, expected.ToText());
        }
      }
    }
  }
}

TEST(Stream, ChunksEndAfterBreaksNearTheirSizeAndCutLongerLines) {
  const std::string longLine(100, 'x');
  const std::string text = "aaaa\nbbbb\r\ncccc\rdddd\r\n\r\n" + longLine + "\r\nee\rff\r\r\ngg";
  for (const bool atAnyPlace : {false, true}) {
  for (const std::size_t bytes : {1, 3, 10, 16}) {
    for (const std::size_t block : {1, 2, 4, 7}) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes, reads of " << block << (atAnyPlace ? ", at any place" : ""));
      TStringSource source(text, atAnyPlace);
      TTextReader reader(source, {.Bytes = bytes, .ReadBlock = block});
      // Line 0, or as much of it as the first chunk holds.
      const std::string first(reader.FirstLine());
      EXPECT_TRUE(!first.empty() && std::string("aaaa").starts_with(first)) << first;
      if (bytes >= 10) {
        EXPECT_EQ(first, "aaaa");
      }
      // The whole first chunk, lines after line 0 included, read ahead too.
      const std::string firstChunk(reader.FirstChunk());
      std::vector<std::string> chunks;
      std::vector<bool> goesOn;
      std::string chunk;
      while (reader.Next(chunk)) {
        chunks.push_back(chunk);
        goesOn.push_back(reader.LineGoesOn());
      }
      EXPECT_FALSE(reader.Next(chunk));
      EXPECT_TRUE(chunk.empty());
      ASSERT_FALSE(chunks.empty());
      EXPECT_EQ(chunks.front(), firstChunk);

      std::string joined;
      for (std::size_t i = 0; i < chunks.size(); ++i) {
        joined += chunks[i];
        const std::string& c = chunks[i];
        if (goesOn[i]) {
          // Inside a line longer than a chunk: no break, and more follows.
          EXPECT_EQ(c.find_first_of("\r\n"), std::string::npos) << c;
          EXPECT_LT(i + 1, chunks.size());
        } else if (i + 1 < chunks.size()) {
          // Whole lines only, and never the CR of a pair without its LF.
          EXPECT_TRUE(c.back() == '\n' || (c.back() == '\r' && chunks[i + 1].front() != '\n')) << c;
        }
        EXPECT_LT(c.size(), bytes + block + 6 + 2) << c;
      }
      EXPECT_EQ(joined, text);
      // Read at any place, a byte is read again only after a cut that the
      // reading in turn would have carried over.
      if (atAnyPlace) {
        EXPECT_LT(source.ReadAtAnyPlace(), text.size() + chunks.size() * (bytes + block));
      }
    }
  }
  }
}

// Lines of several chunks: every offset of a chunk's end within a Base64
// group and a CFB-8 block, CR LF pairs across chunk ends, characters the
// decoder passes over (and "=") at chunk ends, and lines long enough to be
// decrypted in several stretches at once.
TEST(Stream, LinesLongerThanAChunkGiveTheWholeDocumentBytes) {
  std::mt19937 random(21);
  const std::string breaks[] = {"\r\n", "\r", "\n"};
  std::string ragged;  // lines of 0 to 60 bytes: their breaks fall on every offset of a chunk
  for (int length = 0; length <= 60; ++length) {
    for (int i = 0; i < length; ++i) ragged += static_cast<char>('a' + random() % 26);
    ragged += breaks[length % 3];
  }
  std::string huge(150000, ' ');  // one line without a break
  for (char& c : huge) c = static_cast<char>(random());
  for (char& c : huge) c = c == '\r' || c == '\n' ? 'x' : c;
  const std::string texts[] = {ragged, huge, ragged + huge + "\r\n" + ragged};

  // Pieces of 4 to 8 bytes, and of several stretches.
  std::vector<TChunkLimits> limits;
  for (const std::size_t bytes : {5, 6, 7, 8, 9}) limits.push_back({.Bytes = bytes, .ReadBlock = 1});
  limits.push_back({.Bytes = 40000, .ReadBlock = 4096});
  int runs = 0;
  for (const int algorithm : {0, 3}) {  // blocks of 8 and of 16 bytes
    const TVSN_cipherclass& cipher = AlgorithmInfo(algorithm).CipherClass();
    const TLineCoder encrypt(cipher, "lang", TDirection::Encrypt);
    const TLineCoder decrypt(cipher, "lang", TDirection::Decrypt);
    for (std::size_t t = 0; t < std::size(texts); ++t) {
      const std::string encoded = WholeEncode(texts[t], algorithm, "lang");
      // The encoded text with characters the decoder passes over, and "=",
      // strewn in its lines (the tag line stays readable).
      std::string strewn = encoded.substr(0, encoded.find('\n') + 1);
      const std::string junk = "!= \x80.=";
      for (std::size_t i = strewn.size(); i < encoded.size(); ++i) {
        strewn += encoded[i];
        if (encoded[i] != '\r' && encoded[i] != '\n' && random() % 5 == 0) strewn += junk[random() % junk.size()];
      }
      for (const unsigned jobs : {0u, 1u, 3u}) {
        for (const TChunkLimits& limit : limits) {
          if (limit.Bytes < 10 && (t > 0 || jobs > 0)) continue;  // a hand-over every few bytes
          const bool atAnyPlace = ++runs % 2 == 0;
          SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << ", text " << t << ", jobs " << jobs
                                          << ", chunks of " << limit.Bytes << (atAnyPlace ? ", at any place" : ""));
          {
            TStringSource source(texts[t], atAnyPlace);
            TTextReader reader(source, limit);
            TStringSink sink;
            EncodeStream(reader, encrypt, algorithm, sink, jobs, limit);
            EXPECT_TRUE(sink.Bytes == encoded);
          }
          for (const std::string* input : {&encoded, static_cast<const std::string*>(&strewn)}) {
            TMemoryDocument expected = TMemoryDocument::FromText(*input);
            DecodeDocument(expected, algorithm, "lang");
            TStringSource source(*input, atAnyPlace);
            TTextReader reader(source, limit);
            TStringSink sink;
            DecodeStream(reader, decrypt, sink, jobs, limit);
            EXPECT_TRUE(sink.Bytes == expected.ToText());
          }
        }
      }
    }
  }
}

// Identification reads no more than a tag line can take, so it answers on
// input that never ends.
TEST(Stream, IdentificationStopsOnceTheAnswerIsCertain) {
  class TEndless final : public TByteSource {
   public:
    TEndless(std::string head, char fill) : head_(std::move(head)), fill_(fill) {}
    std::size_t Read(char* buffer, std::size_t size) override {
      for (std::size_t i = 0; i < size; ++i) buffer[i] = read_ < head_.size() ? head_[read_] : fill_;
      read_ += size;
      return size;
    }
    std::size_t read_ = 0;

   private:
    std::string head_;
    char fill_;
  };
  const std::string tag = TagLine(3);
  struct Case {
    std::string head;
    char fill;
    int algorithm;
  };
  const Case cases[] = {
      {"", '\0', kNoAlgorithm},
      {"", 'A', kNoAlgorithm},
      {tag + "\r\n", 'A', 3},
      {tag + "\r", '\0', 3},
      {tag + "!!!\n", 'x', 3},  // characters the decoder passes over
      {tag, 'A', kNoAlgorithm},   // the line goes on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.head));
    TEndless source(c.head, c.fill);
    EXPECT_EQ(IdentifyStream(source), c.algorithm);
    EXPECT_LE(source.read_, 40u);
  }
  const std::string mars = TagLine(4);
  TStringSource end(mars);
  EXPECT_EQ(IdentifyStream(end), 4);
}

// With as many workers as the process has cores the calling thread leaves
// all reading and writing to them once it has started one, and with many
// small chunks several coded ones are written at a time; fewer workers have
// it read ahead and write. The bytes stay those of the whole document.
TEST(Stream, EveryShareOfTheReadingGivesTheSameBytes) {
  std::mt19937 random(15);
  std::string text;
  for (int i = 0; i < 4000; ++i) text += std::string(random() % 90, static_cast<char>('a' + i % 26)) + "\r\n";
  const int algorithm = 3;
  const TVSN_cipherclass& cipher = AlgorithmInfo(algorithm).CipherClass();
  const TLineCoder encrypt(cipher, "Kerne", TDirection::Encrypt);
  const TLineCoder decrypt(cipher, "Kerne", TDirection::Decrypt);
  const std::string encoded = WholeEncode(text, algorithm, "Kerne");
  const TChunkLimits limits{.Bytes = 700, .Pending = 3000};
  for (const unsigned jobs : {1u, AvailableCores(), AvailableCores() + 2}) {
    SCOPED_TRACE(testing::Message() << jobs << " jobs");
    TStringSource source(text, true);
    TTextReader reader(source, limits);
    TStringSink sink;
    EncodeStream(reader, encrypt, algorithm, sink, jobs, limits);
    EXPECT_TRUE(sink.Bytes == encoded);
    TStringSource back(encoded, true);
    TTextReader backReader(back, limits);
    TStringSink plain;
    EXPECT_TRUE(DecodeStream(backReader, decrypt, plain, jobs, limits).Plausible());
    EXPECT_TRUE(plain.Bytes == text);
  }
}

// A file cut short while it is read (the bytes before a chunk's end are gone
// by the time a thread reads them) fails the stream instead of coding less.
TEST(Stream, AFileCutShortWhileReadFails) {
  class TShrinking final : public TByteSource {
   public:
    std::size_t Read(char*, std::size_t) override { return 0; }
    bool ReadsAtAnyPlace() const noexcept override { return true; }
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
      // The ends of the chunks are there, the bytes before them not.
      if (offset % 1000 < 500 || offset >= 5000) return 0;
      std::fill_n(buffer, size, '\n');
      return size;
    }
  } source;
  const TLineCoder encrypt(AlgorithmInfo(0).CipherClass(), "pw", TDirection::Encrypt);
  for (const unsigned jobs : {0u, 2u}) {
    TTextReader reader(source, {.Bytes = 1000});
    TStringSink sink;
    EXPECT_THROW(EncodeStream(reader, encrypt, 0, sink, jobs, {.Bytes = 1000}), Exception) << jobs;
  }
}

// Chunks double beyond 8 threads and grow no further, since every thread
// holds a few chunks' worth of buffers.
// Chunks grow once beyond eight threads, and shrink beyond 16, so that the
// threads' buffers together stay those of 16 (down to chunks of 16 KiB).
TEST(Stream, ChunksGrowOnceBeyondEightThreadsAndShrinkBeyondSixteen) {
  const std::size_t standard = TChunkLimits{}.Bytes;
  for (const unsigned jobs : {1u, 8u}) EXPECT_EQ(ChunkLimitsFor(jobs).Bytes, standard) << jobs;
  for (const unsigned jobs : {9u, 15u, 16u}) EXPECT_EQ(ChunkLimitsFor(jobs).Bytes, 2 * standard) << jobs;
  for (const unsigned jobs : {17u, 32u, 64u, 100u}) {
    EXPECT_LE(jobs * ChunkLimitsFor(jobs).Bytes, 16 * 2 * standard) << jobs;
    EXPECT_GT(jobs * ChunkLimitsFor(jobs).Bytes, 15 * 2 * standard) << jobs;
  }
  EXPECT_EQ(ChunkLimitsFor(1024).Bytes, std::size_t{16} << 10);
  EXPECT_EQ(ChunkLimitsFor(1024).Pending, TChunkLimits{}.Pending);
}

#if defined(__linux__)
std::size_t ThreadCount() {
  const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Keeps the most threads the process had at any write.
struct TThreadCountingSink final : TByteSink {
  void Write(std::string_view bytes) override {
    Bytes.append(bytes);
    Threads = std::max(Threads, ThreadCount());
  }
  std::string Bytes;
  std::size_t Threads = 0;
};

// Bound to one core, one job is coded by the calling thread itself: a worker
// would only take turns with it there. With two cores a worker runs beside it.
TEST(Stream, OneJobOnOneCoreStartsNoWorker) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "needs two processors";
  const std::string text = Texts().back();
  const TLineCoder encrypt(AlgorithmInfo(1).CipherClass(), "Kern", TDirection::Encrypt, nullptr, 1);
  for (const int cores : {1, 2}) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; taken < cores; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &some);
        ++taken;
      }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
    const std::size_t before = ThreadCount();
    TStringSource source(text, false);
    TTextReader reader(source, {.Bytes = 64});
    TThreadCountingSink sink;
    EncodeStream(reader, encrypt, 1, sink, 1, {.Bytes = 64});
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(sink.Bytes, WholeEncode(text, 1, "Kern"));
    if (cores == 1) {
      EXPECT_EQ(sink.Threads, before);
    } else {
      EXPECT_GT(sink.Threads, before);
    }
  }
}

// Workers start as chunks come for them: a text of one chunk starts one,
// whatever the number of jobs, and no text starts more than the jobs.
TEST(Stream, WorkersStartAsChunksComeForThem) {
  const std::string text = Texts().back();
  const TLineCoder encrypt(AlgorithmInfo(3).CipherClass(), "Kern", TDirection::Encrypt, nullptr, 1);
  for (const std::size_t chunk : {text.size() + 1, std::size_t{64}}) {
    SCOPED_TRACE(chunk);
    const std::size_t before = ThreadCount();
    TStringSource source(text, true);
    TTextReader reader(source, {.Bytes = chunk});
    TThreadCountingSink sink;
    EncodeStream(reader, encrypt, 3, sink, 4, {.Bytes = chunk});
    EXPECT_EQ(sink.Bytes, WholeEncode(text, 3, "Kern"));
    EXPECT_GT(sink.Threads, before);
    EXPECT_LE(sink.Threads, before + (chunk > text.size() ? 1 : 4));
  }
}
#endif

}  // namespace
