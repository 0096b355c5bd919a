// memo_test.cpp - the window's text box on its own: keys, undo, the
// clipboard, the mouse, drops, scrolling, painting, input methods and its
// context menu, each checked on its text and cursor.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/VSNmemo.h"

#include "dragdrop.h"

using namespace vestrane;

namespace {

const QColor kMaroon(128, 0, 0);
const QColor kSilver(192, 192, 192);
const QColor kNavy(0, 0, 128);
const QColor kYellow(255, 255, 0);

// A text with "|" for the cursor and, where there is a selection, "^" for
// its other end.
struct TMarked {
  QString Text;
  std::uint64_t Cursor = 0;
  std::uint64_t Anchor = 0;
};

TMarked Parse(QString marked) {
  const qsizetype cursor = marked.indexOf(u'|');
  qsizetype anchor = marked.indexOf(u'^');
  if (anchor < 0) anchor = cursor;
  const qsizetype c = cursor - (anchor >= 0 && anchor < cursor ? 1 : 0);
  const qsizetype a = anchor - (anchor > cursor ? 1 : 0);
  marked.remove(u'|').remove(u'^');
  return {marked, static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(a)};
}

QString Marked(const TMemo& memo) {
  QString text = memo.PlainText();
  const auto cursor = static_cast<qsizetype>(memo.CursorPosition());
  const auto anchor = static_cast<qsizetype>(memo.AnchorPosition());
  if (anchor != cursor) text.insert(anchor, u'^');
  text.insert(cursor + (anchor != cursor && anchor < cursor ? 1 : 0), u'|');
  return text;
}

std::string Bytes(const TMemo& memo) {
  std::string out(memo.Text().Size(), '\0');
  out.resize(memo.Text().CopyOut(0, out.data(), out.size()));
  return out;
}

// Presses each of the space-separated keys ("Ctrl+Left", "X", "Space").
void Press(QWidget* widget, const QString& keys) {
  for (const QString& key : keys.split(u' ', Qt::SkipEmptyParts)) {
    const QKeySequence sequence = QKeySequence::fromString(key, QKeySequence::PortableText);
    if (sequence.isEmpty()) qFatal("unknown key %s", qPrintable(key));
    QTest::keySequence(widget, sequence);
  }
}

}  // namespace

class TMemoTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TMemo> memo;

  void Set(const QString& marked) {
    const TMarked m = Parse(marked);
    QVERIFY(memo->SetPlainText(m.Text));
    memo->SetCursorPosition(m.Anchor);
    memo->SetCursorPosition(m.Cursor, true);
  }
  // Where the cursor is drawn, in the viewport (input methods are told it in
  // the text box's own coordinates).
  QRect CaretRect() {
    return memo->inputMethodQuery(Qt::ImCursorRectangle).toRect().translated(-memo->viewport()->pos());
  }
  // Where a click puts the cursor before the character at offset: just right
  // of where the cursor is drawn there, in the viewport (the cursor stays
  // where it was).
  QPoint PointOf(std::uint64_t offset) {
    const std::uint64_t cursor = memo->CursorPosition(), anchor = memo->AnchorPosition();
    memo->SetCursorPosition(offset);
    const QRect rect = CaretRect();
    memo->SetCursorPosition(anchor);
    memo->SetCursorPosition(cursor, true);
    return {rect.x() + 1, rect.center().y()};
  }
  QAction* Action(QMenu& menu, const char* name) {
    for (QAction* a : menu.actions())
      if (a->objectName() == QLatin1String(name)) return a;
    qFatal("no action %s", name);
  }

 private slots:
  void init() {
    memo = std::make_unique<TMemo>();
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Text, kMaroon);
    palette.setColor(QPalette::Base, kSilver);
    palette.setColor(QPalette::Highlight, kNavy);
    palette.setColor(QPalette::HighlightedText, kYellow);
    memo->setPalette(palette);
    memo->resize(300, 200);
    memo->show();
    QVERIFY(QTest::qWaitForWindowExposed(memo.get()));
    // The window decides what Ctrl+Z undoes; here it is the text box's own undo.
    connect(memo.get(), &TMemo::UndoRequested, memo.get(), &TMemo::Undo);
    QApplication::clipboard()->clear();
  }
  void cleanup() { memo.reset(); }

  void editingKeys_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    auto row = [](const char* name, const char* before, const char* keys, const char* after) {
      QTest::newRow(name) << QString::fromUtf8(before) << QString::fromLatin1(keys) << QString::fromUtf8(after);
    };
    row("typing", "ab|cd", "X Space Y", "abx y|cd");
    row("typing replaces the selection", "a^bc|d", "X", "ax|d");
    row("Enter", "ab|cd", "Return", "ab\n|cd");
    row("Enter replaces the selection", "^ab|cd", "Enter", "\n|cd");
    row("Backspace", "abc|", "Backspace Backspace", "a|");
    row("Backspace at a line's start joins it to the one before", "ab\n|cd", "Backspace", "ab|cd");
    row("Backspace at the start", "|ab", "Backspace", "|ab");
    row("Shift+Backspace, as when typing capitals", "AB|", "Shift+Backspace", "A|");
    row("Backspace removes the selection", "a^bc|d", "Backspace", "a|d");
    row("Delete", "|abc", "Del Del", "|c");
    row("Delete at a line's end joins the next", "ab|\ncd", "Del", "ab|cd");
    row("Delete at the end", "ab|", "Del", "ab|");
    row("Delete removes the selection", "a|bc^d", "Del", "a|d");
    row("Ctrl+Backspace takes the word before", "eins zwei|", "Ctrl+Backspace", "eins |");
    row("Ctrl+Backspace takes the spaces and the word", "eins zwei  |x", "Ctrl+Backspace", "eins |x");
    row("Ctrl+Backspace at a line's start takes the break", "ab\n|cd", "Ctrl+Backspace", "ab|cd");
    row("Ctrl+Del takes the word and its spaces", "|eins zwei", "Ctrl+Del", "|zwei");
    row("Ctrl+Del at a line's end takes the break", "ab|\ncd", "Ctrl+Del", "ab|cd");
    row("Left and Right", "ab|c", "Left Left Right", "a|bc");
    row("Left at the start", "|ab", "Left", "|ab");
    row("Right at a line's end goes to the next line", "ab|\ncd", "Right", "ab\n|cd");
    row("Left ends a selection at its start", "a^bc|d", "Left", "a|bcd");
    row("Right ends a selection at its end", "a|bc^d", "Right", "abc|d");
    row("Home", "ab\ncd|ef", "Home", "ab\n|cdef");
    row("End", "ab\nc|d\nef", "End", "ab\ncd|\nef");
    row("Ctrl+Home", "ab\ncd|ef", "Ctrl+Home", "|ab\ncdef");
    row("Ctrl+End", "a|b\ncdef", "Ctrl+End", "ab\ncdef|");
    row("Ctrl+Right", "|eins zwei drei", "Ctrl+Right Ctrl+Right", "eins zwei |drei");
    row("Ctrl+Right at a line's end", "eins|\nzwei", "Ctrl+Right", "eins\n|zwei");
    row("Ctrl+Left", "eins zwei dr|ei", "Ctrl+Left Ctrl+Left", "eins |zwei drei");
    row("Ctrl+Left over spaces and signs", "eins, -- |zwei", "Ctrl+Left", "|eins, -- zwei");
    row("Ctrl+Left at a line's start", "eins\n|zwei", "Ctrl+Left", "eins|\nzwei");
    row("Shift+Right", "|abc", "Shift+Right Shift+Right", "^ab|c");
    row("Shift+Left back over the anchor", "a|bc", "Shift+Right Shift+Left Shift+Left", "|a^bc");
    row("Shift+End", "a|bc\nd", "Shift+End", "a^bc|\nd");
    row("Shift+Home", "ab\ncd|e", "Shift+Home", "ab\n|cd^e");
    row("Ctrl+Shift+Right", "|eins zwei", "Ctrl+Shift+Right", "^eins |zwei");
    row("Ctrl+Shift+End", "a|b\ncd", "Ctrl+Shift+End", "a^b\ncd|");
    row("Ctrl+A", "a|b\ncd", "Ctrl+A", "^ab\ncd|");
    row("Down keeps the column across a short line", "abcdef|gh\nx\nabcdefgh", "Down Down", "abcdefgh\nx\nabcdef|gh");
    row("Up keeps the column across a short line", "abcdefgh\n\nabcdef|gh", "Up Up", "abcdef|gh\n\nabcdefgh");
    row("Down then Up comes back", "abcd|ef\nx\nabcdef", "Down Down Up Up", "abcd|ef\nx\nabcdef");
    row("Down on the last line goes to its end", "ab\nc|d", "Down", "ab\ncd|");
    row("Up on the first line goes to its start", "a|b\ncd", "Up", "|ab\ncd");
    row("Shift+Down", "a|bc\ndef", "Shift+Down", "a^bc\nd|ef");
    row("typing after Down forgets the column", "abc|\nx\nxzcdef", "Down Z Down", "abc\nxz\nxz|cdef");
  }
  void editingKeys() {
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    Set(before);
    Press(memo.get(), keys);
    QCOMPARE(Marked(*memo), after);
  }

  // PageDown and PageUp move the cursor and the view by a page of lines.
  void pageKeys() {
    QString text;
    for (int i = 0; i < 200; ++i) text += QStringLiteral("Zeile %1\n").arg(i);
    QVERIFY(memo->SetPlainText(text));
    const int page = memo->verticalScrollBar()->pageStep();
    QVERIFY(page > 3 && page < 100);
    auto line = [&] { return memo->PlainText().left(static_cast<qsizetype>(memo->CursorPosition())).count(u'\n'); };
    memo->SetCursorPosition(2);  // in "Zeile 0", after "Ze"
    Press(memo.get(), "PgDown");
    QCOMPARE(line(), page);
    QCOMPARE(memo->verticalScrollBar()->value(), page);
    Press(memo.get(), "PgDown Shift+PgDown");
    QCOMPARE(line(), 3 * page);
    QVERIFY(memo->HasSelection());
    const auto cursor = static_cast<qsizetype>(memo->CursorPosition());
    QCOMPARE(cursor - memo->PlainText().lastIndexOf(u'\n', cursor - 1) - 1, 2);  // the column kept
    Press(memo.get(), "PgUp PgUp PgUp");
    QCOMPARE(line(), 0);
    QCOMPARE(memo->verticalScrollBar()->value(), 0);
    QCOMPARE(memo->CursorPosition(), std::uint64_t{2});
  }

  // A read-only text box moves and selects but changes nothing.
  void readOnly() {
    Set("ab|c");
    Press(memo.get(), "X");
    memo->SetReadOnly(true);
    QSignalSpy undoAsked(memo.get(), &TMemo::UndoRequested);
    QApplication::clipboard()->setText("neu");
    Press(memo.get(), "X Backspace Del Return Ctrl+V Ctrl+Z Shift+Left Ctrl+X");
    QCOMPARE(Marked(*memo), "ab|x^c");
    QCOMPARE(QApplication::clipboard()->text(), QString("neu"));
    QCOMPARE(undoAsked.size(), 0);
    memo->Undo();
    QCOMPARE(memo->PlainText(), QString("abxc"));
  }

  // Typing, Backspace and Delete runs each make one undo step when they
  // follow on from the one before; anything else starts a new step.
  void undoSteps_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("steps");
    QTest::newRow("typing") << "A B Return C" << 1;
    QTest::newRow("typing elsewhere") << "A Left B" << 2;
    QTest::newRow("Backspaces") << "A B C Backspace Backspace Backspace" << 2;
    QTest::newRow("Deletes") << "A B Left Left Del Del" << 2;
    QTest::newRow("Delete after Backspace") << "A B Left Backspace Del" << 3;
    QTest::newRow("a paste after typing") << "A Ctrl+V B" << 3;
    QTest::newRow("typing over a selection") << "A B Shift+Left C D" << 2;
    QTest::newRow("word deletes") << "A Space B Ctrl+Backspace Ctrl+Backspace" << 3;
  }
  void undoSteps() {
    QFETCH(QString, keys);
    QFETCH(int, steps);
    QApplication::clipboard()->setText("P");
    Set("xy|z");
    Press(memo.get(), keys);
    QCOMPARE(memo->UndoSteps(), std::size_t(steps));
    for (int i = 0; i < steps; ++i) Press(memo.get(), "Ctrl+Z");
    QCOMPARE(memo->PlainText(), QString("xyz"));
    QCOMPARE(memo->CursorPosition(), std::uint64_t{2});
    QVERIFY(!memo->IsUndoAvailable());
  }

  // Random edits undone to the start give the first text byte for byte, and
  // redone the last; an edit after an undo drops what could be redone.
  void undoAndRedoAreExact() {
    const QStringList typed{"a", "\u00e4", "\u20ac", " ", "\n", "xyz", "\t"};
    for (quint32 seed = 1; seed <= 20; ++seed) {
      QRandomGenerator random(seed);
      QVERIFY(memo->SetPlainText("Anfang\n\u00fcber zwei Zeilen"));
      const std::string first = Bytes(*memo);
      for (int i = 0; i < 150; ++i) {
        const auto size = memo->Text().Size();
        switch (random.bounded(8)) {
          case 0:
            memo->SetCursorPosition(random.bounded(static_cast<quint32>(size + 1)));
            break;
          case 1:
            memo->SetCursorPosition(random.bounded(static_cast<quint32>(size + 1)), true);
            break;
          case 2:
            Press(memo.get(), "Backspace");
            break;
          case 3:
            Press(memo.get(), "Del");
            break;
          case 4:
            Press(memo.get(), random.bounded(2) ? "Ctrl+Backspace" : "Ctrl+Del");
            break;
          case 5:
            memo->InsertPlainText(typed[random.bounded(static_cast<int>(typed.size()))]);
            break;
          default: {
            QInputMethodEvent commit;
            commit.setCommitString(typed[random.bounded(static_cast<int>(typed.size()) - 1)]);
            QApplication::sendEvent(memo.get(), &commit);
          }
        }
      }
      const std::string last = Bytes(*memo);
      while (memo->IsUndoAvailable()) memo->Undo();
      QVERIFY2(Bytes(*memo) == first, qPrintable(QString("seed %1").arg(seed)));
      while (memo->IsRedoAvailable()) memo->Redo();
      QVERIFY2(Bytes(*memo) == last, qPrintable(QString("seed %1").arg(seed)));
    }
    memo->Undo();
    QVERIFY(memo->IsRedoAvailable());
    memo->InsertPlainText("neu");
    QVERIFY(!memo->IsRedoAvailable());
    // Ctrl+Y and Ctrl+Shift+Z redo whatever the platform's own keys are.
    for (const char* redo : {"Ctrl+Y", "Ctrl+Shift+Z"}) {
      Set("a|");
      Press(memo.get(), "B Ctrl+Z");
      Press(memo.get(), redo);
      QVERIFY2(Marked(*memo) == "ab|", redo);
    }
  }

  // The text and its history leave with TakeText and come back with SetText.
  void takeAndSetText() {
    Set("ab|");
    Press(memo.get(), "C D Backspace");
    TMemoText taken = memo->TakeText();
    QVERIFY(memo->Text().Empty());
    QVERIFY(!memo->IsUndoAvailable());
    memo->SetText(std::move(taken));
    QCOMPARE(Marked(*memo), "|abc");
    memo->Undo();
    QCOMPARE(memo->PlainText(), QString("abcd"));
    memo->Undo();
    QCOMPARE(memo->PlainText(), QString("ab"));
  }

  // A text Windows-1252 lacks a character of is not set.
  void unmappableTextNotSet() {
    Set("bleibt|");
    QSignalSpy refused(memo.get(), &TMemo::CharacterRefused);
    QVERIFY(!memo->SetPlainText("a\u2603"));
    QCOMPARE(Marked(*memo), "bleibt|");
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused[0][0].value<char32_t>(), char32_t{0x2603});
  }

  // The primary selection: a small one is its characters and stays so after
  // an edit; one above 1 MiB is made when asked for, and offers nothing
  // once the text has changed (it would no longer be what was selected).
  void selectionData() {
    QVERIFY(memo->SetPlainText("eins zwei"));
    memo->SetCursorPosition(5);
    memo->SetCursorPosition(9, true);
    const std::unique_ptr<QMimeData> small(memo->SelectionData());
    QTest::keyClick(memo.get(), Qt::Key_X);
    QCOMPARE(small->text(), QString("zwei"));

    const QString large = QString("Zeile \u00e4\n").repeated((1 << 20) / 8 + 1);
    QVERIFY(memo->SetPlainText(large));
    memo->SetCursorPosition(1);
    memo->SetCursorPosition(memo->Text().Size(), true);
    const std::unique_ptr<QMimeData> big(memo->SelectionData());
    QVERIFY(big->hasText());
    QCOMPARE(big->text(), large.mid(1));
    QTest::keyClick(memo.get(), Qt::Key_X);
    QCOMPARE(big->text(), QString());
    memo->Undo();
    QCOMPARE(big->text(), QString());  // the same bytes again, but another text
  }

  void copyAndCut() {
    Set("eins ^zwei\ndrei| vier");
    Press(memo.get(), "Ctrl+C");
    QCOMPARE(QApplication::clipboard()->text(), QString("zwei\ndrei"));
    QCOMPARE(memo->PlainText(), QString("eins zwei\ndrei vier"));
    Set("eins ^zwei| drei");
    Press(memo.get(), "Ctrl+X");
    QCOMPARE(QApplication::clipboard()->text(), QString("zwei"));
    QCOMPARE(Marked(*memo), "eins | drei");
    Press(memo.get(), "Ctrl+Z");
    QCOMPARE(memo->PlainText(), QString("eins zwei drei"));
    // Nothing selected: the clipboard keeps what it had.
    Set("ei|ns");
    Press(memo.get(), "Ctrl+C Ctrl+X");
    QCOMPARE(QApplication::clipboard()->text(), QString("zwei"));
    QCOMPARE(memo->PlainText(), QString("eins"));
  }

  // A pasted text goes in with every break one "\n", as one undo step,
  // replacing the selection.
  void paste_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("after");
    QTest::newRow("CR LF") << "a\r\nb\r\n" << "[a\nb\n|]";
    QTest::newRow("CR") << "a\rb\r\rc" << "[a\nb\n\nc|]";
    QTest::newRow("paragraph and line separators") << "a\u2029b\u2028c" << "[a\nb\nc|]";
    QTest::newRow("CR, CR LF") << "a\r\r\nb" << "[a\n\nb|]";
    QTest::newRow("LF CR") << "a\n\rb" << "[a\n\nb|]";
    QTest::newRow("every byte") << QString("\t\u00a0\u00ff\u20ac\u0081") << "[\t\u00a0\u00ff\u20ac\u0081|]";
  }
  void paste() {
    QFETCH(QString, clipboard);
    QFETCH(QString, after);
    Set("[^alt|]");
    QApplication::clipboard()->setText(clipboard);
    Press(memo.get(), "Ctrl+V");
    QCOMPARE(Marked(*memo), after);
    QCOMPARE(memo->UndoSteps(), std::size_t(1));
    Press(memo.get(), "Ctrl+Z");
    QCOMPARE(memo->PlainText(), QString("[alt]"));
  }

  // A paste with a character Windows-1252 lacks, or with a NUL (which no
  // text file holds), inserts none of it; a key that types such a character
  // (one beyond U+FFFF included) inserts nothing either, and both say which.
  void refusedInput_data() {
    QTest::addColumn<QString>("characters");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<uint>("named");
    QTest::newRow("pasted beyond U+FFFF") << QString::fromUcs4(U"gut \u20ac, schlecht \U0001F600") << false << 0x1F600u;
    QTest::newRow("pasted NUL") << QString::fromUtf16(u"a\0b", 3) << false << 0u;
    QTest::newRow("typed beyond U+FFFF") << QString::fromUcs4(U"\U0001F600") << true << 0x1F600u;
    QTest::newRow("typed") << QString("\u2603") << true << 0x2603u;
  }
  void refusedInput() {
    QFETCH(QString, characters);
    QFETCH(bool, typed);
    QFETCH(uint, named);
    Set("a|b");
    Press(memo.get(), "X");
    QSignalSpy refused(memo.get(), &TMemo::CharacterRefused);
    if (typed) {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, characters);
      QApplication::sendEvent(memo.get(), &key);
    } else {
      QApplication::clipboard()->setText(characters);
      Press(memo.get(), "Ctrl+V");
    }
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused[0][0].value<char32_t>(), char32_t{named});
    QCOMPARE(Marked(*memo), "ax|b");
    QCOMPARE(memo->UndoSteps(), std::size_t(1));
  }

  void mouse() {
    QVERIFY(memo->SetPlainText("eins zwei drei\nvier f\u00fcnf"));
    QWidget* view = memo->viewport();
    // A click places the cursor; on the second line too.
    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(5));
    QCOMPARE(Marked(*memo), "eins |zwei drei\nvier f\u00fcnf");
    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(20));
    QCOMPARE(memo->CursorPosition(), std::uint64_t{20});
    // Beyond a line's end: its end.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 5, PointOf(15).y()));
    QCOMPARE(memo->CursorPosition(), std::uint64_t{24});
    // Shift+click extends from the cursor.
    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, PointOf(12));
    QCOMPARE(Marked(*memo), "ei^ns zwei dr|ei\nvier f\u00fcnf");
    // A drag selects.
    QTest::mousePress(view, Qt::LeftButton, {}, PointOf(10));
    QTest::mouseMove(view, PointOf(17));
    QTest::mouseRelease(view, Qt::LeftButton, {}, PointOf(17));
    QCOMPARE(Marked(*memo), "eins zwei ^drei\nvi|er f\u00fcnf");
    QCOMPARE(memo->SelectedText(), QString("drei\nvi"));
    // A double click selects the word under it; the drag after it goes by words.
    QTest::mouseDClick(view, Qt::LeftButton, {}, PointOf(7));
    QCOMPARE(Marked(*memo), "eins ^zwei| drei\nvier f\u00fcnf");
    QTest::mouseDClick(view, Qt::LeftButton, {}, PointOf(22));
    QCOMPARE(memo->SelectedText(), QString("f\u00fcnf"));
    // A third click selects the line with its break; held, the drag goes by lines.
    const QPoint onFirst = PointOf(7), onSecond = PointOf(17);
    QTest::mouseDClick(view, Qt::LeftButton, {}, onFirst);
    QTest::mousePress(view, Qt::LeftButton, {}, onFirst);
    QCOMPARE(memo->SelectedText(), QString("eins zwei drei\n"));
    QTest::mouseMove(view, onSecond);
    QTest::mouseRelease(view, Qt::LeftButton, {}, onSecond);
    QCOMPARE(Marked(*memo), "^eins zwei drei\nvier f\u00fcnf|");
  }

  // Held after a double click, the button selects on by whole words, either way.
  void dragByWords() {
    QVERIFY(memo->SetPlainText("eins zwei drei\nvier"));
    QWidget* view = memo->viewport();
    auto send = [&](QEvent::Type type, std::uint64_t offset, Qt::MouseButton button) {
      const QPoint at = PointOf(offset);
      QMouseEvent event(type, at, view->mapToGlobal(at), button,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, 6, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 6, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, 6, Qt::LeftButton);
    send(QEvent::MouseMove, 12, Qt::NoButton);
    QCOMPARE(Marked(*memo), "eins ^zwei drei|\nvier");
    send(QEvent::MouseMove, 2, Qt::NoButton);
    QCOMPARE(Marked(*memo), "|eins zwei^ drei\nvier");
    send(QEvent::MouseButtonRelease, 2, Qt::LeftButton);
    send(QEvent::MouseMove, 17, Qt::NoButton);  // the button is up: nothing
    QCOMPARE(memo->SelectedText(), QString("eins zwei"));
    // Shift+click after a double click extends by words too, the word kept;
    // after a plain click again by characters.
    const QPoint at2 = PointOf(2), at6 = PointOf(6), at11 = PointOf(11);
    QTest::mouseDClick(view, Qt::LeftButton, {}, at6);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at11);
    QCOMPARE(Marked(*memo), "eins ^zwei drei|\nvier");
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at2);
    QCOMPARE(Marked(*memo), "|eins zwei^ drei\nvier");
    QTest::mouseClick(view, Qt::LeftButton, {}, at6);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at11);
    QCOMPARE(Marked(*memo), "eins z^wei d|rei\nvier");
  }

  // A drag beyond the view's edge scrolls on by itself, the selection with it.
  void dragScrolls() {
    QString text;
    for (int i = 0; i < 200; ++i) text += QStringLiteral("Zeile %1\n").arg(i);
    QVERIFY(memo->SetPlainText(text));
    QWidget* view = memo->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, PointOf(0));
    const QPoint below(20, view->height() + 30);
    QMouseEvent move(QEvent::MouseMove, below, view->mapToGlobal(below), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTRY_VERIFY(memo->verticalScrollBar()->value() >= 5);
    QTest::mouseRelease(view, Qt::LeftButton, {}, below);
    const int scrolled = memo->verticalScrollBar()->value();
    QCOMPARE(memo->AnchorPosition(), std::uint64_t{0});
    QVERIFY(static_cast<qsizetype>(memo->CursorPosition()) > memo->PlainText().indexOf(QStringLiteral("Zeile 5\n")));
    QTest::qWait(200);
    QCOMPARE(memo->verticalScrollBar()->value(), scrolled);  // stopped with the button
    // After a double click it scrolls on by words, the word clicked kept.
    memo->SetCursorPosition(memo->Text().Size());
    const auto word = static_cast<std::uint64_t>(text.indexOf(QStringLiteral("Zeile 195")));
    const QPoint at = PointOf(word + 2), above(20, -30);
    const int bottom = memo->verticalScrollBar()->value();
    QTest::mouseDClick(view, Qt::LeftButton, {}, at);
    QMouseEvent up(QEvent::MouseMove, above, view->mapToGlobal(above), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &up);
    QTRY_VERIFY(memo->verticalScrollBar()->value() <= bottom - 5);
    QTest::mouseRelease(view, Qt::LeftButton, {}, above);
    QCOMPARE(memo->AnchorPosition(), word + 5);
    const auto cursor = static_cast<qsizetype>(memo->CursorPosition());
    QVERIFY2(text.mid(cursor - 1, 6).startsWith(QStringLiteral("\nZeile")), qPrintable(text.mid(cursor - 1, 6)));
  }

  // A tab reaches the next stop of 80 pixels from the text's left edge.
  void tabStops() {
    auto x = [&](std::uint64_t offset) {
      memo->SetCursorPosition(offset);
      return CaretRect().x();
    };
    QVERIFY(memo->SetPlainText("\tx\nabc\tx\n\t\tx\n" + QString(200, u'i') + "\tx"));
    const int left = x(0);
    QCOMPARE(x(1) - left, 80);
    QCOMPARE(x(7) - left, 80);
    QCOMPARE(x(11) - left, 160);
    const int afterLongTab = x(214);  // after 200 narrow characters
    const int stop = afterLongTab - left + memo->horizontalScrollBar()->value();
    QCOMPARE(stop % 80, 0);
    QVERIFY(stop > 0);
  }

  // A middle click pastes the primary selection where it clicks, as one
  // undo step, and never replaces a selection (the selected text is kept,
  // wherever the click is).
  void middleClickPastes() {
    if (!QApplication::clipboard()->supportsSelection()) QSKIP("the platform has no primary selection");
    Set("eins ^zwei| drei");
    const QPoint inSelection = PointOf(7), atEnd(memo->viewport()->width() - 5, inSelection.y());
    QApplication::clipboard()->setText("X", QClipboard::Selection);
    QTest::mouseClick(memo->viewport(), Qt::MiddleButton, {}, inSelection);
    QCOMPARE(Marked(*memo), "eins zwX|ei drei");
    QTest::mouseClick(memo->viewport(), Qt::MiddleButton, {}, atEnd);
    QCOMPARE(Marked(*memo), "eins zwXei dreiX|");
    QCOMPARE(memo->UndoSteps(), std::size_t(2));
  }

  // A dragged text goes in where it is dropped, as one undo step; a dropped
  // file is reported, not inserted; several files are refused.
  void drops() {
    QVERIFY(memo->SetPlainText("eins zwei"));
    QWidget* view = memo->viewport();
    auto drop = [&](const QMimeData& data, QPoint at) { return DragAndDrop(view, data, at); };
    QMimeData text;
    text.setText("drei\r\n");
    QVERIFY(drop(text, PointOf(5)));
    QCOMPARE(Marked(*memo), "eins drei\n|zwei");
    QCOMPARE(memo->UndoSteps(), std::size_t(1));

    QSignalSpy dropped(memo.get(), &TMemo::FileDropped);
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/tmp/brief.vsn")});
    file.setText("/tmp/brief.vsn");
    QVERIFY(drop(file, PointOf(0)));
    QVERIFY(dropped.wait(2000));
    QCOMPARE(dropped[0][0].toString(), QString("/tmp/brief.vsn"));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.vsn"), QUrl::fromLocalFile("/tmp/b.vsn")});
    files.setText("/tmp/a.vsn\n/tmp/b.vsn");
    QVERIFY(!drop(files, PointOf(0)));
    QCoreApplication::processEvents();
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(memo->PlainText(), QString("eins drei\nzwei"));
  }

  // Lines never wrap: the horizontal range covers the longest line, the view
  // follows the cursor along it and back, and down the lines.
  void scrolling() {
    QString text = QString(2000, u'm') + "\nkurz\n";
    for (int i = 0; i < 100; ++i) text += "Zeile\n";
    QVERIFY(memo->SetPlainText(text));
    QScrollBar* h = memo->horizontalScrollBar();
    QScrollBar* v = memo->verticalScrollBar();
    const double longest = QFontMetricsF(memo->font()).horizontalAdvance(QString(2000, u'm'));
    QVERIFY2(h->maximum() + memo->viewport()->width() >= longest, qPrintable(QString::number(h->maximum())));
    QVERIFY(h->maximum() + memo->viewport()->width() <= longest + 40);
    QCOMPARE(h->value(), 0);
    auto cursorInView = [&] {
      const QRect rect = CaretRect();
      return memo->viewport()->rect().contains(rect);
    };
    Press(memo.get(), "End");
    QCOMPARE(memo->CursorPosition(), std::uint64_t{2000});
    QVERIFY(h->value() > 0);
    QVERIFY(cursorInView());
    Press(memo.get(), "Down");  // to the end of the short line: the view goes back left
    QVERIFY(h->value() < 100);
    QVERIFY(cursorInView());
    Press(memo.get(), "Ctrl+End");
    QCOMPARE(v->value(), v->maximum());
    QVERIFY(v->maximum() > 0);
    QVERIFY(cursorInView());
    Press(memo.get(), "Up End Ctrl+Home");
    QCOMPARE(h->value(), 0);
    QCOMPARE(v->value(), 0);
    // Cut away, the long line takes its range with it.
    Press(memo.get(), "Shift+End Del");
    QCOMPARE(h->maximum(), 0);
  }

  // Along lines of hundreds of thousands of characters the cursor is drawn
  // where a click puts it, and an edit near a line's start moves its end by
  // just the width of what came or went.
  void longLines() {
    QString tabbed, plain;
    for (int i = 0; i < 300000; ++i) {
      tabbed += i % 7 == 0 ? QChar(u'\t') : QChar(u'a' + i % 26);
      plain += QChar(u'a' + i % 26);
    }
    QVERIFY(memo->SetPlainText(tabbed + "\n" + plain));
    const std::uint64_t second = 300001;
    // (The view scrolled to the cursor, the click computes its offset anew.)
    for (const std::uint64_t offset :
         std::initializer_list<std::uint64_t>{299999, 200000, 65536, 131071, 70000, 300000, 550001}) {
      memo->SetCursorPosition(offset);
      const QRect rect = CaretRect();
      QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(rect.x() + 1, rect.center().y()));
      QCOMPARE(memo->CursorPosition(), offset);
    }
    auto endX = [&] {
      memo->SetCursorPosition(memo->Text().Size());
      return CaretRect().x() + memo->horizontalScrollBar()->value();
    };
    const int end = endX();
    memo->SetCursorPosition(second + 3);
    memo->InsertPlainText("WWW");
    const double wide = 3 * QFontMetricsF(memo->font()).horizontalAdvance(u'W');
    const int moved = endX() - end;
    QVERIFY2(std::abs(moved - wide) <= 1, qPrintable(QString("%1 %2").arg(moved).arg(wide)));
    memo->Undo();
    QCOMPARE(endX(), end);
  }

  // The text is painted in the palette's text colour on its base, the
  // selection in its highlight colours.
  void painting() {
    QFont font = memo->font();
    font.setPixelSize(28);
    font.setBold(true);
    memo->setFont(font);
    QVERIFY(memo->SetPlainText("MMMM\nWWWW"));
    auto count = [&](const QColor& colour) {
      const QImage image = memo->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixel(x, y) == colour.rgb()) ++n;
      return n;
    };
    QCOMPARE(memo->viewport()->grab().toImage().pixelColor(memo->viewport()->width() - 3, 100), kSilver);
    const int text = count(kMaroon);
    QVERIFY2(text > 100, qPrintable(QString::number(text)));
    QCOMPARE(count(kNavy), 0);
    QCOMPARE(count(kYellow), 0);
    memo->SetCursorPosition(0);
    memo->SetCursorPosition(4, true);  // the first line
    const int highlight = count(kNavy), highlighted = count(kYellow), rest = count(kMaroon);
    QVERIFY2(highlight > 100, qPrintable(QString::number(highlight)));
    QVERIFY2(highlighted > text / 4 && rest > text / 4 && rest < text, qPrintable(QString::number(rest)));
    // Across lines the highlight starts at the text's left edge, never in the
    // margin before it, and a selection that ends with a line's break leaves
    // the next line unmarked.
    QVERIFY(memo->SetPlainText("MMMM\nWWWW\nMM"));
    memo->SetCursorPosition(0);
    memo->SetCursorPosition(10, true);  // "MMMM\nWWWW\n"
    const int lineHeight = CaretRect().height();
    const QImage image = memo->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    for (int line = 0; line < 3; ++line) {
      int marked = 0, left = image.width();
      for (int y = qRound((4 + line * lineHeight) * ratio); y < qRound((4 + (line + 1) * lineHeight) * ratio); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixel(x, y) == kNavy.rgb()) ++marked, left = std::min(left, x);
      QVERIFY2(line < 2 ? marked > 100 && left == qRound(4 * ratio) : marked == 0,
               qPrintable(QString("line %1: %2 from %3").arg(line).arg(marked).arg(left)));
    }
  }

  // An input method's commit goes in as typing; its preedit changes nothing.
  void inputMethod() {
    Set("ab|");
    QInputMethodEvent preedit("\u00e4", {});
    QApplication::sendEvent(memo.get(), &preedit);
    QCOMPARE(Marked(*memo), "ab|");
    QInputMethodEvent commit;
    commit.setCommitString("\u00e4\u00df");
    QApplication::sendEvent(memo.get(), &commit);
    Press(memo.get(), "X");
    QCOMPARE(Marked(*memo), "ab\u00e4\u00dfx|");
    QCOMPARE(memo->UndoSteps(), std::size_t(1));
    QCOMPARE(memo->inputMethodQuery(Qt::ImSurroundingText).toString(), QString("ab\u00e4\u00dfx"));
    QCOMPARE(memo->inputMethodQuery(Qt::ImCursorPosition).toInt(), 5);
    // The cursor's rectangle is in the text box's coordinates, inside its frame.
    memo->SetCursorPosition(0);
    const QRect caret = memo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QCOMPARE(caret.topLeft(), memo->viewport()->mapTo(memo.get(), QPoint(4, 4)));
    memo->SetReadOnly(true);
    QApplication::sendEvent(memo.get(), &commit);
    QCOMPARE(memo->PlainText(), QString("ab\u00e4\u00dfx"));
  }

  // A screen reader reads the characters, words and lines around an offset,
  // the cursor, the selection and where a character is, and sets them.
  void accessibleText() {
    Set("eins zwei\ndr|ei");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(memo.get());
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::EditableText);
    QVERIFY(a->state().multiLine && a->state().editable && !a->state().readOnly);
    QCOMPARE(a->text(QAccessible::Value), QString("eins zwei\ndrei"));
    QAccessibleTextInterface* t = a->textInterface();
    QVERIFY(t);
    QCOMPARE(t->characterCount(), 14);
    QCOMPARE(t->cursorPosition(), 12);
    struct TRead {
      int Offset;
      QAccessible::TextBoundaryType Boundary;
      int Which;  // -1 before, 0 at, 1 after
      QString Text;
      int Start, End;
    };
    const TRead reads[] = {
        {1, QAccessible::CharBoundary, 0, "i", 1, 2},
        {6, QAccessible::WordBoundary, 0, "zwei", 5, 9},
        {4, QAccessible::WordBoundary, 0, " ", 4, 5},
        {6, QAccessible::WordBoundary, -1, " ", 4, 5},
        {3, QAccessible::LineBoundary, 0, "eins zwei\n", 0, 10},
        {12, QAccessible::LineBoundary, 0, "drei", 10, 14},
        {12, QAccessible::LineBoundary, -1, "eins zwei\n", 0, 10},
        {3, QAccessible::LineBoundary, 1, "drei", 10, 14},
        {12, QAccessible::LineBoundary, 1, "", 14, 14},
        {3, QAccessible::LineBoundary, -1, "", 0, 0},
    };
    for (const TRead& r : reads) {
      int start = -1, end = -1;
      const QString text = r.Which < 0   ? t->textBeforeOffset(r.Offset, r.Boundary, &start, &end)
                           : r.Which > 0 ? t->textAfterOffset(r.Offset, r.Boundary, &start, &end)
                                         : t->textAtOffset(r.Offset, r.Boundary, &start, &end);
      const QString where = QString("%1 %2 %3").arg(r.Offset).arg(r.Boundary).arg(r.Which);
      QVERIFY2(text == r.Text && start == r.Start && end == r.End,
               qPrintable(where + ": " + text + QString(" %1-%2").arg(start).arg(end)));
    }
    QCOMPARE(t->text(5, 12), QString("zwei\ndr"));
    t->setSelection(0, 5, 9);
    QCOMPARE(memo->SelectedText(), QString("zwei"));
    int start = 0, end = 0;
    t->selection(0, &start, &end);
    QCOMPARE(t->selectionCount(), 1);
    QCOMPARE(QPoint(start, end), QPoint(5, 9));
    t->setCursorPosition(2);
    QCOMPARE(Marked(*memo), "ei|ns zwei\ndrei");
    for (const int offset : {0, 6, 11}) QCOMPARE(t->offsetAtPoint(t->characterRect(offset).center()), offset);
    memo->SetReadOnly(true);
    QVERIFY(a->state().readOnly && !a->state().editable);
  }

  // The context menu's German entries, each enabled when it can act.
  void contextMenu_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("clipboard");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("stepUndo");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("empty") << "|" << "" << false << false << false << QStringList{};
    QTest::newRow("a text") << "a|b" << "" << false << false << false << QStringList{"select-all"};
    QTest::newRow("a text, the clipboard full")
        << "a|b" << "" << true << false << false << QStringList{"edit-paste", "select-all"};
    QTest::newRow("a selection") << "^a|b" << "" << false << false << false
                                 << QStringList{"edit-cut", "edit-copy", "edit-delete", "select-all"};
    QTest::newRow("typed") << "a|" << "B" << false << false << false << QStringList{"edit-undo", "select-all"};
    QTest::newRow("typed and undone") << "a|" << "B Ctrl+Z" << false << false << false
                                      << QStringList{"edit-redo", "select-all"};
    QTest::newRow("a step to undo") << "|" << "" << false << false << true << QStringList{"edit-undo"};
    QTest::newRow("read-only") << "a|b" << "X Shift+Left" << true << true << true
                               << QStringList{"edit-copy", "select-all"};
  }
  void contextMenu() {
    QFETCH(QString, text);
    QFETCH(QString, keys);
    QFETCH(bool, clipboard);
    QFETCH(bool, readOnly);
    QFETCH(bool, stepUndo);
    QFETCH(QStringList, enabled);
    Set(text);
    Press(memo.get(), keys);
    if (clipboard) QApplication::clipboard()->setText("x");
    memo->SetReadOnly(readOnly);
    memo->SetStepUndoAvailable(stepUndo);
    std::unique_ptr<QMenu> menu(memo->CreateContextMenu());
    QStringList names, entries, on;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      names << a->objectName();
      entries << a->text().section(u'\t', 0, 0).remove(u'&');
      if (a->isEnabled()) on << a->objectName();
    }
    QCOMPARE(names, (QStringList{"edit-undo", "edit-redo", "edit-cut", "edit-copy", "edit-paste", "edit-delete",
                                 "select-all"}));
    QCOMPARE(entries, (QStringList{"Rückgängig", "Wiederherstellen", "Ausschneiden", "Kopieren", "Einfügen",
                                   "Löschen", "Alles auswählen"}));
    QCOMPARE(on, enabled);
  }

  // The entries do what they say; undo is asked of the window, which decides
  // between the typing and its own steps.
  void contextMenuActions() {
    Set("eins ^zwei| drei");
    QSignalSpy undoAsked(memo.get(), &TMemo::UndoRequested);
    std::unique_ptr<QMenu> menu(memo->CreateContextMenu());
    Action(*menu, "edit-delete")->trigger();
    QCOMPARE(Marked(*memo), "eins | drei");
    menu.reset(memo->CreateContextMenu());
    Action(*menu, "edit-undo")->trigger();
    QCOMPARE(undoAsked.size(), 1);
    QCOMPARE(memo->PlainText(), QString("eins zwei drei"));
    menu.reset(memo->CreateContextMenu());
    Action(*menu, "select-all")->trigger();
    QCOMPARE(memo->SelectedText(), QString("eins zwei drei"));
    Action(*menu, "edit-copy")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString("eins zwei drei"));
  }
};

QTEST_MAIN(TMemoTest)
#include "memo_test.moc"
