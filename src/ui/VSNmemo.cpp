// VSNmemo.cpp - the window's text box.
#include "ui/VSNmemo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "engine/VSNcp1252.h"
#include "framework/VSNwipe.h"

namespace vestrane {

namespace {

// Space between the frame and the text, on the left and at the top.
constexpr int kMargin = 4;
// Lines longer than this are not measured for the horizontal scroll range:
// their width is estimated from the widest character.
constexpr std::uint64_t kMeasuredLineBytes = std::uint64_t{1} << 20;
// A selection or line longer than this is not handed to input methods.
constexpr std::uint64_t kInputMethodBytes = 4096;
// Lines longer than this keep the x of every so many columns.
constexpr std::uint64_t kStepBytes = std::uint64_t{1} << 16;
// How many long lines keep their steps.
constexpr std::size_t kStepLines = 64;
// A primary selection up to this size is made at once.
constexpr std::uint64_t kEagerSelectionBytes = std::uint64_t{1} << 20;
// Pixels the view moves per step of the horizontal scroll bar.
constexpr int kHorizontalStep = 20;

// A coordinate in pixels as Qt takes it: far along a line of hundreds of
// megabytes, or far down a text of many lines, more than an int holds.
int Pixel(double value) {
  // The clamp comes before the cast because converting a double outside int's range is undefined.
  // An x of 3e9 becomes 1000000000, which still leaves room in an int for adding a margin or a
  // width.
  return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

// The byte goes through uint8_t first, because a plain char may be signed: 0x80 would be -128 and
// widen to a wrong code, where 128 maps to the euro sign. One byte gives exactly one QChar, so a
// byte offset in the text is also a character offset in the strings made from it.
QChar CharOf(char byte) {
  return QChar(static_cast<char16_t>(Cp1252ToUnicode(static_cast<std::uint8_t>(byte))));
}

// The characters of Windows-1252 bytes.
QString CharactersOfBytes(std::string_view bytes) {
  // The string is sized for one QChar per byte and left uninitialized, since the transform below
  // writes every element.
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  std::transform(bytes.begin(), bytes.end(), out.data(), CharOf);
  return out;
}

// Overwrites a string's characters before it is freed: it held text.
void Wipe(QString& text) {
  // On a shared string data() would detach first, so the zeros would land in a fresh copy and the
  // shared characters would stay as they are. Such a string is left whole, not even cleared.
  if (!text.isEmpty() && !text.isDetached()) return;  // shared: not ours to wipe
  // size() counts UTF-16 units, so the byte count is twice that: 5 characters are 10 bytes.
  if (!text.isEmpty()) SecureZero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
  text.clear();
}

// Text a key press types: it begins with a printable character (one
// beyond U+FFFF included); control characters of Ctrl+key are not typed.
bool IsTypedText(const QString& text) {
  // Key events without text arrive with an empty string, so this test also guards the text[0]
  // reads below.
  if (text.isEmpty()) return false;
  // A character beyond U+FFFF arrives as two surrogates, and half a pair does not count as
  // printable by itself, so the pair is joined before it is tested.
  if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
    return QChar::isPrint(QChar::surrogateToUcs4(text[0], text[1]));
  return text[0].isPrint();
}

// Text offered to other programs, made only when one asks for it.
class TLazyText final : public QMimeData {
 public:
  explicit TLazyText(std::function<QString()> make) : make_(std::move(make)) {}
  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& mime) const override { return mime == QLatin1String("text/plain"); }

 protected:
  QVariant retrieveData(const QString& mime, QMetaType) const override {
    if (mime != QLatin1String("text/plain")) return {};
    // The text is made anew on each request and not kept here, so make_ must stay callable for as
    // long as this object lives.
    return make_();
  }

 private:
  std::function<QString()> make_;
};

// Ctrl+Y and Ctrl+Shift+Z redo wherever the platform's keys (X11's lack
// Ctrl+Y) do not already say so.
bool IsRedoKey(const QKeyEvent* event) {
  if (event->matches(QKeySequence::Redo)) return true;
  // The keypad flag is masked out and the rest compared exactly, so Ctrl+Alt+Y does not count as
  // redo through this test.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  return (event->key() == Qt::Key_Y && modifiers == Qt::ControlModifier) ||
         (event->key() == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier));
}

// Calls visit(piece) for the bytes of [from, to) in order.
template <class Visit>
void ForPieces(const TTextBuffer& text, std::uint64_t from, std::uint64_t to, Visit&& visit) {
  // A piece may reach past to and is then cut: with from 10, to 14 and a piece of 100 bytes, visit
  // gets 4. visit returns false to stop early. An empty piece ends the loop too, because from
  // would otherwise stand still and the loop would not end.
  while (from < to) {
    std::string_view piece = text.PieceAt(from);
    if (piece.empty()) return;
    if (piece.size() > to - from) piece = piece.substr(0, static_cast<std::size_t>(to - from));
    if (!visit(piece)) return;
    from += piece.size();
  }
}

// Names files among the dropped data: such a drop is either one file to
// open or refused, never inserted as text.
bool NamesFiles(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return false;
  // One local file among the URLs is enough. A dragged web link has URLs but no local file, so it
  // can still be dropped as text.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return true;
  return false;
}

}  // namespace

// What a screen reader learns of the text box: an editable multi-line text
// whose characters, words and lines it can read around any offset, its
// cursor and selection, and where each character is on the screen. Offsets
// count characters, one per byte of the text.
class TMemoAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TMemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

  // The class has two bases, and the cast to QAccessibleTextInterface gives the pointer to that
  // base's part of the object. Without this override a screen reader would see a plain widget and
  // could not read by offset.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  // Read from the text box at each call, since SetReadOnly can change the answer at any time.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.multiLine = true;
    s.editable = !Memo()->IsReadOnly();
    s.readOnly = Memo()->IsReadOnly();
    s.selectableText = true;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    // The value of a small text is the text; a large one is read through the text interface.
    if (t == QAccessible::Value)
      return Memo()->Text().Size() <= kAccessibleValueBytes ? Memo()->PlainText() : QString();
    return QAccessibleWidget::text(t);
  }

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    // There is one selection at most, so an index other than 0 reports the empty range 0 to 0, as
    // does a cursor that stands on its anchor.
    if (selectionIndex != 0 || !Memo()->HasSelection()) return;
    *startOffset = Clamp(std::min(Memo()->cursor_, Memo()->anchor_));
    *endOffset = Clamp(std::max(Memo()->cursor_, Memo()->anchor_));
  }
  int selectionCount() const override { return Memo()->HasSelection() ? 1 : 0; }
  // The text box holds a single selection, so adding one replaces the one before.
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int selectionIndex) override {
    // Moving the cursor to where it already is, without keeping the anchor, collapses the
    // selection and leaves the cursor in place.
    if (selectionIndex == 0) Memo()->SetCursorPosition(Memo()->cursor_);
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0) return;
    // The first call puts cursor and anchor at the start; the second moves the cursor alone. An
    // end before the start therefore gives a backward selection with the cursor at its left.
    Memo()->SetCursorPosition(Offset(startOffset));
    Memo()->SetCursorPosition(Offset(endOffset), true);
  }
  int cursorPosition() const override { return Clamp(Memo()->cursor_); }
  void setCursorPosition(int position) override { Memo()->SetCursorPosition(Offset(position)); }
  QString text(int startOffset, int endOffset) const override {
    // Offset() brings both ends into the text, and the max makes a reversed range empty: text(5,
    // 3) asks for 5 to 5 and returns an empty string.
    const std::uint64_t from = Offset(startOffset);
    return Memo()->CharactersOf(from, std::max(from, Offset(endOffset)));
  }
  int characterCount() const override { return Clamp(Memo()->Text().Size()); }
  QRect characterRect(int offset) const override {
    const TMemo* memo = Memo();
    const TTextBuffer& text = memo->Text();
    const std::uint64_t at = Offset(offset);
    const std::uint64_t line = text.LineOf(at);
    const std::uint64_t column = at - text.LineStart(line);
    const double x0 = memo->ColumnX(line, column);
    // At the end of a line there is no character to measure, so the rectangle is as wide as a
    // space.
    const double x1 = at < text.LineEnd(line) ? memo->ColumnX(line, column + 1) : x0 + memo->advance_[' '];
    const auto row = static_cast<double>(line) - static_cast<double>(memo->FirstLine());
    const QRect local(Pixel(x0 + kMargin - memo->horizontalScrollBar()->value()),
                      Pixel(kMargin + row * memo->lineHeight_), std::max(1, Pixel(x1 - x0)), memo->lineHeight_);
    return QRect(memo->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = Memo()->viewport()->mapFromGlobal(point);
    // OffsetAt finds an offset for any point, however far away, so points outside the viewport
    // must be turned down here with -1.
    if (!Memo()->viewport()->rect().contains(local)) return -1;
    return Clamp(Memo()->OffsetAt(local));
  }
  // Scrolls without moving the cursor or the selection, because ScrollTo puts the cursor back.
  void scrollToSubstring(int startIndex, int) override { Memo()->ScrollTo(Offset(startIndex)); }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    // The text has no formatting to report, so the attributes are empty and so is the range.
    return {};
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override {
    const TMemo* memo = Memo();
    const TTextBuffer& text = memo->Text();
    // The unit around the offset is found as [from, to) in bytes, then reported clamped to int.
    // Take the text "ab\ncd": by lines, offset 1 gives 0 to 3, "ab" with its break; offset 4 gives
    // 3 to 5, because the last line has no break and the end is held to the size.
    std::uint64_t at = Offset(offset);
    std::uint64_t from = at, to = at;
    switch (boundaryType) {
      case QAccessible::CharBoundary:
        to = std::min(at + 1, text.Size());
        break;
      case QAccessible::WordBoundary:
        std::tie(from, to) = memo->WordAt(at);
        // Off a word WordAt returns an empty range. One character is reported instead, so that a
        // reader going word by word still moves on over blanks and punctuation.
        if (from == to) to = std::min(at + 1, text.Size());
        break;
      case QAccessible::NoBoundary:
        if (text.Size() <= kAccessibleValueBytes) {
          from = 0;
          to = text.Size();
          break;
        }
        // A text too large to hand over whole is reported by its line instead.
        [[fallthrough]];
      default: {  // sentences, paragraphs and lines: the line with its break
        const std::uint64_t line = text.LineOf(at);
        from = text.LineStart(line);
        to = std::min(text.LineEnd(line) + 1, text.Size());
      }
    }
    *startOffset = Clamp(from);
    *endOffset = Clamp(to);
    return memo->CharactersOf(from, to);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                           int* endOffset) const override {
    int start = 0, end = 0;
    // The unit at the offset is found first, then the unit holding the character just before its
    // start. In "ab cd" by words, offset 3 is in "cd" at 3 to 5, so the result is the blank at 2
    // to 3, not "ab".
    textAtOffset(offset, boundaryType, &start, &end);
    if (start == 0) {
      *startOffset = *endOffset = 0;
      return {};
    }
    return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                          int* endOffset) const override {
    int start = 0, end = 0;
    // The mirror of textBeforeOffset: the unit that begins where the one at the offset ends. In
    // "ab cd" by words, offset 0 is in 0 to 2, so the result is the blank at 2 to 3. When nothing
    // follows, the range is empty and stands at the end of the text.
    textAtOffset(offset, boundaryType, &start, &end);
    if (end >= characterCount()) {
      *startOffset = *endOffset = characterCount();
      return {};
    }
    return textAtOffset(end, boundaryType, startOffset, endOffset);
  }

 private:
  // 65536 bytes, one character each. Up to this size the whole text is handed out as the
  // accessible value and for NoBoundary.
  static constexpr std::uint64_t kAccessibleValueBytes = std::uint64_t{1} << 16;
  TMemo* Memo() const { return static_cast<TMemo*>(widget()); }
  // The accessibility interface counts in int, so offsets beyond INT_MAX are all reported as
  // INT_MAX.
  static int Clamp(std::uint64_t offset) { return static_cast<int>(std::min<std::uint64_t>(offset, INT_MAX)); }
  std::uint64_t Offset(int offset) const {
    // The max comes before the cast: -1 cast to unsigned would be huge and land at the end of the
    // text, where it should land at 0. Offsets past the end become the size, so the buffer is
    // asked for positions within the text or at its end.
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(0, offset)), Memo()->Text().Size());
  }
};

