// What HardenProcess leaves the process with, seen from inside a fresh one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/VSNprocess.h"

using namespace vestrane;

namespace {

// Closes standard input, hardens the process and exits with one bit set for
// each check that fails.
[[noreturn]] void HardenAndCheck() {
  ::close(0);
  HardenProcess();
  int failed = 0;
  struct stat in {
  }, null{};
  if (::fstat(0, &in) != 0 || ::stat("/dev/null", &null) != 0 || !S_ISCHR(in.st_mode) || in.st_rdev != null.st_rdev ||
      (::fcntl(0, F_GETFL) & O_ACCMODE) != O_RDONLY) {
    failed |= 1;
  }
  if (!WasClosedAtStart(0) || WasClosedAtStart(1) || WasClosedAtStart(2)) failed |= 2;
  if (::prctl(PR_GET_DUMPABLE) != 0) failed |= 4;
  struct rlimit core {};
  if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) failed |= 8;
  struct sigaction fsize {};
  if (::sigaction(SIGXFSZ, nullptr, &fsize) != 0 || fsize.sa_handler != SIG_IGN) failed |= 16;
  std::_Exit(failed);
}

TEST(Process, HardeningClosesTheHolesBeforeAnythingElse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(HardenAndCheck(), testing::ExitedWithCode(0), "");
}

// A signal ignored by whoever started the program (nohup) stays ignored.
TEST(Process, IgnoredSignalsStayIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        HardenProcess();
        ::raise(SIGHUP);
        struct sigaction term {};
        ::sigaction(SIGTERM, nullptr, &term);
        std::_Exit(term.sa_handler == SIG_DFL || term.sa_handler == SIG_IGN ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
