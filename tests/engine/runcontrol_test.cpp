// Progress and cancellation of long runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/VSNengine.h"

using namespace vestrane;

namespace {

// Runs the engine over 40000 generated lines under a TRunControl and checks both what the
// callbacks see and what the document holds afterwards. ManyLines builds the input, and each test
// sets Jobs and one callback, then calls EncodeDocument or DecodeDocument. An untouched copy, or
// one encoded with a single job, serves as the reference.
TMemoryDocument ManyLines(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
  return TMemoryDocument::FromText(text);
}

}  // namespace

TEST(RunControl, ProgressRisesToTheTotalAndTheResultIsUnchanged) {
  const TMemoryDocument plain = ManyLines(40000);
  TMemoryDocument expected = plain;
  EncodeDocument(expected, 1, "pw", nullptr, TRunControl::WithJobs(1));

  std::vector<std::pair<std::size_t, std::size_t>> reports;
  TRunControl control;
  control.Jobs = 2;
  control.Progress = [&](std::size_t done, std::size_t total) { reports.emplace_back(done, total); };
  TMemoryDocument doc = plain;
  EncodeDocument(doc, 1, "pw", nullptr, control);
  EXPECT_EQ(doc, expected);
  ASSERT_GE(reports.size(), 2u);
  // Strictly greater, so a repeated or out-of-order count fails even with two jobs.
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first);
  EXPECT_EQ(reports.back(), std::make_pair(std::size_t{40000}, std::size_t{40000}));
}

TEST(RunControl, CancellationStopsBetweenBatches) {
  TMemoryDocument doc = ManyLines(40000);
  int asked = 0;
  TRunControl control;
  control.Jobs = 1;
  control.Cancelled = [&] { return ++asked > 1; };
  EXPECT_THROW(DecodeDocument(doc, 0, "pw", nullptr, control), ERunCancelled);
  EXPECT_EQ(asked, 2);

  // Encoding builds its result beside the document: stopped, it changed nothing.
  const TMemoryDocument plain = ManyLines(40000);
  doc = plain;
  // The callback holds asked by reference: left at 2, its first answer would already be true and
  // the count would end at 3.
  asked = 0;
  control.Jobs = 3;
  EXPECT_THROW(EncodeDocument(doc, 0, "pw", nullptr, control), ERunCancelled);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(doc, plain);
}