namespace {

QAccessibleInterface* MemoAccessible(const QString& className, QObject* object) {
  // The cast relies on the class name matched here. For other classes the null result lets Qt go
  // on to its other factories.
  if (className == QLatin1String(TMemo::staticMetaObject.className()))
    return new TMemoAccessible(static_cast<TMemo*>(object));
  return nullptr;
}

}  // namespace

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent) {
  // A function's static is initialized once, so the factory is installed with the first text box
  // and not again for later ones.
  static const bool installed = [] {
    QAccessible::installFactory(&MemoAccessible);
    return true;
  }();
  (void)installed;
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // With both bars shown at all times, the viewport does not change its size when the ranges
  // change, so setting a range does not lead to another layout of the text.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  horizontalScrollBar()->setSingleStep(kHorizontalStep);
  // The metrics come first: UpdateScrollBars divides by lineHeight_ and reads textWidth_, and both
  // are set here.
  UpdateFontMetrics();
  UpdateScrollBars();
}

TMemo::~TMemo() = default;

QString TMemo::DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  // Exactly one URL, and a local one, gives a path; two files or a web address give an empty
  // string, which the drag handlers take as "not a file to open".
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  return urls.front().toLocalFile();
}

// ---------------------------------------------------------------------------
// The text
// ---------------------------------------------------------------------------

void TMemo::SetText(TMemoText text) {
  // The undo and redo lists are part of TMemoText, so the new text brings its own and the old
  // history goes with the old text.
  text_ = std::move(text);
  // The steps were measured in the old text. They must go before LineWidth below, which would
  // otherwise take them for those of a new line with the same number.
  steps_.clear();
  cursor_ = anchor_ = 0;
  wantedX_ = -1;
  wordSelecting_ = false;
  textWidth_ = LineWidth(text_.Bytes.LongestLine());
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
  if (QAccessible::isActive()) {
    // The event carries an empty string rather than the text; a reader fetches what it wants
    // through the text interface.
    QAccessibleValueChangeEvent event(this, QString());
    QAccessible::updateAccessibility(&event);
    AnnounceCursor();
  }
}

TMemoText TMemo::TakeText() {
  // The caller gets the text with its undo and redo lists. A moved-from object has no defined
  // content, so text_ gets a fresh one before SetText resets cursor, widths and scroll bars for
  // the empty text.
  TMemoText taken = std::move(text_);
  text_ = TMemoText();
  SetText(TMemoText());
  return taken;
}

QString TMemo::CharactersOf(std::uint64_t from, std::uint64_t to) const {
  // Brings the range into the text: with a size of 10, 7 to 20 yields 3 characters. A from of 12
  // makes to 12 as well, so the result is empty and the length never negative.
  to = std::max(from, std::min(to, text_.Bytes.Size()));
  QString out(static_cast<qsizetype>(to - from), Qt::Uninitialized);
  QChar* at = out.data();
  ForPieces(text_.Bytes, from, to, [&](std::string_view piece) {
    for (const char c : piece) *at++ = CharOf(c);
    return true;
  });
  return out;
}

QString TMemo::PlainText() const {
  return CharactersOf(0, text_.Bytes.Size());
}

bool TMemo::SetPlainText(const QString& text) {
  TSecretBytes bytes;
  // ToBytes has already reported the refused character by signal; the present text, its cursor and
  // its history stay as they were.
  if (!ToBytes(text, bytes)) return false;
  TMemoText next;
  next.Bytes.Append(std::string_view(bytes.data(), bytes.size()));
  SetText(std::move(next));
  return true;
}

void TMemo::InsertPlainText(const QString& text) {
  // Other is a kind Replace does not join to a neighbour, so each inserted text is an undo step of
  // its own.
  InsertText(text, TTextEdit::TKind::Other);
}

void TMemo::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  // Sets caretOn_ anew, which is false for a read-only box, and stops the blinking with it.
  RestartBlink();
}

bool TMemo::ToBytes(const QString& text, TSecretBytes& bytes) {
  bytes.clear();
  // Every break one "\n" (CR LF, a lone CR, the line and paragraph
  // separators), then the characters as Windows-1252 bytes.
  QString folded = text;
  // CR LF is folded before the lone CR. The other way round, "a\r\nb" would turn into "a\n\nb" and
  // gain an empty line.
  folded.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (const QChar separator : {QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
    folded.replace(separator, u'\n');
  TUnmappable where;
  std::optional<std::string> converted = Utf16ToCp1252(
      std::u16string_view(reinterpret_cast<const char16_t*>(folded.utf16()), static_cast<std::size_t>(folded.size())),
      &where);
  char32_t refused = 0;
  // A NUL converts without error but is refused here all the same. The signal then carries 0,
  // since refused is set only when the conversion itself failed. On any refusal bytes stays empty,
  // as it was cleared at the start.
  const bool ok = converted && converted->find('\0') == std::string::npos;
  // A lone surrogate is named as itself.
  if (!converted)
    refused = where.Malformed ? char32_t{folded[static_cast<qsizetype>(where.Offset)].unicode()} : where.Character;
  if (ok) bytes.assign(converted->begin(), converted->end());
  // The intermediate copies are wiped before the signal goes out, so a slot that shows a modal
  // message box does not keep them in memory while it waits for the user.
  if (converted) SecureZero(converted->data(), converted->size());
  Wipe(folded);
  if (!ok) emit CharacterRefused(refused);
  return ok;
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

void TMemo::UpdateFontMetrics() {
  // No kerning and no ligatures: every character has the same advance
  // wherever it stands, so a line is measured by adding up its bytes.
  drawFont_ = font();
  drawFont_.setKerning(false);
  // The flag is added to the strategy the font already has, so its other preferences, such as
  // antialiasing, stay in force.
  drawFont_.setStyleStrategy(QFont::StyleStrategy(drawFont_.styleStrategy() | QFont::PreferNoShaping));
  const QFontMetricsF metrics(drawFont_);
  maxAdvance_ = 0;
  // One width per byte value, fractions included. Advance looks them up by the byte as unsigned,
  // so measuring a line needs no QString and no call into the font.
  for (int b = 0; b < 256; ++b) {
    advance_[static_cast<std::size_t>(b)] = metrics.horizontalAdvance(CharOf(static_cast<char>(b)));
    maxAdvance_ = std::max(maxAdvance_, advance_[static_cast<std::size_t>(b)]);
  }
  tabWidth_ = 80;
  // The steps hold pixels of the former font and tab width. They go before the LineWidth call
  // below, which may read them.
  steps_.clear();
  // Rounded up so that lines do not overlap, and at least 1 because VisibleLines and OffsetAt
  // divide by it.
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.height())));
  ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
  textWidth_ = LineWidth(text_.Bytes.LongestLine());
}

