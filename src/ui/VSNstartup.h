// VSNstartup.h - building the program's windows, shared by the program and
// the screenshot tool so that both show the same thing.
#pragma once

#include <memory>

#include "ui/U_main.h"

class QApplication;

namespace vestrane {

// Application-wide settings: the name (the program's file name up to its
// first dot, the caption of message boxes), the style, the window icon, and
// German for Qt's own texts (Debian's qt6-translations-l10n).
void PrepareApplication(QApplication& app);

// The main window, and the info window created hidden after it, as the
// program has them; the info window belongs to the main window.
std::unique_ptr<TForm1> CreateWindows(TDialogs* dialogs = nullptr);

// Places a window in the centre of the desktop and shows it.
void ShowCentred(QWidget& window);

}  // namespace vestrane
