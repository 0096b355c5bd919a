// main.cpp - start-up: the application, the main window, the info window
// (hidden), then the message loop until the user quits.
#include <QApplication>

#include "engine/VSNprocess.h"
#include "ui/VSNstartup.h"

int main(int argc, char** argv) {
  vestrane::HardenProcess();
  QApplication app(argc, argv);
  vestrane::PrepareApplication(app);
  std::unique_ptr<vestrane::TForm1> form1 = vestrane::CreateWindows();
  vestrane::ShowCentred(*form1);
  return app.exec();
}