int TMemo::VisibleLines() const {
  // Counts whole lines only: a viewport 200 pixels high with lines of 13 gives 196 / 13 = 15. The
  // minimum of 1 keeps page moves going even in a tiny window.
  return std::max(1, (viewport()->height() - kMargin) / lineHeight_);
}

std::uint64_t TMemo::FirstLine() const {
  // The vertical scroll bar counts lines, not pixels, so its value is the number of the top line.
  return static_cast<std::uint64_t>(std::max(0, verticalScrollBar()->value()));
}

double TMemo::Advance(double x, char c) const noexcept {
  // A tab goes to the next multiple of tabWidth_ strictly right of x: from 75 to 80, and from 80
  // to 160. Its width depends on where it stands, so a line can be measured only from its start or
  // from a step with a known x.
  return c == '\t' ? (std::floor(x / tabWidth_) + 1) * tabWidth_ : x + advance_[static_cast<std::uint8_t>(c)];
}

TMemo::TSteps& TMemo::StepsOf(std::uint64_t line) const {
  // steps_ is kept in order of use, the latest at the back. A line that is found moves to the
  // back; a new one may push out the front, the one unused for longest. A new entry begins with
  // 0.0, the x of column 0, so X is never empty. The reference returned holds only until steps_
  // changes again.
  auto found = std::find_if(steps_.begin(), steps_.end(), [line](const TSteps& s) { return s.Line == line; });
  if (found == steps_.end()) {
    if (steps_.size() == kStepLines) steps_.erase(steps_.begin());
    steps_.push_back({line, {0.0}});
  } else if (found + 1 != steps_.end()) {
    std::rotate(found, found + 1, steps_.end());
  }
  return steps_.back();
}

void TMemo::MeasureSteps(TSteps& steps, std::size_t count) const {
  // X[k] is the x of column k * kStepBytes, and each new entry is walked on from the one before.
  // count must not ask for a step past the end of the line, or the walk would run on over the
  // break into the next line; StepAt and StepBefore both keep to this.
  const std::uint64_t start = text_.Bytes.LineStart(steps.Line);
  while (steps.X.size() < count) {
    const std::uint64_t from = start + (steps.X.size() - 1) * kStepBytes;
    double x = steps.X.back();
    ForPieces(text_.Bytes, from, from + kStepBytes, [&](std::string_view piece) {
      for (const char c : piece) x = Advance(x, c);
      return true;
    });
    steps.X.push_back(x);
  }
}

std::pair<std::uint64_t, double> TMemo::StepAt(std::uint64_t line, std::uint64_t column) const {
  // Gives the last step at or before the column. Column 200000 gives k = 3, so the answer is
  // column 196608 with X[3], and the caller has 3392 bytes left to walk instead of 200000. Below
  // the first step the walk from the line's start is short enough.
  if (column < kStepBytes) return {0, 0.0};
  TSteps& steps = StepsOf(line);
  const auto k = static_cast<std::size_t>(column / kStepBytes);
  MeasureSteps(steps, k + 1);
  return {k * kStepBytes, steps.X[k]};
}

std::pair<std::uint64_t, double> TMemo::StepBefore(std::uint64_t line, double x) const {
  const std::uint64_t length = text_.Bytes.LineEnd(line) - text_.Bytes.LineStart(line);
  // Short lines never enter steps_, so they do not push out the long ones.
  if (length <= kStepBytes || x <= 0) return {0, 0.0};
  TSteps& steps = StepsOf(line);
  // The loop below doubles the measured part until it passes x, so a view near the start of a huge
  // line does not measure all of it.
  const std::size_t last = static_cast<std::size_t>(length / kStepBytes) + 1;  // steps the line has
  while (steps.X.size() < last && steps.X.back() <= x) MeasureSteps(steps, std::min(last, steps.X.size() * 2));
  // The last step not right of x. With X of 0, 500000 and 1000000 and x = 700000, upper_bound
  // finds index 2, so k is 1. The subtraction cannot go below 0, because X[0] is 0 and x is above
  // 0 here.
  const std::size_t k =
      static_cast<std::size_t>(std::upper_bound(steps.X.begin(), steps.X.end(), x) - steps.X.begin()) - 1;
  return {k * kStepBytes, steps.X[k]};
}

void TMemo::ForgetSteps(std::uint64_t line, std::uint64_t column, bool breaksChanged) {
  // Line numbers after the edit have shifted, so no entry can be matched to its line any more.
  // Without a change of breaks, other lines keep theirs, since the columns count from each line's
  // own start.
  if (breaksChanged) {
    steps_.clear();
    return;
  }
  // Steps up to the edited column still hold, later ones do not. An edit at column 70000 keeps
  // 70000 / 65536 + 1 = 2 entries, for columns 0 and 65536.
  for (TSteps& steps : steps_)
    if (steps.Line == line) steps.X.resize(std::min<std::size_t>(steps.X.size(), column / kStepBytes + 1));
}

double TMemo::ColumnX(std::uint64_t line, std::uint64_t column) const {
  const std::uint64_t start = text_.Bytes.LineStart(line);
  // A column past the end of the line is taken as its end, which also keeps StepAt within the
  // line.
  const std::uint64_t end = std::min(text_.Bytes.LineEnd(line), start + column);
  auto [from, x] = StepAt(line, end - start);
  ForPieces(text_.Bytes, start + from, end, [&](std::string_view piece) {
    for (const char c : piece) x = Advance(x, c);
    return true;
  });
  return x;
}

double TMemo::LineWidth(std::uint64_t line) const {
  // Looks into steps_ without StepsOf, so that asking for a width neither measures a long line nor
  // changes the order of use. A line of 2000000 bytes counts as measured with 2000000 / 65536 + 1
  // = 31 entries.
  const std::uint64_t length = text_.Bytes.LineEnd(line) - text_.Bytes.LineStart(line);
  if (length > kMeasuredLineBytes) {
    // Exact once its steps have all been measured (the cursor went to its
    // end); until then as if every character were the widest.
    const auto measured =
        std::find_if(steps_.begin(), steps_.end(), [line](const TSteps& s) { return s.Line == line; });
    if (measured == steps_.end() || measured->X.size() < length / kStepBytes + 1)
      return static_cast<double>(length) * std::max(maxAdvance_, tabWidth_ / 8);
  }
  return ColumnX(line, length);
}

std::uint64_t TMemo::ColumnAt(std::uint64_t line, double x) const {
  const std::uint64_t start = text_.Bytes.LineStart(line);
  const std::uint64_t end = text_.Bytes.LineEnd(line);
  auto [column, at] = StepBefore(line, x);
  bool found = false;
  ForPieces(text_.Bytes, start + column, end, [&](std::string_view piece) {
    for (const char c : piece) {
      const double next = Advance(at, c);
      // The nearer edge of the character wins: for one that spans 10 to 18, an x of 13 gives the
      // column before it and 15 the column after it. An x right of the last middle gives the end
      // of the line.
      if (x < (at + next) / 2) {
        found = true;
        return false;
      }
      at = next;
      ++column;
    }
    return true;
  });
  return found ? column : end - start;
}

std::uint64_t TMemo::OffsetAt(QPoint point) const {
  // Points outside the text still get an offset: above it the row is 0, below the last line it is
  // the last line. Dragging beyond the edges relies on this.
  const int row = std::max(0, point.y() - kMargin) / lineHeight_;
  const std::uint64_t line = std::min(FirstLine() + static_cast<std::uint64_t>(row), text_.Bytes.LineCount() - 1);
  const double x = point.x() - kMargin + horizontalScrollBar()->value();
  return text_.Bytes.LineStart(line) + ColumnAt(line, x);
}

QRect TMemo::CursorRect() const {
  const std::uint64_t line = text_.Bytes.LineOf(cursor_);
  const double x = ColumnX(line, cursor_ - text_.Bytes.LineStart(line));
  // Taken in double so that a cursor above the view gets a negative y. The rectangle may lie
  // outside the viewport.
  const auto row = static_cast<double>(line) - static_cast<double>(FirstLine());
  return QRect(Pixel(std::floor(x) + kMargin - horizontalScrollBar()->value()), Pixel(kMargin + row * lineHeight_), 1,
               lineHeight_);
}

void TMemo::UpdateScrollBars() {
  const int visible = VisibleLines();
  // The last top line is the one that still fills the view: 100 lines with 15 visible give the
  // range 0 to 85. A text that fits gives 0 to 0.
  const std::uint64_t lines = text_.Bytes.LineCount();
  const auto maxFirst = static_cast<int>(std::min<std::uint64_t>(
      INT_MAX, lines > static_cast<std::uint64_t>(visible) ? lines - static_cast<std::uint64_t>(visible) : 0));
  verticalScrollBar()->setRange(0, maxFirst);
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setSingleStep(1);
  // The horizontal bar counts pixels. The cap at half of INT_MAX keeps the conversion to int and
  // the sums made with the value within range.
  const double width = std::min<double>(INT_MAX / 2, textWidth_ + 2 * kMargin + 1);
  const int viewWidth = viewport()->width();
  horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(width)) - viewWidth));
  horizontalScrollBar()->setPageStep(viewWidth);
}

