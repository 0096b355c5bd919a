// U_info.cpp - the info window.
#include "ui/U_info.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QRadialGradient>
#include <QScreen>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <qdrawutil.h>
#include <span>
#include <string_view>

#include "engine/VSNversion.h"
#include "ui/U_main.h"
#include "ui/VSNcontrols.h"
#include "ui/VSNfonts.h"

namespace vestrane {

namespace {

const QColor kColorAqua{0, 255, 255};

// ---------------------------------------------------------------------------
// Page texts, one entry per line; runs of blanks are part of the text.
// ---------------------------------------------------------------------------

// clang-format off
constexpr const char* kChangeLog[] = {
    "Versions History",
    "",
    "v.1.5",
    "- Optimierung des Quellcodes",
    "- Einfügen eines Entwickler Reiters zu der Info",
    "- Behebung eines Darstellungsfehlers",
    "",
    "v.1.4b",
    "- Fesko Bug behoben",
    "- Lizenz-Button entfernt und Lizenz ins Info integriert",
    "",
    "v.1.4",
    "- MARS Algorithmus hinzugefügt",
    "- Algorithmen Info zum Info-Fenster hinzugefügt",
    "",
    "Known Bugs:",
    "- Fesko Bug (löschen der VersionsInfo & AlgortihmenInfo möglich)",
    "- Lizenz-Button ohne Funktion (OpenSource-Lizenz)",
    "",
    "v.1.3b",
    "- Designveränderungen von halb-Standard",
    "  zu BBG (Bad Black Green)",
    "",
    "v.1.3:",
    "BUGFIX:",
    "- Kodierungsproblem von v:1.2 behoben, habe",
    "  einfach eine Scrollbar (Horizontal) hinzugefügt",
    "- RC4 wurde durch Twofish, aufgrund von",
    "  Problemen mit RC4, ersetzt",
    "",
    "v:1.2",
    "- Implementierung des 'which-code-is-it'-Buttons",
    "  dieser Button findet heraus mit WELCHEM Algo-",
    "  rithmus der Text verschlüsselt wurde, und setzt",
    "  automatisch die entsprechenden Buttons",
    "- kleine Designfeinheiten angepasst",
    "- Hinweistexte eingefügt",
    "",
    "Known Bugs:",
    "- Bei der Kodierung macht er Zeilenumbrüche, wodurch",
    "  das mehr Memozeilen entstanden, als er gezählt hat.",
    "  Dadurch werden Teile des Textes, der schon kodiert",
    "  wurde und eine Zeile runter rutschte, nochmals",
    "  kodiert, und Reste des Textes bleiben unkodiert...",
    "- RC4 kommt nicht mir Leerzeilen zurecht...",
    "",
    "v:1.1",
    "- neues Design",
    "- Info-Button",
    "- Implementierung von Rijndael (AES)",
    "- Implementierung von Serpent",
    "",
    "v:1.0",
    "- Implementierung von RC4",
    "- Implementierung einer Auswahlbox für RC4/Blowfish",
    "- Abfrage der Methode (Ver- Entschlüsselung) BUGFIX",
    "- Freischaltung des Ver- Entschlüsselbuttons erst nach",
    "  auswahl des gewünschten Ciphers (RC4/Blowfish)",
    "",
    "v:0.6",
    "- entfernen vor XOR",
    "- Implementierung von Blowfish",
    "- Option zum öffnen und speichern",
    "",
    "v:0.5",
    "- Phase 1: Konzeptionierung",
    "- Phase 2: Verschlüsselung-Alghoritmen-Suche",
    "- Phase 3: Einbindung einer einfachen Verschlüsselung",
};

constexpr const char* kAlgorithmNotes[] = {
    "_-=Blowfish=-_              - Veröffentlichung:      1993",
    "                                     - Verschlüsselung       16 Runden",
    "                                     - Sicherheit:                mittel",
    "                                                                        Nachfolger ist Twofish",
    "",
    "_-=Twofish=-_               - Veröffentlichung:      1998",
    "                                      - Verschlüsselung:      16 Runden",
    "                                      - Sicherheit:                gut",
    "",
    "_-=Serpent=-_                - Veröffentlichung:      21. August 1998",
    "                                      - Verschlüsselung:      32 Runden",
    "                                      - Sicherheit:                hoch-sicher",
    "",
    "_-=AES=-_                     - Veröffentlichung:      1998",
    "                                      - Verschlüsselung:      14 Runden",
    "                                      - Sicherheit:                hinreichend-sicher",
    "",
    "_-=MARS=-_                  - Veröffentlichung:      1998",
    "                                      - Verschlüsselung:      32 Runden",
    "                                      - Sicherheit:                hoch-sicher",
    "",
    "Quelle: Vestrane-Projektnotizen zu den Algorithmen",
};

// The empty lines push the text down towards the middle of its box, which is shown without a
// scroll bar.
constexpr const char* kLicence[] = {
    "", "", "", "", "", "", "", "", "",
    "Das Vestrane-Projekt",
};
// clang-format on

const char kCredit[] = "Ein Programm des Vestrane-Projekts";

// The length is passed explicitly because a string_view need not end in a null character.
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Puts a line break between entries but none after the last, so the text box gets no extra empty
// line at its end.
QString JoinLines(std::span<const char* const> lines) {
  QStringList list;
  for (const char* line : lines) list << QString::fromUtf8(line);
  return list.join(u'\n');
}

// Starts from the widget's current palette and changes one role, so calls for different roles add
// up. The disabled colours are left as they were.
void SetColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) palette.setColor(group, role, color);
  widget->setPalette(palette);
}

