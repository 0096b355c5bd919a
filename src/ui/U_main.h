// U_main.h - the main window: the text box, the passphrase, the method and
// algorithm selections, the action and identify buttons, clear, open, save,
// the colour scheme, info and quit.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "engine/VSNdocument.h"
#include "framework/VSNcomponent.h"
#include "ui/VSNcontrols.h"
#include "ui/VSNdialogs.h"

class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace vestrane {

// Client size of the main window: the frame lines run from (8, 104) to
// (721, 425) and keep a margin of 8 pixels on every side.
inline constexpr int kForm1ClientWidth = 729;
inline constexpr int kForm1ClientHeight = 433;

inline const QColor kColorLime{0, 255, 0};
inline const QColor kColorWhite{255, 255, 255};
inline const QColor kColorMaroon{128, 0, 0};
inline const QColor kColorSilver{192, 192, 192};
inline const QColor kColorBlack{0, 0, 0};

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

  TComponent component_;
  std::unique_ptr<TDialogs> ownDialogs_;
  TDialogs* dialogs_;
  QDialog* Form2 = nullptr;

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
  QPlainTextEdit* Memo1 = nullptr;
  QLineEdit* edtpw = nullptr;
  TRadioGroup* rgmethode = nullptr;
  TRadioGroup* rgcolor = nullptr;
  TFileDialog* OpenDialog1 = nullptr;
  TFileDialog* SaveDialog1 = nullptr;
  std::array<TBevel*, 17> Bevels{};  // Bevel1 .. Bevel17
};

}  // namespace vestrane
