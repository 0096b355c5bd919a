// VSNdialogs.cpp - the real message box and file dialogs.
#include "ui/VSNdialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace vestrane {

// Puts modal Qt dialogs behind the TDialogs interface and reduces each answer to a void, a bool or
// a path. Execute drives a file dialog through that interface: it passes the settings in, receives
// the path and writes it back to FileName, which sets the start folder and name of the next run.
// An empty path means that nothing was chosen.
void TQtDialogs::MessageBox(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

bool TQtDialogs::Question(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, parent);
  QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
  box.setDefaultButton(no);
  // Escape or closing the window counts as "Nein", so only a click on "Ja" gives true.
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

QString TQtDialogs::ExecuteFileDialog(QWidget* parent, const TFileDialog& dialog) {
  const bool save = dialog.Kind == TFileDialog::TKind::Save;
  QFileDialog box(parent);
  box.setObjectName(dialog.objectName());
  box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  box.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Show "Orvanel" rather than "Orvanel (*.vsn)" in the filter list.
  box.setOption(QFileDialog::HideNameFilterDetails);
  if (!dialog.NameFilters.isEmpty()) {
    box.setNameFilters(dialog.NameFilters);
    box.selectNameFilter(dialog.NameFilters.front());
  }
  // Qt appends this suffix itself before it looks for an existing file to replace.
  box.setDefaultSuffix(dialog.DefaultExt);
  if (!dialog.FileName.isEmpty()) {
    const QFileInfo last(dialog.FileName);
    box.setDirectory(last.absolutePath());
    box.selectFile(last.fileName());
  }
  if (box.exec() != QDialog::Accepted) return {};
  const QStringList chosen = box.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

bool Execute(TFileDialog& dialog, TDialogs& dialogs, QWidget* parent) {
  QString name = dialogs.ExecuteFileDialog(parent, dialog);
  if (name.isEmpty()) return false;
  // Only the last path component is tested, so a dot in a folder name does not count: with "vsn",
  // "/a.b/notes" becomes "/a.b/notes.vsn".
  if (!dialog.DefaultExt.isEmpty() && !QFileInfo(name).fileName().contains(u'.'))
    name += u'.' + dialog.DefaultExt;
  dialog.FileName = name;
  return true;
}

}  // namespace vestrane
