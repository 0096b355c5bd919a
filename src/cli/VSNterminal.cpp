// VSNterminal.cpp - hidden input on /dev/tty (POSIX termios).
#include "cli/VSNterminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vestrane::cli {
namespace {

// The terminal settings to restore when a signal ends the program while
// echo is off; read by the signal handler.
volatile std::sig_atomic_t gRestoreFd = -1;
struct termios gSaved {};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

extern "C" void RestoreAndReraise(int signal) {
  if (gRestoreFd >= 0) ::tcsetattr(gRestoreFd, TCSANOW, &gSaved);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

class TControllingTerminal final : public TTerminal {
 public:
  bool ReadHidden(std::string_view prompt, TSecret& secret) override {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;

    // Echo goes off before the prompt shows, so nothing typed after it is echoed.
    struct termios saved {};
    const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
    struct sigaction previous[std::size(kSignals)] = {};
    if (isTerminal) {
      gSaved = saved;
      gRestoreFd = fd;
      struct sigaction action {};
      action.sa_handler = RestoreAndReraise;
      sigemptyset(&action.sa_mask);
      for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &previous[i]);
      struct termios hidden = saved;
      hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
      hidden.c_lflag |= ICANON;
      ::tcsetattr(fd, TCSAFLUSH, &hidden);
    }
    WriteAll(fd, prompt);

    secret.Truncate(0);
    char c = 0;
    for (;;) {
      const ssize_t n = ::read(fd, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n' || c == '\r') break;
      secret.Push(c);
    }
    SecureZero(&c, sizeof c);

    if (isTerminal) {
      ::tcsetattr(fd, TCSAFLUSH, &saved);
      gRestoreFd = -1;
      for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    }
    WriteAll(fd, "\n");
    ::close(fd);
    return true;
  }

  bool ReadLine(std::string_view prompt, std::string& line) override {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    WriteAll(fd, prompt);
    line.clear();
    char c = 0;
    bool any = false;
    for (;;) {
      const ssize_t n = ::read(fd, &c, 1);
      if (n < 0 && errno == EINTR) break;  // a signal: the caller decides
      if (n <= 0 || c == '\n' || c == '\r') break;
      any = true;
      line += c;
    }
    ::close(fd);
    return any || !line.empty();
  }
};

}  // namespace

TTerminal& ControllingTerminal() {
  static TControllingTerminal terminal;
  return terminal;
}

}  // namespace vestrane::cli
