// VSNstartup.cpp - application settings and the creation of both windows.
#include "ui/VSNstartup.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

#include "ui/U_info.h"
#include "ui/VSNpictures.h"

namespace vestrane {

void PrepareApplication(QApplication& app) {
  app.setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).fileName().section(u'.', 0, 0));
  // One style everywhere, so the fixed layout looks the same on every desktop.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setWindowIcon(WindowIcon());
  // Lets the desktop tie the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.vestrane.Vestrane"));
  // Qt's own texts (file dialogs, questions, context menus) in German too,
  // whatever the desktop's language.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
}

std::unique_ptr<TForm1> CreateWindows(TDialogs* dialogs) {
  auto form1 = std::make_unique<TForm1>(dialogs);
  auto* form2 = new TForm2(form1.get());
  form2->hide();
  form1->SetInfoWindow(form2);
  return form1;
}

void ShowCentred(QWidget& window) {
  if (const QScreen* screen = window.screen()) {
    const QRect desktop = screen->availableGeometry();
    window.move(desktop.center() - QPoint(window.width() / 2, window.height() / 2));
  }
  window.show();
}

std::optional<QString> CommandLineFile(const QStringList& arguments) {
  QStringList names = arguments.mid(1);
  if (!names.isEmpty() && names.front() == QStringLiteral("--")) names.removeFirst();
  if (names.isEmpty()) return QString();
  if (names.size() == 1) return names.front();
  std::fputs("Aufruf: vestrane [--] [DATEI]\n", stderr);
  return std::nullopt;
}

void OpenWhenStarted(TForm1& form1, const QString& path) {
  if (path.isEmpty()) return;
  QTimer::singleShot(0, &form1, [&form1, path] { form1.OpenArgument(path); });
}

void EndProgram(TForm1& form1, int status) {
  form1.WipeSecrets();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace vestrane