void TMemo::EnsureCursorVisible() {
  const std::uint64_t line = text_.Bytes.LineOf(cursor_);
  const std::uint64_t first = FirstLine();
  const auto visible = static_cast<std::uint64_t>(VisibleLines());
  if (line < first)
    verticalScrollBar()->setValue(static_cast<int>(std::min<std::uint64_t>(line, INT_MAX)));
  else if (line >= first + visible)
    verticalScrollBar()->setValue(static_cast<int>(std::min<std::uint64_t>(line - visible + 1, INT_MAX)));
  const double x = ColumnX(line, cursor_ - text_.Bytes.LineStart(line));
  // The range has to grow before the bar is set below, since a scroll bar cuts a value beyond its
  // range.
  if (x > textWidth_) {
    textWidth_ = x;
    UpdateScrollBars();
  } else if (line == text_.Bytes.LongestLine() &&
             text_.Bytes.LineEnd(line) - text_.Bytes.LineStart(line) > kMeasuredLineBytes) {
    // The longest line may have been measured by now.
    textWidth_ = std::min(textWidth_, LineWidth(line));
    UpdateScrollBars();
  }
  // Off to the left, the cursor is brought to the left margin. Off to the right, the view goes a
  // quarter of its width further than needed, so that typing on does not scroll at every
  // character: with a width of 400 and x = 500 the value becomes 206 and the cursor stands at 298.
  const int left = horizontalScrollBar()->value();
  const int viewWidth = viewport()->width();
  if (x + kMargin < left)
    horizontalScrollBar()->setValue(Pixel(x));
  else if (x + kMargin + 2 > left + viewWidth)
    horizontalScrollBar()->setValue(Pixel(std::ceil(x + kMargin + 2 - viewWidth + viewWidth / 4)));
}

void TMemo::RestartBlink() {
  // The caret is shown at once and the timer starts over, so it stays visible right after a move
  // or a key press instead of blinking off at that moment.
  caretOn_ = hasFocus() && !readOnly_;
  // cursorFlashTime covers one full blink, on and off, so each half gets half of it. A time of 0
  // means no blinking: the timer stops and the caret stays on.
  const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
  if (caretOn_ && period > 0)
    blink_.start(period, this);
  else
    blink_.stop();
  viewport()->update();
}

void TMemo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TMemo::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // The metrics before the bars, as in the constructor: the ranges follow from the new line
    // height and text width.
    UpdateFontMetrics();
    UpdateScrollBars();
    viewport()->update();
  }
}

void TMemo::scrollContentsBy(int, int) {
  // The whole viewport is painted again, because the text is drawn from the scroll bar values and
  // no pixels are shifted. The base class's own handling is not needed.
  viewport()->update();
}

void TMemo::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    caretOn_ = !caretOn_;
    // Repaints only the caret's strip, a pixel wider on both sides, so blinking does not draw the
    // whole view.
    viewport()->update(CursorRect().adjusted(-1, 0, 1, 0));
    return;
  }
  if (event->timerId() == tripleClick_.timerId()) {
    // The timer would go on firing, so it is stopped at its first tick. From then on a further
    // click counts as a new first click.
    tripleClick_.stop();
    return;
  }
  if (event->timerId() == autoScroll_.timerId()) {
    // While the button is held outside the view and the mouse stands still, no move events come.
    // Each tick therefore scrolls one step first and then extends the selection to what now lies
    // under the last known mouse position.
    const QRect view = viewport()->rect();
    if (lastMouse_.y() < 0)
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (lastMouse_.y() >= view.height())
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (lastMouse_.x() < 0)
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (lastMouse_.x() >= view.width())
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (wordSelecting_)
      SelectWordsTo(OffsetAt(lastMouse_));
    else
      SetCursorPosition(OffsetAt(lastMouse_), true);
    return;
  }
  QAbstractScrollArea::timerEvent(event);
}

// ---------------------------------------------------------------------------
// Painting: the lines in view, each from its first visible character
// ---------------------------------------------------------------------------

void TMemo::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.setFont(drawFont_);
  const QPalette& pal = palette();
  // The same selection is painted in the inactive colours when the box has no focus, which is why
  // the focus handlers repaint the whole viewport.
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  const QColor textColor = pal.color(group, QPalette::Text);
  const QColor highlight = pal.color(group, QPalette::Highlight);
  const QColor highlightedText = pal.color(group, QPalette::HighlightedText);
  const TTextBuffer& text = text_.Bytes;
  const std::uint64_t selFrom = std::min(cursor_, anchor_);
  const std::uint64_t selTo = std::max(cursor_, anchor_);
  const double left = horizontalScrollBar()->value() - kMargin;  // text x at the viewport's left edge
  const double right = left + viewport()->width();
  const int top = event->rect().top();
  const int bottom = event->rect().bottom();
  const std::uint64_t first = FirstLine();
  const std::uint64_t lines = text.LineCount();
  const double spaceWidth = advance_[' '];
  double widest = textWidth_;

  struct TRun {
    double X;
    QString Characters;
  };
  std::vector<TRun> runs;
  // Lines above the area to repaint are skipped and the first one below it ends the loop, so the
  // cost depends on the lines in view and not on the length of the text.
  for (std::uint64_t line = first; line < lines; ++line) {
    const int y = kMargin + static_cast<int>(line - first) * lineHeight_;
    if (y > bottom) break;
    if (y + lineHeight_ <= top) continue;
    const std::uint64_t start = text.LineStart(line);
    const std::uint64_t end = text.LineEnd(line);
    // Walk to the first character in view, then collect runs between tabs
    // until the right edge; note where the selection starts and ends.
    runs.clear();
    // On a long line the walk begins at the last step left of the view instead of at column 0.
    const auto [stepColumn, stepX] = StepBefore(line, left);
    const std::uint64_t walkStart = start + stepColumn;
    double x = stepX;
    double selX0 = -1, selX1 = -1;
    bool inView = false;
    std::uint64_t offset = walkStart;
    ForPieces(text, walkStart, end, [&](std::string_view piece) {
      for (const char c : piece) {
        if (offset == selFrom) selX0 = x;
        if (offset == selTo) selX1 = x;
        const double next = Advance(x, c);
        if (next > left && x < right) {
          // A run is a stretch of characters without a tab, drawn with one call. With an "a" 6
          // pixels wide, "a\tb" gives a run at 0 holding "a" and one at 80 holding "b": the tab
          // opens the next run at its own right end, and the first character put into a run sets
          // its X.
          if (c == '\t' || !inView) runs.push_back({next, {}});
          if (c != '\t') {
            if (runs.back().Characters.isEmpty()) runs.back().X = x;
            runs.back().Characters.append(CharOf(c));
          }
          inView = true;
        }
        x = next;
        ++offset;
        // What lies right of the view is neither measured nor drawn. The selection ends not met by
        // then stay at -1, which is read below as "right of the view".
        if (x >= right) return false;
      }
      return true;
    });
    // True when the walk reached the end of the line. The loop notes the selection's ends only in
    // front of a character, so one that stands at the line's end is looked at here.
    const bool whole = offset == end;
    if (whole) {
      if (offset == selFrom) selX0 = x;
      if (offset == selTo) selX1 = x;
      if (end - start <= kMeasuredLineBytes) widest = std::max(widest, x);
    }
    // The selection on this line: from its start (or the line's left edge)
    // to its end (or the line's, with a space's width for the break it
    // includes); ends on the line left of the walk's start lie left of the
    // view, unseen ones right of it. One that ends at the line's start
    // leaves it unmarked.
    QRectF selection;
    if (selFrom < selTo && selFrom <= end && selTo > start) {
      // Take a line of offsets 10 to 15 that is seen whole, and a selection of 12 to 20. The mark
      // starts at the x of offset 12 and ends a space's width past the end of the line, which
      // shows that the break is selected too.
      const double x0 = selFrom < start ? 0.0 : selFrom < walkStart ? left - 1 : (selX0 < 0 ? right : selX0);
      const double x1 = selTo < walkStart ? left - 1
                        : selTo > end     ? (whole ? x + spaceWidth : right)
                                          : (selX1 < 0 ? right : selX1);
      if (x1 > x0) {
        selection = QRectF(x0 - left, y, x1 - x0, lineHeight_);
        p.fillRect(selection, highlight);
      }
    }
    const int baseline = y + ascent_;
    auto draw = [&](const QColor& color) {
      p.setPen(color);
      for (const TRun& run : runs)
        if (!run.Characters.isEmpty()) p.drawText(QPointF(run.X - left, baseline), run.Characters);
    };
    if (selection.isEmpty()) {
      draw(textColor);
    } else {
      // The runs are drawn twice with clips that complete each other, so they need not be split
      // where the selection begins and ends, and a character cut by an end shows both colours. The
      // rectangle is rounded outwards to whole pixels for the outer clip.
      const QRegion outside = QRegion(viewport()->rect()).subtracted(QRegion(selection.toAlignedRect()));
      p.setClipRegion(outside);
      draw(textColor);
      p.setClipRect(selection);
      draw(highlightedText);
      p.setClipping(false);
    }
    // The runs hold characters of the text, so they are wiped as soon as the line is drawn.
    for (TRun& run : runs) Wipe(run.Characters);
  }
  auto caret = [&](std::uint64_t at) {
    const std::uint64_t line = text.LineOf(at);
    // Above the view there is nothing to draw, and the unsigned difference below would wrap
    // around.
    if (line < first) return;
    const double cx = ColumnX(line, at - text.LineStart(line)) - left;
    p.fillRect(QRectF(std::floor(cx), kMargin + static_cast<double>(line - first) * lineHeight_, 1, lineHeight_),
               textColor);
  };
  if (caretOn_ && hasFocus() && !readOnly_) caret(cursor_);
  if (dropCaret_ >= 0) caret(static_cast<std::uint64_t>(dropCaret_));
  if (widest > textWidth_) {
    // A line in view is wider than any measured before: the scroll range grows.
    textWidth_ = widest;
    // Queued, so that the bars change after this paint event has ended and not in the middle of
    // it. With the text box as context, the call is dropped if the box is destroyed before it
    // runs.
    QMetaObject::invokeMethod(
        this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
  }
}

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

