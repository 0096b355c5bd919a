// VSNstrength.cpp - the passphrase estimate through libzxcvbn.
#include "engine/strength/VSNstrength.h"

#include <zxcvbn.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/VSNsecretmemory.h"
#include "framework/VSNwipe.h"

namespace vestrane {
namespace {

struct TUnit {
  double Seconds;
  const char* One;
  const char* Many;
};

constexpr double kMinute = 60, kHour = 3600, kDay = 86400, kYear = 365.25 * kDay, kMonth = kYear / 12;
constexpr TUnit kUnits[] = {
    {1, "Sekunde", "Sekunden"}, {kMinute, "Minute", "Minuten"}, {kHour, "Stunde", "Stunden"},
    {kDay, "Tag", "Tage"},       {kMonth, "Monat", "Monate"},    {kYear, "Jahr", "Jahre"},
};
// Where a unit gives way to the next: 60 seconds, 60 minutes, 24 hours, a
// month of days, 12 months.
constexpr double kLimits[] = {60, 60, 24, kMonth / kDay, 12};

}  // namespace

TStrengthEstimate EstimateStrength(std::string_view passphrase) {
  // zxcvbn reads a NUL-terminated string: a copy in secret memory, sized
  // once so that it never moves. A NUL byte inside the passphrase ends what
  // zxcvbn sees, which can only make the estimate lower.
  std::vector<char, TSecretAllocator<char>> copy(passphrase.size() + 1, '\0');
  for (std::size_t i = 0; i < passphrase.size(); ++i) copy[i] = passphrase[i];
  // No match details are asked for, so zxcvbn keeps no results to free; its
  // working copies (the passphrase in lower case, with letters for digits)
  // stand in its dead frames.
  const double bits = ZxcvbnMatch(copy.data(), nullptr, nullptr);
  SecureZero(copy.data(), copy.size());
  WipeStackAndRegisters();

  TStrengthEstimate estimate;
  estimate.Log10Guesses = bits * std::log10(2.0);
  estimate.Seconds = std::pow(10.0, estimate.Log10Guesses) / kGuessesPerSecond;
  return estimate;
}

TCrackTime RoundCrackTime(double seconds) {
  if (seconds < 0.5) return {};
  std::size_t unit = 0;
  double count = std::round(seconds);
  // The largest unit of which the time makes at least one, counted after
  // rounding, so that 59.6 seconds read "etwa 1 Minute".
  while (unit + 1 < std::size(kUnits) && count >= kLimits[unit]) {
    ++unit;
    count = std::round(seconds / kUnits[unit].Seconds);
  }
  if (unit + 1 == std::size(kUnits) && count > 1000) return {TCrackTime::MoreThan1000Years};
  return {TCrackTime::About, static_cast<TCrackTime::TUnit>(unit), count};
}

std::string CrackTimeText(double seconds) {
  const TCrackTime time = RoundCrackTime(seconds);
  if (time.Kind == TCrackTime::LessThanASecond) return "weniger als eine Sekunde";
  if (time.Kind == TCrackTime::MoreThan1000Years) return "mehr als 1000 Jahre";
  const TUnit& unit = kUnits[time.Unit];
  char text[64];
  std::snprintf(text, sizeof text, "etwa %.0f %s", time.Count, time.Count == 1 ? unit.One : unit.Many);
  return text;
}

std::string WeakPassphraseWarning(const TStrengthEstimate& estimate) {
  return "Warnung: Das Passwort ist schwach. Ein Angreifer mit einer Grafikkarte (10^10 Versuche pro Sekunde) "
         "errät es in " +
         CrackTimeText(estimate.Seconds) + ".";
}

std::string WeakPassphraseQuestion(const TStrengthEstimate& estimate) {
  return "Das Passwort ist schwach: Ein Angreifer mit einer Grafikkarte errät es in " +
         CrackTimeText(estimate.Seconds) + ".\n\nTrotzdem verschlüsseln?";
}

}  // namespace vestrane
