// Many lines under one key, on one and on several threads, against the
// per-line routine that keys a fresh cipher object for every line.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <atomic>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/FailingCipher.h"
#include "engine/U_ciphers.h"
#include "engine/VSNlinecoder.h"
#include "engine/VSNparallel.h"

using namespace vestrane;
using testutil::FailingCipher;

namespace {

std::vector<std::string> RaggedLines(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> lines(count);
  for (std::string& line : lines) {
    const unsigned kind = rng() % 20;
    line.resize(kind == 0 ? 0 : kind == 1 ? 2000 + rng() % 3000 : rng() % 161);
    for (char& ch : line) ch = static_cast<char>(rng());
  }
  return lines;
}

}  // namespace

TEST(LineCoder, RefusesACipherThatIsNoBlockCipherAndLeavesNoObject) {
  TComponent owner;
  FailingCipher::wipes = 0;
  EXPECT_THROW(TLineCoder(CipherClass<FailingCipher>(), "pw", TDirection::Encrypt, &owner), EVSN_cipher);
  EXPECT_EQ(FailingCipher::live, 0);
  EXPECT_GE(FailingCipher::wipes, 1);
  EXPECT_EQ(owner.ComponentCount(), 0u);

  // A coder's own object goes with the coder, also from its owner.
  {
    const TLineCoder coder(AlgorithmInfo(0).CipherClass(), "pw", TDirection::Encrypt, &owner, 1);
    EXPECT_EQ(owner.ComponentCount(), 1u);
  }
  EXPECT_EQ(owner.ComponentCount(), 0u);
}

TEST(LineCoder, EqualsTheFreshObjectPerLineOnAnyNumberOfThreads) {
  const std::vector<std::string> plain = RaggedLines(1500, 5);
  for (int algorithm = 0; algorithm < kAlgorithmCount; ++algorithm) {
    const TVSN_cipherclass& cipher = AlgorithmInfo(algorithm).CipherClass();
    SCOPED_TRACE(cipher.Algorithm());
    std::vector<std::string> expected;
    for (const std::string& line : plain) expected.push_back(EncryptLine(cipher, "Pass\xe4wort", line));
    for (unsigned jobs : {1u, 3u, 0u}) {
      SCOPED_TRACE(jobs);
      std::vector<std::string> lines = plain;
      TLineCoder(cipher, "Pass\xe4wort", TDirection::Encrypt, nullptr, jobs).Process(lines);
      ASSERT_EQ(lines, expected);
      TLineCoder(cipher, "Pass\xe4wort", TDirection::Decrypt, nullptr, jobs).Process(lines);
      ASSERT_EQ(lines, plain);
    }
  }
}

// Enough lines for chunks of thousands and, with three lines of 1.5 MB
// among them, chunks the encoder hands to the kernel in several runs: lines
// in strings, and lines located one by one as a document in memory does it.
TEST(LineCoder, ListedLinesInLargeChunksEqualThePerLineRoutine) {
  std::vector<std::string> plain = RaggedLines(40000, 9);
  for (std::size_t at : {100u, 101u, 350u}) plain[at].assign(1500000 + at, static_cast<char>(at));
  const TVSN_cipherclass& cipher = AlgorithmInfo(3).CipherClass();
  std::vector<std::string> expected;
  for (const std::string& line : plain) expected.push_back(EncryptLine(cipher, "pw", line));
  for (unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> strings = plain;
    TLineCoder(cipher, "pw", TDirection::Encrypt, nullptr, jobs).Process(strings);
    ASSERT_EQ(strings, expected);
    std::vector<std::string> lines(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) lines[i].resize(expected[i].size(), '?');
    TLineCoder(cipher, "pw", TDirection::Encrypt, nullptr, jobs).Encode(plain.size(), [&](std::size_t i) {
      return TEncodeJob{plain[i].data(), plain[i].size(), lines[i].data()};
    });
    ASSERT_EQ(lines, expected);
    TLineCoder(cipher, "pw", TDirection::Decrypt, nullptr, jobs)
        .Decode(
            lines.size(), [&](std::size_t i) { return TDecodeJob{lines[i].data(), lines[i].size()}; },
            [&](std::size_t i, std::size_t size) { lines[i].resize(size); });
    ASSERT_EQ(lines, plain);
  }
}

TEST(LineCoder, DecryptsMalformedTextLikeThePerLineRoutine) {
  const std::vector<std::string> texts = {"", "QQ==QUJD", "a b c d e", "====", "\xff\xfe\x80!!!!", "QUJDRA"};
  std::vector<std::string> lines = texts;
  TLineCoder(AlgorithmInfo(3).CipherClass(), "x", TDirection::Decrypt).Process(lines);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(lines[i], DecryptLine(AlgorithmInfo(3).CipherClass(), "x", texts[i]));
  }
}

TEST(ParallelChunks, CoversEveryItemOnceAndRethrows) {
  std::vector<std::atomic<int>> seen(10007);
  ParallelChunks(seen.size(), 64, 8, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) ++seen[i];
  });
  for (const auto& s : seen) ASSERT_EQ(s.load(), 1);

  EXPECT_THROW(ParallelChunks(1000, 10, 4,
                              [](std::size_t begin, std::size_t) {
                                if (begin == 500) throw std::runtime_error("chunk failed");
                              }),
               std::runtime_error);
  ParallelChunks(0, 10, 4, [](std::size_t, std::size_t) { FAIL(); });
}

#if defined(__linux__)
// A process restricted to some processors (taskset) counts those; the
// hardware keeps its count.
TEST(ParallelChunks, AvailableCoresFollowTheAffinity) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(AvailableCores(), static_cast<unsigned>(CPU_COUNT(&all)));
  EXPECT_LE(AvailableCores(), HardwareJobs());
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(AvailableCores(), 1u);
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

// The threads are shared: runs from several threads at once, runs started
// within a chunk of another run, and failing runs among them all finish with
// every item covered once.
TEST(ParallelChunks, RunsAtOnceAndWithinEachOtherShareTheThreads) {
  constexpr std::size_t kItems = 3000;
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        std::vector<std::atomic<int>> seen(kItems);
        ParallelChunks(kItems, 100, 3 + t, [&](std::size_t begin, std::size_t end) {
          // Every tenth chunk runs a small run of its own.
          if (begin % 1000 == 0) {
            std::atomic<int> inner{0};
            ParallelChunks(64, 4, 4, [&](std::size_t b, std::size_t e) { inner += static_cast<int>(e - b); });
            if (inner != 64) ++wrong;
          }
          for (std::size_t i = begin; i < end; ++i) ++seen[i];
        });
        for (const auto& s : seen) {
          if (s.load() != 1) ++wrong;
        }
        try {
          ParallelChunks(kItems, 50, 4, [](std::size_t begin, std::size_t) {
            if (begin == 1500) throw std::runtime_error("chunk failed");
          });
          ++wrong;
        } catch (const std::runtime_error&) {
        }
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(wrong.load(), 0);
}
