// U_main.h - the main window: the text box, the passphrase, the method and
// algorithm selections, the action and identify buttons, clear, open, save,
// the colour scheme, info and quit; long runs on a worker thread with a
// progress dialog, file drops, keyboard shortcuts and accessible texts.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopedValueRollback>
#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/VSNdocument.h"
#include "engine/VSNengine.h"
#include "framework/VSNcomponent.h"
#include "ui/VSNcontrols.h"
#include "ui/VSNdialogs.h"
#include "ui/VSNmemo.h"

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
// What the main window asks the window manager for: a title bar with a
// minimise button, no maximise button, no close box, no system menu.
inline constexpr Qt::WindowFlags kForm1WindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;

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

  // Opens the file named on the command line as the open button does.
  void OpenArgument(const QString& path);

  // How long a run goes before its progress dialog shows; 0 shows it at once.
  void SetProgressDelay(int milliseconds) { progressDelayMs_ = milliseconds; }

  // Wipes the texts the window keeps for undo, before the process ends
  // without tearing the windows down.
  void WipeSecrets() noexcept;
  // Whether quitting has been asked for (the program then ends).
  bool Quitting() const noexcept { return quitting_; }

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
  // Ctrl+Z: the text box's own undo of typing, and once there is none left,
  // the undo of the last run, clear or open.
  void UndoText();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void SetAccessibleTexts();
  // The action button's accessible name and description follow the method.
  void SetActionAccessibleTexts();
  void ShowMessage(const QString& text);
  bool AskQuestion(const QString& text);
  // Runs a handler's body; an exception that leaves it is shown in the
  // message box, and the program goes on.
  template <class Body>
  void Guarded(Body&& body);

  // A long piece of work on a worker thread. The window is painted but takes
  // no input; once the delay has passed, a modal progress dialog shows the
  // label and offers to cancel, until the run ends or Close.
  class TLongRun {
   public:
    TLongRun(TForm1& form, QString label);
    ~TLongRun();
    TLongRun(const TLongRun&) = delete;
    TLongRun& operator=(const TLongRun&) = delete;

    // Runs work on a worker thread, its progress shown on the bar. False when
    // cancelled; an error of work is thrown here.
    bool Worker(const std::function<void(const TRunControl&)>& work);
    void SetFraction(double fraction);
    // Closes the dialog (before a message box, say).
    void Close();
    void Cancel();

   private:
    void ShowDialogIfDue();
    bool DialogUp() const;
    void Wake();
    // Runs an event loop until Wake; false when the application ends instead.
    bool Wait(QEventLoop::ProcessEventsFlags flags);

    TForm1& form_;
    QString label_;
    QElapsedTimer clock_;
    QScopedValueRollback<bool> busy_;
    TLongRun* outer_;
    std::atomic<bool> cancelled_{false};
    double fraction_ = 0.0;
    QObject relay_;  // the dialog's signals arrive here and end with the run
    std::unique_ptr<QProgressDialog> dialog_;
    QEventLoop* loop_ = nullptr;
    bool wokenByRun_ = false;
  };

  // Runs dispose on a thread of its own (wiping and freeing a large text
  // takes tenths of a second); a text is wiped and freed there.
  void DisposeLater(std::function<void()> dispose);
  void DisposeLater(TMemoText text);
  // The text box takes next; the text before is kept for the step's undo.
  void ReplaceText(TTextBuffer next);
  // Keeps the text before a step for its undo.
  void PushStep(TMemoText before);
  // A step begins: Ctrl+Z in the passphrase field is the field's own again.
  void BeginStep();
  // Reads a file into the text box (the open button's second half).
  void OpenFile(const QString& path);
  void Quit();

  TComponent component_;
  std::unique_ptr<TDialogs> ownDialogs_;
  TDialogs* dialogs_;
  QDialog* Form2 = nullptr;
  int progressDelayMs_ = kProgressDelayMs;
  bool running_ = false;  // a long run goes
  TLongRun* run_ = nullptr;  // the long run going
  bool quitting_ = false;
  // The texts before the runs, clears and opens, each with the history of
  // its typing; the last one undone first.
  std::vector<TMemoText> steps_;
  struct TDisposal {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  std::vector<TDisposal> disposals_;  // the texts being freed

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
