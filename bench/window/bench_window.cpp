// bench_window.cpp - the window with a large generated text: open, encode,
// undo, decode and save, each timed, with the longest stall of the event
// loop and the peak resident memory of the step, and how long the process
// takes to end after the window hides on quit.
//   bench_window [--benchmark_filter=...]   (the files go to TMPDIR)
// Each size runs in a process of its own, so that its memory is its own and
// its end is the real end of a process holding the text. Lines of 78
// printable characters and CR LF, as from a long letter. Runs under any Qt
// platform (QT_QPA_PLATFORM=offscreen without a display).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "ui/VSNstartup.h"

namespace {

constexpr std::array kSteps{"open", "encode", "undo", "decode", "save"};

struct TStepResult {
  double Seconds = 0;
  double StallMs = 0;
  double PeakMiB = 0;
};

struct TResult {
  std::array<TStepResult, kSteps.size()> Steps{};
  double OpenEncodeUndoPeakMiB = 0;
  double HiddenAt = 0;  // CLOCK_MONOTONIC seconds when the window hid on quit
  bool Ok = false;
};

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The peak resident set since the last reset, in MiB (VmHWM).
double PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Starts the peak anew from the resident set now.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void WriteText(const QString& path, long long bytes) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  std::string line;
  for (long long done = 0, i = 0; done < bytes; done += static_cast<long long>(line.size()), ++i) {
    line = "Zeile " + std::to_string(i) + " ";
    while (line.size() < 78) line += static_cast<char>('a' + (line.size() + i) % 26);
    line += "\r\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

// Answers every question with "Ja", records nothing, saves to Target.
class TBenchDialogs final : public vestrane::TDialogs {
 public:
  void MessageBox(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
  }
  bool Question(QWidget*, const QString&, const QString&) override { return true; }
  QString ExecuteFileDialog(QWidget*, const vestrane::TFileDialog&) override { return Target; }
  QString Target;
};

// The longest lateness of a timer due every 10 ms while a step runs.
class TStallMeter {
 public:
  TStallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      worst_ = std::max(worst_, now - last_ - 10'000'000);
      last_ = now;
    });
  }
  void Start() {
    worst_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  double StopMs() {
    // The stretch after the last timeout counts too.
    worst_ = std::max(worst_, clock_.nsecsElapsed() - last_ - 10'000'000);
    timer_.stop();
    return static_cast<double>(std::max<qint64>(worst_, 0)) / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 worst_ = 0;
};

// The child's part: the window and its steps; the results go to fd, then the
// program quits as the quit button has it.
[[noreturn]] void RunWindow(long long mib, int fd) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "bench_window";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  vestrane::PrepareApplication(app);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("large.txt"));
  WriteText(path, mib << 20);
  TBenchDialogs dialogs;
  dialogs.Target = dir.filePath(QStringLiteral("saved.vsn"));

  std::unique_ptr<vestrane::TForm1> form1 = vestrane::CreateWindows(&dialogs);
  vestrane::ShowCentred(*form1);
  QApplication::processEvents();
  form1->findChild<QLineEdit*>(QStringLiteral("edtpw"))->setText(QStringLiteral("Zoll-Fahne-Rubin-42"));
  auto choose = [&](const char* group, int item) {
    form1->findChild<vestrane::TRadioGroup*>(QString::fromLatin1(group))->SetItemIndex(item);
  };
  choose("rgalgo", 3);

  TResult result;
  TStallMeter meter;
  auto step = [&](std::size_t index, const std::function<void()>& act) {
    ResetPeak();
    meter.Start();
    const double start = Now();
    act();
    result.Steps[index] = {Now() - start, meter.StopMs(), PeakMiB()};
  };
  ResetPeak();
  step(0, [&] { form1->OpenArgument(path); });
  choose("rgmethode", 0);
  step(1, [&] { form1->btnpwClick(); });
  step(2, [&] { form1->UndoText(); });
  result.OpenEncodeUndoPeakMiB =
      std::max({result.Steps[0].PeakMiB, result.Steps[1].PeakMiB, result.Steps[2].PeakMiB});
  form1->btnpwClick();  // encoded again, to be decoded
  choose("rgmethode", 1);
  step(3, [&] { form1->btnpwClick(); });
  step(4, [&] { form1->sbcloseClick(); });
  result.Ok = true;

  // Quit: the window hides, the message loop ends, the program ends.
  QTimer::singleShot(0, form1.get(), [&] {
    result.HiddenAt = Now();
    form1->sbquitClick();
  });
  const int status = QApplication::exec();
  if (::write(fd, &result, sizeof result) != static_cast<ssize_t>(sizeof result)) std::_Exit(3);
  vestrane::EndProgram(*form1, status);
}

void BM_Window(benchmark::State& state) {
  const long long mib = state.range(0);
  for (auto _ : state) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return state.SkipWithError("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeFds[0]);
      RunWindow(mib, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    TResult result;
    const ssize_t got = ::read(pipeFds[0], &result, sizeof result);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const double ended = Now();
    if (got != static_cast<ssize_t>(sizeof result) || !result.Ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return state.SkipWithError("the window's process failed");
    double total = 0;
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
      const TStepResult& s = result.Steps[i];
      total += s.Seconds;
      const std::string name = kSteps[i];
      state.counters[name + "_s"] = s.Seconds;
      state.counters[name + "_stall_ms"] = s.StallMs;
      state.counters[name + "_peak_MiB"] = s.PeakMiB;
    }
    state.counters["oeu_peak_x"] = result.OpenEncodeUndoPeakMiB / static_cast<double>(mib);
    state.counters["quit_ms"] = (ended - result.HiddenAt) * 1000.0;
    state.SetIterationTime(total);
  }
}
BENCHMARK(BM_Window)->Arg(20)->Arg(80)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
