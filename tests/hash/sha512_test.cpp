// SHA-512: known digests fed at once and in pieces, and the object's states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestAccess.h"
#include "TestUtil.h"
#include "VectorFile.h"
#include "hash/VSNsha512.h"

using namespace vestrane;
using testutil::MessageOf;
using testutil::ToHex;

namespace {

// The message is raw bytes and may hold zeros; the digest is hex text, compared as it stands with
// ToHex.
struct Vector {
  std::string message;
  std::string digest;
};

// A record gives its message in one of three forms, tried in this order: a computed pattern,
// literal text, or one repeated character.
std::vector<Vector> LoadVectors() {
  std::vector<Vector> vectors;
  for (const auto& r : testutil::ReadVectorFile(VESTRANE_TEST_DATA "/sha512.vec")) {
    std::string message;
    if (r.count("Pattern")) {
      const std::size_t n = std::stoul(r.at("Pattern"));
      message.assign(n, '\0');
      // Gives 3, 10, 17 and so on, wrapping at 256: byte 37 is 262 - 256 = 6.
      for (std::size_t i = 0; i < n; ++i) message[i] = static_cast<char>((7 * i + 3) % 256);
    } else if (r.count("Text")) {
      message = r.at("Text");
    } else {
      const std::string& repeat = r.at("Repeat");  // "a <count>"
      // The character is at index 0 and the count starts at index 2, so "a 5" becomes "aaaaa".
      message.assign(std::stoul(repeat.substr(2)), repeat[0]);
    }
    vectors.push_back({message, r.at("Digest")});
  }
  return vectors;
}

// Feeds the message in the given piece sizes, used in turn and over again; no pieces means one
// call. Sizes must not all be zero, or the loop would never end. An empty message gets no Feed at
// all, only Start and Finish.
std::string Digest(const std::string& message, const std::vector<std::size_t>& pieces) {
  TVSN_sha512 h(nullptr);
  h.Start();
  std::size_t offset = 0;
  for (std::size_t i = 0; offset < message.size(); ++i) {
    // The last piece is cut to what is left: 300 bytes in pieces of 100 and 144 go in as 100, 144
    // and 56.
    const std::size_t n = pieces.empty() ? message.size() : std::min(pieces[i % pieces.size()], message.size() - offset);
    h.Feed(message.data() + offset, static_cast<std::uint32_t>(n));
    offset += n;
  }
  std::uint8_t digest[64];
  h.Finish(digest);
  return ToHex(digest, 64);
}

}  // namespace

TEST(Sha512, KnownDigestsAtOnceAndInPieces) {
  const std::vector<Vector> vectors = LoadVectors();
  ASSERT_GE(vectors.size(), 14u);
  // Chosen around the 128-byte block: one byte short of it, exactly one, and 100 then 144, where
  // 28 bytes fill the begun block and 116 stay buffered.
  const std::vector<std::vector<std::size_t>> splits = {{}, {1}, {127}, {128}, {100, 144}, {1, 127, 128, 100, 144}};
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.message.size());
    for (const auto& split : splits) {
      // Only the pure one-byte split is left out; long messages still go through the mixed one.
      if (v.message.size() > 5000 && split.size() == 1 && split[0] == 1) continue;  // a million one-byte calls
      EXPECT_EQ(Digest(v.message, split), v.digest);
    }
  }
}

TEST(Sha512, ClassFactsAndSelfTest) {
  const TVSN_hashclass& ref = HashClass<TVSN_sha512>();
  EXPECT_EQ(ref.Id(), 30);
  EXPECT_EQ(ref.Algorithm(), "SHA512");
  EXPECT_EQ(ref.HashSize(), 512);
  EXPECT_TRUE(ref.RunSelfTest());
  TVSN_sha512 h(nullptr);
  // The digest size is fixed, so the request is ignored without an error.
  h.SetHashSize(1);
  EXPECT_EQ(h.HashSize(), 512);
}

TEST(Sha512, StatesAfterFinishAndWipe) {
  TVSN_sha512 h(nullptr);
  const auto raises = [&](auto&& f) { return MessageOf<EVSN_hash>(f) == "Hash not initialized"; };
  std::uint8_t digest[64];
  EXPECT_TRUE(raises([&] { h.Feed("", 0); }));  // even zero bytes
  EXPECT_TRUE(raises([&] { h.Finish(digest); }));

  h.Start();
  h.FeedText("");
  EXPECT_EQ(TestAccess::BitCountLow(h), 0u);
  h.FeedText(std::string(200, 'x'));
  // Of 200 bytes, 128 went through as a block and 72 wait in the buffer; the count covers all of
  // them, 200 * 8 = 1600 bits.
  EXPECT_EQ(TestAccess::BufferUsed(h), 72u);
  EXPECT_EQ(TestAccess::BitCountLow(h), 1600u);
  h.Finish(digest);

  // Finish leaves nothing of the message behind: counters, chain state and buffer are all zero,
  // and a new Start is needed.
  EXPECT_FALSE(h.IsInitialized());
  EXPECT_EQ(TestAccess::BitCountHigh(h), 0u);
  EXPECT_EQ(TestAccess::BitCountLow(h), 0u);
  EXPECT_EQ(TestAccess::BufferUsed(h), 0u);
  for (auto w : TestAccess::ChainState(h)) EXPECT_EQ(w, 0u);
  for (auto b : TestAccess::MessageBlock(h)) EXPECT_EQ(b, 0u);
  EXPECT_TRUE(raises([&] { h.Feed("a", 1); }));
  EXPECT_TRUE(raises([&] { h.Finish(digest); }));  // a second Finish without Start

  h.Start();
  h.FeedText("abc");
  h.Start();  // starts over
  h.Finish(digest);
  // These are the first 8 bytes of the empty message's digest, so the second Start dropped "abc".
  EXPECT_EQ(ToHex(digest, 8), "cf83e1357eefb8bd");
}

TEST(Sha512, BitCountCarriesIntoTheHighWord) {
  TVSN_sha512 h(nullptr);
  h.Start();
  // Set directly, since nobody can feed 2^61 bytes. The low word is 2^64 - 8; two bytes add 16
  // bits, which makes 2^64 + 8: high word 1, low word 8.
  TestAccess::BitCountLow(h) = ~std::uint64_t{0} - 7;
  h.Feed("ab", 2);
  EXPECT_EQ(TestAccess::BitCountHigh(h), 1u);
  EXPECT_EQ(TestAccess::BitCountLow(h), 8u);
}
