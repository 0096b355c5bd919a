// The self-test gate before the first encryption or decryption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestAccess.h"
#include "ciphers/VSNblowfish.h"
#include "ciphers/VSNmars.h"
#include "ciphers/VSNrijndael.h"
#include "ciphers/VSNserpent.h"
#include "ciphers/VSNtwofish.h"
#include "engine/U_ciphers.h"
#include "engine/VSNengine.h"
#include "engine/VSNselftest.h"
#include "framework/VSNselftestseam.h"
#include "hash/VSNsha512.h"

using namespace vestrane;

namespace {

// One flipped bit of an instance's key schedule (SHA-512: of its starting state).
void FlipSha512(TVSN_sha512& h) { TestAccess::ChainState(h)[0] ^= 1; }
void FlipBlowfish(TVSN_blowfish& c) { TestAccess::PArray(c)[0] ^= 1; }
void FlipTwofish(TVSN_twofish& c) { TestAccess::ExpandedKey(c)[0] ^= 1; }
void FlipSerpent(TVSN_serpent& c) { TestAccess::SubKeys(c)[0][0] ^= 1; }
void FlipRijndael(TVSN_rijndael& c) { TestAccess::RoundKeys(c)[0][0] ^= 1; }
void FlipMars(TVSN_mars& c) { TestAccess::ExpandedKey(c)[0] ^= 1; }

// Breaks the keying numbered Target (from 0) of a self-test run.
template <class C>
struct BreakOne {
  static inline void (*Flip)(C&) = nullptr;
  static inline int Keyings = 0;
  static inline int Target = 0;
  static void Hook(C& instance) {
    if (Keyings++ == Target) Flip(instance);
  }
};

// Breaks each keying of C's self-test in turn and expects each run to fail;
// returns how many keyings the self-test made.
template <class C>
int ExpectEachBrokenKeyingFails(void (*flip)(C&)) {
  using B = BreakOne<C>;
  B::Flip = flip;
  SelfTestBreaker<C> = &B::Hook;
  for (B::Target = 0;; ++B::Target) {
    B::Keyings = 0;
    const bool passed = C::RunSelfTest();
    if (B::Target >= B::Keyings) break;
    EXPECT_FALSE(passed) << C::kAlgorithm << ", keying " << B::Target << " broken";
  }
  SelfTestBreaker<C> = nullptr;
  return B::Keyings;
}

// Breaks every keying of C's self-test (on) or none (off).
template <class C, void (*Flip)(C&)>
void BreakAll(bool on) {
  SelfTestBreaker<C> = on ? Flip : nullptr;
}

struct RecordingSink : TMessageSink {
  std::vector<std::string> messages;
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
};

}  // namespace

TEST(SelfTest, EveryClassPasses) {
  const auto entries = RunAllSelfTests();
  ASSERT_EQ(entries.size(), 1u + kAlgorithmCount);
  EXPECT_EQ(entries[0].ClassName, "TVSN_sha512");
  for (int i = 0; i < kAlgorithmCount; ++i) EXPECT_EQ(entries[1 + i].ClassName, AlgorithmInfo(i).ClassName);
  for (const auto& entry : entries) EXPECT_TRUE(entry.Passed) << entry.ClassName;
  EXPECT_EQ(SelfTestFailureOnce(), "");
}

TEST(SelfTest, AFailureRefusesTheRunAndNamesTheClass) {
  const std::string message = SelfTestFailureMessage("TVSN_serpent");
  EXPECT_NE(message.find("TVSN_serpent"), std::string::npos);
  OverrideSelfTestFailureForTests(message);
  TMemoryDocument doc = TMemoryDocument::FromText("Zeile\r\n");
  const TMemoryDocument before = doc;
  RecordingSink sink;
  const TAction action(kMethodEncode, 2, "", kEncodeCaption, sink);
  EXPECT_FALSE(action.Ready());
  EXPECT_EQ(action.Coder(nullptr, 1), nullptr);
  action.Run(doc);
  OverrideSelfTestFailureForTests(std::nullopt);
  EXPECT_EQ(doc, before);
  ASSERT_EQ(sink.messages.size(), 1u);  // no empty-passphrase warning after the refusal
  EXPECT_EQ(sink.messages[0], message);
}

// Every known answer counts: a self-test whose instance is broken at any one
// of its keyings fails. The counts are the published procedures' (two
// Blowfish vectors, three Twofish chains of 49, three vectors each for
// Serpent, Rijndael and MARS, two SHA-512 messages).
TEST(SelfTest, EachClassFailsWhenAnyOfItsKnownAnswersNoLongerComesOut) {
  EXPECT_EQ(ExpectEachBrokenKeyingFails<TVSN_sha512>(FlipSha512), 2);
  EXPECT_EQ(ExpectEachBrokenKeyingFails<TVSN_blowfish>(FlipBlowfish), 2);
  EXPECT_EQ(ExpectEachBrokenKeyingFails<TVSN_twofish>(FlipTwofish), 3 * 49);
  EXPECT_EQ(ExpectEachBrokenKeyingFails<TVSN_serpent>(FlipSerpent), 3);
  EXPECT_EQ(ExpectEachBrokenKeyingFails<TVSN_rijndael>(FlipRijndael), 3);
  EXPECT_EQ(ExpectEachBrokenKeyingFails<TVSN_mars>(FlipMars), 3);
}

// With one class broken, the run of all self-tests names that class alone.
TEST(SelfTest, AllSelfTestsReportTheBrokenClass) {
  const std::pair<const char*, void (*)(bool)> classes[] = {
      {"TVSN_sha512", &BreakAll<TVSN_sha512, FlipSha512>},       {"TVSN_blowfish", &BreakAll<TVSN_blowfish, FlipBlowfish>},
      {"TVSN_twofish", &BreakAll<TVSN_twofish, FlipTwofish>},    {"TVSN_serpent", &BreakAll<TVSN_serpent, FlipSerpent>},
      {"TVSN_rijndael", &BreakAll<TVSN_rijndael, FlipRijndael>}, {"TVSN_mars", &BreakAll<TVSN_mars, FlipMars>},
  };
  for (const auto& [broken, breakAll] : classes) {
    SCOPED_TRACE(broken);
    breakAll(true);
    const std::vector<TSelfTestEntry> entries = RunAllSelfTests();
    breakAll(false);
    ASSERT_EQ(entries.size(), std::size_t(1 + kAlgorithmCount));  // SHA-512 and every row of the table
    for (const TSelfTestEntry& entry : entries) EXPECT_EQ(entry.Passed, entry.ClassName != broken) << entry.ClassName;
  }
}