// ---------------------------------------------------------------------------
// Page control with tabs drawn as buttons
// ---------------------------------------------------------------------------

// Tabs as raised buttons in a row, the current one pressed in; no frame
// around the pages, which sit 4 pixels inside the control's left, right and
// bottom edges below the row of buttons.
class TButtonTabsStyle final : public QProxyStyle {
 public:
  // These insets and the geometry of the page control in CreateControls together determine the
  // size of a page, so a change here also affects the fixed size of the text boxes.
  static constexpr int kPageInset = 4;
  static constexpr int kButtonRowHeight = 28;
  static constexpr int kButtonGap = 2;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    // The tab's shape is painted completely here and never reaches the base style, so nothing of
    // the platform's own tab look remains.
    if (element == CE_TabBarTabShape) {
      const bool down = option->state & State_Selected;
      // The four edge colours are fixed greys, so the bevel stays visible on the black window
      // whatever palette the tab bar has.
      QPalette bevel = option->palette;
      bevel.setColor(QPalette::Light, QColor(255, 255, 255));
      bevel.setColor(QPalette::Midlight, QColor(192, 192, 192));
      bevel.setColor(QPalette::Dark, QColor(128, 128, 128));
      bevel.setColor(QPalette::Shadow, QColor(64, 64, 64));
      const QBrush face(down ? QColor(0, 48, 48) : kColorBlack);
      // Trimming the right and bottom edges leaves a gap of 2 pixels between neighbouring buttons,
      // since the tabs themselves lie edge to edge. The down flag swaps the raised edge for a
      // sunken one.
      qDrawWinButton(painter, option->rect.adjusted(0, 0, -kButtonGap, -kButtonGap), bevel, down, &face);
      return;
    }
    if (element == CE_TabBarTabLabel && (option->state & State_Selected)) {
      // A pressed button's caption moves one pixel down and right.
      painter->save();
      // The shift is enclosed by save and restore, or it would carry over to whatever is drawn
      // next with the same painter.
      painter->translate(1, 1);
      QProxyStyle::drawControl(element, option, painter, widget);
      painter->restore();
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // Returning without drawing removes the frame around the pages and the line under the tab row.
    if (element == PE_FrameTabWidget || element == PE_FrameTabBarBase) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // With zero shift and overlap the selected tab keeps its place and size and covers no
    // neighbour, as a row of separate buttons requires.
    switch (metric) {
      case PM_TabBarTabShiftHorizontal:
      case PM_TabBarTabShiftVertical:
      case PM_TabBarTabOverlap:
      case PM_TabBarBaseOverlap:
        return 0;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

  QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
    // Both the pane and its contents get the same rectangle. For the control of 393 by 273 pixels
    // this leaves 393 - 4 - 4 = 385 by 273 - 28 - 4 = 241, the size given to the text boxes in
    // CreateControls.
    if (element == SE_TabWidgetTabPane || element == SE_TabWidgetTabContents)
      return option->rect.adjusted(kPageInset, kButtonRowHeight, -kPageInset, -kPageInset);
    return QProxyStyle::subElementRect(element, option, widget);
  }
};

// ---------------------------------------------------------------------------
// Developer picture
// ---------------------------------------------------------------------------

// Faint columns of Base64 characters: the look of an encrypted text.
void DrawCipherColumns(QPainter& p, const QRect& area) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  QFont font(QStringLiteral("monospace"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(9);
  p.setFont(font);
  // The fixed start value makes the pattern the same each time the picture is drawn.
  unsigned state = 0x5eed1234u;
  // A linear congruential generator: the state wraps as unsigned arithmetic and bits 16 to 30 are
  // returned, a number from 0 to 32767. Adding or removing a call changes every character and
  // column drawn after it.
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7fff; };
  for (int x = area.left() + 3; x < area.right(); x += 10) {
    // A column has 4 to 12 characters.
    const int length = 4 + static_cast<int>(next() % 9);
    // The area must not have zero height, as the height is the divisor here.
    int y = area.top() + static_cast<int>(next() % area.height());
    // y is the baseline of the text, so a character whose baseline is up to 8 pixels below the
    // area can still show its upper part. The loop stops beyond that.
    for (int i = 0; i < length && y < area.bottom() + 9; ++i, y += 10) {
      // The green rises from 30 at the top of a column and stays below 100 at its end; a column of
      // 4 gets 30, 47, 65 and 82.
      p.setPen(QColor(0, 30 + 70 * i / length, 0));
      p.drawText(x, y, QString(QChar::fromLatin1(kAlphabet[next() % 64])));
    }
  }
}

}  // namespace

