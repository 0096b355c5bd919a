// U_main.h - the main window: the text box, the passphrase, the method and
// algorithm selections, the action and identify buttons, clear, open, save,
// the colour scheme, info and quit; long runs on a worker thread with a
// progress dialog, file drops, keyboard shortcuts and accessible texts.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/VSNdocument.h"
#include "framework/VSNcomponent.h"
#include "ui/VSNcontrols.h"
#include "ui/VSNdialogs.h"

class QDialog;
class QLabel;
class QProgressDialog;
class QToolButton;

namespace vestrane {

class TAction;

// Client size of the main window: the frame lines run from (8, 104) to
// (721, 425) and keep a margin of 8 pixels on every side.
inline constexpr int kForm1ClientWidth = 729;
inline constexpr int kForm1ClientHeight = 433;

inline const QColor kColorLime{0, 255, 0};
inline const QColor kColorWhite{255, 255, 255};
inline const QColor kColorMaroon{128, 0, 0};
inline const QColor kColorSilver{192, 192, 192};
inline const QColor kColorBlack{0, 0, 0};

// A run of the action that lasts longer than this shows a progress dialog.
inline constexpr int kProgressDelayMs = 500;
// Steps of the progress dialog's bar.
inline constexpr int kProgressSteps = 1000;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // dialogs answers the message boxes and file dialogs; null means the real
  // ones. It must outlive the window.
  explicit TForm1(TDialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~TForm1() override;

  // The info window that sbinfo shows modally.
  void SetInfoWindow(QDialog* form2) { Form2 = form2; }
  QDialog* InfoWindow() const { return Form2; }

  // The owner component of the engine's cipher objects.
  TComponent& Component() { return component_; }

  // How long a run goes before its progress dialog shows; 0 shows it at once.
  void SetProgressDelay(int milliseconds) { progressDelayMs_ = milliseconds; }

 signals:
  // The progress dialog of a run has just been shown (and is the active modal window).
  void ProgressShown(QProgressDialog* dialog);

 public slots:
  void FormCreate();
  void rgmethodeClick();
  void rgalgoClick();
  void btnpwClick();
  void sbcheckClick();
  void sbclearClick();
  void sbopenClick();
  void sbcloseClick();
  void rgcolorClick();
  void sbinfoClick();
  void sbquitClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void SetAccessibleTexts();
  // The action button's accessible name and description follow the method.
  void SetActionAccessibleTexts();
  void ShowMessage(const QString& text);
  // Runs a handler's body; an exception that leaves it is shown in the
  // message box, and the program goes on.
  template <class Body>
  void Guarded(Body&& body);

  // The text box's text, line breaks as "\n".
  QString MemoText() const;
  // The text box's text as Windows-1252 bytes, or nothing (after a message
  // that names the character, its line and `refusal`) when a character has no byte.
  std::optional<std::string> MemoBytes(const QString& refusal);
  // Replaces the text box's content by doc as one undo step.
  void SetMemoDocument(const TMemoryDocument& doc);
  // Reads a file into the text box (the open button's second half).
  void OpenFile(const QString& path);
  // Runs the action on doc on a worker thread while this thread
  // keeps the window painted but takes no input; after the delay a modal
  // progress dialog offers to cancel. False when cancelled (doc is then
  // partly done); an error of the run is thrown here.
  bool RunInWorker(TMemoryDocument& doc, const TAction& action);

  TComponent component_;
  std::unique_ptr<TDialogs> ownDialogs_;
  TDialogs* dialogs_;
  QDialog* Form2 = nullptr;
  int progressDelayMs_ = kProgressDelayMs;
  bool running_ = false;  // a run of the action goes

  QLabel* Image1 = nullptr;
  QToolButton* sbinfo = nullptr;
  QToolButton* sbquit = nullptr;
  QToolButton* sbcheck = nullptr;
  QLabel* lblversion = nullptr;
  QLabel* Image2 = nullptr;
  QToolButton* sbclose = nullptr;
  QToolButton* sbopen = nullptr;
  QToolButton* sbclear = nullptr;
  QToolButton* btnpw = nullptr;
  TRadioGroup* rgalgo = nullptr;
  TMemo* Memo1 = nullptr;
  TPasswordEdit* edtpw = nullptr;
  TRadioGroup* rgmethode = nullptr;
  TRadioGroup* rgcolor = nullptr;
  TFileDialog* OpenDialog1 = nullptr;
  TFileDialog* SaveDialog1 = nullptr;
  std::array<TBevel*, 17> Bevels{};  // Bevel1 .. Bevel17
};

}  // namespace vestrane
