// The passphrase estimate: which side of the one-year line typical
// passphrases fall on, and the time in words.
#include "engine/strength/VSNstrength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vestrane {
namespace {

// Checks the passphrase estimate from guesses to German wording. Parameterised cases pin which
// passphrases count as weak. The plain tests then tie seconds to guesses through
// kGuessesPerSecond, fix the rounding and units of the time text, and check that the warning and
// the question carry that text. The last table runs estimate and wording together.
struct TCase {
  const char* Passphrase;  // Windows-1252 bytes
  bool Weak;
};

class StrengthTest : public ::testing::TestWithParam<TCase> {};

TEST_P(StrengthTest, FallsOnTheExpectedSideOfOneYear) {
  const TStrengthEstimate estimate = EstimateStrength(GetParam().Passphrase);
  EXPECT_EQ(estimate.Weak(), GetParam().Weak) << GetParam().Passphrase << ": " << estimate.Seconds << " s";
  // Ties the flag to the seconds themselves: weak means strictly under 31,557,600 s, so exactly
  // one year is not weak.
  EXPECT_EQ(estimate.Weak(), estimate.Seconds < 365.25 * 86400);
}

// The literal after \xDF is split because a hex escape takes every hex digit that follows, and the
// e of "enwahn" is one.
INSTANTIATE_TEST_SUITE_P(Passphrases, StrengthTest,
                         ::testing::Values(TCase{"", true}, TCase{"sommer2024", true}, TCase{"Passwort", true},
                                           TCase{"hunter2", true}, TCase{"M\xFCller1234", true},
                                           TCase{"correct horse battery staple", false},
                                           TCase{"Xq7#pL2!vR9@mK4$wT8&", false},
                                           TCase{"Gr\xF6\xDF" "enwahn ist sch\xF6n 77", false}));

TEST(Strength, AttackerRateAndScale) {
  // 10^10 guesses a second: 10^12 guesses take 100 seconds.
  const TStrengthEstimate estimate = EstimateStrength("sommer2024");
  // The tolerance is relative, a millionth of the guesses, since a fixed one would not suit
  // numbers of this size.
  EXPECT_NEAR(estimate.Seconds * kGuessesPerSecond, std::pow(10.0, estimate.Log10Guesses),
              1e-6 * std::pow(10.0, estimate.Log10Guesses));
  // The estimate grows with the passphrase.
  EXPECT_LT(EstimateStrength("sommer").Log10Guesses, EstimateStrength("sommer2024 Kx!").Log10Guesses);
}

TEST(Strength, TimeInWords) {
  // Rows sit where rounding changes the unit or wording: 59.6 s rounds to 60 and so reads as 1
  // minute, and 100 days come to about 3.3 months, shown as 3.
  const struct {
    double Seconds;
    const char* Text;
  } cases[] = {
      {0, "weniger als eine Sekunde"},
      {0.49, "weniger als eine Sekunde"},
      {1, "etwa 1 Sekunde"},
      {42, "etwa 42 Sekunden"},
      {59.6, "etwa 1 Minute"},
      {180, "etwa 3 Minuten"},
      {3600 * 5, "etwa 5 Stunden"},
      {86400 * 20, "etwa 20 Tage"},
      {86400, "etwa 1 Tag"},
      {86400 * 100, "etwa 3 Monate"},
      {86400 * 365.25 * 2, "etwa 2 Jahre"},
      {86400 * 365.25 * 5000, "mehr als 1000 Jahre"},
  };
  for (const auto& c : cases) EXPECT_EQ(CrackTimeText(c.Seconds), c.Text) << c.Seconds;
}

TEST(Strength, MessagesNameTheTime) {
  // 10^13 guesses at 10^10 a second take 1000 s, or 16.7 minutes, which rounds to 17.
  const TStrengthEstimate estimate{13, 1000};
  EXPECT_EQ(WeakPassphraseWarning(estimate),
            "Warnung: Das Passwort ist schwach. Ein Angreifer mit einer Grafikkarte (10^10 Versuche pro Sekunde) "
            "errät es in etwa 17 Minuten.");
  // Only the time is looked for, so the question's other wording can change freely.
  EXPECT_NE(WeakPassphraseQuestion(estimate).find("etwa 17 Minuten"), std::string::npos);
}

// Passphrases at the attacker's rate of 10^10 guesses a second: the times
// the warning names for them (with Debian 12's libzxcvbn).
TEST(Strength, PassphrasesFallInTheirNamedTimes) {
  const struct {
    const char* Passphrase;
    const char* Time;
  } cases[] = {
      {"hunter2", "weniger als eine Sekunde"}, {"M\xFCller1234", "etwa 3 Sekunden"},
      {"Sonnenblume7", "etwa 11 Sekunden"},    {"Kx9!mauer", "etwa 24 Sekunden"},
      {"tagundnachtzug", "etwa 4 Stunden"},
  };
  // A failure here can come from the estimate or from the wording; TimeInWords checks the wording
  // alone.
  for (const auto& c : cases) {
    EXPECT_EQ(CrackTimeText(EstimateStrength(c.Passphrase).Seconds), c.Time) << c.Passphrase;
  }
}

}  // namespace
}  // namespace vestrane
