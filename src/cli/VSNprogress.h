// VSNprogress.h - how far a long encode or decode is, on one updating line of
// the message stream, as pv and dd status=progress show it.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace vestrane::cli {

class TProgress {
 public:
  // terminal: the line is redrawn in place (carriage return) and removed at
  // the end; otherwise every update is a line of its own. total: the size of
  // the input, 0 when it is not known (a pipe). start: when the run began.
  using TClock = std::chrono::steady_clock;
  TProgress(std::ostream& err, bool terminal, std::uint64_t total, TClock::time_point start = TClock::now());
  ~TProgress() { Finish(); }
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // done bytes of the input are processed. Cheap when nothing is drawn: the
  // line appears half a second after the start and changes at most ten times
  // a second on a terminal, twice a second elsewhere.
  void Update(std::uint64_t done);
  // Removes the line from the terminal (nothing elsewhere), so that what
  // follows stands on a line of its own.
  void Finish();

  // The line for done bytes after seconds: share, bytes, speed and time
  // left when total is known; bytes and speed otherwise.
  static std::string Line(std::uint64_t done, std::uint64_t total, double seconds);

 private:
  std::ostream& err_;
  bool terminal_;
  std::uint64_t total_;
  TClock::time_point start_, last_;
  bool shown_ = false;
};

}  // namespace vestrane::cli
