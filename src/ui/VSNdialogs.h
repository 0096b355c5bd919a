// VSNdialogs.h - the message box and the file dialogs of the main window,
// behind a small interface so that tests can answer them.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace vestrane {

// The settings of one file dialog and the name last chosen in it.
class TFileDialog : public QObject {
  Q_OBJECT

 public:
  enum class TKind { Open, Save };

  TFileDialog(TKind kind, QObject* parent = nullptr) : QObject(parent), Kind(kind) {}

  TKind Kind;
  QStringList NameFilters;  // "Name (*.ext)" entries; the first is selected
  QString DefaultExt;       // added to a chosen name that has no extension
  QString FileName;         // the last chosen name, offered when the dialog opens again
};

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // A modal message box: the text, one OK button, no icon, caption as title.
  virtual void MessageBox(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A modal question with the buttons "Ja" and "Nein" ("Nein" the default);
  // true for "Ja".
  virtual bool Question(QWidget* parent, const QString& caption, const QString& text) = 0;
  // Shows the file dialog modally; the chosen path, or an empty string when
  // the user cancels.
  virtual QString ExecuteFileDialog(QWidget* parent, const TFileDialog& dialog) = 0;
};

// The real dialogs: QMessageBox and QFileDialog. The save dialog asks before
// it replaces an existing file.
class TQtDialogs final : public TDialogs {
 public:
  void MessageBox(QWidget* parent, const QString& caption, const QString& text) override;
  bool Question(QWidget* parent, const QString& caption, const QString& text) override;
  QString ExecuteFileDialog(QWidget* parent, const TFileDialog& dialog) override;
};

// Runs dialog through dialogs; on a choice, stores it as dialog.FileName with
// the default extension added when the name has none, and returns true.
bool Execute(TFileDialog& dialog, TDialogs& dialogs, QWidget* parent);

}  // namespace vestrane
