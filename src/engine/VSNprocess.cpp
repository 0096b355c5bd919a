// VSNprocess.cpp - process hardening and the cleanup of ending signals (POSIX).
#include "engine/VSNprocess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace vestrane {
namespace {

// What a signal handler may touch: plain slots, published through atomics.
constexpr int kSlots = 16;
constexpr std::size_t kNameMax = 256;
struct TSlot {
  std::atomic<int> State{0};  // 0 free, 1 being filled, 2 in use
  int DirFd = -1;
  char Name[kNameMax] = {};
};
TSlot gSlots[kSlots];

std::atomic<int> gTerminalFd{-1};
struct termios gTerminalSaved {};

bool gClosedAtStart[3] = {false, false, false};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VSN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VSN_SANITIZED 1
#endif
#endif

// Signals whose default action ends the process. The crashing ones are left
// to the sanitizers in their builds, which report them.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU,
#if !defined(VSN_SANITIZED)
    SIGSEGV, SIGBUS, SIGFPE,  SIGILL,  SIGABRT, SIGTRAP, SIGSYS,
#endif
};

void CleanUp() noexcept {
  const int terminal = gTerminalFd.load();
  if (terminal >= 0) ::tcsetattr(terminal, TCSANOW, &gTerminalSaved);
  for (TSlot& slot : gSlots) {
    if (slot.State.load() == 2) ::unlinkat(slot.DirFd, slot.Name, 0);
  }
}

extern "C" void CleanUpAndReraise(int signal) {
  const int saved = errno;
  CleanUp();
  // The signal is blocked while this runs: it ends the process with its
  // default action once the handler returns (a crash by repeating the fault).
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
  errno = saved;
}

}  // namespace

void HardenProcess() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    gClosedAtStart[fd] = true;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      // Without /dev/null nothing keeps the number from a file opened later.
      ::_exit(125);
    }
  }

#if defined(__linux__)
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
  const struct rlimit none { 0, 0 };
  ::setrlimit(RLIMIT_CORE, &none);

  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = CleanUpAndReraise;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndingSignals) {
    struct sigaction previous {};
    ::sigaction(signal, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) ::sigaction(signal, &action, nullptr);
  }
}

bool WasClosedAtStart(int fd) noexcept {
  return fd >= 0 && fd <= 2 && gClosedAtStart[fd];
}

int RegisterTemporary(int dirFd, const char* name) noexcept {
  const std::size_t length = std::strlen(name);
  if (length >= kNameMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!gSlots[i].State.compare_exchange_strong(expected, 1)) continue;
    gSlots[i].DirFd = dirFd;
    std::memcpy(gSlots[i].Name, name, length + 1);
    gSlots[i].State.store(2);
    return i;
  }
  return -1;
}

void UnregisterTemporary(int handle) noexcept {
  if (handle >= 0 && handle < kSlots) gSlots[handle].State.store(0);
}

void RegisterTerminal(int fd, const struct termios& saved) noexcept {
  gTerminalFd.store(-1);
  gTerminalSaved = saved;
  gTerminalFd.store(fd);
}

void UnregisterTerminal() noexcept {
  gTerminalFd.store(-1);
}

}  // namespace vestrane
