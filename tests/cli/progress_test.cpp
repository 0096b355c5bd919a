// The progress line of long runs: drawn from the writer's side, in place on a
// terminal and removed at the end, one line per update elsewhere, never on a
// quiet or non-terminal run unless asked for; the bytes written never change.
#include "cli/VSNprogress.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "CliProcess.h"

using namespace vestrane;
using testcli::RunCli;
using testcli::RunOnTerminal;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(Progress, LineShowsShareBytesSpeedAndTimeLeft) {
  EXPECT_EQ(cli::TProgress::Line(420'000'000, 1'000'000'000, 5), " 42 %  420,0 MB von 1,0 GB  84,0 MB/s  noch 0:07");
  EXPECT_EQ(cli::TProgress::Line(2'500'000, 0, 2), "2,5 MB  1,2 MB/s");  // size unknown
  EXPECT_EQ(cli::TProgress::Line(999, 0, 1), "999 B  999 B/s");
  EXPECT_EQ(cli::TProgress::Line(10'000'000, 7'200'000'000, 1), "  0 %  10,0 MB von 7,2 GB  10,0 MB/s  noch 11:59");
  EXPECT_EQ(cli::TProgress::Line(1, 100'000'000'000, 1).substr(0, 4), "  0 ");
  EXPECT_NE(cli::TProgress::Line(1'000'000, 40'000'000'000, 1).find("noch 11:06:39"), std::string::npos);
}

TEST(Progress, DrawsAfterHalfASecondAtMostTenTimesASecondAndEndsClean) {
  const auto started = cli::TProgress::TClock::now();
  std::ostringstream quick;
  {
    cli::TProgress progress(quick, true, 100, started);
    progress.Update(50);  // too early
  }
  EXPECT_EQ(quick.str(), "");

  std::ostringstream terminal;
  {
    cli::TProgress progress(terminal, true, 100, started - 1s);
    progress.Update(10);
    for (int i = 11; i < 100; ++i) progress.Update(i);  // at once: not drawn again
    progress.Finish();
  }
  EXPECT_EQ(terminal.str().rfind("\r 10 %", 0), 0u) << terminal.str();
  EXPECT_EQ(terminal.str().find('\n'), std::string::npos);
  EXPECT_EQ(terminal.str().find("\r", 1), terminal.str().size() - 4);  // the end clears the line
  EXPECT_EQ(terminal.str().substr(terminal.str().size() - 4), "\r\x1b[K");

  std::ostringstream lines;
  {
    cli::TProgress progress(lines, false, 0, started - 1s);
    progress.Update(5000);
  }
  EXPECT_EQ(lines.str(), "5,0 kB  5,0 kB/s\n");
}

// The program on a text that arrives slowly through a FIFO (about a second), as
// a download or a slow disk would deliver it.
class ProgressRun : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vestrane-progress-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "pw") << "correct horse battery staple\n";
    for (int i = 0; i < 20000; ++i) text_ += "Zeile " + std::to_string(i) + " mit etwas Text\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the command (IN stands for the FIFO) while a thread feeds the text.
  template <class Run>
  testcli::TResult WithSlowInput(std::vector<std::string> args, Run run) {
    const std::string fifo = (dir_ / "in").string();
    fs::remove(fifo);
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (std::string& a : args) {
      if (a == "IN") a = fifo;
    }
    std::thread feeder([&] {
      std::ofstream out(fifo, std::ios::binary);
      const std::size_t piece = text_.size() / 12;
      for (std::size_t at = 0; at < text_.size(); at += piece) {
        out.write(text_.data() + at, static_cast<std::streamsize>(std::min(piece, text_.size() - at)));
        out.flush();
        std::this_thread::sleep_for(80ms);
      }
    });
    testcli::TResult r = run(args);
    feeder.join();
    return r;
  }
  std::string Bytes(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Encode(const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"encode", "-a", "blowfish", "--passphrase-file", (dir_ / "pw").string(),
                                     "-o", (dir_ / out).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("IN");
    return args;
  }

  fs::path dir_;
  std::string text_;
};

TEST_F(ProgressRun, ATerminalShowsOneUpdatingLineThatIsGoneAtTheEnd) {
  const auto shown = WithSlowInput(Encode("a.vsn"), [](const auto& a) { return RunOnTerminal(a, {}); });
  EXPECT_EQ(shown.Status, 0) << shown.Out;
  EXPECT_NE(shown.Out.find("kB/s"), std::string::npos) << shown.Out;
  EXPECT_EQ(shown.Out.find(" % "), std::string::npos) << shown.Out;  // the size of a FIFO is unknown
  EXPECT_EQ(shown.Out.find('\n'), std::string::npos) << shown.Out;
  EXPECT_EQ(shown.Out.substr(shown.Out.size() - 4), "\r\x1b[K") << shown.Out;

  const auto quiet = WithSlowInput(Encode("b.vsn", {"-q"}), [](const auto& a) { return RunOnTerminal(a, {}); });
  EXPECT_EQ(quiet.Status, 0);
  EXPECT_EQ(quiet.Out, "");
  const auto off = WithSlowInput(Encode("c.vsn", {"--no-progress"}), [](const auto& a) { return RunOnTerminal(a, {}); });
  EXPECT_EQ(off.Out, "");

  const auto piped = WithSlowInput(Encode("d.vsn"), [](const auto& a) { return RunCli(a); });
  EXPECT_EQ(piped.Status, 0);
  EXPECT_EQ(piped.Err, "");  // no terminal: nothing
  const auto asked = WithSlowInput(Encode("e.vsn", {"--progress"}), [](const auto& a) { return RunCli(a); });
  EXPECT_EQ(asked.Status, 0);
  EXPECT_NE(asked.Err.find("kB/s\n"), std::string::npos) << asked.Err;  // lines of their own
  EXPECT_EQ(asked.Err.find('\r'), std::string::npos);

  for (const char* other : {"b.vsn", "c.vsn", "d.vsn", "e.vsn"}) EXPECT_TRUE(Bytes(other) == Bytes("a.vsn")) << other;
}

// A run that fails part-way on a terminal: the progress line is erased
// before the message, so the terminal's last line is the message alone.
TEST_F(ProgressRun, AFailureHalfWayLeavesTheMessageAloneOnTheTerminal) {
  text_ += "kein UTF-8: \xFF\n";
  const auto shown = WithSlowInput(Encode("a.vsn"), [](const auto& a) { return RunOnTerminal(a, {}); });
  EXPECT_EQ(shown.Status, 1) << shown.Out;
  ASSERT_NE(shown.Out.find("kB/s"), std::string::npos) << shown.Out;  // the line was shown
  const std::size_t erased = shown.Out.rfind("\r\x1b[K");
  ASSERT_NE(erased, std::string::npos) << shown.Out;
  const std::string after = shown.Out.substr(erased + 4);
  EXPECT_EQ(after.rfind("vestrane-cli: ", 0), 0u) << shown.Out;
  EXPECT_EQ(after.find("kB/s"), std::string::npos) << shown.Out;
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1) << shown.Out;
  EXPECT_EQ(after.back(), '\n');
}

}  // namespace
