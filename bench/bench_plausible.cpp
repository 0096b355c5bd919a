// Benchmarks of the plausibility judgement: how fast it reads, and how well
// it does, as counters: "missed" is the share of wrong-key decodes of a
// line of the given length taken for text (100000 random passphrases over
// the five algorithms), "alarms" the number of lines of a corpus of real
// text (tools/make-corpora.sh) taken for a wrong-key decode.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>

#include "engine/U_ciphers.h"
#include "engine/VSNengine.h"
#include "engine/VSNplausible.h"
#include "engine/VSNtextfile.h"
#include "framework/VSNcpu.h"

namespace {

using namespace vestrane;

const std::string kSentence =
    "Gr\xFC\xDF"
    "e aus M\xFCnchen, wo die Stra\xDF"
    "en voller Schnee sind und es kalt ist.";

void BM_WrongKeyMissed(benchmark::State& state) {
  const std::string plain = kSentence.substr(0, static_cast<std::size_t>(state.range(0)));
  std::array<std::string, kAlgorithmCount> encrypted;
  for (int a = 0; a < kAlgorithmCount; ++a) encrypted[a] = EncryptLine(AlgorithmInfo(a).CipherClass(), "richtig", plain);
  std::mt19937 random(1);
  std::uniform_int_distribution<int> length(8, 16), byte(0x20, 0x7E);
  std::int64_t trials = 0, missed = 0;
  for (auto _ : state) {
    std::string passphrase(static_cast<std::size_t>(length(random)), ' ');
    for (char& c : passphrase) c = static_cast<char>(byte(random));
    const int a = static_cast<int>(trials++ % kAlgorithmCount);
    TPlausibility judgement;
    judgement.AddLine(DecryptLine(AlgorithmInfo(a).CipherClass(), passphrase, encrypted[a]));
    missed += judgement.Plausible();
  }
  state.counters["missed"] = static_cast<double>(missed) / static_cast<double>(trials);
}
BENCHMARK(BM_WrongKeyMissed)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Iterations(100000);

// Every line of a corpus judged alone, and the corpus as one text.
void BM_Corpus(benchmark::State& state, const char* name) {
  const std::filesystem::path path = std::filesystem::path(VESTRANE_CORPORA) / name;
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("no corpus: run tools/install-deps.sh --with-corpora and ctest once");
    return;
  }
  const std::string bytes = ReadFileBytes(path);
  std::int64_t lines = 0, alarms = 0;
  bool whole = false;
  for (auto _ : state) {
    lines = alarms = 0;
    TPlausibility all;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
      const std::string_view line(bytes.data() + at, end - at);
      TPlausibility one;
      one.AddLine(line);
      all.AddLine(line);
      alarms += !one.Plausible();
      ++lines;
      at = end + 1;
    }
    whole = all.Plausible();
    benchmark::DoNotOptimize(whole);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["alarms"] = static_cast<double>(alarms);
  state.counters["whole_plausible"] = whole;
}
BENCHMARK_CAPTURE(BM_Corpus, de_words, "de-words.txt");
BENCHMARK_CAPTURE(BM_Corpus, en_words, "en-words.txt");
BENCHMARK_CAPTURE(BM_Corpus, de_man, "de-man.txt");
BENCHMARK_CAPTURE(BM_Corpus, en_man, "en-man.txt");

// Argument 0 forbids AVX-512 (the portable code), 1 allows what the
// processor has; the label names the code taken.
void UsePath(benchmark::State& state) {
  TCpuFeatures allowed = DetectedCpuFeatures();
  if (state.range(0) == 0) allowed.Avx512 = false;
  RestrictCpuFeatures(allowed);
  state.SetLabel(std::string(PlausibilityPath()));
}

// A large wrong-key decode: uniform random bytes in lines of 80, on the
// path of UsePath.
void BM_RandomText(benchmark::State& state) {
  UsePath(state);
  std::mt19937 random(2);
  std::string bytes(std::size_t{1} << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  for (auto _ : state) {
    TPlausibility judgement;
    for (std::size_t at = 0; at < bytes.size(); at += 80) judgement.AddLine(std::string_view(bytes).substr(at, 80));
    benchmark::DoNotOptimize(judgement.Plausible());
  }
  RestrictCpuFeatures(DetectedCpuFeatures());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_RandomText)->Arg(0)->Arg(1);

// A batch of decoded lines as the command line judges it: 1 MiB of German
// text in lines of 60 bytes with their CR LF breaks, in one call, on the
// path of UsePath.
void BM_DecodedBatch(benchmark::State& state) {
  UsePath(state);
  const std::string_view words =
      "Die Stra\xDF"
      "e f\xFChrt \xFC"
      "ber den Flu\xDF, dort wohnen Menschen. ";
  std::string text;
  std::size_t breaks = 0, next = 0;
  while (text.size() < (std::size_t{1} << 20)) {
    for (std::size_t i = 0; i < 60; ++i) text += words[next++ % words.size()];
    text += "\r\n";
    ++breaks;
  }
  for (auto _ : state) {
    TPlausibility judgement;
    judgement.AddLinesWithBreaks(text, breaks);
    benchmark::DoNotOptimize(judgement.Plausible());
  }
  RestrictCpuFeatures(DetectedCpuFeatures());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DecodedBatch)->Arg(0)->Arg(1);

}  // namespace
