// VSNcontrols.h - the controls of the windows that Qt lacks: the radio group
// (a captioned frame of radio buttons whose selection from the program acts
// as a click), the bevel line, the flat speed button, and the passphrase field
// that keeps its text to itself.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

class QMenu;
class QRadioButton;

namespace vestrane {

class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

  // The selected item, -1 when none.
  int ItemIndex() const { return group_->checkedId(); }
  // Selects an item from the program. When the selection changes, Click runs
  // at once, as for a user's click, also while the group is disabled; when the
  // item is selected already, nothing happens. -1 clears the selection.
  void SetItemIndex(int index);

  int ItemCount() const { return static_cast<int>(group_->buttons().size()); }
  QRadioButton* Item(int index) const;

 signals:
  // The selection changed, by the user or by the program.
  void Click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ArrangeItems();

  QButtonGroup* group_;
};

// A lowered bevel one pixel wide or high: a thin line, announced to screen
// readers as a separator.
class TBevel : public QWidget {
  Q_OBJECT

 public:
  explicit TBevel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A flat speed button: text only, a frame only under the mouse, no keyboard focus.
QToolButton* NewSpeedButton(QWidget* parent, const QString& name, const QString& text);

// A one-line field that shows every character as "*" and lets its text out
// nowhere but to the program: no copy or cut (keys, context menu), no drag,
// no text for screen readers (their interface has no text and its value is
// the mask) and none for input methods.
class TPasswordEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TPasswordEdit(QWidget* parent = nullptr);

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  // The standard context menu without cut and copy; the caller owns it.
  QMenu* CreateContextMenu();
  // While set, Ctrl+Z here undoes the text box's last step (UndoToText)
  // instead of the field's typing; typing in the field clears it.
  void SetUndoToText(bool on) { undoToText_ = on; }
  bool UndoGoesToText() const { return undoToText_; }

 signals:
  void UndoToText();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool undoToText_ = false;
};

// A style for the controls that take the keyboard focus: the focus frame in
// the control's own text colour (lime or white, seen on black in both
// colour schemes); everything else as the base style draws it. The caller
// owns it.
QStyle* NewFocusStyle(QStyle* base);

}  // namespace vestrane
