// main.cpp - start-up: the application, the main window, the info window
// (hidden), the file named on the command line, then the message loop until
// the user quits, and a prompt end of the process.
#include <QApplication>

#include "engine/VSNprocess.h"
#include "ui/VSNstartup.h"

int main(int argc, char** argv) {
  vestrane::HardenProcess();
  QApplication app(argc, argv);
  vestrane::PrepareApplication(app);
  const std::optional<QString> file = vestrane::CommandLineFile(QCoreApplication::arguments());
  if (!file) return 2;
  std::unique_ptr<vestrane::TForm1> form1 = vestrane::CreateWindows();
  vestrane::ShowCentred(*form1);
  vestrane::OpenWhenStarted(*form1, *file);
  const int status = app.exec();
  vestrane::EndProgram(*form1, status);
}
