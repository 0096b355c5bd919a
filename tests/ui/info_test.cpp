// info_test.cpp - the info window: its texts, the page and scroll positions
// it keeps between openings, its modality and its read-only pages.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>

#include "ui/U_info.h"
#include "ui/U_main.h"
#include "ui/VSNdialogs.h"
#include "ui/VSNstartup.h"

using namespace vestrane;

namespace {

// No message box or file dialog is expected; any that comes is counted.
class TNoDialogs final : public TDialogs {
 public:
  int Calls = 0;
  void MessageBox(QWidget*, const QString&, const QString&) override { ++Calls; }
  bool Question(QWidget*, const QString&, const QString&) override { return ++Calls, false; }
  QString ExecuteFileDialog(QWidget*, const TFileDialog&) override { return ++Calls, QString(); }
};

// One expected line: exact text, or (Free) the text as a prefix of a longer line.
struct TExpectedLine {
  QString Text;
  bool Free = false;
};

// tests/ui/data/info_texts.txt by section.
std::map<QString, QList<TExpectedLine>> ReadFixture() {
  std::map<QString, QList<TExpectedLine>> sections;
  QFile file(QStringLiteral(VESTRANE_UI_TEST_DATA "/info_texts.txt"));
  if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(file.fileName()));
  QString section;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
    if (line.startsWith(u'[')) section = line.mid(1, line.size() - 2);
    if (line.startsWith(u'|')) sections[section].append({line.mid(1), false});
    if (line.startsWith(u'*')) sections[section].append({line.mid(1), true});
  }
  return sections;
}

}  // namespace

class InfoTest : public QObject {
  Q_OBJECT

 private:
  TNoDialogs dialogs_;
  std::unique_ptr<TForm1> form1_;
  Qt::WindowFlags flags_;
  TForm2* form2_ = nullptr;

  template <class W>
  W* Child(QWidget* parent, const char* name) {
    W* widget = parent->findChild<W*>(QString::fromLatin1(name));
    if (!widget) qFatal("no control %s", name);
    return widget;
  }
  QTabWidget* Pages() { return Child<QTabWidget>(form2_, "PageControl1"); }
  QString CurrentTab() { return Pages()->tabText(Pages()->currentIndex()); }

