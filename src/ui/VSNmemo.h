// VSNmemo.h - the window's text box: a multi-line text of Windows-1252
// bytes (one byte per character, kept in secret memory) that lays out and
// paints only the lines in view, so that a text of hundreds of megabytes
// costs little more than its bytes. Lines never wrap; both scroll bars show.
// A local file dropped onto it is reported, not inserted; its undo key is
// reported too, so that the window can undo its own steps once the typing
// is undone.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QPoint>
#include <QString>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/VSNsecretmemory.h"
#include "ui/VSNtextbuffer.h"

class QMenu;
class QMimeData;

namespace vestrane {

// Bytes of a text in secret memory (no small-string buffer outside it).
using TSecretBytes = std::vector<char, TSecretAllocator<char>>;

// One edit of the text by the user: at Offset the bytes Removed were
// replaced by Inserted; the cursor was at Cursor with its selection from
// Anchor before it.
struct TTextEdit {
  enum class TKind { Typing, Backspace, Delete, Other };
  TKind Kind = TKind::Other;
  std::uint64_t Offset = 0;
  TSecretBytes Removed;
  TSecretBytes Inserted;
  std::uint64_t Cursor = 0;
  std::uint64_t Anchor = 0;
};

// A text of the text box with the history of the user's edits of it: what
// the window keeps for the undo of a step, and gives back whole.
struct TMemoText {
  TTextBuffer Bytes;
  std::vector<TTextEdit> Undo;
  std::vector<TTextEdit> Redo;
};

class TMemo : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);
  ~TMemo() override;

  // The local file that data names, when it names exactly one and nothing
  // else; an empty string otherwise.
  static QString DroppedFile(const QMimeData* data);

  // The text. Reading it from other threads is safe while nothing edits it
  // (the window takes no input while a long step reads it).
  const TTextBuffer& Text() const noexcept { return text_.Bytes; }
  // Takes a new text with its history; the cursor goes to the start, the
  // view to the top left. O(1) but for measuring its longest line.
  void SetText(TMemoText text);
  // Gives the text and its history away; the text box is then empty.
  TMemoText TakeText();

  // The text as characters, lines separated by "\n" (for small texts).
  QString PlainText() const;
  // Replaces the text by text, without history. False, and nothing changed,
  // when it holds a character Windows-1252 lacks.
  bool SetPlainText(const QString& text);
  // Inserts text at the cursor as the user's paste does (one undo step); a
  // character Windows-1252 lacks refuses it (CharacterRefused).
  void InsertPlainText(const QString& text);

  bool IsReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool readOnly);
  // While busy another thread reads the text: nothing changes it (no edit,
  // undo, drop or input method's commit), though it looks as before.
  void SetBusy(bool busy) noexcept { busy_ = busy; }
  bool IsBusy() const noexcept { return busy_; }

  // The cursor and the other end of the selection, as offsets into Text().
  std::uint64_t CursorPosition() const noexcept { return cursor_; }
  std::uint64_t AnchorPosition() const noexcept { return anchor_; }
  bool HasSelection() const noexcept { return cursor_ != anchor_; }
  // Moves the cursor; keepAnchor extends the selection. The view follows.
  void SetCursorPosition(std::uint64_t position, bool keepAnchor = false);
  QString SelectedText() const;
  // The selection as the primary selection offers it (the caller owns it):
  // up to 1 MiB its characters, a larger one made only when asked for and
  // empty once the text has changed.
  QMimeData* SelectionData() const;

  bool IsUndoAvailable() const noexcept { return !text_.Undo.empty(); }
  bool IsRedoAvailable() const noexcept { return !text_.Redo.empty(); }
  std::size_t UndoSteps() const noexcept { return text_.Undo.size(); }
  // Whether the window keeps a step to undo, for the context menu.
  void SetStepUndoAvailable(bool available) { stepUndo_ = available; }

  // The context menu at pos (viewport coordinates); the caller owns it.
  QMenu* CreateContextMenu();

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 public slots:
  void Undo();
  void Redo();
  void Cut();
  void Copy();
  void Paste();
  void DeleteSelection();
  void SelectAll();

 signals:
  void FileDropped(const QString& path);
  void UndoRequested();
  // Typed or pasted text held a character Windows-1252 lacks; nothing was inserted.
  void CharacterRefused(char32_t character);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class TMemoAccessible;
  // Tells screen readers where the cursor is, and what an edit changed.
  void AnnounceCursor();
  void AnnounceEdit(std::uint64_t offset, std::string_view removed, std::string_view inserted);
  // Scrolls so that offset is in view, the cursor staying where it is.
  void ScrollTo(std::uint64_t offset);
  // Geometry.
  void UpdateFontMetrics();
  int LineHeight() const noexcept { return lineHeight_; }
  int VisibleLines() const;
  std::uint64_t FirstLine() const;
  // The width of a line's text in pixels; long lines are estimated.
  double LineWidth(std::uint64_t line) const;
  // x of the character at column of line (0 = the line's start), from the
  // line's left edge.
  double ColumnX(std::uint64_t line, std::uint64_t column) const;
  // The column of line nearest to x.
  std::uint64_t ColumnAt(std::uint64_t line, double x) const;
  // x after the character c that starts at x.
  double Advance(double x, char c) const noexcept;
  // For a line longer than a step: a column at most at x, on a step, and
  // its x, so that a walk along the line can start there.
  std::pair<std::uint64_t, double> StepBefore(std::uint64_t line, double x) const;
  // x of the step at or before column.
  std::pair<std::uint64_t, double> StepAt(std::uint64_t line, std::uint64_t column) const;
  // An edit at column of line: the steps after it are measured again; when
  // breaks came or went, every line's.
  void ForgetSteps(std::uint64_t line, std::uint64_t column, bool breaksChanged);
  // The offset under a point of the viewport.
  std::uint64_t OffsetAt(QPoint point) const;
  QRect CursorRect() const;
  void UpdateScrollBars();
  void EnsureCursorVisible();
  void RestartBlink();

  // Editing.
  void Replace(std::uint64_t from, std::uint64_t to, std::string_view bytes, TTextEdit::TKind kind);
  // Puts text in place of the selection as one edit of kind; a character
  // it cannot hold refuses all of it.
  void InsertText(const QString& text, TTextEdit::TKind kind);
  // The bytes of text, "\n" for every break; nothing when a character lacks
  // a byte or is a NUL (CharacterRefused tells which).
  bool ToBytes(const QString& text, TSecretBytes& bytes);
  void AfterEdit(std::uint64_t line, bool breaksChanged);
  void Apply(TTextEdit& edit, bool undo);
  // Movement.
  std::uint64_t WordLeft(std::uint64_t offset) const;
  std::uint64_t WordRight(std::uint64_t offset) const;
  bool IsWordByte(std::uint64_t offset) const;
  // The word around offset, empty at offset when no word is there.
  std::pair<std::uint64_t, std::uint64_t> WordAt(std::uint64_t offset) const;
  void MoveVertically(std::int64_t lines, bool keepAnchor);
  // Moves the cursor to at, the selection growing by whole words from the
  // word a double click selected (by lines from a triple click's line).
  void SelectWordsTo(std::uint64_t at);
  bool HandleEditKey(QKeyEvent* event);
  bool IsEditKey(QKeyEvent* event) const;
  void CopySelectionTo(int mode) const;
  void PasteFrom(int mode, std::uint64_t at);
  QString CharactersOf(std::uint64_t from, std::uint64_t to) const;

  TMemoText text_;
  std::uint64_t cursor_ = 0;
  std::uint64_t anchor_ = 0;
  double wantedX_ = -1;  // the x the cursor keeps when moving up and down
  bool readOnly_ = false;
  bool busy_ = false;
  bool Editable() const noexcept { return !readOnly_ && !busy_; }
  bool stepUndo_ = false;
  bool caretOn_ = false;
  bool selecting_ = false;      // the left button is down
  bool wordSelecting_ = false;  // the selection grows by words from a double click's word
  bool lineSelecting_ = false;  // with wordSelecting_: by lines, from a triple click's line
  std::uint64_t wordAnchorFrom_ = 0, wordAnchorTo_ = 0;
  QBasicTimer blink_;
  QBasicTimer autoScroll_;
  QBasicTimer tripleClick_;  // runs for a double click's interval after one
  QPoint tripleClickAt_;
  QPoint lastMouse_;
  std::int64_t dropCaret_ = -1;  // where a dragged text would go

  // x at every step of a few long lines, measured as far as they were needed,
  // so that a view or a cursor far along a line of megabytes costs no walk
  // from its start. The line used last comes last.
  struct TSteps {
    std::uint64_t Line = 0;
    std::vector<double> X;  // X[k]: x of column k * kStepBytes
  };
  TSteps& StepsOf(std::uint64_t line) const;
  void MeasureSteps(TSteps& steps, std::size_t count) const;
  mutable std::vector<TSteps> steps_;

  QFont drawFont_;
  std::array<double, 256> advance_{};
  double maxAdvance_ = 0;
  double tabWidth_ = 80;
  int lineHeight_ = 1;
  int ascent_ = 0;
  double textWidth_ = 0;  // the widest line known
};

}  // namespace vestrane
