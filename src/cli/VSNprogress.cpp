// VSNprogress.cpp - the progress line.
#include "cli/VSNprogress.h"

#include "cli/VSNi18n.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace vestrane::cli {
namespace {

constexpr auto kFirstAfter = std::chrono::milliseconds(500);
constexpr auto kTerminalEvery = std::chrono::milliseconds(100);
constexpr auto kLinesEvery = std::chrono::milliseconds(500);

// "420.0 MB": decimal units, the decimal point as the language writes it.
std::string Bytes(double bytes) {
  // Each step divides by 1000: 420000000 takes two steps and becomes "420.0 MB". TB is the last
  // unit, so larger values just grow in front of it. Plain bytes have no decimal.
  static const char* const kUnits[] = {"B", "kB", "MB", "GB", "TB"};
  std::size_t unit = 0;
  while (bytes >= 1000 && unit + 1 < std::size(kUnits)) {
    bytes /= 1000;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f %s", bytes, kUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.1f", bytes);
    const std::string_view number = text;
    // The point is sure to be '.', since InitMessages sets only LC_MESSAGES and leaves number
    // formatting to the C locale. The translation then joins the two parts with its own sign.
    const std::size_t point = number.find('.');
    // TRANSLATORS: a size with one decimal, "420.0 MB": %1 the whole part, %2 the tenth, %3 the unit.
    return Tr(N_("%1.%2 %3"), {number.substr(0, point), number.substr(point + 1), kUnits[unit]});
  }
  return text;
}

// "0:07", "12:34", "1:02:03".
std::string Duration(double seconds) {
  // Rounds before splitting, so 59.6 seconds gives "1:00" and never "0:60".
  const auto s = static_cast<long long>(std::llround(seconds));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

// err is kept by reference and the destructor may still write to it, so the stream must outlive
// this object.
TProgress::TProgress(std::ostream& err, bool terminal, std::uint64_t total, TClock::time_point start)
    : err_(err), terminal_(terminal), total_(total), start_(start), last_(start) {}

std::string TProgress::Line(std::uint64_t done, std::uint64_t total, double seconds) {
  // The average since the start, not the current speed; 0 avoids a division by zero when no time
  // has passed.
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::string line;
  if (total > 0) {
    // Capped because done can pass total, for instance when the input grows during the run.
    const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    char percent[16];
    // Rounded down so that 100 % appears only once done has reached total. The fixed width keeps
    // the rest of the line from shifting.
    std::snprintf(percent, sizeof percent, "%3.0f %%", std::floor(100 * share));
    line = std::string(percent) + "  " +
           Tr(N_("%1 of %2"), {Bytes(static_cast<double>(done)), Bytes(static_cast<double>(total))});
  } else {
    line = Bytes(static_cast<double>(done));
  }
  line += "  " + Bytes(rate) + "/s";
  if (total > 0 && rate > 0) {
    // The comparison keeps the unsigned subtraction from wrapping. With 420 MB of 1000 MB done in
    // 10 seconds, 580 MB at 42 MB/s leave "0:14".
    const double left = static_cast<double>(total > done ? total - done : 0) / rate;
    line += "  " + Tr(N_("%1 left"), {Duration(left)});
  }
  return line;
}

void TProgress::Update(std::uint64_t done) {
  const TClock::time_point now = TClock::now();
  if (now - start_ < kFirstAfter) return;
  // The first line is not held back by the interval. Skipped calls leave last_ alone, so frequent
  // calls cannot postpone the next line.
  if (shown_ && now - last_ < (terminal_ ? kTerminalEvery : kLinesEvery)) return;
  last_ = now;
  const std::string line = Line(done, total_, std::chrono::duration<double>(now - start_).count());
  if (terminal_) {
    // Back to the start of the line, the new text, the rest of the old one cleared.
    err_ << '\r' << line << "\x1b[K" << std::flush;
  } else {
    err_ << line << '\n' << std::flush;
  }
  shown_ = true;
}

void TProgress::Finish() {
  if (shown_ && terminal_) err_ << "\r\x1b[K" << std::flush;
  // Makes a second call, such as the destructor's after an explicit Finish, write nothing.
  shown_ = false;
}

}  // namespace vestrane::cli
