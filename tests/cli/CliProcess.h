// CliProcess.h - runs the vestrane-cli program: on pipes (standard input,
// output, error and a passphrase descriptor 3) in a new session without a
// controlling terminal, or on a pseudo-terminal that answers its prompts.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vestrane::testcli {

struct TResult {
  int Status = -1;  // exit status, or -1 when the program did not exit normally
  long MaxRssKb = 0;  // peak resident set of the program (RunCli only)
  std::string Out;
  std::string Err;
};

// A pipe whose ends sit above the standard descriptors and close on exec.
struct TPipe {
  int Read = -1, Write = -1;
  TPipe() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    Read = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
    Write = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    ::close(fds[0]);
    ::close(fds[1]);
  }
  ~TPipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (Read >= 0) ::close(Read);
    Read = -1;
  }
  void CloseWrite() {
    if (Write >= 0) ::close(Write);
    Write = -1;
  }
};

inline std::vector<char*> Argv(const std::vector<std::string>& args) {
  static std::string program = VESTRANE_CLI;
  std::vector<char*> argv{program.data()};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Waits for the program; maxRssKb receives its peak resident set in KiB.
inline int ExitStatus(pid_t pid, long* maxRssKb = nullptr) {
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return -1;
  }
  if (maxRssKb != nullptr) *maxRssKb = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program with stdin bytes and, when given, passphrase bytes on descriptor 3.
inline TResult RunCli(const std::vector<std::string>& args, const std::string& in = "",
                      const std::optional<std::string>& fd3 = std::nullopt) {
  ::signal(SIGPIPE, SIG_IGN);
  TPipe input, output, error, passphrase;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.Read, 0);
  posix_spawn_file_actions_adddup2(&actions, output.Write, 1);
  posix_spawn_file_actions_adddup2(&actions, error.Write, 2);
  if (fd3) posix_spawn_file_actions_adddup2(&actions, passphrase.Read, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // no controlling terminal
  pid_t pid = -1;
  std::vector<char*> argv = Argv(args);
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) throw std::runtime_error("posix_spawn failed");
  input.CloseRead();
  output.CloseWrite();
  error.CloseWrite();
  passphrase.CloseRead();
  // The program may read one descriptor while the other is full: a write
  // must never block.
  for (int fd : {input.Write, passphrase.Write}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  TResult r;
  std::size_t inDone = 0, fd3Done = 0;
  if (!fd3) passphrase.CloseWrite();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (output.Read >= 0 || error.Read >= 0) {
    std::vector<pollfd> fds;
    if (input.Write >= 0) fds.push_back({input.Write, POLLOUT, 0});
    if (passphrase.Write >= 0) fds.push_back({passphrase.Write, POLLOUT, 0});
    if (output.Read >= 0) fds.push_back({output.Read, POLLIN, 0});
    if (error.Read >= 0) fds.push_back({error.Read, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      auto feed = [&](TPipe& pipe, const std::string& data, std::size_t& done) {
        const ssize_t n = data.size() > done ? ::write(pipe.Write, data.data() + done, data.size() - done) : 0;
        if (n > 0) done += static_cast<std::size_t>(n);
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || done == data.size()) pipe.CloseWrite();
      };
      auto drain = [&](TPipe& pipe, std::string& into) {
        char buffer[65536];
        const ssize_t n = ::read(pipe.Read, buffer, sizeof buffer);
        if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
        if (n == 0 || (n < 0 && errno != EINTR)) pipe.CloseRead();
      };
      if (p.fd == input.Write)
        feed(input, in, inDone);
      else if (p.fd == passphrase.Write)
        feed(passphrase, *fd3, fd3Done);
      else if (p.fd == output.Read)
        drain(output, r.Out);
      else if (p.fd == error.Read)
        drain(error, r.Err);
    }
  }
  r.Status = ExitStatus(pid, &r.MaxRssKb);
  return r;
}

// Runs the program on a pseudo-terminal; each time a prompt ends with ": "
// the next answer is typed with Enter. Out holds everything the terminal showed.
inline TResult RunOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& answers) {
  std::vector<char*> argv = Argv(args);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  TResult r;
  std::size_t answered = 0, seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 1000) < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (p.revents == 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has exited
    r.Out.append(buffer, static_cast<std::size_t>(n));
    const std::size_t prompt = r.Out.find(": ", seen);
    if (prompt != std::string::npos && answered < answers.size()) {
      seen = prompt + 2;
      const std::string line = answers[answered++] + "\r";
      if (::write(master, line.data(), line.size()) < 0) break;
    }
  }
  ::close(master);
  r.Status = ExitStatus(pid);
  return r;
}

}  // namespace vestrane::testcli
