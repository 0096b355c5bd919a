// VSNpictures.cpp - drawing the logo, the banner and the window icon.
#include "ui/VSNpictures.h"

#include <QFont>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace vestrane {

namespace {

// Paints the pictures at run time with QPainter on opaque black pixmaps, so a QGuiApplication must
// exist first. Layers go on from back to front: the logo and the banner start with the random
// characters, then add the padlock or the lettering, while the icon has the padlock alone. The
// padlock scales with its box, which lets the logo and icons of different sizes share one routine.
const QColor kBlack(0, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kGreen(0, 160, 0);
const QColor kDarkGreen(0, 70, 0);

// A padlock filling the square `box`: a shackle above a body with a keyhole.
void DrawPadlock(QPainter& p, const QRectF& box) {
  const qreal s = box.width();
  // Measures are fractions of the width alone, so a box that is not square would be filled
  // wrongly. For the logo's 76-pixel box the body starts 33.44 pixels down and is 39.52 high.
  const QRectF body(box.left() + 0.12 * s, box.top() + 0.44 * s, 0.76 * s, 0.52 * s);

  QPen shackle(kGreen, 0.11 * s, Qt::SolidLine, Qt::FlatCap);
  p.setPen(shackle);
  p.setBrush(Qt::NoBrush);
  QPainterPath arc;
  const QRectF round(box.left() + 0.26 * s, box.top() + 0.08 * s, 0.48 * s, 0.48 * s);
  arc.moveTo(round.left(), body.top());
  arc.lineTo(round.left(), round.center().y());
  // Qt counts angles counter-clockwise from three o'clock, so -180 from 180 runs over the top,
  // from the left leg to the right one.
  arc.arcTo(round, 180, -180);
  arc.lineTo(round.right(), body.top());
  p.drawPath(arc);

  QLinearGradient fill(body.topLeft(), body.bottomLeft());
  fill.setColorAt(0, kLime);
  fill.setColorAt(1, kGreen);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(body, 0.08 * s, 0.08 * s);

  p.setBrush(kBlack);
  const qreal hole = 0.13 * s;
  const QPointF c(body.center().x(), body.top() + 0.38 * body.height());
  p.drawEllipse(c, hole / 2, hole / 2);
  // The slot starts at the circle's centre, so the two shapes overlap and leave no gap.
  p.drawRect(QRectF(c.x() - hole / 4, c.y(), hole / 2, 0.3 * body.height()));
}

QPixmap Blank(int w, int h) {
  QPixmap pixmap(w, h);
  // A new QPixmap has undefined contents until it is filled.
  pixmap.fill(kBlack);
  return pixmap;
}

// Faint columns of Base64 characters behind the pictures, the look of an
// encrypted text.
void DrawCipherRain(QPainter& p, const QRect& area, int seed) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
  QFont font(QStringLiteral("monospace"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(9);
  p.setFont(font);
  unsigned state = static_cast<unsigned>(seed) * 2654435761u + 1u;
  // The comma operator first advances the state, then yields 15 of its upper bits, 0 to 32767.
  // Unsigned overflow wraps, so a given seed repeats the same sequence.
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7fff; };
  for (int x = area.left() + 2; x < area.right(); x += 9) {
    const int length = 3 + static_cast<int>(next() % 7);
    // The height is a divisor here and must not be zero.
    int y = area.top() + static_cast<int>(next() % area.height());
    for (int i = 0; i < length && y < area.bottom() + 9; ++i, y += 10) {
      // Green brightens down the column: a length of 3 gives 30, 50 and 70.
      p.setPen(QColor(0, 30 + 60 * i / length, 0));
      // The modulus must match the 65 characters of kAlphabet; a larger one would read past them.
      p.drawText(x, y, QString(QChar::fromLatin1(kAlphabet[next() % 65])));
    }
  }
}

}  // namespace

QPixmap LogoPicture() {
  QPixmap pixmap = Blank(kLogoWidth, kLogoHeight);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  DrawCipherRain(p, pixmap.rect(), 7);
  // The glow is centred on half of the 121-pixel width, as is the padlock. Its outer stop is fully
  // transparent, so the characters beyond the radius stay as they were.
  QRadialGradient glow(QPointF(60.5, 50), 48);
  glow.setColorAt(0, QColor(0, 90, 0, 200));
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawRect(pixmap.rect());
  DrawPadlock(p, QRectF(60.5 - 38, 10, 76, 76));
  return pixmap;
}

QPixmap BannerPicture() {
  QPixmap pixmap = Blank(kBannerWidth, kBannerHeight);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  DrawCipherRain(p, pixmap.rect(), 3);

  QFont font(QFontDatabase::families().contains(QStringLiteral("Liberation Sans")) ? QStringLiteral("Liberation Sans")
                                                                                   : QStringLiteral("sans-serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setBold(true);
  font.setPixelSize(72);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  QPainterPath text;
  text.addText(0, 0, font, QStringLiteral("Vestrane"));
  const QRectF bounds = text.boundingRect();
  // Text added at (0, 0) has its baseline there, so its bounds start above zero and must be
  // subtracted. With left 5 and width 393 the shift is 100 - 5 = 95, and the letters span 100 to
  // 493.
  text.translate((kBannerWidth - bounds.width()) / 2 - bounds.left(),
                 (kBannerHeight - bounds.height()) / 2 - bounds.top());

  // A dark halo keeps the letters clear of the background characters.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kBlack, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(text);
  // Strokes are centred on the outline: the black one reaches 4 pixels outwards and this one 1.5,
  // which leaves 2.5 pixels of black. The fill comes last to cover their inner halves.
  p.setPen(QPen(kDarkGreen, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(text);
  QLinearGradient fill(0, text.boundingRect().top(), 0, text.boundingRect().bottom());
  fill.setColorAt(0, kLime);
  fill.setColorAt(1, kGreen);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(text);
  return pixmap;
}

QPixmap IconPicture(int size) {
  QPixmap pixmap = Blank(size, size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // One pixel at 36, two at 72; the qreal division keeps fractions for sizes between.
  const qreal margin = size / qreal(kIconSize);
  DrawPadlock(p, QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
  return pixmap;
}

QIcon WindowIcon() { return QIcon(IconPicture()); }

}  // namespace vestrane
