// window_memory.cpp - peak memory and time of the window opening a large
// generated text and encoding it, and the time it then takes to close:
//   window_memory [SIZE_MB]   (default 200; the file goes to TMPDIR)
// Lines of 78 printable characters and CR LF, as from a long letter. Runs
// under any Qt platform (QT_QPA_PLATFORM=offscreen without a display).
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>
#include <fstream>
#include <string>

#include "ui/VSNstartup.h"

namespace {

// The peak resident set of this process so far, in MiB (VmHWM).
double PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vestrane::PrepareApplication(app);
  const long long mib = argc > 1 ? std::stoll(argv[1]) : 200;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("large.vsn"));
  WriteText(path, mib << 20);

  std::unique_ptr<vestrane::TForm1> form1 = vestrane::CreateWindows();
  vestrane::ShowCentred(*form1);
  QApplication::processEvents();
  const double before = PeakMiB();
  QElapsedTimer clock;
  clock.start();
  form1->OpenArgument(path);
  QApplication::processEvents();
  const qint64 openMs = clock.restart();
  const double peak = PeakMiB();
  const int lines = form1->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->document()->blockCount();

  // Encoded with AES, so that the undo history holds both texts.
  form1->findChild<vestrane::TRadioGroup*>(QStringLiteral("rgmethode"))->SetItemIndex(0);
  form1->findChild<vestrane::TRadioGroup*>(QStringLiteral("rgalgo"))->SetItemIndex(3);
  form1->findChild<QLineEdit*>(QStringLiteral("edtpw"))->setText(QStringLiteral("geheim"));
  clock.restart();
  form1->btnpwClick();
  const qint64 encodeMs = clock.restart();
  const double encodedPeak = PeakMiB();

  clock.restart();
  form1->close();
  const qint64 hiddenMs = clock.elapsed();
  form1.reset();
  const qint64 closeMs = clock.elapsed();

  std::printf("file %lld MiB, %d lines: opened in %.1f s; peak resident %.0f MiB (%.0f MiB before), %.1f times the file\n",
              mib, lines, static_cast<double>(openMs) / 1000.0, peak, before, peak / static_cast<double>(mib));
  std::printf("encoded in %.1f s; peak resident %.0f MiB\n", static_cast<double>(encodeMs) / 1000.0, encodedPeak);
  std::printf("closing: window gone after %lld ms, destroyed after %lld ms\n", hiddenMs, closeMs);
  return 0;
}
