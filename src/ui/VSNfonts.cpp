// VSNfonts.cpp - choosing and loading the windows' font.
#include "ui/VSNfonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace vestrane {

namespace {

// Where Debian's fonts-wine puts its MS Sans Serif; fontconfig does not list
// it, so it is added to the application's fonts from the file.
const char* const kWineSansSerifFiles[] = {
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
    "/usr/local/share/wine/fonts/ms_sans_serif.ttf",
};

QString ChooseFamily() {
  for (const char* path : kWineSansSerifFiles) {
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