void TMemo::Replace(std::uint64_t from, std::uint64_t to, std::string_view bytes, TTextEdit::TKind kind) {
  // The one way in for new edits; Undo and Redo use Apply, so that they record nothing. from must
  // not exceed to, nor to the size. Nothing happens in a box that cannot be edited, or when there
  // is nothing to remove or insert, so no empty undo step arises.
  if (!Editable() || (from == to && bytes.empty())) return;
  TTextBuffer& text = text_.Bytes;
  TTextEdit edit;
  edit.Kind = kind;
  edit.Offset = from;
  edit.Cursor = cursor_;
  edit.Anchor = anchor_;
  // The removed bytes are copied out before the erase, as undo has no other source for them.
  edit.Removed.resize(static_cast<std::size_t>(to - from));
  text.CopyOut(from, edit.Removed.data(), edit.Removed.size());
  edit.Inserted.assign(bytes.begin(), bytes.end());
  const bool removedBreak = std::find(edit.Removed.begin(), edit.Removed.end(), '\n') != edit.Removed.end();
  const bool insertedBreak = bytes.find('\n') != std::string_view::npos;

  // Typing, Backspace and Delete each join the edit before them when it is
  // of the same kind and ends where this one begins, as one undo step.
  TTextEdit* last = text_.Undo.empty() ? nullptr : &text_.Undo.back();
  bool merged = false;
  // After an undo the redo list is not empty, so the next key press starts a new step rather than
  // growing the one before it. A joined step keeps the Cursor and Anchor of its first edit, so
  // undoing it goes back to before the whole run.
  if (last && last->Kind == kind && text_.Redo.empty()) {
    // With "ab" typed at 5, the step has offset 5 and 2 bytes, so a character typed at 7 joins it.
    // Typing over a selection has from below to and begins a new step, which later typing can then
    // join.
    if (kind == TTextEdit::TKind::Typing && from == to && last->Offset + last->Inserted.size() == from) {
      last->Inserted.insert(last->Inserted.end(), bytes.begin(), bytes.end());
      merged = true;
    } else if (kind == TTextEdit::TKind::Backspace && bytes.empty() && last->Inserted.empty() && to == last->Offset) {
      // Backspace works leftwards, so the new bytes go in front and the offset moves with them:
      // after removing 6 to 7, the next press removes 5 to 6, and the step holds both bytes from
      // offset 5.
      last->Removed.insert(last->Removed.begin(), edit.Removed.begin(), edit.Removed.end());
      last->Offset = from;
      merged = true;
    } else if (kind == TTextEdit::TKind::Delete && bytes.empty() && last->Inserted.empty() && from == last->Offset) {
      // Delete stays at its offset while the text closes up, so the new bytes go behind the
      // earlier ones.
      last->Removed.insert(last->Removed.end(), edit.Removed.begin(), edit.Removed.end());
      merged = true;
    }
  }
  text.Erase(from, to - from);
  text.Insert(from, bytes);
  // Called after the text has changed, because line and column are those of the new text.
  ForgetSteps(text.LineOf(from), from - text.LineStart(text.LineOf(from)), removedBreak || insertedBreak);
  cursor_ = anchor_ = from + bytes.size();
  wantedX_ = -1;
  // Before the push below, which moves edit.Removed away.
  AnnounceEdit(from, std::string_view(edit.Removed.data(), edit.Removed.size()), bytes);
  if (!merged) text_.Undo.push_back(std::move(edit));
  // The redo steps were recorded for the text as it was before this edit, and their offsets no
  // longer fit.
  text_.Redo.clear();
  // Only a removal or a change of breaks can make the widest line narrower. Plain typing skips
  // that measurement and just compares the lines it touched.
  AfterEdit(text.LineOf(from), removedBreak || insertedBreak || to > from);
}

void TMemo::AfterEdit(std::uint64_t line, bool mayShrink) {
  const TTextBuffer& text = text_.Bytes;
  wordSelecting_ = false;
  if (mayShrink) textWidth_ = LineWidth(text.LongestLine());
  const std::uint64_t last = text.LineOf(cursor_);
  // The lines the edit touched (a long paste: only its ends).
  for (std::uint64_t l = line; l <= last; l = l + 1 == last || last - l < 4096 ? l + 1 : last)
    textWidth_ = std::max(textWidth_, LineWidth(l));
  // The new ranges come before the scrolling, since the bars would cut a value beyond the old
  // ones.
  UpdateScrollBars();
  EnsureCursorVisible();
  RestartBlink();
}

void TMemo::InsertText(const QString& text, TTextEdit::TKind kind) {
  TSecretBytes bytes;
  // A character that Windows-1252 lacks stops the whole insertion; the selection it would have
  // replaced stays.
  if (!ToBytes(text, bytes)) return;
  Replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), std::string_view(bytes.data(), bytes.size()), kind);
}

void TMemo::Apply(TTextEdit& edit, bool undo) {
  TTextBuffer& text = text_.Bytes;
  // Both directions are the same swap. If "xy" replaced "abc" at 5, undo erases 2 bytes at 5 and
  // inserts "abc"; redo erases 3 and inserts "xy". The offset fits only if the steps are applied
  // strictly in reverse order, which the two lists ensure.
  const TSecretBytes& out = undo ? edit.Inserted : edit.Removed;
  const TSecretBytes& in = undo ? edit.Removed : edit.Inserted;
  text.Erase(edit.Offset, out.size());
  text.Insert(edit.Offset, std::string_view(in.data(), in.size()));
  const std::uint64_t line = text.LineOf(edit.Offset);
  ForgetSteps(
      line, edit.Offset - text.LineStart(line),
      std::find(out.begin(), out.end(), '\n') != out.end() || std::find(in.begin(), in.end(), '\n') != in.end());
  // Undo brings back the cursor and the selection as they were before the edit; redo leaves the
  // cursor behind the inserted text, as the edit itself did.
  if (undo) {
    cursor_ = edit.Cursor;
    anchor_ = edit.Anchor;
  } else {
    cursor_ = anchor_ = edit.Offset + in.size();
  }
  wantedX_ = -1;
  AnnounceEdit(edit.Offset, std::string_view(out.data(), out.size()), std::string_view(in.data(), in.size()));
  AfterEdit(line, true);
}

void TMemo::Undo() {
  if (!Editable() || text_.Undo.empty()) return;
  // The step is taken off the list first and put on the other one once it has been applied. Apply
  // touches neither list.
  TTextEdit edit = std::move(text_.Undo.back());
  text_.Undo.pop_back();
  Apply(edit, true);
  text_.Redo.push_back(std::move(edit));
}

void TMemo::Redo() {
  if (!Editable() || text_.Redo.empty()) return;
  TTextEdit edit = std::move(text_.Redo.back());
  text_.Redo.pop_back();
  Apply(edit, false);
  text_.Undo.push_back(std::move(edit));
}

void TMemo::DeleteSelection() {
  if (HasSelection()) Replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), {}, TTextEdit::TKind::Other);
}

void TMemo::SelectAll() {
  wordSelecting_ = false;
  // Cursor and anchor are set directly and not through SetCursorPosition, so the view stays where
  // it is instead of jumping to the end of the text.
  anchor_ = 0;
  cursor_ = text_.Bytes.Size();
  CopySelectionTo(QClipboard::Selection);
  viewport()->update();
}

QString TMemo::SelectedText() const {
  return CharactersOf(std::min(cursor_, anchor_), std::max(cursor_, anchor_));
}

