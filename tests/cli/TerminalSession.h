// TerminalSession.h - vestrane-cli on a pseudo-terminal of its own, driven
// as a person would: wait until the screen shows something, then type. The
// passphrase comes on descriptor 3; the environment is the test's with the
// given changes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CliProcess.h"

namespace vestrane::testcli {

class TTerminalSession {
 public:
  // Starts the program with args; each change is "NAME=value" or "NAME" (removed).
  TTerminalSession(const std::vector<std::string>& args, const std::string& passphrase,
                   const std::vector<std::string>& environment) {
    std::vector<char*> argv = Argv(args);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      ::close(fds[1]);
      ::dup2(fds[0], 3);
      if (fds[0] != 3) ::close(fds[0]);
      for (const std::string& change : environment) {
        const std::size_t equals = change.find('=');
        if (equals == std::string::npos) {
          ::unsetenv(change.c_str());
        } else {
          ::setenv(change.substr(0, equals).c_str(), change.c_str() + equals + 1, 1);
        }
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[0]);
    const std::string line = passphrase + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fds[1], line.data(), line.size());
    ::close(fds[1]);
  }
  ~TTerminalSession() {
    if (pid_ > 0 && status_ == kRunning) {
      ::kill(pid_, SIGKILL);
      Finish();
    }
    if (master_ >= 0) ::close(master_);
  }
  TTerminalSession(const TTerminalSession&) = delete;
  TTerminalSession& operator=(const TTerminalSession&) = delete;

  // Reads the screen until it shows text after what was seen before; false
  // when it does not within the time.
  bool WaitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::size_t found = screen_.find(text, seen_);
      if (found != std::string::npos) {
        seen_ = found + text.size();
        return true;
      }
      if (!ReadSome(deadline)) return false;
    }
  }
  void Type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("typing failed");
    }
  }
  // Reads what is left on the screen and returns the exit status (-1: ended
  // otherwise or not within the time, then killed).
  int Finish(std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (ReadSome(deadline)) {
    }
    if (status_ == kRunning) {
      // The terminal closed: the program is ending; else its time is up.
      const bool ended = master_ < 0;
      if (!ended) ::kill(pid_, SIGKILL);
      const int status = ExitStatus(pid_);
      status_ = ended ? status : -1;
    }
    return status_;
  }
  const std::string& Screen() const { return screen_; }

 private:
  static constexpr int kRunning = -2;

  // False at the end of the output (the program and all it started have
  // closed the terminal) or at the deadline.
  bool ReadSome(std::chrono::steady_clock::time_point deadline) {
    if (master_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) return true;
      ::close(master_);
      master_ = -1;
      return false;
    }
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = kRunning;
  std::string screen_;
  std::size_t seen_ = 0;
};

}  // namespace vestrane::testcli
