// VSNcontrols.h - the controls of the windows that Qt lacks: the radio group
// (a captioned frame of radio buttons whose selection from the program acts
// as a click), the bevel line and the flat speed button.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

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

// A lowered bevel one pixel wide or high: a thin line.
class TBevel : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A flat speed button: text only, a frame only under the mouse, no keyboard focus.
QToolButton* NewSpeedButton(QWidget* parent, const QString& name, const QString& text);

}  // namespace vestrane