void TMemo::CopySelectionTo(int mode) const {
  const auto clipboardMode = static_cast<QClipboard::Mode>(mode);
  // With nothing selected, what the clipboard holds is left alone.
  if (!HasSelection()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The clipboard gets the finished text, which stays valid after later edits. The primary
  // selection is set often while selecting, so it goes through SelectionData, and only on
  // platforms that have one.
  if (clipboardMode == QClipboard::Clipboard) return clipboard->setText(SelectedText(), clipboardMode);
  if (clipboard->supportsSelection()) clipboard->setMimeData(SelectionData(), clipboardMode);
}

QMimeData* TMemo::SelectionData() const {
  // A large selection is made only when a program asks for it, so that
  // selecting in a large text costs nothing and leaves no copy of it in
  // memory that is not wiped; after an edit it offers nothing.
  const std::uint64_t from = std::min(cursor_, anchor_);
  const std::uint64_t to = std::max(cursor_, anchor_);
  if (to - from <= kEagerSelectionBytes) {
    auto* eager = new QMimeData;
    eager->setText(SelectedText());
    return eager;
  }
  const std::uint64_t revision = text_.Bytes.Revision();
  // The request may come long after this call: the QPointer turns null if the text box is gone by
  // then, and the revision tells whether from and to still mean the same text. The clipboard that
  // receives the object owns it.
  const QPointer<const TMemo> memo(this);
  return new TLazyText([memo, from, to, revision] {
    if (!memo || memo->text_.Bytes.Revision() != revision) return QString();
    return memo->CharactersOf(from, to);
  });
}

void TMemo::Copy() {
  CopySelectionTo(QClipboard::Clipboard);
}

void TMemo::Cut() {
  // Tested before the copy, so that a read-only box does not overwrite the clipboard with a cut it
  // cannot finish.
  if (!Editable() || !HasSelection()) return;
  Copy();
  DeleteSelection();
}

void TMemo::PasteFrom(int mode, std::uint64_t at) {
  if (!Editable()) return;
  QString pasted = QGuiApplication::clipboard()->text(static_cast<QClipboard::Mode>(mode));
  if (pasted.isEmpty()) return;
  TSecretBytes bytes;
  // Converted before the cursor is touched: if a character is refused, cursor and selection stay
  // where they were.
  const bool ok = ToBytes(pasted, bytes);
  if (!ok) return;
  // The clipboard's text replaces the selection; the primary selection goes
  // in where the middle button clicked, and the selected text stays.
  if (static_cast<QClipboard::Mode>(mode) == QClipboard::Selection) cursor_ = anchor_ = at;
  Replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), std::string_view(bytes.data(), bytes.size()),
          TTextEdit::TKind::Other);
}

void TMemo::Paste() {
  PasteFrom(QClipboard::Clipboard, cursor_);
}

// ---------------------------------------------------------------------------
// Movement
// ---------------------------------------------------------------------------

void TMemo::SetCursorPosition(std::uint64_t position, bool keepAnchor) {
  // A position past the end becomes the end. wantedX_ is left alone here; callers that do not move
  // by lines set it to -1 themselves.
  position = std::min(position, text_.Bytes.Size());
  if (!selecting_) wordSelecting_ = false;  // the selection is no longer the mouse's by words
  cursor_ = position;
  if (!keepAnchor) anchor_ = position;
  EnsureCursorVisible();
  RestartBlink();
  AnnounceCursor();
}

void TMemo::AnnounceCursor() {
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent event(this, static_cast<int>(std::min<std::uint64_t>(cursor_, INT_MAX)));
  QAccessible::updateAccessibility(&event);
}

void TMemo::AnnounceEdit(std::uint64_t offset, std::string_view removed, std::string_view inserted) {
  if (!QAccessible::isActive()) return;
  // A large edit is announced as a new value, not character by character.
  constexpr std::size_t kAnnounced = 4096;
  // An offset beyond int cannot be expressed in a text event, so such an edit is announced as a
  // new value too, whatever its size.
  if (removed.size() > kAnnounced || inserted.size() > kAnnounced || offset > INT_MAX) {
    QAccessibleValueChangeEvent event(this, QString());
    QAccessible::updateAccessibility(&event);
  } else {
    QAccessibleTextUpdateEvent event(this, static_cast<int>(offset), CharactersOfBytes(removed),
                                     CharactersOfBytes(inserted));
    QAccessible::updateAccessibility(&event);
  }
  AnnounceCursor();
}

void TMemo::ScrollTo(std::uint64_t offset) {
  const std::uint64_t cursor = cursor_;
  // Borrows cursor_, because EnsureCursorVisible works from it, and puts it back before anything
  // is drawn; repaints are only scheduled meanwhile. The anchor is not touched.
  cursor_ = std::min(offset, text_.Bytes.Size());
  EnsureCursorVisible();
  cursor_ = cursor;
  viewport()->update();
}

bool TMemo::IsWordByte(std::uint64_t offset) const {
  // The offset must lie before the end of the text, which the callers test first. Letters beyond
  // ASCII, such as umlauts, count as well, since the byte is mapped to its character.
  const QChar c = CharOf(text_.Bytes.At(offset));
  return c.isLetterOrNumber() || c == u'_';
}

std::pair<std::uint64_t, std::uint64_t> TMemo::WordAt(std::uint64_t offset) const {
  std::uint64_t from = offset, to = offset;
  // In "foo bar" offset 5 gives 4 to 7, while offset 3, the blank, gives the empty range 3 to 3.
  // Callers treat an empty range as "not on a word".
  if (offset >= text_.Bytes.Size() || !IsWordByte(offset)) return {from, to};
  while (from > 0 && IsWordByte(from - 1)) --from;
  while (to < text_.Bytes.Size() && IsWordByte(to)) ++to;
  return {from, to};
}

std::uint64_t TMemo::WordRight(std::uint64_t offset) const {
  const std::uint64_t size = text_.Bytes.Size();
  // Goes to the start of the next word but stops at a break, and from a break goes only over it.
  // In "foo  bar\n" the stops from 0 are 5, 8 and 9.
  if (offset < size && text_.Bytes.At(offset) == '\n') return offset + 1;
  while (offset < size && IsWordByte(offset)) ++offset;
  while (offset < size && !IsWordByte(offset) && text_.Bytes.At(offset) != '\n') ++offset;
  return offset;
}

std::uint64_t TMemo::WordLeft(std::uint64_t offset) const {
  // The mirror of WordRight, landing on the start of a word: in "foo  bar\n" the stops from 9 are
  // 8, 5 and 0.
  if (offset > 0 && text_.Bytes.At(offset - 1) == '\n') return offset - 1;
  while (offset > 0 && !IsWordByte(offset - 1) && text_.Bytes.At(offset - 1) != '\n') --offset;
  while (offset > 0 && IsWordByte(offset - 1)) --offset;
  return offset;
}

void TMemo::MoveVertically(std::int64_t lines, bool keepAnchor) {
  const TTextBuffer& text = text_.Bytes;
  const std::uint64_t line = text.LineOf(cursor_);
  // The x at which a run of vertical moves began is kept, so that passing through a short line
  // does not pull the cursor left for good. A value of -1 means none is held.
  if (wantedX_ < 0) wantedX_ = ColumnX(line, cursor_ - text.LineStart(line));
  const double wanted = wantedX_;
  std::uint64_t target;
  if (lines < 0) {
    const auto up = static_cast<std::uint64_t>(-lines);
    if (line == 0) return SetCursorPosition(0, keepAnchor);
    target = line > up ? line - up : 0;
  } else {
    target = std::min(line + static_cast<std::uint64_t>(lines), text.LineCount() - 1);
    if (target == line) return SetCursorPosition(text.Size(), keepAnchor);
  }
  SetCursorPosition(text.LineStart(target) + ColumnAt(target, wanted), keepAnchor);
  wantedX_ = wanted;
}

bool TMemo::IsEditKey(QKeyEvent* event) const {
  static constexpr QKeySequence::StandardKey kKeys[] = {QKeySequence::Undo,
                                                        QKeySequence::Redo,
                                                        QKeySequence::Cut,
                                                        QKeySequence::Copy,
                                                        QKeySequence::Paste,
                                                        QKeySequence::SelectAll,
                                                        QKeySequence::Delete,
                                                        QKeySequence::DeleteStartOfWord,
                                                        QKeySequence::DeleteEndOfWord,
                                                        QKeySequence::DeleteEndOfLine,
                                                        QKeySequence::MoveToNextChar,
                                                        QKeySequence::MoveToPreviousChar,
                                                        QKeySequence::MoveToNextWord,
                                                        QKeySequence::MoveToPreviousWord,
                                                        QKeySequence::MoveToNextLine,
                                                        QKeySequence::MoveToPreviousLine,
                                                        QKeySequence::MoveToNextPage,
                                                        QKeySequence::MoveToPreviousPage,
                                                        QKeySequence::MoveToStartOfLine,
                                                        QKeySequence::MoveToEndOfLine,
                                                        QKeySequence::MoveToStartOfBlock,
                                                        QKeySequence::MoveToEndOfBlock,
                                                        QKeySequence::MoveToStartOfDocument,
                                                        QKeySequence::MoveToEndOfDocument,
                                                        QKeySequence::SelectNextChar,
                                                        QKeySequence::SelectPreviousChar,
                                                        QKeySequence::SelectNextWord,
                                                        QKeySequence::SelectPreviousWord,
                                                        QKeySequence::SelectNextLine,
                                                        QKeySequence::SelectPreviousLine,
                                                        QKeySequence::SelectNextPage,
                                                        QKeySequence::SelectPreviousPage,
                                                        QKeySequence::SelectStartOfLine,
                                                        QKeySequence::SelectEndOfLine,
                                                        QKeySequence::SelectStartOfBlock,
                                                        QKeySequence::SelectEndOfBlock,
                                                        QKeySequence::SelectStartOfDocument,
                                                        QKeySequence::SelectEndOfDocument,
                                                        QKeySequence::InsertParagraphSeparator,
                                                        QKeySequence::InsertLineSeparator,
                                                        QKeySequence::Backspace,
                                                        QKeySequence::Deselect};
  // What is accepted here must cover what HandleEditKey acts on. A key missing from the table
  // would go to a window shortcut with the same keys and not reach the text box.
  if (IsRedoKey(event)) return true;
  for (const QKeySequence::StandardKey key : kKeys)
    if (event->matches(key)) return true;
  const QString typed = event->text();
  return IsTypedText(typed) && !(event->modifiers() & Qt::ControlModifier);
}

