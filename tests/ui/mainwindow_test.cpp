// mainwindow_test.cpp - the main window driven as a user drives it, with
// message boxes and file dialogs answered by a fake.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <utility>

#include "engine/VSNcp1252.h"
#include "engine/VSNengine.h"
#include "engine/VSNselftest.h"
#include "ui/U_info.h"
#include "ui/U_main.h"
#include "ui/VSNfonts.h"
#include "ui/VSNmemo.h"
#include "ui/VSNpictures.h"
#include "ui/VSNstartup.h"
#include "ui/VSNtextio.h"

#include "dragdrop.h"

using namespace vestrane;

namespace {

// Records every message and file dialog and answers the dialogs with the
// queued names ("" cancels).
class TFakeDialogs final : public TDialogs {
 public:
  // A copy of one request as it stood when the dialog was asked for. The window's own TFileDialog
  // takes on another FileName between calls, so a pointer to it would not show what was offered
  // earlier.
  struct TAsked {
    TFileDialog::TKind Kind;
    QStringList NameFilters;
    QString DefaultExt;
    QString Offered;
  };

  // Returns at once instead of opening a window, so a button click in a test finishes without a
  // nested event loop. The message is then checked from the lists, in the order it came.
  void MessageBox(QWidget*, const QString& caption, const QString& text) override {
    Captions << caption;
    Messages << text;
  }
  bool Question(QWidget*, const QString& caption, const QString& text) override {
    QuestionCaptions << caption;
    Questions << text;
    // Queued answers are used up from the front, one for each question. With none queued the
    // caller is told yes, so tests that use a short passphrase such as "pw" run on without
    // preparing an answer.
    return QuestionAnswers.empty() ? true : QuestionAnswers.takeFirst();
  }
  QString ExecuteFileDialog(QWidget*, const TFileDialog& d) override {
    // The request is recorded before it is answered, so a cancelled dialog counts in Asked as
    // well. Tests use that to prove that a dialog did or did not open.
    Asked.push_back({d.Kind, d.NameFilters, d.DefaultExt, d.FileName});
    return Answers.isEmpty() ? QString() : Answers.takeFirst();
  }

  QStringList Captions, Messages, QuestionCaptions, Questions, Answers;
  QList<bool> QuestionAnswers;  // answers to questions, "Ja" when none is queued
  std::vector<TAsked> Asked;
};

// Turns Windows-1252 bytes, the form in which the engine and the files hold text, into the Unicode
// text that the text box shows, so that the two can be compared.
QString Wide(std::string_view bytes) {
  return QString::fromStdU16String(Cp1252ToUtf16(bytes));
}

// Reads the bytes unchanged, line ends included. A file that cannot be opened gives an empty
// string, just as an empty file does, so a test that must tell them apart checks for existence
// separately.
std::string ReadAll(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces what the file held. The length is passed explicitly, so NUL bytes in the data are
// written too, and the temporary stream closes the file at the end of the statement, before the
// program under test reads it.
void WriteAll(const QString& path, std::string_view bytes) {
  std::ofstream(path.toStdString(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every byte but NUL, CR and LF, in one line.
std::string AllTextBytes() {
  std::string s;
  // The counter is an int because an 8-bit one would wrap before reaching 256. The result has 253
  // bytes: 255 values from 1 to 255, less CR and LF.
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') s += static_cast<char>(b);
  return s;
}

// Runs `act` (which opens a modal window) and, while it is up, `inspect` on
// it; anything still modal after five seconds is closed so a fault fails
// instead of hanging.
void WithModal(const std::function<void()>& act, const std::function<void(QWidget*)>& inspect) {
  // A modal window runs its own event loop inside act(), which does not return until the window
  // closes. The timer fires in that inner loop, which is how inspect gets to run while act() is
  // still waiting.
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      // Stopped before inspect runs, since inspect may open a further modal window with its own
      // loop. A timer still running would then call inspect again on that second window.
      poll.stop();
      inspect(modal);
      // If inspect has already dismissed the window, nothing is left to do. Otherwise it is closed
      // here so that act() can return.
      if (QApplication::activeModalWidget() == modal) modal->close();
    }
  });
  // The lambda captures nothing, so it stays valid even when it fires after this function has
  // returned.
  QTimer::singleShot(5000, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  // Must start before act(), which blocks as soon as the modal window is up.
  poll.start();
  act();
}

// 100,000 lines of 80 characters.
QString LongText() {
  QString text;
  // Each line takes 81 characters, its 80 and the line break, so 8,100,000 in all. Reserving them
  // once saves the repeated copying of a growing string.
  text.reserve(81 * 100000);
  for (int i = 0; i < 100000; ++i)
    text += QStringLiteral("Zeile %1 ").arg(i, 6, 10, QChar(u'0')).leftJustified(80, QChar(u'a' + i % 26)) + u'\n';
  return text;
}

}  // namespace

class TMainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Declared before the window because the window keeps working with a plain pointer to it.
  // Members are destroyed in reverse order, so the window goes first.
  std::unique_ptr<TFakeDialogs> dialogs;
  std::unique_ptr<TForm1> form;
  QTemporaryDir dir;

  template <class T>
  T* Get(const char* name) {
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    if (!w) qFatal("no control %s", name);
    return w;
  }
  TRadioGroup* Group(const char* name) { return Get<TRadioGroup>(name); }
  QToolButton* Button(const char* name) { return Get<QToolButton>(name); }
  TMemo* Memo() { return Get<TMemo>("Memo1"); }
  QLineEdit* Pass() { return Get<QLineEdit>("edtpw"); }
  QString Text() { return Memo()->PlainText(); }
  // Sets the text box's text, which must be one Windows-1252 can hold.
  void SetText(const QString& text) { QVERIFY(Memo()->SetPlainText(text)); }
  void MoveToEnd() { Memo()->SetCursorPosition(Memo()->Text().Size()); }
  void Click(const char* button) { QTest::mouseClick(Button(button), Qt::LeftButton); }
  // Ctrl+Z in the text box.
  void Undo() { QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier); }
  // A user's click next to the item's indicator.
  void Choose(const char* group, int item) {
    QRadioButton* b = Group(group)->Item(item);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
  }
  void Run(const QString& passphrase) {
    Pass()->setText(passphrase);
    Click("btnpw");
  }
  QString Path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
  // The messages of the open button for a missing file and for nul.vsn,
  // which is then cleared from the fake's record.
  QStringList OpenButtonMessages() {
    dialogs->Answers << Path("fehlt.vsn") << Path("nul.vsn");
    Click("sbopen");
    Click("sbopen");
    return std::exchange(dialogs->Messages, {});
  }
  // The view shows the start of the text, the cursor there too.
  bool ViewAtStart() {
    return Memo()->verticalScrollBar()->value() == 0 && Memo()->horizontalScrollBar()->value() == 0 &&
           Memo()->CursorPosition() == 0;
  }

  // What the choice of method and algorithm makes visible, in one value. An index of -1 means that
  // nothing is chosen. The defaulted comparison covers all five fields, so one QCOMPARE also
  // catches a side effect on a control the test did not mean to touch.
  struct TState {
    int Method, Algorithm;
    bool AlgoEnabled, ActionEnabled;
    QString Caption;
    bool operator==(const TState&) const = default;
  };
  TState State() {
    return {Group("rgmethode")->ItemIndex(), Group("rgalgo")->ItemIndex(), Group("rgalgo")->isEnabled(),
            Button("btnpw")->isEnabled(), Button("btnpw")->text()};
  }

