// VSNstartup.h - building the program's windows, shared by the program and
// the screenshot tool so that both show the same thing.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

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

// The file named on the command line, from the arguments as
// QCoreApplication::arguments() gives them (Qt's own options taken out):
// "vestrane [--] [DATEI]". An empty string when none is named; nothing, after
// a usage line on the standard error, for anything else.
std::optional<QString> CommandLineFile(const QStringList& arguments);

// Once the message loop runs, opens path in the window as the open button
// does (the same messages, one undo step); nothing when path is empty.
void OpenWhenStarted(TForm1& form1, const QString& path);

// Ends the process with status once the message loop has ended: the texts
// kept for undo are wiped, the standard streams flushed, and the windows are
// not torn down (with a large text that took seconds; the system takes the
// memory back at once).
[[noreturn]] void EndProgram(TForm1& form1, int status);

}  // namespace vestrane