bool TMemo::HandleEditKey(QKeyEvent* event) {
  const TTextBuffer& text = text_.Bytes;
  const std::uint64_t selFrom = std::min(cursor_, anchor_);
  const std::uint64_t selTo = std::max(cursor_, anchor_);
  const std::uint64_t line = text.LineOf(cursor_);
  // The way for moves that are not by lines: they drop the wanted x and offer the new selection as
  // primary selection. When nothing is selected, the latter does nothing.
  auto move = [&](std::uint64_t to, bool keep) {
    SetCursorPosition(to, keep);
    wantedX_ = -1;
    CopySelectionTo(QClipboard::Selection);
  };
  auto matches = [&](QKeySequence::StandardKey key) { return event->matches(key); };
  const auto page = static_cast<std::int64_t>(VisibleLines());

  if (matches(QKeySequence::Undo)) {
    // Undo is only asked for by signal, so the receiver decides what is undone; redo acts on the
    // text box directly.
    if (!readOnly_) emit UndoRequested();
  } else if (IsRedoKey(event)) {
    Redo();
  } else if (matches(QKeySequence::Copy)) {
    Copy();
  } else if (matches(QKeySequence::Cut)) {
    Cut();
  } else if (matches(QKeySequence::Paste)) {
    Paste();
  } else if (matches(QKeySequence::SelectAll)) {
    SelectAll();
  } else if (matches(QKeySequence::Deselect)) {
    move(cursor_, false);
  } else if (matches(QKeySequence::MoveToNextChar)) {
    // With a selection, the plain arrow keys only collapse it, to its end here and to its start
    // for the other direction; the cursor does not move on by a character.
    move(HasSelection() ? selTo : std::min(cursor_ + 1, text.Size()), false);
  } else if (matches(QKeySequence::MoveToPreviousChar)) {
    move(HasSelection() ? selFrom : (cursor_ > 0 ? cursor_ - 1 : 0), false);
  } else if (matches(QKeySequence::SelectNextChar)) {
    move(std::min(cursor_ + 1, text.Size()), true);
  } else if (matches(QKeySequence::SelectPreviousChar)) {
    move(cursor_ > 0 ? cursor_ - 1 : 0, true);
  } else if (matches(QKeySequence::MoveToNextWord) || matches(QKeySequence::SelectNextWord)) {
    move(WordRight(cursor_), matches(QKeySequence::SelectNextWord));
  } else if (matches(QKeySequence::MoveToPreviousWord) || matches(QKeySequence::SelectPreviousWord)) {
    move(WordLeft(cursor_), matches(QKeySequence::SelectPreviousWord));
  } else if (matches(QKeySequence::MoveToNextLine) || matches(QKeySequence::SelectNextLine)) {
    MoveVertically(1, matches(QKeySequence::SelectNextLine));
  } else if (matches(QKeySequence::MoveToPreviousLine) || matches(QKeySequence::SelectPreviousLine)) {
    MoveVertically(-1, matches(QKeySequence::SelectPreviousLine));
  } else if (matches(QKeySequence::MoveToNextPage) || matches(QKeySequence::SelectNextPage)) {
    // The view moves by a page first and the cursor by the same number of lines after it, so the
    // cursor keeps its row on the screen as long as the text goes on.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(page));
    MoveVertically(page, matches(QKeySequence::SelectNextPage));
  } else if (matches(QKeySequence::MoveToPreviousPage) || matches(QKeySequence::SelectPreviousPage)) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() - static_cast<int>(page));
    MoveVertically(-page, matches(QKeySequence::SelectPreviousPage));
  } else if (matches(QKeySequence::MoveToStartOfLine) || matches(QKeySequence::MoveToStartOfBlock) ||
             matches(QKeySequence::SelectStartOfLine) || matches(QKeySequence::SelectStartOfBlock)) {
    move(text.LineStart(line), matches(QKeySequence::SelectStartOfLine) || matches(QKeySequence::SelectStartOfBlock));
  } else if (matches(QKeySequence::MoveToEndOfLine) || matches(QKeySequence::MoveToEndOfBlock) ||
             matches(QKeySequence::SelectEndOfLine) || matches(QKeySequence::SelectEndOfBlock)) {
    move(text.LineEnd(line), matches(QKeySequence::SelectEndOfLine) || matches(QKeySequence::SelectEndOfBlock));
  } else if (matches(QKeySequence::MoveToStartOfDocument) || matches(QKeySequence::SelectStartOfDocument)) {
    move(0, matches(QKeySequence::SelectStartOfDocument));
  } else if (matches(QKeySequence::MoveToEndOfDocument) || matches(QKeySequence::SelectEndOfDocument)) {
    move(text.Size(), matches(QKeySequence::SelectEndOfDocument));
  } else if (!Editable()) {
    // The branches above move, select and copy, which a read-only box allows, or test for
    // themselves whether they may edit. Those below change the text.
    return false;
  } else if (matches(QKeySequence::InsertParagraphSeparator) || matches(QKeySequence::InsertLineSeparator)) {
    // Counted as typing, so Enter joins the typed text around it in one undo step.
    Replace(selFrom, selTo, "\n", TTextEdit::TKind::Typing);
  } else if (matches(QKeySequence::Backspace) ||
             (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)))) {
    // The additional key test above makes Shift+Backspace act like Backspace. At the start of the
    // text nothing happens, and cursor_ - 1 is not formed.
    if (HasSelection())
      DeleteSelection();
    else if (cursor_ > 0)
      Replace(cursor_ - 1, cursor_, {}, TTextEdit::TKind::Backspace);
  } else if (matches(QKeySequence::Delete)) {
    if (HasSelection())
      DeleteSelection();
    else if (cursor_ < text.Size())
      Replace(cursor_, cursor_ + 1, {}, TTextEdit::TKind::Delete);
  } else if (matches(QKeySequence::DeleteStartOfWord)) {
    if (HasSelection())
      DeleteSelection();
    else
      Replace(WordLeft(cursor_), cursor_, {}, TTextEdit::TKind::Other);
  } else if (matches(QKeySequence::DeleteEndOfWord)) {
    if (HasSelection())
      DeleteSelection();
    else
      Replace(cursor_, WordRight(cursor_), {}, TTextEdit::TKind::Other);
  } else if (matches(QKeySequence::DeleteEndOfLine)) {
    // To the end of the line; at its end, the break.
    if (HasSelection())
      DeleteSelection();
    else if (cursor_ < text.LineEnd(line))
      Replace(cursor_, text.LineEnd(line), {}, TTextEdit::TKind::Other);
    else if (cursor_ < text.Size())
      Replace(cursor_, cursor_ + 1, {}, TTextEdit::TKind::Other);
  } else {
    const QString typed = event->text();
    // A result of false passes the key on to the base class, so keys without a use here still
    // reach the window.
    if (!IsTypedText(typed) || (event->modifiers() & Qt::ControlModifier)) return false;
    InsertText(typed, TTextEdit::TKind::Typing);
  }
  return true;
}

