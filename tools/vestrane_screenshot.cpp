// vestrane_screenshot.cpp - builds the windows exactly as the program does,
// fills in a short sample and saves pictures of them (under QT_SCALE_FACTOR
// only the main window's, named after the factor):
//   vestrane-screenshot [OUTPUT_DIR]   (default: docs)
// Run it under a real display (tools/screenshot.sh uses Xvfb).
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <cstdio>

#include "ui/VSNmemo.h"
#include "ui/VSNstartup.h"

namespace {

bool Save(QWidget& window, const QString& path) {
  if (!window.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// The main window with a sample text, encode and AES chosen and a passphrase typed.
bool ShootMainWindow(vestrane::TForm1& form1, const QDir& out) {
  form1.findChild<vestrane::TMemo*>(QStringLiteral("Memo1"))
      ->SetPlainText(QStringLiteral("Liebe Grüße aus Vestrane!\n"
                                    "\n"
                                    "Jede Zeile dieses Textes wird für sich verschlüsselt,\n"
                                    "mit einem Schlüssel aus dem SHA-512 des Passworts.\n"
                                    "\n"
                                    "1. Methode wählen: -E-N-c-o-d-e- oder -D-E-c-o-d-e-\n"
                                    "2. Algorithmus wählen\n"
                                    "3. Passwort eingeben und den Knopf links unten drücken\n"));
  form1.findChild<QLineEdit*>(QStringLiteral("edtpw"))->setText(QStringLiteral("geheim"));
  form1.findChild<vestrane::TRadioGroup*>(QStringLiteral("rgmethode"))->SetItemIndex(0);
  form1.findChild<vestrane::TRadioGroup*>(QStringLiteral("rgalgo"))->SetItemIndex(3);
  vestrane::ShowCentred(form1);
  if (!QTest::qWaitForWindowExposed(&form1)) return false;
  QTest::qWait(200);
  // Under a scale factor the picture is named after it: screenshot-main-2x.png.
  const qreal ratio = form1.devicePixelRatioF();
  const QString name = ratio == 1.0 ? QStringLiteral("screenshot-main.png")
                                    : QStringLiteral("screenshot-main-%1x.png").arg(ratio);
  return Save(form1, out.filePath(name));
}

// The info window as the info button shows it (here without the modal loop).
bool ShootInfoWindow(vestrane::TForm1& form1, const QDir& out) {
  QDialog* form2 = form1.InfoWindow();
  if (!form2) return true;
  form2->show();
  if (!QTest::qWaitForWindowExposed(form2)) return false;
  QTest::qWait(200);
  const bool saved = Save(*form2, out.filePath(QStringLiteral("screenshot-info.png")));
  form2->hide();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vestrane::PrepareApplication(app);
  const QStringList args = QCoreApplication::arguments();
  const QDir out(args.size() > 1 ? args[1] : QStringLiteral("docs"));
  if (!out.exists() && !QDir().mkpath(out.path())) return 1;
  std::unique_ptr<vestrane::TForm1> form1 = vestrane::CreateWindows();
  const bool scaled = form1->devicePixelRatioF() != 1.0;
  const bool ok = ShootMainWindow(*form1, out) && (scaled || ShootInfoWindow(*form1, out));
  return ok ? 0 : 1;
}