  // Opens the info window with the main window's info button, runs whileOpen
  // once the modal loop runs, then closes it with its close button. Returns
  // whether whileOpen ran inside the modal state. A watchdog closes whatever
  // is still open, so a broken window fails the test instead of hanging it.
  bool OpenInfo(const std::function<void()>& whileOpen) {
    bool ranModal = false;
    QTimer::singleShot(0, form2_, [&] {
      ranModal = QApplication::activeModalWidget() == form2_;
      whileOpen();
      QTest::mouseClick(Child<QToolButton>(form2_, "SpeedButton1"), Qt::LeftButton);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    watchdog.start(5000);
    QTest::mouseClick(Child<QToolButton>(form1_.get(), "sbinfo"), Qt::LeftButton);
    return ranModal && watchdog.isActive();
  }

 private slots:
  void initTestCase() { PrepareApplication(*qApp); }

  void init() {
    form1_ = CreateWindows(&dialogs_);
    form2_ = qobject_cast<TForm2*>(form1_->InfoWindow());
    QVERIFY(form2_);
    ShowCentred(*form1_);
    QVERIFY(QTest::qWaitForWindowExposed(form1_.get()));
  }

  void cleanup() {
    form1_.reset();
    QCOMPARE(dialogs_.Calls, 0);
  }

  // The window manager is asked for a title bar without any button.
  void titleBarWithoutButtons() {
    QTimer::singleShot(0, form2_, [this] {
      flags_ = form2_->windowHandle()->flags();
      form2_->close();
    });
    form2_->exec();
    QCOMPARE(flags_, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  }

  void texts_data() {
    QTest::addColumn<QString>("section");
    for (const char* section : {"tabs", "Memo2", "Memo1", "Memo3"}) QTest::newRow(section) << QString(section);
  }

  void texts() {
    QFETCH(QString, section);
    const QList<TExpectedLine> expected = ReadFixture()[section];
    QVERIFY(!expected.isEmpty());
    QStringList actual;
    if (section == "tabs") {
      for (int i = 0; i < Pages()->count(); ++i) actual << Pages()->tabText(i);
    } else {
      actual = Child<QPlainTextEdit>(form2_, qPrintable(section))->toPlainText().split(u'\n');
    }
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
      const TExpectedLine& want = expected[i];
      const bool ok = want.Free ? actual[i].startsWith(want.Text) && actual[i].size() > want.Text.size()
                                : actual[i] == want.Text;
      if (!ok) QFAIL(qPrintable(QStringLiteral("line %1: \"%2\", expected %3\"%4\"")
                                    .arg(i + 1)
                                    .arg(actual[i], want.Free ? "a longer line starting with " : "", want.Text)));
    }
  }

  // Hidden from the start; each opening shows the page and the scroll
  // positions the user left.
  void reopensWhereLeft() {
    QVERIFY(!form2_->isVisible());
    auto* changeLog = Child<QPlainTextEdit>(form2_, "Memo2");
    QString firstTab, secondTab;
    int scrolled = -1, scrolledLater = -1;
    QVERIFY(OpenInfo([&] {
      firstTab = CurrentTab();
      changeLog->verticalScrollBar()->setValue(changeLog->verticalScrollBar()->maximum() / 2);
      scrolled = changeLog->verticalScrollBar()->value();
      QTabBar* tabs = Pages()->tabBar();
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    }));
    QVERIFY(!form2_->isVisible());
    QVERIFY(OpenInfo([&] {
      secondTab = CurrentTab();
      scrolledLater = changeLog->verticalScrollBar()->value();
    }));
    QCOMPARE(firstTab, "Changelog");
    QCOMPARE(secondTab, "Lizenz");
    QVERIFY(scrolled > 0);
    QCOMPARE(scrolledLater, scrolled);
  }

  // A click on the main window's clear button does nothing while the info
  // window is open, and works again once it is closed.
  void mainWindowBlockedWhileOpen() {
    auto* text = Child<TMemo>(form1_.get(), "Memo1");
    QVERIFY(text->SetPlainText("x"));
    QWidget* clear = Child<QToolButton>(form1_.get(), "sbclear");
    const QPoint at = clear->mapTo(form1_.get(), clear->rect().center());
    auto clickClear = [&] { QTest::mouseClick(form1_->windowHandle(), Qt::LeftButton, {}, at); };
    QString whileOpen;
    QVERIFY(OpenInfo([&] {
      clickClear();
      whileOpen = text->PlainText();
    }));
    QCOMPARE(whileOpen, "x");
    clickClear();
    QCOMPARE(text->PlainText(), "");
  }

  // Typing, deleting, cutting and pasting change no page; selecting and
  // copying give the page's text.
  void pagesReadOnlyButCopyable() {
    form2_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form2_));
    for (const char* name : {"Memo2", "Memo1", "Memo3"}) {
      auto* memo = Child<QPlainTextEdit>(form2_, name);
      Pages()->setCurrentWidget(memo->parentWidget());
      memo->setFocus();
      const QString before = memo->toPlainText();
      QGuiApplication::clipboard()->setText("pasted");
      QTest::keyClicks(memo, "typed");
      for (int key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return}) QTest::keyClick(memo, Qt::Key(key));
      QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
      QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
      QVERIFY2(memo->toPlainText() == before, name);
      QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
      QVERIFY2(QGuiApplication::clipboard()->text() == before, name);
    }
    form2_->hide();
  }

  void versionAndIconAsMainWindow() {
    const QString version = Child<QLabel>(form1_.get(), "lblversion")->text();
    QVERIFY(!version.isEmpty());
    QCOMPARE(Child<QLabel>(form2_, "lblversion")->text(), version);
    QCOMPARE(form2_->windowIcon().pixmap(36).toImage(), form1_->windowIcon().pixmap(36).toImage());
  }
};

QTEST_MAIN(InfoTest)
#include "info_test.moc"
