// vestrane_icons.cpp - writes the program's padlock as the desktop icon in the
// freedesktop hicolor theme sizes:
//   vestrane-icons DIR NAME SIZE...   writes DIR/<n>x<n>/apps/NAME.png
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "ui/VSNpictures.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: vestrane-icons DIR NAME SIZE...\n");
    return 2;
  }
  // The pictures are drawn off screen; no display is needed at build time.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);

  const QString dir = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < 16 || size > 1024) {
      std::fprintf(stderr, "vestrane-icons: not an icon size: %s\n", argv[i]);
      return 2;
    }
    const QString sub = QStringLiteral("%1x%1/apps").arg(size);
    const QString file = dir + u'/' + sub + u'/' + name + QStringLiteral(".png");
    if (!QDir(dir).mkpath(sub) || !vestrane::IconPicture(static_cast<int>(size)).save(file, "PNG")) {
      std::fprintf(stderr, "vestrane-icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
