// VSNterminal.cpp - hidden input on /dev/tty (POSIX termios).
#include "cli/VSNterminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "engine/VSNprocess.h"

namespace vestrane::cli {
namespace {

// The terminal while echo is off, for the handlers of job control: a stop
// (Ctrl+Z) restores the terminal's settings, the continue hides the input again.
volatile std::sig_atomic_t gFd = -1;
struct termios gSaved {};
struct termios gHidden {};

extern "C" void Resume(int);

void Handle(int signal, void (*handler)(int), struct sigaction* previous = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, previous);
}

extern "C" void Suspend(int) {
  const int saved = errno;
  if (gFd >= 0) ::tcsetattr(gFd, TCSANOW, &gSaved);
  // Stops with the default action once this handler returns.
  Handle(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  errno = saved;
}

extern "C" void Resume(int) {
  const int saved = errno;
  if (gFd >= 0) {
    ::tcsetattr(gFd, TCSANOW, &gHidden);
    Handle(SIGTSTP, Suspend);
  }
  errno = saved;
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
    struct sigaction previousStop {};
    struct sigaction previousContinue {};
    if (isTerminal) {
      // An ending signal restores the terminal (see HardenProcess).
      RegisterTerminal(fd, saved);
      gSaved = saved;
      gHidden = saved;
      gHidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
      gHidden.c_lflag |= ICANON;
      gFd = fd;
      Handle(SIGTSTP, Suspend, &previousStop);
      if (previousStop.sa_handler == SIG_IGN) ::sigaction(SIGTSTP, &previousStop, nullptr);  // no job control
      Handle(SIGCONT, Resume, &previousContinue);
      ::tcsetattr(fd, TCSAFLUSH, &gHidden);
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
      gFd = -1;
      ::sigaction(SIGTSTP, &previousStop, nullptr);
      ::sigaction(SIGCONT, &previousContinue, nullptr);
      ::tcsetattr(fd, TCSAFLUSH, &saved);
      UnregisterTerminal();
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