bool TMemo::event(QEvent* event) {
  // The editing keys are the text box's, before any shortcut of the window.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting the override makes Qt deliver the key as an ordinary key press, which then arrives
    // in keyPressEvent, instead of triggering the shortcut.
    if (IsEditKey(key)) {
      key->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  if (HandleEditKey(event)) {
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
  // The committed text goes in as typing, so it joins neighbouring typed characters in one undo
  // step. The event is accepted even when nothing is inserted.
  if (Editable() && !event->commitString().isEmpty()) InsertText(event->commitString(), TTextEdit::TKind::Typing);
  event->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  const TTextBuffer& text = text_.Bytes;
  const std::uint64_t line = text.LineOf(cursor_);
  const std::uint64_t start = text.LineStart(line);
  const std::uint64_t end = text.LineEnd(line);
  // The surrounding text is the cursor's line, and positions count from its start: a cursor at 107
  // in a line that starts at 100 is reported as 7. For a longer line the text is empty and the
  // positions are 0, so that the answers agree with each other.
  const bool small = end - start <= kInputMethodBytes;
  switch (query) {
    case Qt::ImEnabled:
      return !readOnly_;
    case Qt::ImCursorRectangle:  // in the text box's coordinates, not its viewport's
      return CursorRect().translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImCursorPosition:
      return small ? static_cast<int>(cursor_ - start) : 0;
    case Qt::ImAnchorPosition:
      // An anchor on another line cannot be given within this line's text. The cursor's position
      // is reported instead, which reads as no selection.
      return small && anchor_ >= start && anchor_ <= end ? static_cast<int>(anchor_ - start)
                                                         : (small ? static_cast<int>(cursor_ - start) : 0);
    case Qt::ImSurroundingText:
      return small ? CharactersOf(start, end) : QString();
    case Qt::ImCurrentSelection:
      return std::max(cursor_, anchor_) - std::min(cursor_, anchor_) <= kInputMethodBytes ? SelectedText() : QString();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// ---------------------------------------------------------------------------
// Mouse, focus, menu, drops
// ---------------------------------------------------------------------------

void TMemo::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // A third click soon after a double click and near it selects the line
    // with its break, and its drag goes by lines.
    if (!extend && tripleClick_.isActive() &&
        (pos - tripleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
      tripleClick_.stop();
      const std::uint64_t line = text_.Bytes.LineOf(OffsetAt(pos));
      wordAnchorFrom_ = text_.Bytes.LineStart(line);
      // The last line has no break, so the end is held to the size of the text.
      wordAnchorTo_ = std::min(text_.Bytes.LineEnd(line) + 1, text_.Bytes.Size());
      anchor_ = wordAnchorFrom_;
      SetCursorPosition(wordAnchorTo_, true);
      // Set after SetCursorPosition, which clears wordSelecting_ as long as selecting_ is false.
      // The two anchors set above stay for the drag that may follow.
      selecting_ = wordSelecting_ = lineSelecting_ = true;
      lastMouse_ = pos;
      wantedX_ = -1;
      CopySelectionTo(QClipboard::Selection);
      event->accept();
      return;
    }
    tripleClick_.stop();
    // Shift+click after a double click goes on by words, as its drag does.
    const bool byWords = extend && wordSelecting_ && HasSelection();
    // Set before the cursor moves: with selecting_ false, SetCursorPosition would clear
    // wordSelecting_ and the drag would go on by characters. lineSelecting_ keeps its value, so
    // Shift+click after a triple click goes on by lines.
    selecting_ = true;
    wordSelecting_ = byWords;
    lastMouse_ = pos;
    if (byWords)
      SelectWordsTo(OffsetAt(pos));
    else
      SetCursorPosition(OffsetAt(pos), extend);
    wantedX_ = -1;
    event->accept();
    return;
  }
  if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    PasteFrom(QClipboard::Selection, OffsetAt(pos));
    event->accept();
    return;
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
  // Kept for the auto-scroll timer, which needs the position when no further move event comes.
  lastMouse_ = event->position().toPoint();
  if (wordSelecting_)
    SelectWordsTo(OffsetAt(lastMouse_));
  else
    SetCursorPosition(OffsetAt(lastMouse_), true);
  if (viewport()->rect().contains(lastMouse_))
    autoScroll_.stop();
  else if (!autoScroll_.isActive())
    autoScroll_.start(50, this);
  event->accept();
}

void TMemo::SelectWordsTo(std::uint64_t at) {
  if (lineSelecting_) {
    // By whole lines, from the line first clicked.
    const std::uint64_t line = text_.Bytes.LineOf(at);
    // The anchor changes sides so that the line first clicked stays selected: dragging up, it is
    // that line's end, otherwise its start. The max below keeps the whole first line even when the
    // mouse is still within it.
    if (at < wordAnchorFrom_) {
      anchor_ = wordAnchorTo_;
      at = text_.Bytes.LineStart(line);
    } else {
      anchor_ = wordAnchorFrom_;
      at = std::max(wordAnchorTo_, std::min(text_.Bytes.LineEnd(line) + 1, text_.Bytes.Size()));
    }
    return SetCursorPosition(at, true);
  }
  // By whole words, from the word first clicked.
  if (at < wordAnchorFrom_) {
    // In "foo bar baz" with "bar" double-clicked, the first word is 4 to 7. Dragging to 1 puts the
    // anchor at 7 and the cursor at WordLeft(2) = 0; the + 1 makes the character under the mouse
    // part of the word looked for.
    anchor_ = wordAnchorTo_;
    at = at < text_.Bytes.Size() && IsWordByte(at) ? WordLeft(at + 1) : at;
  } else {
    anchor_ = wordAnchorFrom_;
    // In the same text, dragging to 9 keeps the anchor at 4 and takes the cursor to WordRight(9) =
    // 11. WordRight also passes blanks that follow the word, so these are selected with it.
    at = std::max(wordAnchorTo_, at < text_.Bytes.Size() && IsWordByte(at) ? WordRight(at) : at);
  }
  SetCursorPosition(at, true);
}

void TMemo::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && selecting_) {
    selecting_ = false;
    autoScroll_.stop();
    // The primary selection is offered once the drag has ended, not at each mouse move.
    CopySelectionTo(QClipboard::Selection);
    event->accept();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
  const std::uint64_t at = OffsetAt(event->position().toPoint());
  auto [from, to] = WordAt(at);
  // Off a word, the one character under the mouse is selected. A line break or the end of the text
  // leaves the selection empty.
  if (from == to && at < text_.Bytes.Size() && text_.Bytes.At(at) != '\n') to = at + 1;
  anchor_ = from;
  SetCursorPosition(to, true);
  wordAnchorFrom_ = from;
  wordAnchorTo_ = to;
  // After SetCursorPosition, for the same reason as in mousePressEvent; from here a drag goes on
  // by words.
  selecting_ = wordSelecting_ = true;
  lineSelecting_ = false;
  tripleClickAt_ = event->position().toPoint();
  // A further press within this time and near this point is the third click that mousePressEvent
  // looks for.
  tripleClick_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
  CopySelectionTo(QClipboard::Selection);
  event->accept();
}

void TMemo::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  caretOn_ = false;
  // The whole viewport, since the caret goes and the selection changes to the inactive colours.
  viewport()->update();
}

QMenu* TMemo::CreateContextMenu() {
  auto* menu = new QMenu(this);
  auto add = [&](const char* name, const QString& text, QKeySequence::StandardKey key, bool enabled, auto slot) {
    // QMenu shows what follows a tab as the shortcut column. It is a label only: the action gets
    // no shortcut, and the keys themselves arrive through HandleEditKey.
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* action = menu->addAction(shortcut.isEmpty() ? text : text + u'\t' + shortcut);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, slot);
  };
  const bool editable = !readOnly_;
  const bool selected = HasSelection();
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  // Sends the same signal as the key does, so it can be enabled through stepUndo_ even when the
  // text box has no step of its own to undo.
  add("edit-undo", QStringLiteral("&Rückgängig"), QKeySequence::Undo, editable && (IsUndoAvailable() || stepUndo_),
      &TMemo::UndoRequested);
  add("edit-redo", QStringLiteral("&Wiederherstellen"), QKeySequence::Redo, editable && IsRedoAvailable(),
      &TMemo::Redo);
  menu->addSeparator();
  add("edit-cut", QStringLiteral("&Ausschneiden"), QKeySequence::Cut, editable && selected, &TMemo::Cut);
  add("edit-copy", QStringLiteral("&Kopieren"), QKeySequence::Copy, selected, &TMemo::Copy);
  add("edit-paste", QStringLiteral("&Einfügen"), QKeySequence::Paste, editable && clip && clip->hasText(),
      &TMemo::Paste);
  add("edit-delete", QStringLiteral("&Löschen"), QKeySequence::UnknownKey, editable && selected,
      &TMemo::DeleteSelection);
  menu->addSeparator();
  add("select-all", QStringLiteral("&Alles auswählen"), QKeySequence::SelectAll, !text_.Bytes.Empty(),
      &TMemo::SelectAll);
  return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CreateContextMenu();
  // popup returns at once and the menu outlives this call, so it deletes itself when it closes;
  // otherwise each right click would leave another child on the text box.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TMemo::dragEnterEvent(QDragEnterEvent* event) {
  // The order matters: a single local file is welcome even in a read-only box, since opening it is
  // not an edit. Other drops that name files are refused before the text test, because they often
  // carry their paths as text as well.
  if (!DroppedFile(event->mimeData()).isEmpty()) return event->acceptProposedAction();
  if (NamesFiles(event->mimeData()) || !Editable() || !event->mimeData()->hasText()) return event->ignore();
  event->acceptProposedAction();
}

void TMemo::dragMoveEvent(QDragMoveEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) return event->acceptProposedAction();
  if (NamesFiles(event->mimeData()) || !Editable() || !event->mimeData()->hasText()) return event->ignore();
  // Marks where the text would go in; paintEvent draws a second caret there. A value of -1 means
  // no mark.
  dropCaret_ = static_cast<std::int64_t>(OffsetAt(event->position().toPoint()));
  viewport()->update();
  event->acceptProposedAction();
}

void TMemo::dragLeaveEvent(QDragLeaveEvent*) {
  dropCaret_ = -1;
  viewport()->update();
}

void TMemo::dropEvent(QDropEvent* event) {
  // Cleared first, so the mark goes away on every path below, refusals included.
  dropCaret_ = -1;
  viewport()->update();
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) {
    if (NamesFiles(event->mimeData()) || !Editable() || !event->mimeData()->hasText()) return event->ignore();
    // A dragged text goes where it is dropped, as one undo step.
    TSecretBytes bytes;
    // Converted before the cursor moves, so a refused character leaves cursor and selection as
    // they were.
    if (!ToBytes(event->mimeData()->text(), bytes)) return event->ignore();
    const std::uint64_t at = OffsetAt(event->position().toPoint());
    cursor_ = anchor_ = at;
    Replace(at, at, std::string_view(bytes.data(), bytes.size()), TTextEdit::TKind::Other);
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
    return;
  }
  event->acceptProposedAction();
  // Reported once the drop has ended, so a message box cannot hold up the
  // program the file was dragged from.
  QMetaObject::invokeMethod(
      this, [this, path] { emit FileDropped(path); }, Qt::QueuedConnection);
}

}  // namespace vestrane
