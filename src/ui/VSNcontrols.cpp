// VSNcontrols.cpp - radio group, bevel and speed button.
#include "ui/VSNcontrols.h"

#include <QEvent>
#include <QPainter>
#include <QRadioButton>

namespace vestrane {

// ---------------------------------------------------------------------------
// Radio group
// ---------------------------------------------------------------------------

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
  group_->setExclusive(true);
  for (int i = 0; i < items.size(); ++i) {
    group_->addButton(new QRadioButton(items[i], this), i);
  }
  // One path for the user's clicks and the program's selections: a check
  // that changes the selection reports the new item with checked == true.
  connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) emit Click();
  });
}

QRadioButton* TRadioGroup::Item(int index) const { return static_cast<QRadioButton*>(group_->button(index)); }

void TRadioGroup::SetItemIndex(int index) {
  if (index == ItemIndex()) return;
  if (index < 0) {
    QAbstractButton* checked = group_->checkedButton();
    group_->setExclusive(false);
    checked->setChecked(false);
    group_->setExclusive(true);
    return;
  }
  if (QAbstractButton* button = group_->button(index)) button->setChecked(true);
}

// The items share the space below the caption line in equal rows, one column,
// 8 pixels from the left edge.
void TRadioGroup::ArrangeItems() {
  const int count = ItemCount();
  if (count == 0) return;
  const int textHeight = fontMetrics().height();
  const int usable = height() - textHeight - 5;
  const int rowHeight = usable / count;
  const int top = textHeight + 1 + (usable % count) / 2;
  for (int i = 0; i < count; ++i) Item(i)->setGeometry(8, top + i * rowHeight, width() - 10, rowHeight);
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  ArrangeItems();
}

void TRadioGroup::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  if (event->type() == QEvent::FontChange) ArrangeItems();
}

// An etched frame whose top runs through the middle of the caption, and the
// caption on the group's background 8 pixels from the left.
void TRadioGroup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int textHeight = fontMetrics().height();
  const QRect frame(0, textHeight / 2 - 1, width() - 1, height() - textHeight / 2);
  p.setPen(QColor(255, 255, 255));
  p.drawRect(frame.translated(1, 1).adjusted(0, 0, -1, -1));
  p.setPen(QColor(128, 128, 128));
  p.drawRect(frame.adjusted(0, 0, -1, -1));
  if (title().isEmpty()) return;
  const QRect caption(8, 0, fontMetrics().horizontalAdvance(title()), textHeight);
  p.fillRect(caption, palette().color(QPalette::Window));
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
}

// ---------------------------------------------------------------------------
// Bevel and speed button
// ---------------------------------------------------------------------------

void TBevel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(128, 128, 128));
}

QToolButton* NewSpeedButton(QWidget* parent, const QString& name, const QString& text) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

}  // namespace vestrane
