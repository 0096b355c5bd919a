// bench_memo.cpp - the text box with a large text: what one key or one
// scroll costs, painting included, on a text of 200 MiB in lines of 78
// characters and on one line of 32 MiB.
//   bench_memo [--benchmark_filter=...]
// Runs under any Qt platform (QT_QPA_PLATFORM=offscreen without a display).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <memory>
#include <string>

#include "ui/VSNmemo.h"

namespace {

using vestrane::TMemo;
using vestrane::TMemoText;

constexpr long long kLargeBytes = 200ll << 20;
constexpr long long kLongLineBytes = 32ll << 20;

// The text box of the window's size with a text of lines of 78 characters
// (lines == true) or with one line of words and tabs.
std::unique_ptr<TMemo> NewMemo(long long bytes, bool lines) {
  auto memo = std::make_unique<TMemo>();
  memo->resize(489, 305);
  memo->show();
  TMemoText text;
  std::string block;
  for (long long done = 0, i = 0; done < bytes; done += static_cast<long long>(block.size()), ++i) {
    block.clear();
    if (lines) {
      block = "Zeile " + std::to_string(i) + " ";
      while (block.size() < 78) block += static_cast<char>('a' + (block.size() + i) % 26);
      block += '\n';
    } else {
      for (int w = 0; w < 1000; ++w) block += (w % 7 == 0) ? "\twort" : " Wort";
    }
    text.Bytes.Append(block);
  }
  memo->SetText(std::move(text));
  memo->setFocus();
  QApplication::processEvents();
  return memo;
}

// One key press and the paint it causes.
void Press(TMemo& memo, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(&memo, &press);
  memo.viewport()->repaint();
}

// A character typed in the middle of the text, then taken back with
// Backspace: two edits, two paints.
void BM_TypeInTheMiddle(benchmark::State& state) {
  const std::unique_ptr<TMemo> memo = NewMemo(kLargeBytes, true);
  memo->SetCursorPosition(memo->Text().Size() / 2);
  for (auto _ : state) {
    Press(*memo, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    Press(*memo, Qt::Key_Backspace);
  }
}
BENCHMARK(BM_TypeInTheMiddle)->Unit(benchmark::kMicrosecond);

// A page down and a page up in the middle of the text.
void BM_PageDownAndUp(benchmark::State& state) {
  const std::unique_ptr<TMemo> memo = NewMemo(kLargeBytes, true);
  memo->SetCursorPosition(memo->Text().Size() / 2);
  for (auto _ : state) {
    Press(*memo, Qt::Key_PageDown);
    Press(*memo, Qt::Key_PageUp);
  }
}
BENCHMARK(BM_PageDownAndUp)->Unit(benchmark::kMicrosecond);

// Ctrl+End and Ctrl+Home: from the first line to the last and back.
void BM_EndAndStartOfText(benchmark::State& state) {
  const std::unique_ptr<TMemo> memo = NewMemo(kLargeBytes, true);
  for (auto _ : state) {
    Press(*memo, Qt::Key_End, Qt::ControlModifier);
    Press(*memo, Qt::Key_Home, Qt::ControlModifier);
  }
}
BENCHMARK(BM_EndAndStartOfText)->Unit(benchmark::kMicrosecond);

// The scroll bar dragged to a line anywhere and painted there.
void BM_ScrollBarJump(benchmark::State& state) {
  const std::unique_ptr<TMemo> memo = NewMemo(kLargeBytes, true);
  QScrollBar* bar = memo->verticalScrollBar();
  int value = 0;
  for (auto _ : state) {
    value = (value + bar->maximum() / 7 + 1) % (bar->maximum() + 1);
    bar->setValue(value);
    memo->viewport()->repaint();
  }
}
BENCHMARK(BM_ScrollBarJump)->Unit(benchmark::kMicrosecond);

// End and Home on one line of 32 MiB (the view goes to its far end and back).
void BM_EndAndStartOfLongLine(benchmark::State& state) {
  const std::unique_ptr<TMemo> memo = NewMemo(kLongLineBytes, false);
  for (auto _ : state) {
    Press(*memo, Qt::Key_End);
    Press(*memo, Qt::Key_Home);
  }
}
BENCHMARK(BM_EndAndStartOfLongLine)->Unit(benchmark::kMicrosecond);

// A character typed at the far end of the long line and taken back.
void BM_TypeAtTheEndOfLongLine(benchmark::State& state) {
  const std::unique_ptr<TMemo> memo = NewMemo(kLongLineBytes, false);
  Press(*memo, Qt::Key_End);
  for (auto _ : state) {
    Press(*memo, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    Press(*memo, Qt::Key_Backspace);
  }
}
BENCHMARK(BM_TypeAtTheEndOfLongLine)->Unit(benchmark::kMicrosecond);

// Ctrl+A and Ctrl+C of the whole 200 MiB text.
void BM_SelectAllAndCopy(benchmark::State& state) {
  const std::unique_ptr<TMemo> memo = NewMemo(kLargeBytes, true);
  for (auto _ : state) {
    Press(*memo, Qt::Key_A, Qt::ControlModifier);
    Press(*memo, Qt::Key_C, Qt::ControlModifier);
    Press(*memo, Qt::Key_Home, Qt::ControlModifier);
  }
  QApplication::clipboard()->clear();
}
BENCHMARK(BM_SelectAllAndCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