// Paints from back to front, each shape covering what lies beneath, so the order of the steps is
// part of the picture. Most positions are fractions of the width and height, while small details
// use fixed pixel offsets. A QPixmap needs the application object to exist first.
QPixmap DeveloperPicture() {
  const qreal w = kDeveloperPictureWidth, h = kDeveloperPictureHeight;
  QPixmap pixmap(kDeveloperPictureWidth, kDeveloperPictureHeight);
  pixmap.fill(kColorBlack);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  DrawCipherColumns(p, pixmap.rect());

  // The screen's light on the face from below.
  QRadialGradient glow(QPointF(w / 2, h * 0.72), w * 0.6);
  glow.setColorAt(0, QColor(0, 120, 0, 170));
  // Full transparency at the rim lets the glow fade out without an edge and leaves the characters
  // outside it unchanged.
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawRect(pixmap.rect());

  const QColor lime = kColorLime, green(0, 150, 0), dark(0, 45, 0);

  // Shoulders and head, lit from below.
  QPainterPath body;
  // The outline starts and ends on the bottom edge and mirrors itself about the middle: 0.08
  // answers 0.92, and 0.40 answers 0.60.
  body.moveTo(w * 0.08, h);
  body.cubicTo(w * 0.10, h * 0.70, w * 0.24, h * 0.62, w * 0.40, h * 0.60);
  body.lineTo(w * 0.60, h * 0.60);
  body.cubicTo(w * 0.76, h * 0.62, w * 0.90, h * 0.70, w * 0.92, h);
  body.closeSubpath();
  // The gradient is laid over the picture, not over each shape, so body, neck and head share one
  // run of light from dark above to green below.
  QLinearGradient shade(0, h * 0.25, 0, h);
  shade.setColorAt(0, dark);
  shade.setColorAt(1, green);
  p.setPen(QPen(lime, 1.5));
  p.setBrush(shade);
  p.drawPath(body);
  // The neck reaches from 0.50 to 0.61 of the height, overlapping the shoulders that begin at
  // 0.60. The head, drawn next, ends at 0.54 and hides its upper end.
  p.drawRect(QRectF(w * 0.44, h * 0.50, w * 0.12, h * 0.11));  // neck
  const QRectF head(w * 0.31, h * 0.16, w * 0.38, h * 0.38);
  p.drawEllipse(head);

  // Hair, and glasses that mirror the screen.
  QPainterPath hair;
  hair.moveTo(head.left() + 1, head.center().y());
  // Angles count anticlockwise from the right, so starting at 180 with a sweep of -180 runs from
  // the left side over the top to the right. The rectangle begins 4 pixels higher than the head,
  // which lifts the hair above the skull.
  hair.arcTo(head.adjusted(0, -4, 0, 0), 180, -180);
  // The curve leads back below the arc to the starting point and forms the lower edge of the hair
  // across the forehead.
  hair.cubicTo(head.right() - 8, head.top() + 10, head.left() + 14, head.top() + 16, head.left() + 1,
               head.center().y());
  p.setBrush(QColor(0, 25, 0));
  p.drawPath(hair);
  p.setPen(QPen(lime, 1.5));
  p.setBrush(QColor(0, 200, 0, 150));
  // The lenses are sized from the head and sit 2 pixels to either side of its centre, leaving a
  // gap of 4 pixels that the line below bridges.
  const qreal eyeY = head.center().y() + 1, lensW = head.width() * 0.34, lensH = head.height() * 0.18;
  p.drawRoundedRect(QRectF(head.center().x() - 2 - lensW, eyeY, lensW, lensH), 3, 3);
  p.drawRoundedRect(QRectF(head.center().x() + 2, eyeY, lensW, lensH), 3, 3);
  p.drawLine(QPointF(head.center().x() - 2, eyeY + 3), QPointF(head.center().x() + 2, eyeY + 3));

  // The back of a laptop lid in front, with a small padlock on it.
  QPainterPath lid;
  // The upper edge is narrower than the lower one, which makes the lid appear to lean back.
  lid.moveTo(w * 0.18, h * 0.78);
  lid.lineTo(w * 0.82, h * 0.78);
  lid.lineTo(w * 0.88, h);
  lid.lineTo(w * 0.12, h);
  lid.closeSubpath();
  QLinearGradient metal(0, h * 0.78, 0, h);
  metal.setColorAt(0, QColor(20, 40, 20));
  metal.setColorAt(1, QColor(5, 15, 5));
  p.setPen(QPen(lime, 1.5));
  p.setBrush(metal);
  p.drawPath(lid);
  const QPointF lock(w / 2, h * 0.89);
  p.setBrush(Qt::NoBrush);
  // Angles are given in sixteenths of a degree, so this is the upper half of the ellipse. Its
  // centre lies 6 pixels above the lock point, exactly at the top edge of the padlock's body,
  // where both ends of the shackle meet it.
  p.drawArc(QRectF(lock.x() - 5, lock.y() - 12, 10, 12), 0, 180 * 16);
  p.setBrush(lime);
  // The shackle needed the lime pen and no brush; the body is the reverse, a plain filled shape.
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(lock.x() - 7, lock.y() - 6, 14, 11), 2, 2);
  return pixmap;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("-i-n-f-o-"));
  // The main window's icon.
  setWindowIcon(parent ? parent->windowIcon() : QApplication::windowIcon());
  // Set before the controls are created, because the labels inherit this font and fix their size
  // from it at once.
  setFont(WindowFont());
  // The size must be known before the window is centred below, which uses half the width and
  // height.
  resize(kForm2ClientWidth, kForm2ClientHeight);
  SetColor(this, QPalette::Window, kColorBlack);
  setAutoFillBackground(true);
  // Must run before FormCreate, which writes into a label created here.
  CreateControls();
  FormCreate();
  // Centred on the desktop once; an explicit position also keeps Qt from
  // centring it over the main window each time it is shown.
  if (const QScreen* desktop = screen())
    move(desktop->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Builds the window's contents at fixed pixel positions. The widgets are owned through their Qt
// parents, so the member pointers need no deletion.
void TForm2::CreateControls() {
  auto label = [this](const char* name, const QString& text, int left, int top) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->move(left, top);
    // Sizes the label to its present text only; a later change of text needs another call.
    l->adjustSize();
    SetColor(l, QPalette::WindowText, kColorLime);
    return l;
  };

  SpeedButton1 = NewSpeedButton(this, QStringLiteral("SpeedButton1"), QStringLiteral("-c-l-o-s-e-"));
  SpeedButton1->setGeometry(328, 311, 73, 17);
  // Both text roles are set, so the caption is lime whichever of them the style draws with.
  for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText}) SetColor(SpeedButton1, role, kColorLime);
  lblversion = label("lblversion", QString(), 104, 8);
  Label1 = label("Label1", QStringLiteral("Vestrane"), 8, 7);
  Label2 = label("Label2", FromUtf8(kCredit), 8, 311);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  auto* tabsStyle = new TButtonTabsStyle;
  // setStyle does not take ownership, so the page control is made the parent and deletes the style
  // with itself.
  tabsStyle->setParent(PageControl1);
  PageControl1->setStyle(tabsStyle);
  // A widget's style is not passed on to its children. The page control uses it for the frame and
  // page area, the tab bar for the buttons, so both need it set.
  PageControl1->tabBar()->setStyle(tabsStyle);
  PageControl1->setGeometry(8, 32, 393, 273);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
    SetColor(PageControl1->tabBar(), role, kColorAqua);

  auto page = [this](const char* name, const char* caption) {
    // Created without a parent, as addTab places the sheet inside the page control, which then
    // owns it.
    auto* sheet = new QWidget;
    sheet->setObjectName(QString::fromLatin1(name));
    PageControl1->addTab(sheet, FromUtf8(caption));
    return sheet;
  };
  // Read-only, selectable and copyable, lime on black, wrapped at the box's
  // width, so never a horizontal scroll bar.
  auto memo = [](QWidget* sheet, const char* name, std::span<const char* const> lines,
                 Qt::ScrollBarPolicy vertical) {
    auto* m = new QPlainTextEdit(sheet);
    m->setObjectName(QString::fromLatin1(name));
    // Fills the page area that the tab style leaves inside the control.
    m->setGeometry(0, 0, 385, 241);
    m->setPlainText(JoinLines(lines));
    m->setReadOnly(true);
    // Has to follow setReadOnly, which replaces the interaction flags with its own and would drop
    // selection by keyboard.
    m->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setVerticalScrollBarPolicy(vertical);
    // Tab moves on to the next control, so the keyboard focus is not caught in the text box.
    m->setTabChangesFocus(true);
    SetColor(m, QPalette::Base, kColorBlack);
    SetColor(m, QPalette::Text, kColorLime);
    return m;
  };

  // The order of these calls is the order of the tabs, and index 0 below refers to the first of
  // them.
  TabSheet1 = page("TabSheet1", "Changelog");
  Memo2 = memo(TabSheet1, "Memo2", kChangeLog, Qt::ScrollBarAlwaysOn);
  TabSheet2 = page("TabSheet2", "Algorithmen Info");
  Memo1 = memo(TabSheet2, "Memo1", kAlgorithmNotes, Qt::ScrollBarAlwaysOn);
  TabSheet3 = page("TabSheet3", "Lizenz");
  Memo3 = memo(TabSheet3, "Memo3", kLicence, Qt::ScrollBarAlwaysOff);
  TabSheet4 = page("TabSheet4", "Entwickler");
  Image1 = new QLabel(TabSheet4);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(DeveloperPicture());
  // The label has exactly the picture's size, so the pixmap is neither cut off nor surrounded by a
  // margin.
  Image1->setGeometry(120, 32, kDeveloperPictureWidth, kDeveloperPictureHeight);
  PageControl1->setCurrentIndex(0);

  // The page control comes first in the keyboard order.
  setTabOrder(PageControl1, Memo2);
  PageControl1->setFocus();

  connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
}

// ---------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------

void TForm2::FormCreate() {
  // The label was created empty and sized for that, so without the new adjustSize the version text
  // would be cut off.
  lblversion->setText(FromUtf8(kVersionText));
  lblversion->adjustSize();
}

// Ends the modal state and hides the window; it is not destroyed, so it
// opens again as the user left it.
void TForm2::SpeedButton1Click() { reject(); }

}  // namespace vestrane