 private slots:
  // Runs once, before the first window exists. An invalid temporary directory stops the tests
  // here, since the file tests would otherwise fail for a misleading reason.
  void initTestCase() {
    PrepareApplication(*qApp);
    QVERIFY(dir.isValid());
  }
  void init() {
    // The fake comes first because the window's constructor takes its address.
    dialogs = std::make_unique<TFakeDialogs>();
    form = std::make_unique<TForm1>(dialogs.get());
    form->show();
    // Waits until the window system has really put the window on the screen; mouse, focus and
    // drawing tests depend on that.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }
  void cleanup() {
    // The window goes before the fake it points to, the reverse of init(). Connections made to its
    // signals by a test end with it, so their captured locals cannot be called later.
    form.reset();
    dialogs.reset();
  }

  void startState() {
    QCOMPARE(form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form->windowTitle(), QStringLiteral("Vestrane"));
    QVERIFY(!form->windowIcon().isNull());
    QCOMPARE(State(), (TState{-1, -1, false, false, QString()}));
    QCOMPARE(Group("rgcolor")->ItemIndex(), -1);
    QVERIFY(Text().isEmpty());
    QVERIFY(Pass()->text().isEmpty());
    QCOMPARE(Get<QLabel>("lblversion")->text(), QStringLiteral("-v.1.5-"));

    // What the window manager is asked for: a minimise button, nothing else.
    QCOMPARE(form->windowHandle()->flags(), Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                 Qt::WindowMinimizeButtonHint);

    QCOMPARE(Pass()->echoMode(), QLineEdit::Password);
    QCOMPARE(Pass()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, Pass()), int('*'));
    QVERIFY(Pass()->maxLength() >= 1 << 30);
    QCOMPARE(Memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(Memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(!Memo()->IsReadOnly());
    for (QToolButton* b : form->findChildren<QToolButton*>()) {
      QVERIFY2(b->autoRaise() && b->focusPolicy() == Qt::NoFocus, qPrintable(b->objectName()));
    }

    // Hints are shown for four speed buttons only.
    const QMap<QString, QString> hints{
        {"sbinfo", "Versionsinfo"},
        {"sbquit", "DER geheime Knopf!!!"},
        {"sbcheck", "Überprüft welche Verschlüsselung genutzt wurde und setzt den Algorithmus ein"},
        {"sbclear", "Löscht den Text im Eingabefenster"},
    };
    QMap<QString, QString> shown;
    for (QWidget* w : form->findChildren<QWidget*>())
      if (!w->toolTip().isEmpty()) shown[w->objectName()] = w->toolTip();
    QCOMPARE(shown, hints);
  }

  void geometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    // The control's name serves both as the row's name in the report and as the value used to find
    // it.
    auto row = [](const char* name, int x, int y, int w, int h) { QTest::newRow(name) << name << QRect(x, y, w, h); };
    row("Image1", 600, 0, 121, 97);
    row("sbinfo", 656, 344, 57, 17);
    row("sbquit", 656, 400, 57, 17);
    row("sbcheck", 16, 400, 121, 17);
    row("Image2", 8, 0, 593, 97);
    row("sbclose", 656, 200, 57, 17);
    row("sbopen", 656, 168, 57, 17);
    row("sbclear", 656, 112, 57, 17);
    row("btnpw", 16, 368, 121, 17);
    row("rgalgo", 16, 216, 121, 137);
    row("Memo1", 152, 112, 489, 305);
    row("edtpw", 16, 112, 121, 21);
    row("rgmethode", 16, 144, 121, 65);
    row("rgcolor", 656, 232, 57, 65);
    row("Bevel6", 8, 104, 713, 1);
    row("Bevel11", 8, 424, 713, 1);
    row("Bevel7", 8, 104, 1, 321);
    row("Bevel5", 144, 104, 1, 321);
    row("Bevel2", 648, 104, 1, 321);
    row("Bevel17", 720, 104, 1, 321);
    row("Bevel10", 8, 136, 137, 1);
    row("Bevel9", 8, 360, 137, 1);
    row("Bevel8", 8, 392, 137, 1);
    // The two arrays belong together by index: the first line is Bevel1 at y 136, the second
    // Bevel4 at y 160. All start at x 648 and are 73 wide, so they end at 721, where the long
    // lines that start at 8 and are 713 wide end too.
    const int right[] = {1, 4, 3, 12, 16, 13, 14, 15}, tops[] = {136, 160, 192, 224, 304, 336, 368, 392};
    for (int i = 0; i < 8; ++i) {
      const QByteArray name = "Bevel" + QByteArray::number(right[i]);
      QTest::newRow(name) << QString::fromLatin1(name) << QRect(648, tops[i], 73, 1);
    }
  }
  void geometry() {
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    // Looked up as a plain QWidget because the rows name labels, buttons, groups, fields and frame
    // lines alike.
    QWidget* w = form->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), rect);
    // A control can have the right coordinates and still be cut off by too small a window, so the
    // rectangle must also lie inside the client area.
    QVERIFY(form->rect().contains(rect));
  }

  // The window can be made larger or smaller; no control moves or changes
  // size, and the black background fills the space that was added.
  void resizingMovesNothing() {
    // Direct children are enough, as the radio buttons are placed relative to their group and move
    // with it.
    QMap<QString, QRect> places;
    for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) places[w->objectName()] = w->geometry();
    // A fixed-size window would have equal minimum and maximum sizes. These two checks show that
    // the user may drag the border both ways.
    QCOMPARE(form->minimumSize(), QSize(0, 0));
    QVERIFY(form->maximumSize().width() > 2000 && form->maximumSize().height() > 2000);
    // The last size is the starting one, so the round also shows that nothing is displaced after
    // shrinking and growing again.
    for (const QSize size : {QSize(1100, 700), QSize(400, 300), QSize(kForm1ClientWidth, kForm1ClientHeight)}) {
      form->resize(size);
      QCOMPARE(form->size(), size);
      for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QCOMPARE(w->geometry(), places.value(w->objectName()));
      // Just a window wider than the original has new space to look at. At 1100 by 700 the pixels
      // taken are (1095, 695), near the far corner, and one 10 pixels right of the old edge.
      if (size.width() > kForm1ClientWidth) {
        const QImage image = form->grab().toImage();
        QCOMPARE(image.pixelColor(size.width() - 5, size.height() - 5), kColorBlack);
        QCOMPARE(image.pixelColor(kForm1ClientWidth + 10, 200), kColorBlack);
      }
    }
  }

  void layoutAndCaptions() {
    QCOMPARE(form->size(), QSize(kForm1ClientWidth, kForm1ClientHeight));
    // The nine long and middle lines and the eight short ones at the right, as listed in
    // geometry_data().
    QCOMPARE(form->findChildren<TBevel*>().size(), 17);
    QCOMPARE(Get<QLabel>("lblversion")->pos(), QPoint(664, 376));
    QCOMPARE(Get<QLabel>("Image1")->pixmap().size(), QSize(121, 97));
    QCOMPARE(Get<QLabel>("Image2")->pixmap().size(), QSize(593, 97));
    QCOMPARE(IconPicture().size(), QSize(36, 36));

    QCOMPARE(form->font().pixelSize(), kWindowFontPixels);
    QCOMPARE(form->font().family(), WindowFontFamily());
    // The family depends on the fonts installed. The exact name is required just where the font
    // file exists; elsewhere the window has merely to use what WindowFontFamily() reports.
    if (QFile::exists("/usr/share/wine/fonts/ms_sans_serif.ttf"))
      QCOMPARE(WindowFontFamily(), QStringLiteral("MS Sans Serif"));

    const QList<std::pair<const char*, QString>> buttons{
        {"sbinfo", "-i-n-f-o-"},  {"sbquit", "-q-u-i-t-"}, {"sbcheck", "-which-code-is-it-"},
        {"sbclose", "-s-a-v-e-"}, {"sbopen", "-o-p-e-n-"}, {"sbclear", "-c-l-e-a-r-"},
    };
    for (const auto& [name, text] : buttons) {
      QToolButton* b = Button(name);
      QCOMPARE(b->text(), text);
      // Measured with the button's own font, with 4 pixels left for its frame. A font that comes
      // out wider on another machine fails here instead of showing a clipped caption.
      QVERIFY2(b->fontMetrics().horizontalAdvance(text) + 4 <= b->width(), name);
    }
    // The five ciphers of every build, then any later row of the algorithm table.
    QStringList algorithms{"-B-l-o-w-f-i-s-h-", "-T-w-o-f-i-s-h-", "-S-e-r-p-e-n-t-", "-A-E-S-", "-M-A-R-S-"};
    // Starts after the five fixed names, so the loop adds nothing with five algorithms and one
    // caption for each further row. The expected list grows with the table and the test needs no
    // change for a new cipher.
    for (int i = 5; i < kAlgorithmCount; ++i) algorithms << QString::fromUtf8(AlgorithmInfo(i).Caption);
    const QList<std::tuple<const char*, QString, QStringList>> groups{
        {"rgmethode", "Methode", {"-E-N-c-o-d-e-", "-D-E-c-o-d-e-"}},
        {"rgalgo", "Algorithmus", algorithms},
        {"rgcolor", "", {"white", "green"}},
    };
    for (const auto& [name, caption, items] : groups) {
      TRadioGroup* g = Group(name);
      QCOMPARE(g->title(), caption);
      QVERIFY2(g->fontMetrics().horizontalAdvance(caption) + 16 <= g->width(), name);
      QCOMPARE(g->ItemCount(), items.size());
      for (int i = 0; i < g->ItemCount(); ++i) {
        QRadioButton* b = g->Item(i);
        QCOMPARE(b->text(), items[i]);
        // The space a radio button needs is the indicator, the gap beside it and the text. The
        // first two come from the style, so the check holds whatever indicator size the style
        // uses.
        const int needed = b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
                           b->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b) +
                           b->fontMetrics().horizontalAdvance(items[i]);
        // The item must also lie inside its group, since a long list of algorithms could fit in
        // width and still run out at the bottom.
        QVERIFY2(needed <= b->width() && g->rect().contains(b->geometry()), qPrintable(items[i]));
      }
    }
    // The action button's captions fit too.
    QVERIFY(Button("btnpw")->fontMetrics().horizontalAdvance("-D-E-c-o-d-e-") + 4 <= 121);
  }

  void colours() {
    const QStringList twelve{"btnpw",   "edtpw",   "lblversion", "rgalgo", "rgcolor", "rgmethode",
                             "sbcheck", "sbclear", "sbclose",    "sbinfo", "sbopen",  "sbquit"};
    // Which palette entry colours a widget's text depends on its kind, so the widget is asked for
    // its foreground role. For line edits Text is used in any case, because that is the role they
    // draw their text with.
    auto fontColor = [this](const QString& name) {
      QWidget* w = form->findChild<QWidget*>(name);
      return w->palette().color(QPalette::Active, w->foregroundRole() == QPalette::Text || qobject_cast<QLineEdit*>(w)
                                                      ? QPalette::Text
                                                      : w->foregroundRole());
    };
    // The colours that a scheme must leave alone. A failed QCOMPARE leaves just this lambda, but
    // the test is still recorded as failed.
    auto untouched = [&] {
      QCOMPARE(Memo()->palette().color(QPalette::Active, QPalette::Text), kColorMaroon);
      QCOMPARE(Memo()->palette().color(QPalette::Active, QPalette::Base), kColorSilver);
      QCOMPARE(Pass()->palette().color(QPalette::Active, QPalette::Base), kColorSilver);
      QCOMPARE(form->palette().color(QPalette::Window), kColorBlack);
      QCOMPARE(Group("rgalgo")->palette().color(QPalette::Window), kColorBlack);
    };
    // Before any scheme is chosen the passphrase field is white and the other eleven are lime, a
    // mixture that neither scheme produces.
    for (const QString& name : twelve) QCOMPARE(fontColor(name), name == "edtpw" ? kColorWhite : kColorLime);
    untouched();
    // The items follow their group.
    QCOMPARE(Group("rgalgo")->Item(0)->palette().color(QPalette::Active, QPalette::WindowText), kColorLime);

    // White is chosen twice: once from the mixed starting colours and once after green. That shows
    // that a scheme sets all twelve colours and does not depend on the one before.
    for (int item : {0, 1, 0}) {
      Choose("rgcolor", item);
      const QColor expected = item == 0 ? kColorWhite : kColorLime;
      for (const QString& name : twelve) QCOMPARE(fontColor(name), expected);
      QCOMPARE(Group("rgmethode")->Item(1)->palette().color(QPalette::Active, QPalette::WindowText), expected);
      untouched();
    }
  }

  // Under the mouse a speed button shows its frame and nothing else: every
  // pixel that changes lies on its edge, the text keeps its black background.
  void speedButtonsShowOnlyAFrameUnderTheMouse() {
    for (const char* name : {"sbinfo", "sbquit", "sbcheck", "sbclose", "sbopen", "sbclear"}) {
      QToolButton* b = Button(name);
      // The point lies in the picture at the top, away from every speed button, so the first image
      // shows the button at rest.
      QTest::mouseMove(form.get(), QPoint(400, 20));
      // Enter and leave events arrive through the event loop, so the state is polled. An image
      // taken at once could still show the old look.
      QTRY_VERIFY(!b->underMouse());
      const QImage before = b->grab().toImage();
      QTest::mouseMove(b, b->rect().center());
      QTRY_VERIFY(b->underMouse());
      const QImage after = b->grab().toImage();
      QCOMPARE(after.size(), before.size());
      int edge = 0;
      for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
          // Unchanged pixels are skipped, so the count below is of changed edge pixels alone, and
          // any change inside the edge ends the test with its position.
          if (after.pixel(x, y) == before.pixel(x, y)) continue;
          const bool onEdge = x == 0 || y == 0 || x == after.width() - 1 || y == after.height() - 1;
          QVERIFY2(onEdge, qPrintable(QString("%1 at %2,%3").arg(name).arg(x).arg(y)));
          ++edge;
        }
      // Guards against a button that does not change at all. For one of 57 by 17 pixels the edge
      // has 144 pixels, and more than 57 of them must change, so a single top or bottom line is
      // not enough.
      QVERIFY2(edge > after.width(), name);
    }
  }

  // In both schemes a checked item's indicator looks clearly unlike an
  // unchecked one: many of its pixels differ by more than 100 per channel.
  void checkedIndicatorIsVisible() {
    TRadioGroup* group = Group("rgmethode");
    // Item 0 is checked and item 1 is not, which gives one picture of each state from the same
    // group.
    group->SetItemIndex(0);
    for (int scheme : {0, 1}) {
      Choose("rgcolor", scheme);
      const int side = group->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, group->Item(0));
      auto indicator = [&](int item) {
        QRadioButton* b = group->Item(item);
        // Cut to the indicator and two pixels beside it, so that the two items' different captions
        // do not count as a difference. The fixed pixel format makes the colours comparable.
        return b->grab().toImage().copy(0, 0, side + 2, b->height()).convertToFormat(QImage::Format_RGB32);
      };
      const QImage on = indicator(0), off = indicator(1);
      int different = 0;
      for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x) {
          const QColor a = on.pixelColor(x, y), b = off.pixelColor(x, y);
          // The three channel differences are added up and must exceed 300. White against black
          // gives 765, while a change in a single channel reaches 255 at most and does not count.
          if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 300)
            ++different;
        }
      QVERIFY2(different >= 4, qPrintable(QString("scheme %1: %2 pixels").arg(scheme).arg(different)));
      // The item's text follows the scheme.
      QCOMPARE(group->Item(0)->palette().color(QPalette::Active, QPalette::WindowText),
               scheme == 0 ? kColorWhite : kColorLime);
    }
  }

  // Shows the order the window demands: the method opens the algorithm group and names the button,
  // and the algorithm then enables the button. A later change of method keeps the algorithm and
  // changes just the caption.
  void methodThenAlgorithm() {
    Choose("rgmethode", 1);
    QCOMPARE(State(), (TState{1, -1, true, false, "-D-E-c-o-d-e-"}));
    Choose("rgalgo", 2);
    QCOMPARE(State(), (TState{1, 2, true, true, "-D-E-c-o-d-e-"}));
    Choose("rgmethode", 0);
    QCOMPARE(State(), (TState{0, 2, true, true, "-E-N-c-o-d-e-"}));
    QVERIFY(dialogs->Messages.isEmpty());
  }

  void identify_data() {
    QTest::addColumn<int>("methodBefore");
    QTest::addColumn<int>("algoBefore");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("algoClicks");
    QTest::addColumn<int>("methodClicks");
    QTest::newRow("right after start") << -1 << -1 << 3 << 1 << 1;
    QTest::newRow("encode, other algorithm") << 0 << 1 << 4 << 1 << 1;
    QTest::newRow("encode, same algorithm") << 0 << 4 << 4 << 0 << 1;
    QTest::newRow("decode, other algorithm") << 1 << 0 << 2 << 1 << 0;
    QTest::newRow("decode, same algorithm") << 1 << 2 << 2 << 0 << 0;
    QTest::newRow("only encode") << 0 << -1 << 0 << 1 << 1;
    QTest::newRow("only decode") << 1 << -1 << 1 << 1 << 0;
  }
  void identify() {
    QFETCH(int, methodBefore);
    QFETCH(int, algoBefore);
    QFETCH(int, found);
    QFETCH(int, algoClicks);
    QFETCH(int, methodClicks);
    const std::string plain = "Erste Zeile\r\n\r\nDritte Zeile mit Umlauten \xE4\xF6\xFC\r\n";
    TMemoryDocument doc = TMemoryDocument::FromText(plain);
    EncodeDocument(doc, found, "geheim");
    SetText(Wide(doc.ToText()));
    if (methodBefore >= 0) Group("rgmethode")->SetItemIndex(methodBefore);
    if (algoBefore >= 0) Group("rgalgo")->SetItemIndex(algoBefore);

    QSignalSpy algo(Group("rgalgo"), &TRadioGroup::Click), method(Group("rgmethode"), &TRadioGroup::Click);
    Click("sbcheck");
    QCOMPARE(algo.count(), algoClicks);
    QCOMPARE(method.count(), methodClicks);
    QCOMPARE(State(), (TState{1, found, true, true, "-D-E-c-o-d-e-"}));
    QCOMPARE(Text(), Wide(doc.ToText()).replace("\r\n", "\n"));  // identification decodes nothing

    Run("geheim");
    QCOMPARE(Text(), Wide(plain).replace("\r\n", "\n"));
    QVERIFY(dialogs->Messages.isEmpty());
  }

  void identifyFailure_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selected");
    QTest::newRow("empty, at start") << QString() << false;
    QTest::newRow("plain, at start") << QString("Kein Geheimnis\nzweite Zeile") << false;
    QTest::newRow("plain, encode and AES") << QString("Kein Geheimnis\n") << true;
    QTest::newRow("first line longer than a tag line") << QString(5000, u'a') + "\nb" << true;
  }
  void identifyFailure() {
    QFETCH(QString, text);
    QFETCH(bool, selected);
    SetText(text);
    if (selected) {
      Choose("rgmethode", 0);
      Choose("rgalgo", 3);
    }
    const TState before = State();
    Click("sbcheck");
    QCOMPARE(dialogs->Messages, QStringList{"Kein bekannter Algorithmus!"});
    QCOMPARE(dialogs->Captions, QStringList{QCoreApplication::applicationName()});
    QCOMPARE(State(), before);
    QCOMPARE(Text(), text);
  }

  // A weak passphrase is named before anything changes: "Ja" encodes, "Nein"
  // leaves the text as it was; a strong one, the empty one (it has its own
  // message) and decoding ask nothing.
  void weakPassphraseQuestion_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("changed");
    QTest::newRow("weak, Ja") << 0 << QString("sommer2024") << true << true << true;
    QTest::newRow("weak, Nein") << 0 << QString("sommer2024") << false << true << false;
    QTest::newRow("weak with umlaut, Nein") << 0 << QString("Müller1234") << false << true << false;
    QTest::newRow("strong") << 0 << QString("correct horse battery staple") << false << false << true;
    QTest::newRow("empty") << 0 << QString() << false << false << true;
    QTest::newRow("decode, weak") << 1 << QString("sommer2024") << false << false << true;
  }
  void weakPassphraseQuestion() {
    QFETCH(int, method);
    QFETCH(QString, passphrase);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, changed);
    const QString plain = "eins\nzwei\n";
    SetText(plain);
    Choose("rgmethode", method);
    Choose("rgalgo", 1);
    dialogs->QuestionAnswers = {answer};
    Run(passphrase);
    QCOMPARE(dialogs->Questions.size(), asked ? 1 : 0);
    if (asked) {
      QVERIFY2(dialogs->Questions[0].startsWith("Das Passwort ist schwach: Ein Angreifer mit einer Grafikkarte errät "
                                                "es in "),
               qPrintable(dialogs->Questions[0]));
      QVERIFY(dialogs->Questions[0].endsWith("Trotzdem verschlüsseln?"));
      QCOMPARE(dialogs->QuestionCaptions, QStringList{QCoreApplication::applicationName()});
    }
    // (Decoding this plain text warns of a wrong passphrase; encoding shows only the empty passphrase's message.)
    if (method == 0) {
      QCOMPARE(dialogs->Messages, passphrase.isEmpty() ? QStringList{"Der Text wird OHNE PASSWORT verschlüsselt!!!"}
                                                       : QStringList{});
    }
    QCOMPARE(Text() != plain, changed);
  }

  void emptyPassphrase() {
    const QString plain = "eins\nzwei\ndrei\n";
    SetText(plain);
    Choose("rgmethode", 0);
    Choose("rgalgo", 0);
    Run("");
    QCOMPARE(dialogs->Messages, QStringList{"Der Text wird OHNE PASSWORT verschlüsselt!!!"});
    QCOMPARE(Text().count(u'\n'), 4);  // the tag line and three lines
    QVERIFY(Text() != plain);

    dialogs->Messages.clear();
    Choose("rgmethode", 1);
    Run("");
    QVERIFY(dialogs->Messages.isEmpty());
    QCOMPARE(Text(), plain);
  }

  void encodeTwiceDecodeTwiceAndUndo() {
    const QString plain = "Zeile \u20ac eins\n\n\tmit Tab\nohne Zeilenende";
    SetText(plain);
    Choose("rgmethode", 0);
    Choose("rgalgo", 1);
    Run("pw");
    const QString once = Text();
    QCOMPARE(once.count(u'\n'), 4);
    Run("pw");
    QCOMPARE(Text().count(u'\n'), 5);
    Choose("rgmethode", 1);
    Run("pw");
    QCOMPARE(Text(), once);
    Run("pw");
    QCOMPARE(Text(), plain);
    QVERIFY(dialogs->Messages.isEmpty());
    // Each run is one undo step.
    Undo();
    QCOMPARE(Text(), once);
  }

  void wrongPassphraseWarnsOnce() {
    SetText(QString("Ein Satz, der lang genug ist, um Steuerzeichen zu treffen.\n").repeated(4));
    Choose("rgmethode", 0);
    Choose("rgalgo", 4);
    Run("richtig");
    const QString encrypted = Text();
    Choose("rgmethode", 1);
    Run("falsch");
    QCOMPARE(dialogs->Messages,
             QStringList{"Der entschlüsselte Text sieht nicht nach Text aus – vermutlich falsches Passwort oder "
                         "falscher Algorithmus. Strg+Z stellt den Text wieder her."});
    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Text(), encrypted);
  }

  // Umlauts, €, dashes and tabs read as text; a wrong passphrase on the same
  // short lines is caught, judged over the whole text.
  void realTextDoesNotWarnWrongKeyDoes() {
    const QString plain = QString::fromUtf8("Grüße\taus Köln – 5 €\nÖl\nja\n");
    SetText(plain);
    Choose("rgmethode", 0);
    Choose("rgalgo", 1);
    Run("richtig");
    Choose("rgmethode", 1);
    Run("richtig");
    QCOMPARE(Text(), plain);
    QVERIFY(dialogs->Messages.isEmpty());
    Undo();
    Run("falsch");
    QCOMPARE(dialogs->Messages.size(), 1);
    QVERIFY(dialogs->Messages[0].startsWith("Der entschlüsselte Text sieht nicht nach Text aus"));
  }

  // The text box holds only Windows-1252: a character it lacks, typed,
  // committed by an input method, pasted or dropped, inserts nothing (not
  // even the rest of what came with it); the window names the character,
  // and the text, its undo steps and the cursor stay as they were. A
  // passphrase character it lacks refuses the run and changes nothing.
  void unmappableCharacterRefused() {
    enum TWay { Typed, Committed, Pasted, Dropped };
    const struct {
      TWay Way;
      QString Characters;
      QString Named;
    } cases[] = {
        {Typed, "\u2603", "„\u2603“ (U+2603)"},
        {Typed, "\u03a9", "„\u03a9“ (U+03A9)"},
        {Committed, "a\u2603b", "„\u2603“ (U+2603)"},
        {Committed, QString::fromUcs4(U"\U0001F600"), QString::fromUcs4(U"„\U0001F600“ (U+1F600)")},
        {Pasted, "eins\r\nzwei \u03a9", "„\u03a9“ (U+03A9)"},
        {Pasted, QString::fromUcs4(U"\u20ac\U0001F600"), QString::fromUcs4(U"„\U0001F600“ (U+1F600)")},
        {Dropped, "gezogen \u0416", "„\u0416“ (U+0416)"},
    };
    SetText("gut \u20ac\nzweite Zeile");
    MoveToEnd();
    QTest::keyClicks(Memo(), "x");
    Memo()->SetCursorPosition(2);
    const QString before = Text();
    const std::size_t steps = Memo()->UndoSteps();
    for (const auto& c : cases) {
      dialogs->Messages.clear();
      if (c.Way == Typed) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.Characters);
        QApplication::sendEvent(Memo(), &key);
      } else if (c.Way == Committed) {
        QInputMethodEvent commit;
        commit.setCommitString(c.Characters);
        QApplication::sendEvent(Memo(), &commit);
      } else if (c.Way == Pasted) {
        QApplication::clipboard()->setText(c.Characters);
        QTest::keyClick(Memo(), Qt::Key_V, Qt::ControlModifier);
      } else {
        QMimeData data;
        data.setText(c.Characters);
        DragAndDrop(Memo()->viewport(), data);
      }
      QCOMPARE(dialogs->Messages,
               QStringList{"Das Zeichen " + c.Named + " gibt es in Windows-1252 nicht. Es wurde nichts eingefügt."});
      QCOMPARE(Text(), before);
      QCOMPARE(Memo()->UndoSteps(), steps);
      QCOMPARE(Memo()->CursorPosition(), std::uint64_t{2});
    }
    // A NUL, which no text file may hold, is refused with its own message.
    dialogs->Messages.clear();
    QApplication::clipboard()->setText(QString::fromUtf16(u"a\0b", 3));
    QTest::keyClick(Memo(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(dialogs->Messages,
             QStringList{"Ein Text kann kein NUL-Zeichen (U+0000) enthalten. Es wurde nichts eingefügt."});
    QCOMPARE(Text(), before);

    dialogs->Messages.clear();
    Choose("rgmethode", 0);
    Choose("rgalgo", 0);
    Run("\u0416");  // Cyrillic Zhe
    QCOMPARE(dialogs->Messages.size(), 1);
    QCOMPARE(Text(), before);
    QCOMPARE(Memo()->UndoSteps(), steps);
    Undo();
    QCOMPARE(Text(), before.chopped(1));  // the typing, not a step
  }

  // A passphrase character without a Windows-1252 byte is refused by its
  // position in characters; the message never shows the character.
  void passphraseRefusalNamesThePosition_data() {
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<int>("position");
    QTest::newRow("first") << QString("\u0416abc") << 1;
    QTest::newRow("after umlauts") << QString("\u00e4\u00f6\u03a9\u00fc") << 3;
    QTest::newRow("beyond U+FFFF") << QString::fromUcs4(U"x\u20ac\U0001F600") << 3;
  }
  void passphraseRefusalNamesThePosition() {
    QFETCH(QString, passphrase);
    QFETCH(int, position);
    SetText("Text");
    Choose("rgmethode", 0);
    Choose("rgalgo", 3);
    Run(passphrase);
    QCOMPARE(dialogs->Messages,
             QStringList{QString("Das Passwort enthält an Stelle %1 ein Zeichen, das Windows-1252 nicht darstellen "
                                 "kann. Es wurde nichts verändert.")
                             .arg(position)});
    QCOMPARE(Text(), QString("Text"));
  }

  void openAndSave_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("CR LF, final break") << QByteArray("a\r\n\r\nb\r\n") << QString("a\n\nb\n")
                                        << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("CR LF, no final break") << QByteArray("a\r\n\r\nb") << QString("a\n\nb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("LF") << QByteArray("a\n\nb\n") << QString("a\n\nb\n") << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("CR") << QByteArray("a\r\rb") << QString("a\n\nb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("mixed") << QByteArray("a\rb\nc\r\n\n") << QString("a\nb\nc\n\n")
                           << QByteArray("a\r\nb\r\nc\r\n\r\n");
    QTest::newRow("only a break") << QByteArray("\r\n") << QString("\n") << QByteArray("\r\n");
    QTest::newRow("empty") << QByteArray() << QString() << QByteArray();
    const QByteArray longLine((1 << 19) - 1, 'a');
    QTest::newRow("a long line, CR LF") << longLine + "\r\nb" << QString(longLine) + "\nb" << longLine + "\r\nb";
    const std::string all = AllTextBytes() + "\r\n";
    QTest::newRow("every byte") << QByteArray::fromStdString(all) << QString() << QByteArray::fromStdString(all);
  }
  void openAndSave() {
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    QFETCH(QByteArray, saved);
    const QString in = Path("in.vsn"), out = Path("out.vsn");
    WriteAll(in, file.toStdString());
    dialogs->Answers << in << out;
    Click("sbopen");
    if (!shown.isEmpty()) QCOMPARE(Text(), shown);
    Click("sbclose");
    QVERIFY(dialogs->Messages.isEmpty());
    QCOMPARE(QByteArray::fromStdString(ReadAll(out)), saved);
  }

  // Saved, cleared, opened, identified and decoded: the text it was made from.
  void encryptedFileRoundTrip() {
    const QString plain = Wide(AllTextBytes()) + "\n\nletzte Zeile\n";
    SetText(plain);
    Choose("rgmethode", 0);
    Choose("rgalgo", 2);
    Run("Passwort \u00e4");
    dialogs->Answers << Path("secret") << Path("secret.vsn");
    Click("sbclose");
    QVERIFY(QFile::exists(Path("secret.vsn")));  // the default extension
    Click("sbclear");
    QVERIFY(Text().isEmpty());

    form = std::make_unique<TForm1>(dialogs.get());
    SetText("wird ersetzt");
    Click("sbopen");
    Click("sbcheck");
    QCOMPARE(State(), (TState{1, 2, true, true, "-D-E-c-o-d-e-"}));
    Run("Passwort \u00e4");
    QCOMPARE(Text(), plain);
    // Right, though the plain text's own control characters raise the notice.
    QCOMPARE(dialogs->Messages.size(), 1);
    QVERIFY(dialogs->Messages[0].startsWith("Der entschlüsselte Text sieht nicht nach Text aus"));
  }

  void dialogSettings() {
    const QString first = Path("erste.vsn"), second = Path("zweite.txt");
    WriteAll(first, "x");
    // The four answers are a file to open, a cancelled open, a save without an extension and a
    // cancelled save. The cancelled ones reveal what each dialog offers after a name has been
    // chosen in it.
    dialogs->Answers << first << "" << Path("neu") << "";
    Click("sbopen");
    Click("sbopen");  // cancelled: nothing changes
    QCOMPARE(Text(), QString("x"));
    Click("sbclose");
    Click("sbclose");
    // The name given was "neu", so the window itself has added the extension; the fake returns its
    // answers unchanged.
    QVERIFY(QFile::exists(Path("neu.vsn")));
    QCOMPARE(dialogs->Asked.size(), std::size_t(4));
    const auto& open = dialogs->Asked[0];
    QCOMPARE(open.Kind, TFileDialog::TKind::Open);
    QCOMPARE(open.NameFilters, (QStringList{"Orvanel (*.vsn)", "Alle Dateitypen (*)"}));
    QCOMPARE(open.DefaultExt, QString("vsn"));
    QVERIFY(open.Offered.isEmpty());
    QCOMPARE(dialogs->Asked[1].Offered, first);  // the last name chosen in it
    const auto& save = dialogs->Asked[2];
    QCOMPARE(save.Kind, TFileDialog::TKind::Save);
    QVERIFY(save.NameFilters.isEmpty());
    QCOMPARE(save.DefaultExt, QString("vsn"));
    // Empty although a file has been opened by now: the two dialogs remember their names
    // separately, and a save does not suggest the file that was opened.
    QVERIFY(save.Offered.isEmpty());
    // What is remembered is the name with its extension, as it was written to disk, not the name
    // as it was typed.
    QCOMPARE(dialogs->Asked[3].Offered, Path("neu.vsn"));
    Q_UNUSED(second);
  }

  // The save follows the writer's rules: a FIFO is written into and stays
  // one, a link keeps naming the file it names, a dangling link is refused.
  void saveFollowsTheOutputRules() {
    namespace fs = std::filesystem;
    SetText("Zeile\n");
    const fs::path fifo = Path("fifo.vsn").toStdString();
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
      std::ifstream in(fifo, std::ios::binary);
      received.assign(std::istreambuf_iterator<char>(in), {});
    });
    dialogs->Answers << Path("fifo.vsn");
    Click("sbclose");
    reader.join();
    QCOMPARE(received, std::string("Zeile\r\n"));
    QVERIFY(fs::is_fifo(fifo));

    WriteAll(Path("ziel.vsn"), "alt");
    fs::create_symlink("ziel.vsn", Path("link.vsn").toStdString());
    fs::create_symlink("fehlt.vsn", Path("lose.vsn").toStdString());
    dialogs->Answers << Path("link.vsn") << Path("lose.vsn");
    Click("sbclose");
    Click("sbclose");
    QVERIFY(fs::is_symlink(Path("link.vsn").toStdString()));
    QCOMPARE(ReadAll(Path("ziel.vsn")), std::string("Zeile\r\n"));
    QCOMPARE(dialogs->Messages.size(), 1);
    QVERIFY2(dialogs->Messages[0].contains("Die symbolische Verknüpfung zeigt auf nichts"),
             qPrintable(dialogs->Messages[0]));
    QVERIFY(!fs::exists(Path("fehlt.vsn").toStdString()));
  }

  void openFailuresKeepTheText() {
    WriteAll(Path("nul.vsn"), std::string("ab\0cd", 5));
    WriteAll(Path("nul-spaet.vsn"), std::string(std::size_t{1} << 20, 'a') + std::string("b\0", 2));
    SetText("bleibt");
    dialogs->Answers << Path("fehlt.vsn") << Path("nul.vsn") << Path("nul-spaet.vsn");
    Click("sbopen");
    Click("sbopen");
    Click("sbopen");
    QCOMPARE(dialogs->Messages.size(), 3);
    QVERIFY2(dialogs->Messages[0].contains("fehlt.vsn"), qPrintable(dialogs->Messages[0]));
    QVERIFY2(dialogs->Messages[1].contains("NUL"), qPrintable(dialogs->Messages[1]));
    QVERIFY2(dialogs->Messages[1].contains("(an Stelle 2)"), qPrintable(dialogs->Messages[1]));
    QVERIFY2(dialogs->Messages[2].contains("(an Stelle 1048577)"), qPrintable(dialogs->Messages[2]));
    QCOMPARE(Text(), QString("bleibt"));
  }

  void openAndClearAreUndoSteps() {
    WriteAll(Path("neu.vsn"), "aus der Datei\r\n");
    SetText("vorher");
    dialogs->Answers << Path("neu.vsn");
    Click("sbopen");
    QCOMPARE(Text(), QString("aus der Datei\n"));
    Click("sbclear");
    QVERIFY(Text().isEmpty());
    Undo();
    QCOMPARE(Text(), QString("aus der Datei\n"));
    Undo();
    QCOMPARE(Text(), QString("vorher"));
  }

  // A long run shows the progress dialog (after the empty-passphrase message)
  // and the text is right afterwards, each run one undo step.
  void longRunShowsProgress() {
    const QString plain = LongText();
    SetText(plain);
    form->SetProgressDelay(0);
    struct TSeen {
      bool Modal = false;
      QString Label, Button;
      qsizetype MessagesBefore = -1;
      int LastValue = -1;
    };
    std::vector<TSeen> seen;
    connect(form.get(), &TForm1::ProgressShown, this, [&](QProgressDialog* d) {
      TSeen s;
      s.Modal = d->isVisible() && QApplication::activeModalWidget() == d;
      s.Label = d->labelText();
      if (auto* b = d->findChild<QPushButton*>()) s.Button = b->text();
      s.MessagesBefore = dialogs->Messages.size();
      seen.push_back(s);
      const std::size_t k = seen.size() - 1;
      connect(d->findChild<QProgressBar*>(), &QProgressBar::valueChanged, this,
              [&seen, k](int v) { seen[k].LastValue = v; });
    });
    MoveToEnd();
    Choose("rgmethode", 0);
    Choose("rgalgo", 3);
    Run("");
    QCOMPARE(dialogs->Messages, QStringList{"Der Text wird OHNE PASSWORT verschlüsselt!!!"});
    QCOMPARE(Text().count(u'\n'), 100001);
    QVERIFY(ViewAtStart());
    Choose("rgmethode", 1);
    Run("");
    QCOMPARE(Text(), plain);
    QCOMPARE(dialogs->Messages.size(), 1);

    QCOMPARE(seen.size(), std::size_t(2));
    const char* labels[] = {"Der Text wird verschlüsselt …", "Der Text wird entschlüsselt …"};
    for (std::size_t i = 0; i < 2; ++i) {
      QVERIFY(seen[i].Modal);
      QCOMPARE(seen[i].Label, QString(labels[i]));
      QCOMPARE(seen[i].Button, QString("Abbrechen"));
      QCOMPARE(seen[i].MessagesBefore, qsizetype(1));
      QCOMPARE(seen[i].LastValue, kProgressSteps);
    }
    // Ctrl+Z takes back the decode and then the encode, and the view shows the start each time.
    MoveToEnd();
    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Text().count(u'\n'), 100001);
    QVERIFY(ViewAtStart());
    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Text(), plain);
    QVERIFY(ViewAtStart());
    QCOMPARE(seen.size(), std::size_t(2));  // an undo is no long run
  }

  // A large file opens in a long run: the progress dialog shows, the text
  // arrives whole as one undo step with the view at its start. Cancelled at
  // any time while the file is read, the text and its undo steps stay as
  // they were.
  void largeFileOpensWithProgress_data() {
    QTest::addColumn<int>("cancelAt");  // bar value from which to cancel, -1 never
    QTest::newRow("opened") << -1;
    QTest::newRow("cancelled at once") << 0;
    QTest::newRow("cancelled halfway") << kProgressSteps / 2;
  }
  void largeFileOpensWithProgress() {
    QFETCH(int, cancelAt);
    const QString plain = LongText();
    WriteAll(Path("gross.vsn"), QString(plain).replace("\n", "\r\n").toStdString());
    SetText("vorher");
    Memo()->InsertPlainText("x");  // one more undo step
    const QString before = Text();
    const std::size_t steps = Memo()->UndoSteps();
    form->SetProgressDelay(0);
    int shown = 0;
    QString label;
    int lastValue = -1;
    connect(form.get(), &TForm1::ProgressShown, this, [&](QProgressDialog* d) {
      ++shown;
      label = d->labelText();
      auto cancelFrom = [&, d](int value) {
        lastValue = value;
        if (cancelAt >= 0 && value >= cancelAt) QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
      };
      connect(d->findChild<QProgressBar*>(), &QProgressBar::valueChanged, d, cancelFrom);
      cancelFrom(d->value());
    });
    dialogs->Answers << Path("gross.vsn");
    Click("sbopen");
    QCOMPARE(shown, 1);
    QCOMPARE(label, QString("Die Datei wird geöffnet …"));
    QVERIFY(dialogs->Messages.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
    if (cancelAt < 0) {
      QCOMPARE(lastValue, kProgressSteps);
      QCOMPARE(Text(), plain);
      QVERIFY(ViewAtStart());
      Undo();
      QCOMPARE(Text(), before);
    } else {
      QVERIFY2(lastValue >= cancelAt && lastValue < kProgressSteps, qPrintable(QString::number(lastValue)));
      QCOMPARE(Text(), before);
      QCOMPARE(Memo()->UndoSteps(), steps);
      QVERIFY(!Memo()->IsRedoAvailable());
    }
  }

  // Cancelled at any time in a long step (a run's work, reading a file), the
  // text, its typing history and the steps stay as they were: Ctrl+Z then
  // takes back the typing and the step before it, in that order.
  void cancelInEveryPhase_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("from");  // cancelled at the first bar value from here
    for (const char* step : {"encode", "decode", "open"}) {
      QTest::addRow("%s, at once", step) << step << 0;
      QTest::addRow("%s, halfway", step) << step << kProgressSteps / 2;
    }
  }
  void cancelInEveryPhase() {
    QFETCH(QString, step);
    QFETCH(int, from);
    const QString plain = LongText();
    WriteAll(Path("neu.vsn"), QString(plain).replace(u'a', u'b').toStdString());
    Choose("rgmethode", 0);
    Choose("rgalgo", 3);
    Pass()->setText("Zoll-Fahne-Rubin-42");
    SetText(plain);
    if (step == "decode") {
      Click("btnpw");  // the step before
      Choose("rgmethode", 1);
    }
    const QString start = Text();
    MoveToEnd();
    Memo()->InsertPlainText("x");  // typing since the last step
    const QString before = Text();
    const std::size_t steps = Memo()->UndoSteps();
    form->SetProgressDelay(0);
    int cancelledAt = -1, shown = 0;
    connect(form.get(), &TForm1::ProgressShown, this, [&](QProgressDialog* d) {
      ++shown;
      auto cancelFrom = [&, d](int value) {
        if (value < from || cancelledAt >= 0) return;
        cancelledAt = value;
        QTest::keyClick(d, Qt::Key_Escape);
      };
      connect(d->findChild<QProgressBar*>(), &QProgressBar::valueChanged, d, cancelFrom);
      cancelFrom(d->value());
    });
    if (step == "open") {
      dialogs->Answers << Path("neu.vsn");
      Click("sbopen");
    } else {
      Click("btnpw");
    }
    QCOMPARE(shown, 1);
    QVERIFY2(cancelledAt >= from && cancelledAt < kProgressSteps, qPrintable(QString::number(cancelledAt)));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(dialogs->Messages.isEmpty());
    QCOMPARE(Text(), before);
    QCOMPARE(Memo()->UndoSteps(), steps);
    form->SetProgressDelay(1 << 20);
    Undo();
    QCOMPARE(Text(), start);
    Undo();
    QCOMPARE(Text(), step == "decode" ? plain : start);
  }

  // Ctrl+Z gives back exactly the text before a run, a clear or an open,
  // every byte, the view at its start, with the history of its typing,
  // which Ctrl+Z then undoes edit by edit (a run of typing or of Backspace
  // is one edit), and so on back to the first text. Ctrl+Y redoes typing,
  // never a step.
  void undoRestoresExactly() {
    const QString all = Wide(AllTextBytes());
    const QString set = all + "\n\n" + all + "\n";
    WriteAll(Path("datei.vsn"), "aus der Datei\r\n");
    SetText(set);
    MoveToEnd();
    QTest::keyClicks(Memo(), "abc");
    QTest::keyClick(Memo(), Qt::Key_Backspace);
    QTest::keyClick(Memo(), Qt::Key_Backspace);
    const QString first = Text();
    QCOMPARE(first, set + "a");
    Click("sbclear");  // 1: clear
    QVERIFY(Text().isEmpty());
    dialogs->Answers << Path("datei.vsn");
    Click("sbopen");  // 2: open
    QTest::keyClicks(Memo(), "c");  // at the start, where the open left the cursor
    const QString opened = Text();
    QCOMPARE(opened, QString("caus der Datei\n"));
    Choose("rgmethode", 0);
    Choose("rgalgo", 4);
    Run("Zoll-Fahne-Rubin-42");  // 3: encode
    const QString encrypted = Text();
    QTest::keyClicks(Memo(), "d");
    const struct {
      QString Text;
      bool AtStart;
    } back[] = {
        {encrypted, true},          // the typing after the run
        {opened, true},             // the run
        {"aus der Datei\n", true},  // the typing after the open
        {QString(), true},          // the open
        {first, true},              // the clear
        {set + "abc", false},       // the Backspaces
        {set, false},               // the typing
    };
    for (const auto& [expected, atStart] : back) {
      MoveToEnd();
      Undo();
      QCOMPARE(Text(), expected);
      if (atStart) QVERIFY(ViewAtStart());
    }
    QVERIFY(!Memo()->IsUndoAvailable());
    Undo();  // nothing before the text set
    QCOMPARE(Text(), set);

    auto redo = [this] { QTest::keyClick(Memo(), Qt::Key_Y, Qt::ControlModifier); };
    redo();
    QCOMPARE(Text(), set + "abc");
    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Text(), first);
    redo();  // the clear is not redone
    QCOMPARE(Text(), first);
    QVERIFY(dialogs->Messages.isEmpty());

    // With the focus on no text field, the window's Ctrl+Z and Ctrl+Y reach
    // the typing too.
    QTest::keyClicks(Memo(), "e");
    const QString typed = Text();
    QRadioButton* radio = Group("rgmethode")->Item(0);
    radio->setFocus();
    QTest::keyClick(radio, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Text(), first);
    QTest::keyClick(radio, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Text(), typed);
  }

  // Clearing a large text and the undo of any step take no long run: no
  // progress dialog even with no delay. The undo gives back the text before
  // byte for byte, with its typing.
  void largeTextUndoesAtOnce() {
    std::string file;
    const std::string line = AllTextBytes() + "\r\n";
    while (file.size() < (std::size_t{20} << 20)) file += line;
    WriteAll(Path("gross.txt"), file);
    std::string opened = file;
    std::erase(opened, '\r');
    auto bytes = [this] {
      std::string out(Memo()->Text().Size(), '\0');
      out.resize(Memo()->Text().CopyOut(0, out.data(), out.size()));
      return out;
    };
    SetText("vorher");
    form->SetProgressDelay(0);
    int shown = 0;
    connect(form.get(), &TForm1::ProgressShown, this, [&] { ++shown; });
    dialogs->Answers << Path("gross.txt");
    Click("sbopen");
    QCOMPARE(shown, 1);  // opening is a long run
    QVERIFY(bytes() == opened);
    MoveToEnd();
    QTest::keyClicks(Memo(), "xy");
    Click("sbclear");
    QVERIFY(Text().isEmpty());
    Undo();
    QVERIFY(bytes() == opened + "xy");
    QVERIFY(ViewAtStart());
    Undo();
    QVERIFY(bytes() == opened);
    Undo();
    QCOMPARE(Text(), QString("vorher"));
    QCOMPARE(shown, 1);
  }

  // Before the process ends, the text, its typing history and the texts
  // kept for undo are wiped.
  void wipedSecretsLeaveNothingToUndo() {
    SetText("geheim");
    QTest::keyClicks(Memo(), "x");
    Click("sbclear");
    QTest::keyClicks(Memo(), "y");
    form->WipeSecrets();
    QVERIFY(Text().isEmpty());
    QVERIFY(!Memo()->IsUndoAvailable());
    Undo();
    QVERIFY(Text().isEmpty());
  }

  // A cancelled run's input stops the stream at its next read, wherever it
  // reads, and a cancelled open at its next block.
  void bufferSourceStopsOnceCancelled() {
    TTextBuffer text;
    text.Append("Text");
    TBufferSource source(text, [] { return true; }, {});
    char buffer[4];
    QVERIFY_THROWS_EXCEPTION(ERunCancelled, source.Read(buffer, sizeof buffer));
    QVERIFY_THROWS_EXCEPTION(ERunCancelled, source.ReadAt(0, buffer, sizeof buffer));
    WriteAll(Path("lesen.txt"), "Text");
    QVERIFY_THROWS_EXCEPTION(ERunCancelled,
                             ReadTextFile(Path("lesen.txt").toStdString(), text, [] { return true; }, {}));
  }

  // The text box's context menu undoes a step as Ctrl+Z does.
  void contextMenuUndoesAStep() {
    auto undoAction = [this]() -> QAction* {
      QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10), Memo()->mapToGlobal(QPoint(10, 10)));
      QApplication::sendEvent(Memo(), &event);
      QMenu* menu = Memo()->findChild<QMenu*>();
      QAction* found = nullptr;
      for (QAction* a : menu ? menu->actions() : QList<QAction*>())
        if (a->objectName() == "edit-undo") found = a;
      return found;
    };
    QAction* before = undoAction();
    QVERIFY(before && !before->isEnabled());
    delete before->parent();
    SetText("weg damit");
    Click("sbclear");
    QAction* undo = undoAction();
    QVERIFY(undo && undo->isEnabled());
    undo->trigger();
    QCOMPARE(Text(), QString("weg damit"));
    delete undo->parent();
  }

  // After a flagged decode the hint's Ctrl+Z brings the text back from the
  // passphrase field too, keeping what is typed there; once the field is
  // edited, Ctrl+Z there is the field's own again.
  void undoFromThePassphraseFieldAfterAFlaggedDecode() {
    const QString plain = "Ein Satz, der lang genug ist, um Steuerzeichen zu treffen.\n";
    SetText(plain);
    Choose("rgmethode", 0);
    Choose("rgalgo", 1);
    Run("Zoll-Fahne-Rubin-42");
    const QString encrypted = Text();
    Choose("rgmethode", 1);
    Pass()->setFocus();
    Run("falsch");
    QCOMPARE(dialogs->Messages.size(), 1);
    QTest::keyClick(Pass(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Text(), encrypted);
    QCOMPARE(Pass()->text(), QString("falsch"));

    Run("falsch");
    const QString flagged = Text();
    QTest::keyClicks(Pass(), "X");
    QTest::keyClick(Pass(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(Pass()->text() != "falschX");
    QCOMPARE(Text(), flagged);
    // Without a flagged decode the field keeps its own Ctrl+Z.
    Undo();
    QCOMPARE(Text(), encrypted);
    Run("Zoll-Fahne-Rubin-42");
    QCOMPARE(Text(), plain);
    QTest::keyClicks(Pass(), "Y");
    QTest::keyClick(Pass(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(Pass()->text() != "Zoll-Fahne-Rubin-42Y");
    QCOMPARE(Text(), plain);
  }

  // Files that are UTF-8 with a multi-byte sequence open as UTF-8; any other
  // as Windows-1252 bytes; UTF-8 with a character Windows-1252 lacks is refused.
  void utf8FilesOpenAsUtf8_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");  // empty: refused
    QTest::addColumn<int>("line");       // of the refused character
    QTest::newRow("UTF-8") << QByteArray("Stra\xc3\x9f" "e \xe2\x82\xac\r\n\xe2\x80\x9ej\xe2\x80\x9c\r\n")
                           << QString::fromUtf8("Straße €\n„j“\n") << 0;
    QTest::newRow("UTF-8 with a byte order mark") << QByteArray("\xef\xbb\xbf\xc3\xa4") << QString::fromUtf8("ä") << 0;
    QTest::newRow("Windows-1252") << QByteArray("Stra\xdf" "e \x80") << QString::fromUtf8("Straße €") << 0;
    QTest::newRow("ASCII") << QByteArray("plain\n") << QString("plain\n") << 0;
    QTest::newRow("UTF-8 until a stray byte") << QByteArray("\xc3\xa4 \xe4") << QString::fromUtf8("Ã¤ ä") << 0;
    QTest::newRow("a sequence cut at the end") << QByteArray("\xc3\xa4\xe2\x82") << QString::fromUtf8("Ã¤â‚") << 0;
    QTest::newRow("an overlong form") << QByteArray("\xc0\xafx") << QString::fromUtf8("À¯x") << 0;
    QTest::newRow("UTF-8 beyond Windows-1252") << QByteArray("eins\nzwei \xce\xa9\n") << QString() << 2;
    QTest::newRow("beyond Windows-1252 after CR, CR LF breaks")
        << QByteArray("eins\rzwei\r\n\r\n\xce\xa9") << QString() << 4;
    QTest::newRow("a character across the reading blocks")
        << QByteArray((1 << 20) - 1, 'a') + "\xc3\xa4" << QString((1 << 20) - 1, 'a') + QString::fromUtf8("ä") << 0;
    QTest::newRow("a CR LF across the reading blocks")
        << QByteArray((1 << 20) - 1, 'a') + "\r\nb" << QString((1 << 20) - 1, 'a') + "\nb" << 0;
    QTest::newRow("beyond Windows-1252, then a stray byte")
        << QByteArray("\xce\xa9 \xe4") << QString::fromUtf8("Î© ä") << 0;
  }
  void utf8FilesOpenAsUtf8() {
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    QFETCH(int, line);
    WriteAll(Path("utf8.txt"), file.toStdString());
    SetText("bleibt");
    dialogs->Answers << Path("utf8.txt");
    Click("sbopen");
    if (shown.isEmpty()) {
      QCOMPARE(dialogs->Messages,
               QStringList{QString("Die Datei „%1“ enthält in Zeile %2 das Zeichen „Ω“ (U+03A9), das Windows-1252 "
                                   "nicht darstellen kann. Der Text im Eingabefenster bleibt unverändert.")
                               .arg(Path("utf8.txt"))
                               .arg(line)});
      QCOMPARE(Text(), QString("bleibt"));
    } else {
      QVERIFY(dialogs->Messages.isEmpty());
      QCOMPARE(Text(), shown);
    }
  }

  // The shared fixture: its UTF-8 text opens to the same characters as its
  // encrypted form decodes to.
  void utf8FixtureOpensAndDecodesAlike() {
    const QString txt = QString(VESTRANE_TEST_DATA) + "/utf8_mode.txt";
    const QString expected = QString::fromStdString(ReadAll(txt));
    dialogs->Answers << txt << QString(VESTRANE_TEST_DATA) + "/utf8_mode.vsn";
    Click("sbopen");
    QCOMPARE(Text(), expected);
    Click("sbopen");
    Click("sbcheck");
    Run("Fixture-Passphrase");
    QVERIFY(dialogs->Messages.isEmpty());
    QCOMPARE(Text(), expected);
  }

  // The focus frame of a radio item and of the passphrase field is drawn in
  // their text colour, lime or white as the scheme has it, never Fusion's
  // dark blue that vanishes on black.
  void focusFrameSeenOnBlack() {
    QRadioButton* item = Group("rgmethode")->Item(0);
    auto changed = [](const QImage& a, const QImage& b) {
      QSet<QRgb> colours;
      for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
          if (a.pixel(x, y) != b.pixel(x, y)) colours.insert(b.pixel(x, y));
      return colours;
    };
    form->setAttribute(Qt::WA_KeyboardFocusChange);  // as after a Tab
    for (int scheme : {-1, 0, 1}) {
      if (scheme >= 0) Choose("rgcolor", scheme);
      const QColor colour = scheme == 0 ? kColorWhite : kColorLime;
      Memo()->setFocus(Qt::TabFocusReason);
      const QImage unfocused = item->grab().toImage();
      item->setFocus(Qt::TabFocusReason);
      QVERIFY(item->hasFocus());
      QCOMPARE(changed(unfocused, item->grab().toImage()), QSet<QRgb>{colour.rgb()});

      Memo()->setFocus(Qt::TabFocusReason);
      const QImage field = Pass()->grab().toImage();
      Pass()->setFocus(Qt::TabFocusReason);
      const QColor text = scheme < 0 ? kColorWhite : colour;
      const QSet<QRgb> seen = changed(field, Pass()->grab().toImage());
      QVERIFY2(seen.contains(text.rgb()), qPrintable(QString::number(seen.size())));
      // The frame is in the text colour; only the cursor adds other pixels.
      const QImage focused = Pass()->grab().toImage();
      QCOMPARE(focused.pixelColor(0, focused.height() / 2), text);
      QCOMPARE(focused.pixelColor(focused.width() / 2, 0), text);
    }
  }

  // Closing the window while a save runs stops it: the old file stays whole,
  // no temporary file is left, and the program ends.
  void closingDuringASaveLeavesTheFile() {
    SetText(LongText());
    QTemporaryDir here;
    const QString file = here.filePath("alt.vsn");
    WriteAll(file, "alter Inhalt\r\n");
    form->SetProgressDelay(0);
    int shown = 0;
    connect(form.get(), &TForm1::ProgressShown, this, [&] {
      if (++shown == 1) form->close();  // writing
    });
    QTimer::singleShot(0, [&] {
      dialogs->Answers << file;
      Click("sbclose");
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(shown, 1);
    QVERIFY(form->Quitting());
    QCOMPARE(ReadAll(file), std::string("alter Inhalt\r\n"));
    QCOMPARE(QDir(here.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"alt.vsn"});
  }

  // Saving a large text in a long run; cancelled, the old file stays whole and
  // no temporary file is left.
  void cancelledSaveKeepsTheFile() {
    const QString plain = LongText();
    SetText(plain);
    QTemporaryDir here;
    const QString file = here.filePath("alt.vsn");
    WriteAll(file, "alter Inhalt\r\n");
    form->SetProgressDelay(0);
    for (const bool cancel : {true, false}) {
      int shown = 0;
      const QMetaObject::Connection c = connect(form.get(), &TForm1::ProgressShown, this, [&](QProgressDialog* d) {
        ++shown;
        QCOMPARE(d->labelText(), QString("Die Datei wird gespeichert …"));
        if (cancel) QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
      });
      dialogs->Answers << file;
      Click("sbclose");
      disconnect(c);
      // The name is asked for first; then writing the text is the one long run.
      QCOMPARE(shown, 1);
      QVERIFY(dialogs->Messages.isEmpty());
      const std::string saved = ReadAll(file);
      QCOMPARE(QString::fromStdString(saved), cancel ? QString("alter Inhalt\r\n") : QString(plain).replace("\n", "\r\n"));
      QCOMPARE(QDir(here.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"alt.vsn"});
    }
  }

  // However the progress dialog is cancelled, the text, its undo steps and
  // the selections stay as they were.
  void cancelLeavesTheText_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("button") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("closed") << 2;
  }
  void cancelLeavesTheText() {
    QFETCH(int, how);
    const QString plain = QString("Ein Satz, der verschlüsselt werden soll.\n").repeated(40000);
    SetText(plain);
    Memo()->InsertPlainText("x");  // one undo step
    Memo()->SetCursorPosition(5);
    Memo()->SetCursorPosition(12, true);
    form->SetProgressDelay(0);
    connect(form.get(), &TForm1::ProgressShown, this, [how](QProgressDialog* d) {
      if (how == 0) QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
      if (how == 1) QTest::keyClick(d, Qt::Key_Escape);
      if (how == 2) d->close();
    });
    int shown = 0;
    connect(form.get(), &TForm1::ProgressShown, this, [&] { ++shown; });
    Choose("rgmethode", 0);
    Choose("rgalgo", 4);
    const QString before = Text();
    const std::size_t steps = Memo()->UndoSteps();
    const TState state = State();
    Run("pw");
    QCOMPARE(shown, 1);
    QCOMPARE(Text(), before);
    QCOMPARE(Memo()->UndoSteps(), steps);
    QCOMPARE(Memo()->AnchorPosition(), std::uint64_t{5});
    QCOMPARE(Memo()->CursorPosition(), std::uint64_t{12});
    QCOMPARE(State(), state);
    QVERIFY(dialogs->Messages.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
  }

  // While a run reads the text, nothing that reaches the text box changes
  // it: a dropped text, an input method's commit, the undo of typing.
  void textUnchangedWhileARunReadsIt() {
    const QString plain = LongText();
    SetText(plain);
    Memo()->InsertPlainText("x");
    const QString before = Text();
    form->SetProgressDelay(0);
    bool dropped = true;
    connect(form.get(), &TForm1::ProgressShown, this, [&] {
      QMimeData data;
      data.setText("fallen gelassen");
      dropped = DragAndDrop(Memo()->viewport(), data, QPoint(10, 10));
      QInputMethodEvent commit;
      commit.setCommitString("getippt");
      QApplication::sendEvent(Memo(), &commit);
      Memo()->Undo();
    });
    Choose("rgmethode", 0);
    Choose("rgalgo", 3);
    Run("Zoll-Fahne-Rubin-42");
    QVERIFY(!dropped);
    QVERIFY(Text().startsWith(Wide(TagLine(3)) + u'\n'));
    Undo();
    QCOMPARE(Text(), before);
    Undo();
    QCOMPARE(Text(), plain);
  }

  // A build whose known-answer tests fail shows why and changes nothing,
  // before any other message.
  void selfTestFailureRefusesToRun() {
    SetText("eins\nzwei");
    Choose("rgmethode", 0);
    Choose("rgalgo", 2);
    const QString message = QString::fromUtf8(
        "Der Selbsttest von TVSN_serpent ist fehlgeschlagen. "
        "Vestrane verschl\u00fcsselt und entschl\u00fcsselt mit diesem Programm nicht.");
    OverrideSelfTestFailureForTests(message.toStdString());
    Run("");
    OverrideSelfTestFailureForTests(std::nullopt);
    QCOMPARE(dialogs->Messages, QStringList{message});
    QCOMPARE(Text(), QString("eins\nzwei"));
    Run("pw");
    QCOMPARE(Text().count(u'\n'), 2);
  }

  // The passphrase reaches screen readers and input methods only as its mask.
  void passphraseHiddenFromAccessibilityAndInputMethods() {
    Pass()->setFocus();
    // Typed key by key, as the field also reports changes to accessibility while text is entered.
    QTest::keyClicks(Pass(), "geheim");
    QCOMPARE(Pass()->text(), QString("geheim"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Pass());
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Name), QString("Passwort"));
    // One star for each of the six letters, so the length is visible and the letters are not.
    QCOMPARE(a->text(QAccessible::Value), QString("******"));
    QVERIFY(a->state().passwordEdit);
    // No text interface: nothing reads the text, and the field's text events are dropped.
    QVERIFY(!a->textInterface());
    QVERIFY(!a->editableTextInterface());

    // Asks for everything an input method may ask for at once, and the loop then looks at the four
    // answers that carry text.
    QInputMethodQueryEvent query(Qt::ImQueryAll);
    QApplication::sendEvent(Pass(), &query);
    for (Qt::InputMethodQuery q :
         {Qt::ImSurroundingText, Qt::ImCurrentSelection, Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor}) {
      // Looks for "geh" rather than for the whole word, so that a shortened piece of the text
      // around the cursor is noticed too.
      QVERIFY2(!query.value(q).toString().contains("geh"), qPrintable(query.value(q).toString()));
      // The same question by a direct call, since the field can answer the event and the function
      // through different code.
      QVERIFY(!Pass()->inputMethodQuery(q).toString().contains("geh"));
    }
  }

  // No key, menu entry or slot puts the passphrase on the clipboard.
  void passphraseNeverReachesTheClipboard() {
    QClipboard* clipboard = QApplication::clipboard();
    // A known text, so that any write to the clipboard is seen, even one that empties it.
    clipboard->setText("vorher");
    // Looked up by its own type because CreateContextMenu() belongs to TPasswordEdit and Pass()
    // returns a plain QLineEdit.
    auto* edit = form->findChild<TPasswordEdit*>("edtpw");
    QVERIFY(edit);
    edit->setFocus();
    QTest::keyClicks(edit, "geheim");
    const QKeySequence keys[] = {QKeySequence::Copy,
                                 QKeySequence::Cut,
                                 QKeySequence(Qt::CTRL | Qt::Key_C),
                                 QKeySequence(Qt::CTRL | Qt::Key_X),
                                 QKeySequence(Qt::CTRL | Qt::Key_Insert),
                                 QKeySequence(Qt::SHIFT | Qt::Key_Delete)};
    for (const QKeySequence& key : keys) {
      // Selected anew for each key, since copy and cut do nothing without a selection and the
      // check would then pass without having tested them.
      edit->selectAll();
      QTest::keySequence(edit, key);
      QCOMPARE(clipboard->text(), QString("vorher"));
      // A cut that fails to reach the clipboard must not delete the passphrase either.
      QCOMPARE(edit->text(), QString("geheim"));
    }
    edit->selectAll();
    edit->copy();
    QCOMPARE(clipboard->text(), QString("vorher"));

    // The menu is handed to the caller, so the smart pointer deletes it. It is not opened; its
    // actions are triggered directly.
    std::unique_ptr<QMenu> menu(edit->CreateContextMenu());
    int enabled = 0;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || !action->isEnabled()) continue;
      ++enabled;
      // Restored for each entry, because paste and delete change the text and would leave the next
      // entry with nothing to copy.
      edit->setText("geheim");
      edit->selectAll();
      action->trigger();
      // Comparing with the first text also covers paste, which may read the clipboard but not
      // change it.
      QVERIFY2(clipboard->text() == "vorher", qPrintable(action->text()));
    }
    QCOMPARE(enabled, 4);  // undo, paste, delete, select all
    // Dragging the selected text out of the field would be another way to hand it to a different
    // program.
    QVERIFY(!edit->dragEnabled());
  }

  // A dropped file opens as through the open button: the same text, the same
  // messages, one undo step; several files at once are refused.
  void droppedFileOpens() {
    WriteAll(Path("drop.vsn"), "aus der Datei\rzweite\n");
    WriteAll(Path("nul.vsn"), std::string("a\0b", 3));
    QWidget* target = Memo()->viewport();
    auto drop = [&](const QStringList& names) {
      QMimeData data;
      QList<QUrl> urls;
      for (const QString& name : names) urls << QUrl::fromLocalFile(Path(name.toLatin1()));
      data.setUrls(urls);
      return DragAndDrop(target, data);
    };
    SetText("vorher");
    QVERIFY(!drop({"drop.vsn", "nul.vsn"}));
    QVERIFY(drop({"drop.vsn"}));
    QTRY_COMPARE(Text(), QString("aus der Datei\nzweite\n"));
    Undo();
    QCOMPARE(Text(), QString("vorher"));

    // The open button's messages for the same files.
    const QStringList expected = OpenButtonMessages();
    QCOMPARE(expected.size(), 2);
    QVERIFY(drop({"fehlt.vsn"}));
    QTRY_COMPARE(dialogs->Messages.size(), 1);
    QVERIFY(drop({"nul.vsn"}));
    QTRY_COMPARE(dialogs->Messages, expected);
    QCOMPARE(Text(), QString("vorher"));

    // Text is still dropped as text.
    QMimeData text;
    text.setText("gezogen");
    QVERIFY(DragAndDrop(target, text));
    QVERIFY(Text().contains("gezogen"));
  }

  // Each shortcut presses its button, from the text box and from the
  // passphrase field, and does nothing where the button is disabled.
  void shortcuts() {
    auto* info = new QDialog(form.get());
    form->SetInfoWindow(info);
    SetText("eins");
    for (QWidget* target : {static_cast<QWidget*>(Memo()), static_cast<QWidget*>(Pass())}) {
      form->activateWindow();  // again after the info window
      QVERIFY(QTest::qWaitForWindowActive(form.get()));
      target->setFocus();
      dialogs->Asked.clear();
      QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
      QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
      QCOMPARE(dialogs->Asked.size(), std::size_t(2));
      QCOMPARE(dialogs->Asked[0].Kind, TFileDialog::TKind::Open);
      QCOMPARE(dialogs->Asked[1].Kind, TFileDialog::TKind::Save);
      QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier);  // the action button is disabled
      QCOMPARE(Text(), QString("eins"));
      QCOMPARE(QApplication::focusWidget(), target);
      QWidget* shown = nullptr;
      WithModal([&] { QTest::keyClick(target, Qt::Key_F1); }, [&](QWidget* w) { shown = w; });
      QCOMPARE(shown, info);
    }
    QVERIFY(dialogs->Messages.isEmpty());

    // Identify and clear, and the focus stays in the field typed in.
    for (QWidget* target : {static_cast<QWidget*>(Memo()), static_cast<QWidget*>(Pass())}) {
      form->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(form.get()));
      target->setFocus();
      SetText("eins");
      dialogs->Messages.clear();
      QTest::keyClick(target, Qt::Key_I, Qt::ControlModifier);
      QCOMPARE(dialogs->Messages, QStringList{"Kein bekannter Algorithmus!"});
      QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
      QVERIFY(Text().isEmpty());
      QCOMPARE(QApplication::focusWidget(), target);
    }
    dialogs->Messages.clear();
    Choose("rgmethode", 0);
    Choose("rgalgo", 0);
    Pass()->setText("pw");
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    Memo()->setFocus();
    QTest::keyClick(Memo(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(Text().count(u'\n'), 1);  // the tag line and the line, no line break typed
    QTest::keyClick(Memo(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(Text().count(u'\n'), 2);

    // Tab moves the focus on and types nothing.
    const QString text = Text();
    Memo()->setFocus();
    QTest::keyClick(Memo(), Qt::Key_Tab);
    QVERIFY(!Memo()->hasFocus());
    QCOMPARE(Text(), text);
  }

  // Every control has a readable German name; the action button's follows the method.
  void accessibleNames() {
    QList<QWidget*> controls;
    for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Dialogs are children of the window too, but windows of their own, and they are not counted
      // as controls.
      if (w->isWindow()) continue;
      controls << w;
      if (auto* group = qobject_cast<TRadioGroup*>(w))
        for (int i = 0; i < group->ItemCount(); ++i) controls << group->Item(i);
    }
    // With five algorithms that makes 41: 15 controls, 17 frame lines and 2, 5 and 2 items in the
    // three groups. The fixed sum keeps a new control from slipping past the loop unnoticed.
    QCOMPARE(controls.size(), 15 + 17 + 2 + kAlgorithmCount + 2);  // controls, frame lines, items
    for (QWidget* w : controls) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      const QString name = a ? a->text(QAccessible::Name) : QString();
      // The visible captions put a hyphen between the letters, which a screen reader would spell
      // out. A hyphen in a name shows that the caption was taken over as it is.
      QVERIFY2(!name.isEmpty() && !name.contains("-"), qPrintable(w->objectName() + ": " + name));
      if (!w->toolTip().isEmpty())
        QVERIFY2(a->text(QAccessible::Description).contains(w->toolTip()), qPrintable(w->objectName()));
    }
    auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    QCOMPARE(name(Group("rgalgo")->Item(3)), QString("AES"));
    // Hints that are not shown are still said.
    QCOMPARE(Group("rgalgo")->accessibleDescription(), QString("Auswahl des Ver- Entschlüsselungs-Algorithmus"));
    QCOMPARE(Pass()->accessibleDescription(), QString("Eingabe des Passwortes für die Ver- Entschlüsselung"));
    QCOMPARE(name(Get<QLabel>("lblversion")), QString("Version 1.5"));
    QCOMPARE(QAccessible::queryAccessibleInterface(Get<TBevel>("Bevel1"))->role(), QAccessible::Separator);
    // Before a method is chosen the button has no caption, so it needs a neutral name of its own.
    QCOMPARE(name(Button("btnpw")), QString("Ausführen"));
    Choose("rgmethode", 0);
    QCOMPARE(name(Button("btnpw")), QString("Verschlüsseln"));
    Choose("rgmethode", 1);
    QCOMPARE(name(Button("btnpw")), QString("Entschlüsseln"));
  }

  void realMessageBox() {
    QString title, text;
    QList<QAbstractButton*> buttons;
    // Starts with a value the box must not have, so that NoIcon at the end can only come from the
    // box itself.
    QMessageBox::Icon icon = QMessageBox::Warning;
    bool modal = false;
    TQtDialogs real;
    // The real box blocks until it is dismissed. The lambda copies what it needs and clicks the
    // button, since the box is gone once the call returns.
    WithModal([&] { real.MessageBox(form.get(), "vestrane", "Hallo"); },
              [&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                // A window of another kind is left to WithModal() to close. The values then keep
                // their starting contents and the comparisons fail.
                if (!box) return;
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                buttons = box->buttons();
                modal = box->isModal();
                if (!buttons.isEmpty()) buttons.front()->click();
              });
    QCOMPARE(title, QString("vestrane"));
    QCOMPARE(text, QString("Hallo"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    // Just the number is used here: the buttons were destroyed with the box, and the pointers in
    // the list must not be followed any more.
    QCOMPARE(buttons.size(), 1);
    QVERIFY(modal);
  }

  // The real question: "Ja" and "Nein", "Nein" the default; each answer returned.
  void realQuestion_data() {
    QTest::addColumn<bool>("clickYes");
    QTest::newRow("Ja") << true;
    QTest::newRow("Nein") << false;
  }
  void realQuestion() {
    QFETCH(bool, clickYes);
    QStringList texts;
    QString defaultText, title;
    // Starts as the opposite of the expected answer, so the test cannot pass unless the call has
    // really set it.
    bool answer = !clickYes;
    TQtDialogs real;
    WithModal([&] { answer = real.Question(form.get(), "vestrane", "Trotzdem?"); },
              [&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box) return;
                title = box->windowTitle();
                // All texts are read before any button is clicked, since the click ends the box.
                for (QAbstractButton* b : box->buttons()) texts << b->text();
                if (box->defaultButton()) defaultText = box->defaultButton()->text();
                for (QAbstractButton* b : box->buttons()) {
                  if (b->text() == (clickYes ? "Ja" : "Nein")) b->click();
                }
              });
    // The order of the buttons depends on the style and the desktop, so it is taken out of the
    // comparison.
    texts.sort();
    QCOMPARE(texts, (QStringList{"Ja", "Nein"}));
    QCOMPARE(defaultText, QString("Nein"));
    QCOMPARE(title, QString("vestrane"));
    QCOMPARE(answer, clickYes);
  }

  void realFileDialogs() {
    TQtDialogs real;
    TFileDialog* open = form->findChild<TFileDialog*>("OpenDialog1");
    TFileDialog* save = form->findChild<TFileDialog*>("SaveDialog1");
    QVERIFY(open && save);
    // The dialog is given a full path and has to show the bare file name, which means that it has
    // moved to the file's directory.
    open->FileName = Path("zuletzt.vsn");
    QStringList filters;
    QString selected, suffix, name;
    bool confirm = false;
    // A value that no cancelled dialog returns, so the empty result below must come from the call.
    QString chosen = "?";
    WithModal([&] { chosen = real.ExecuteFileDialog(form.get(), *open); },
              [&](QWidget* w) {
                auto* d = qobject_cast<QFileDialog*>(w);
                if (!d) return;
                filters = d->nameFilters();
                selected = d->selectedNameFilter();
                suffix = d->defaultSuffix();
                // This is the object name Qt gives the name field in its own dialog. A dialog
                // drawn by the desktop would not have it, and the name would stay empty.
                if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) name = edit->text();
                d->reject();
              });
    QCOMPARE(filters, open->NameFilters);
    QCOMPARE(selected, QString("Orvanel"));  // shown without its pattern
    QCOMPARE(suffix, QString("vsn"));
    QCOMPARE(name, QString("zuletzt.vsn"));
    QVERIFY(chosen.isEmpty());

    chosen = "?";
    WithModal([&] { chosen = real.ExecuteFileDialog(form.get(), *save); },
              [&](QWidget* w) {
                auto* d = qobject_cast<QFileDialog*>(w);
                if (!d) return;
                suffix = d->defaultSuffix();
                // Saving over an existing file must be confirmed. Qt asks by default in save mode,
                // so the test looks at the mode and checks that the question has not been switched
                // off.
                confirm =
                    d->acceptMode() == QFileDialog::AcceptSave && !d->testOption(QFileDialog::DontConfirmOverwrite);
                d->reject();
              });
    QCOMPARE(suffix, QString("vsn"));
    QVERIFY(confirm);
    QVERIFY(chosen.isEmpty());
  }

  // Qt's own texts are German: the save dialog, its overwrite question and
  // the text box's context menu.
  void qtTextsAreGerman() {
    WriteAll(Path("da.vsn"), "x");
    TQtDialogs real;
    TFileDialog* save = form->findChild<TFileDialog*>("SaveDialog1");
    QString title, question;
    QStringList texts, answers;
    WithModal([&] { real.ExecuteFileDialog(form.get(), *save); },
              [&](QWidget* w) {
                auto* d = qobject_cast<QFileDialog*>(w);
                auto* edit = d ? d->findChild<QLineEdit*>("fileNameEdit") : nullptr;
                if (!edit) return;
                title = d->windowTitle();
                for (QLabel* label : d->findChildren<QLabel*>()) texts << label->text();
                for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) texts << b->text();
                edit->setText(Path("da.vsn"));
                QTimer poll;
                poll.setInterval(20);
                connect(&poll, &QTimer::timeout, [&] {
                  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                  if (!box) return;
                  poll.stop();
                  question = box->text();
                  for (QAbstractButton* b : box->buttons()) answers << b->text();
                  box->button(QMessageBox::No)->click();
                });
                poll.start();
                static_cast<QDialog*>(d)->accept();
              });
    QCOMPARE(title, QString("Speichern unter"));
    for (const char* german : {"Suchen in:", "Datei&name:", "Dateien des Typs:", "S&peichern", "Abbrechen"})
      QVERIFY2(texts.contains(german), qPrintable(texts.join(" | ")));
    QVERIFY2(question.contains("existiert bereits") && question.contains("überschrieben"), qPrintable(question));
    answers.sort();
    QCOMPARE(answers, (QStringList{"&Ja", "&Nein"}));

    std::unique_ptr<QMenu> menu(Memo()->CreateContextMenu());
    QStringList entries;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) entries << a->text().section(u'\t', 0, 0).remove(u'&');
    QCOMPARE(entries,
             (QStringList{"Rückgängig", "Wiederherstellen", "Ausschneiden", "Kopieren", "Einfügen", "Löschen",
                          "Alles auswählen"}));
  }

  void infoButtonShowsTheInfoWindowModally() {
    auto* info = new QDialog(form.get());
    form->SetInfoWindow(info);
    QWidget* shown = nullptr;
    WithModal([&] { Click("sbinfo"); }, [&](QWidget* w) { shown = w; });
    QCOMPARE(shown, info);
    // Closing the window hides it and does not destroy it, so the same one can be shown again.
    QVERIFY(!info->isVisible());
  }

  void commandLineFile_data() {
    QTest::addColumn<QStringList>("arguments");
    // Two results have to be told apart: no value for arguments that are wrong, and an empty name
    // for a correct call without a file. After "--" a name may begin with a hyphen, as "-x.vsn"
    // does.
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("file");
    QTest::newRow("none") << QStringList{"vestrane"} << true << QString();
    QTest::newRow("a file") << QStringList{"vestrane", "brief.vsn"} << true << QString("brief.vsn");
    QTest::newRow("after --") << QStringList{"vestrane", "--", "-x.vsn"} << true << QString("-x.vsn");
    QTest::newRow("only --") << QStringList{"vestrane", "--"} << true << QString();
    QTest::newRow("two files") << QStringList{"vestrane", "a.vsn", "b.vsn"} << false << QString();
  }
  void commandLineFile() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    QFETCH(QString, file);
    const std::optional<QString> named = CommandLineFile(arguments);
    QCOMPARE(named.has_value(), valid);
    // The name is looked at just where one is expected, as reading an empty optional is not
    // allowed.
    if (valid) QCOMPARE(*named, file);
  }

  // "vestrane FILE" opens FILE once the program runs, as the open button
  // would: the text as one undo step, or the same message and no change.
  void fileOnTheCommandLineOpens() {
    WriteAll(Path("start.vsn"), "aus der Datei\r\nzweite");
    WriteAll(Path("nul.vsn"), std::string("a\0b", 3));
    const QStringList expected = OpenButtonMessages();
    QCOMPARE(expected.size(), 2);

    OpenWhenStarted(*form, QString());
    for (const char* name : {"fehlt.vsn", "nul.vsn"}) {
      OpenWhenStarted(*form, Path(name));
      QCOMPARE(dialogs->Messages.size(), qsizetype(name[0] == 'n'));  // nothing before the loop runs
      QTRY_COMPARE(dialogs->Messages.size(), qsizetype(name[0] == 'n') + 1);
    }
    QCOMPARE(dialogs->Messages, expected);
    OpenWhenStarted(*form, Path("start.vsn"));
    QTRY_COMPARE(Text(), QString("aus der Datei\nzweite"));
    QCOMPARE(dialogs->Asked.size(), std::size_t(2));  // no dialog for the named files
    Undo();
    QVERIFY(Text().isEmpty());
    QVERIFY(!Memo()->IsUndoAvailable());
  }

  void startUpCreatesBothWindows() {
    // A second main window beside the one from init(), built the way the program builds it at its
    // start. Both use the same fake.
    std::unique_ptr<TForm1> made = CreateWindows(dialogs.get());
    auto* info = qobject_cast<TForm2*>(made->InfoWindow());
    QVERIFY(info);
    QVERIFY(!info->isVisible());
    // As a child of the main window the info window is destroyed with it, so the caller has to
    // keep just one pointer.
    QCOMPARE(info->parent(), made.get());
    QCOMPARE(made->findChild<QLabel*>("lblversion")->text(), QStringLiteral("-v.1.5-"));
  }

  void quitAndCloseEndTheProgram() {
    for (const int how : {0, 2, 1}) {  // the button, Ctrl+Q, closing the window
      bool timedOut = false;
      form->show();  // again after the quit button hid it
      // Queued now and run as soon as exec() below has started its loop. Quitting before that
      // would have no effect, and exec() would then wait.
      QTimer::singleShot(0, [&] {
        if (how == 0) Click("sbquit");
        if (how == 1) form->close();
        if (how == 2) {
          form->activateWindow();
          Memo()->setFocus();
          QTest::keyClick(Memo(), Qt::Key_Q, Qt::ControlModifier);
        }
      });
      QTimer::singleShot(5000, [&] {
        timedOut = true;
        // Ends the loop with 1, so a way of quitting that does not work fails the comparison below
        // and does not hang the test.
        QCoreApplication::exit(1);
      });
      QCOMPARE(QCoreApplication::exec(), 0);
      QVERIFY(!timedOut);
      // The window must be gone from the screen too, not just the event loop ended.
      QVERIFY(!form->isVisible());
    }
  }
};

// Builds the QApplication first and then runs the private slots as tests. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TMainWindowTest)
#include "mainwindow_test.moc"
