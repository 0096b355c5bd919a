// VSNcontrols.cpp - radio group, bevel, speed button, passphrase field and
// text box.
#include "ui/VSNcontrols.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>
#include <limits>
#include <memory>

namespace vestrane {

namespace {

// What a screen reader learns of the passphrase field: its name, its
// description, that it is a password field, and as its value the mask the
// screen shows. It offers no text interface, so no text can be read from it
// and the bridge drops the field's text change events, which carry the typed
// characters.
class TPasswordAccessible final : public QAccessibleWidget {
 public:
  explicit TPasswordAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return static_cast<const QLineEdit*>(widget())->displayText();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.passwordEdit = true;
    return s;
  }
};

QAccessibleInterface* ControlAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(TPasswordEdit::staticMetaObject.className()))
    return new TPasswordAccessible(static_cast<QLineEdit*>(object));
  if (className == QLatin1String(TBevel::staticMetaObject.className()))
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Separator);
  return nullptr;
}

void InstallAccessibleFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(&ControlAccessible);
    return true;
  }();
  (void)installed;
}

// Every character is masked with "*", at once.
class TPasswordStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// A flat speed button draws no panel: under the mouse a raised frame one
// pixel wide, while pressed a lowered one, and never a fill behind its text.
class TSpeedButtonStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_PanelButtonTool) return QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (!(option->state & State_Enabled) || !(option->state & (State_MouseOver | State_Sunken | State_On))) return;
    const bool down = option->state & (State_Sunken | State_On);
    const QRect r = option->rect;
    const QColor light(255, 255, 255), dark(128, 128, 128);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(down ? dark : light);
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.topLeft(), r.bottomLeft());
    painter->setPen(down ? light : dark);
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
  }
};

// The focus frame in the control's text colour: a dotted rectangle around
// a radio button's caption (its indicator unchanged), a solid line around
// the passphrase field.
class TFocusStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_FrameFocusRect) {
      if (!(option->state & State_KeyboardFocusChange)) return;
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing, false);
      painter->setPen(QPen(option->palette.color(QPalette::WindowText), 1, Qt::DotLine));
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
    if (element == PE_IndicatorRadioButton && (option->state & State_HasFocus)) {
      // Fusion rings a focused indicator in its dark blue: the frame says it.
      QStyleOptionButton plain;
      if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) plain = *button;
      else plain.QStyleOption::operator=(*option);
      plain.state &= ~State_HasFocus;
      return QProxyStyle::drawPrimitive(element, &plain, painter, widget);
    }
    if (element == PE_FrameLineEdit && (option->state & State_HasFocus)) {
      QStyleOption plain(*option);
      plain.state &= ~State_HasFocus;
      QProxyStyle::drawPrimitive(element, &plain, painter, widget);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing, false);
      painter->setPen(option->palette.color(QPalette::Text));
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

}  // namespace

QStyle* NewFocusStyle(QStyle* base) {
  return new TFocusStyle(base);
}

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

QRadioButton* TRadioGroup::Item(int index) const {
  return static_cast<QRadioButton*>(group_->button(index));
}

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
// 8 pixels from the left edge; closer to it (down to 2) where the widest item
// would otherwise run into the right edge of the frame.
void TRadioGroup::ArrangeItems() {
  const int count = ItemCount();
  if (count == 0) return;
  const int textHeight = fontMetrics().height();
  const int usable = height() - textHeight - 5;
  const int rowHeight = usable / count;
  const int top = textHeight + 1 + (usable % count) / 2;
  int widest = 0;
  for (int i = 0; i < count; ++i) {
    const QRadioButton* b = Item(i);
    widest = std::max(widest, b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
                                  b->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b) +
                                  b->fontMetrics().horizontalAdvance(b->text()));
  }
  const int left = std::clamp(width() - 3 - widest, 2, 8);
  for (int i = 0; i < count; ++i) Item(i)->setGeometry(left, top + i * rowHeight, width() - 2 - left, rowHeight);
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

TBevel::TBevel(QWidget* parent) : QWidget(parent) {
  InstallAccessibleFactory();
}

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
  auto* style = new TSpeedButtonStyle(QStyleFactory::create(QApplication::style()->name()));
  style->setParent(button);
  button->setStyle(style);
  return button;
}

// ---------------------------------------------------------------------------
// Passphrase field
// ---------------------------------------------------------------------------

TPasswordEdit::TPasswordEdit(QWidget* parent) : QLineEdit(parent) {
  InstallAccessibleFactory();
  auto* style = new TPasswordStyle(NewFocusStyle(QStyleFactory::create(QApplication::style()->name())));
  style->setParent(this);
  setStyle(style);
  setEchoMode(QLineEdit::Password);
  setMaxLength(std::numeric_limits<int>::max());
  setDragEnabled(false);
}

// Input methods are told of no text around the cursor.
QVariant TPasswordEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
      return QString();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImAbsolutePosition:
      return 0;
    default:
      return QLineEdit::inputMethodQuery(query);
  }
}

void TPasswordEdit::keyPressEvent(QKeyEvent* event) {
  // Copy and cut keys do nothing at all (QLineEdit would delete on cut).
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Undo) && undoToText_) {
    undoToText_ = false;
    event->accept();
    emit UndoToText();
    return;
  }
  const QString before = text();
  QLineEdit::keyPressEvent(event);
  if (text() != before) undoToText_ = false;
}

QMenu* TPasswordEdit::CreateContextMenu() {
  auto* menu = new QMenu(this);
  auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled, void (QLineEdit::*slot)()) {
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* action = menu->addAction(shortcut.isEmpty() ? text : text + u'\t' + shortcut, this, slot);
    action->setEnabled(enabled);
  };
  const bool editable = !isReadOnly();
  add(QStringLiteral("&Rückgängig"), QKeySequence::Undo, editable && isUndoAvailable(), &QLineEdit::undo);
  add(QStringLiteral("&Wiederherstellen"), QKeySequence::Redo, editable && isRedoAvailable(), &QLineEdit::redo);
  menu->addSeparator();
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  add(QStringLiteral("&Einfügen"), QKeySequence::Paste, editable && clip && clip->hasText(), &QLineEdit::paste);
  add(QStringLiteral("&Löschen"), QKeySequence::UnknownKey, editable && hasSelectedText(), &QLineEdit::del);
  menu->addSeparator();
  add(QStringLiteral("&Alles auswählen"), QKeySequence::SelectAll, !text().isEmpty(), &QLineEdit::selectAll);
  return menu;
}

void TPasswordEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CreateContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace vestrane
