// VSNfonts.cpp - choosing and loading the windows' font.
#include "ui/VSNfonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <span>

namespace vestrane {

namespace {

// Where Debian's fonts-wine puts its MS Sans Serif; fontconfig does not list
// it, so it is added to the application's fonts from the file.
const char* const kWineSansSerifFiles[] = {
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
    "/usr/local/share/wine/fonts/ms_sans_serif.ttf",
};

// Whether a screen scales the window (QT_SCALE_FACTOR, a high-resolution
// screen): Wine's MS Sans Serif has bitmaps only, whose glyphs keep their
// pixel size while the layout grows.
bool Scaled() {
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->devicePixelRatio() != 1.0) return true;
  return false;
}

QString ChooseFamily() {
  for (const char* path : Scaled() ? std::span<const char* const>() : std::span(kWineSansSerifFiles)) {
    if (!QFile::exists(QString::fromLatin1(path))) continue;
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
    if (id < 0) continue;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) return families.front();
  }
  if (QFontDatabase::families().contains(QStringLiteral("Liberation Sans"))) return QStringLiteral("Liberation Sans");
  QFont sans;
  sans.setStyleHint(QFont::SansSerif);
  return sans.defaultFamily();
}

}  // namespace

QString WindowFontFamily() {
  static const QString family = ChooseFamily();
  return family;
}

QFont WindowFont() {
  QFont font(WindowFontFamily());
  font.setPixelSize(kWindowFontPixels);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace vestrane
