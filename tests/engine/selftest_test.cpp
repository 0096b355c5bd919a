// The self-test gate before the first encryption or decryption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/VSNengine.h"
#include "engine/VSNselftest.h"

using namespace vestrane;

namespace {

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
