// VSNstrength.h - how long a passphrase withstands guessing, estimated with
// zxcvbn (the estimator KeePassXC shows), and the warning both programs give
// for a weak one. A target of its own (vestrane_strength), so that the core
// library stays free of other libraries.
#pragma once

#include <string>
#include <string_view>

namespace vestrane {

// The attacker assumed: a single current graphics card computes about 10^10
// SHA-512 digests a second, and a key is one unsalted SHA-512 of the
// passphrase, so each guess costs one digest.
inline constexpr double kGuessesPerSecond = 1e10;
// A passphrase that falls in less than this is called weak.
inline constexpr double kWeakBelowSeconds = 365.25 * 24 * 3600;

struct TStrengthEstimate {
  double Log10Guesses = 0;  // log10 of the guesses zxcvbn expects an attacker to need
  double Seconds = 0;       // those guesses at kGuessesPerSecond
  bool Weak() const noexcept { return Seconds < kWeakBelowSeconds; }
};

// The estimate for a passphrase as the key is made from it (Windows-1252
// bytes). The estimator works on a copy that is wiped afterwards; zxcvbn's own
// working memory is not wiped.
TStrengthEstimate EstimateStrength(std::string_view passphrase);

// A time rounded to one unit, the largest of which it makes at least one.
struct TCrackTime {
  enum TKind { LessThanASecond, About, MoreThan1000Years };
  enum TUnit { Seconds, Minutes, Hours, Days, Months, Years };
  TKind Kind = LessThanASecond;
  TUnit Unit = Seconds;  // About only
  double Count = 0;      // About only: a whole number of units
};
TCrackTime RoundCrackTime(double seconds);

// The time in words, rounded to one unit: "weniger als eine Sekunde",
// "etwa 3 Minuten", "etwa 20 Tage", "mehr als 1000 Jahre".
std::string CrackTimeText(double seconds);

// The warning of the command line: the estimate and the rate it assumes.
std::string WeakPassphraseWarning(const TStrengthEstimate& estimate);
// The window's question before it encrypts with a weak passphrase.
std::string WeakPassphraseQuestion(const TStrengthEstimate& estimate);

}  // namespace vestrane
