// U_main.cpp - the main window.
#include "ui/U_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/U_ciphers.h"
#include "engine/VSNcp1252.h"
#include "engine/VSNengine.h"
#include "engine/VSNplausible.h"
#include "engine/VSNparallel.h"
#include "engine/VSNstream.h"
#include "engine/VSNversion.h"
#include "engine/strength/VSNstrength.h"
#include "framework/VSNsecret.h"
#include "framework/VSNwipe.h"
#include "ui/VSNfonts.h"
#include "ui/VSNpictures.h"
#include "ui/VSNtextio.h"

namespace vestrane {

namespace {

// After a decode whose result does not read as text; the run was one undo step.
constexpr std::string_view kMsgUndoHint = " Strg+Z stellt den Text wieder her.";

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Text colour of a control in its enabled states; disabled controls keep the
// style's greyed text. A radio group's items take it for their texts only:
// the style paints the dot of a checked item in the text colour, which must
// stay the platform's dark one inside the light circle.
void SetFontColor(QWidget* widget, const QColor& color) {
  const bool group = qobject_cast<TRadioGroup*>(widget) != nullptr;
  QPalette palette = widget->palette();
  for (QPalette::ColorGroup state : {QPalette::Active, QPalette::Inactive})
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
      if (!(group && role == QPalette::Text)) palette.setColor(state, role, color);
  widget->setPalette(palette);
}

void SetBackground(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(role, color);
  widget->setPalette(palette);
}

// "„é“ (U+00E9)": a character for a message.
QString NameOf(char32_t character) {
  return QStringLiteral("„%1“ (%2)").arg(QString::fromUcs4(&character, 1), FromUtf8(CodePointName(character)));
}


// A caption spelled with hyphens between its letters, as a word a screen
// reader can say: "-A-E-S-" gives "AES".
QString Readable(std::string_view caption) {
  return FromUtf8(caption).remove(u'-');
}

// The first line longer than this is no tag line.
constexpr std::uint64_t kTagLineChars = 4096;

// Shows the engine's messages in the window's message box.
class TMessageBoxSink final : public TMessageSink {
 public:
  explicit TMessageBoxSink(std::function<void(const QString&)> show) : show_(std::move(show)) {}
  void ShowMessage(std::string_view text) override { show_(FromUtf8(text)); }

 private:
  std::function<void(const QString&)> show_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

TForm1::TForm1(TDialogs* dialogs, QWidget* parent)
    : QWidget(parent, kForm1WindowFlags),
      ownDialogs_(dialogs ? nullptr : std::make_unique<TQtDialogs>()),
      dialogs_(dialogs ? dialogs : ownDialogs_.get()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Vestrane"));
  setWindowIcon(WindowIcon());
  setFont(WindowFont());
  // A resizable frame; the controls keep their places and the black
  // background fills whatever the frame adds.
  resize(kForm1ClientWidth, kForm1ClientHeight);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kColorBlack);
  setPalette(palette);
  setAutoFillBackground(true);
  CreateControls();
  FormCreate();
}

TForm1::~TForm1() {
  for (TDisposal& disposal : disposals_) disposal.Thread.join();
}

void TForm1::CreateControls() {
  auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
  };
  auto speedButton = [&](const char* name, const char* text, int left, int top, int width, const char* hint) {
    QToolButton* button = NewSpeedButton(this, QString::fromLatin1(name), FromUtf8(text));
    button->setGeometry(left, top, width, 17);
    SetFontColor(button, kColorLime);
    if (hint) button->setToolTip(FromUtf8(hint));
    return button;
  };
  auto picture = [&](const char* name, const QPixmap& pixmap, int left, int top) {
    auto* label = new QLabel(this);
    label->setPixmap(pixmap);
    place(label, name, left, top, pixmap.width(), pixmap.height());
    return label;
  };
  // The radio items' focus frame in their text colour; the passphrase field has its own.
  QStyle* focusStyle = NewFocusStyle(QStyleFactory::create(QApplication::style()->name()));
  focusStyle->setParent(this);
  auto radioGroup = [&](const char* name, const char* caption, QStringList items, int left, int top, int width,
                        int height) {
    auto* group = new TRadioGroup(FromUtf8(caption), items, this);
    for (int i = 0; i < group->ItemCount(); ++i) group->Item(i)->setStyle(focusStyle);
    place(group, name, left, top, width, height);
    SetBackground(group, QPalette::Window, kColorBlack);
    SetFontColor(group, kColorLime);
    return group;
  };

  // Controls in the order of the form; later ones lie above earlier ones.
  Image1 = picture("Image1", LogoPicture(), 600, 0);
  sbinfo = speedButton("sbinfo", "-i-n-f-o-", 656, 344, 57, "Versionsinfo");
  sbquit = speedButton("sbquit", "-q-u-i-t-", 656, 400, 57, "DER geheime Knopf!!!");
  sbcheck = speedButton("sbcheck", "-which-code-is-it-", 16, 400, 121,
                        "Überprüft welche Verschlüsselung genutzt wurde und setzt den Algorithmus ein");
  lblversion = new QLabel(this);
  lblversion->setObjectName(QStringLiteral("lblversion"));
  lblversion->move(664, 376);
  SetFontColor(lblversion, kColorLime);
  Image2 = picture("Image2", BannerPicture(), 8, 0);
  sbclose = speedButton("sbclose", "-s-a-v-e-", 656, 200, 57, nullptr);
  sbopen = speedButton("sbopen", "-o-p-e-n-", 656, 168, 57, nullptr);
  sbclear = speedButton("sbclear", "-c-l-e-a-r-", 656, 112, 57, "Löscht den Text im Eingabefenster");
  btnpw = speedButton("btnpw", "", 16, 368, 121, nullptr);
  btnpw->setEnabled(false);

  QStringList algorithms;
  for (int i = 0; i < kAlgorithmCount; ++i) algorithms << FromUtf8(AlgorithmInfo(i).Caption);
  rgalgo = radioGroup("rgalgo", "Algorithmus", algorithms, 16, 216, 121, 137);
  rgalgo->setEnabled(false);

  Memo1 = new TMemo(this);
  place(Memo1, "Memo1", 152, 112, 489, 305);
  SetBackground(Memo1, QPalette::Base, kColorSilver);
  SetFontColor(Memo1, kColorMaroon);

  edtpw = new TPasswordEdit(this);
  place(edtpw, "edtpw", 16, 112, 121, 21);
  SetBackground(edtpw, QPalette::Base, kColorSilver);
  SetFontColor(edtpw, kColorWhite);

  rgmethode =
      radioGroup("rgmethode", "Methode", {FromUtf8(kEncodeCaption), FromUtf8(kDecodeCaption)}, 16, 144, 121, 65);
  rgcolor = radioGroup("rgcolor", "", {QStringLiteral("white"), QStringLiteral("green")}, 656, 232, 57, 65);

  OpenDialog1 = new TFileDialog(TFileDialog::TKind::Open, this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->NameFilters = {QStringLiteral("Orvanel (*.vsn)"), QStringLiteral("Alle Dateitypen (*)")};
  OpenDialog1->DefaultExt = QStringLiteral("vsn");
  SaveDialog1 = new TFileDialog(TFileDialog::TKind::Save, this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->DefaultExt = QStringLiteral("vsn");

  // The frame lines: Bevel1 .. Bevel17 with their left, top, width, height.
  static constexpr int kBevels[17][4] = {
      {648, 136, 73, 1}, {648, 104, 1, 321}, {648, 192, 73, 1}, {648, 160, 73, 1}, {144, 104, 1, 321},
      {8, 104, 713, 1},  {8, 104, 1, 321},   {8, 392, 137, 1},  {8, 360, 137, 1},  {8, 136, 137, 1},
      {8, 424, 713, 1},  {648, 224, 73, 1},  {648, 336, 73, 1}, {648, 368, 73, 1}, {648, 392, 73, 1},
      {648, 304, 73, 1}, {720, 104, 1, 321},
  };
  for (int i = 0; i < 17; ++i) {
    Bevels[i] = new TBevel(this);
    Bevels[i]->setObjectName(QStringLiteral("Bevel%1").arg(i + 1));
    Bevels[i]->setGeometry(kBevels[i][0], kBevels[i][1], kBevels[i][2], kBevels[i][3]);
  }

  // Keyboard order: passphrase, method, algorithm, text, colour scheme.
  QList<QWidget*> order{edtpw};
  for (TRadioGroup* group : {rgmethode, rgalgo}) {
    for (int i = 0; i < group->ItemCount(); ++i) order << group->Item(i);
  }
  order << Memo1;
  for (int i = 0; i < rgcolor->ItemCount(); ++i) order << rgcolor->Item(i);
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  connect(rgmethode, &TRadioGroup::Click, this, &TForm1::rgmethodeClick);
  connect(rgalgo, &TRadioGroup::Click, this, &TForm1::rgalgoClick);
  connect(rgcolor, &TRadioGroup::Click, this, &TForm1::rgcolorClick);
  connect(btnpw, &QToolButton::clicked, this, &TForm1::btnpwClick);
  connect(sbcheck, &QToolButton::clicked, this, &TForm1::sbcheckClick);
  connect(sbclear, &QToolButton::clicked, this, &TForm1::sbclearClick);
  connect(sbopen, &QToolButton::clicked, this, &TForm1::sbopenClick);
  connect(sbclose, &QToolButton::clicked, this, &TForm1::sbcloseClick);
  connect(sbinfo, &QToolButton::clicked, this, &TForm1::sbinfoClick);
  connect(sbquit, &QToolButton::clicked, this, &TForm1::sbquitClick);
  connect(Memo1, &TMemo::FileDropped, this, &TForm1::OpenArgument);
  connect(Memo1, &TMemo::UndoRequested, this, &TForm1::UndoText);
  connect(Memo1, &TMemo::CharacterRefused, this, [this](char32_t character) {
    if (character == 0) {
      ShowMessage(QStringLiteral("Ein Text kann kein NUL-Zeichen (U+0000) enthalten. Es wurde nichts eingefügt."));
      return;
    }
    ShowMessage(QStringLiteral("Das Zeichen %1 gibt es in Windows-1252 nicht. Es wurde nichts eingefügt.")
                    .arg(NameOf(character)));
  });
  connect(edtpw, &TPasswordEdit::UndoToText, this, &TForm1::UndoText);

  // Shortcuts press their button, so they do nothing while it is disabled;
  // the buttons take no focus, so the focus stays where the user types.
  auto shortcut = [this](std::initializer_list<QKeySequence> keys, QToolButton* button) {
    auto* s = new QShortcut(this);
    s->setKeys(QList<QKeySequence>(keys));
    connect(s, &QShortcut::activated, button, &QToolButton::click);
  };
  shortcut({QKeySequence(Qt::CTRL | Qt::Key_O)}, sbopen);
  shortcut({QKeySequence(Qt::CTRL | Qt::Key_S)}, sbclose);
  shortcut({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}, btnpw);
  shortcut({QKeySequence(Qt::Key_F1)}, sbinfo);
  shortcut({QKeySequence(Qt::CTRL | Qt::Key_I)}, sbcheck);
  shortcut({QKeySequence(Qt::CTRL | Qt::Key_N)}, sbclear);
  shortcut({QKeySequence(Qt::CTRL | Qt::Key_Q)}, sbquit);
  // Ctrl+Z where the focus is in no text field (the fields take it first).
  auto* undo = new QShortcut(QKeySequence::Undo, this);
  connect(undo, &QShortcut::activated, this, &TForm1::UndoText);
  // And its redo of the text box's typing.
  auto* redo = new QShortcut(this);
  redo->setKeys({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  connect(redo, &QShortcut::activated, this, [this] {
    if (!running_) Memo1->Redo();
  });

  SetAccessibleTexts();
}

// Names a screen reader can say for every control, and descriptions from the
// hints (with the shortcut where there is one).
void TForm1::SetAccessibleTexts() {
  auto set = [](QWidget* w, const QString& name, const QString& description) {
    w->setAccessibleName(name);
    w->setAccessibleDescription(description.isEmpty() ? w->toolTip() : description);
  };
  set(Image1, QStringLiteral("Logo"), QStringLiteral("Ein grünes Vorhängeschloss"));
  set(Image2, QStringLiteral("Vestrane"), QStringLiteral("Der Name des Programms in großen grünen Buchstaben"));
  set(sbinfo, QStringLiteral("Info"), QStringLiteral("Versionsinfo (F1)"));
  set(sbquit, QStringLiteral("Beenden"),
      QStringLiteral("DER geheime Knopf!!! Beendet das Programm sofort, ohne zu speichern (Strg+Q)."));
  set(sbcheck, QStringLiteral("Algorithmus erkennen"), sbcheck->toolTip() + QStringLiteral(" (Strg+I)"));
  QString version = Readable(kVersionText);  // "v.1.5"
  if (version.startsWith(u"v.")) version.remove(0, 2);
  set(lblversion, QStringLiteral("Version %1").arg(version), {});
  set(sbclose, QStringLiteral("Speichern"), QStringLiteral("Speichert den Text in eine Datei (Strg+S)"));
  set(sbopen, QStringLiteral("Öffnen"),
      QStringLiteral("Öffnet eine Textdatei im Eingabefenster (Strg+O); eine Datei kann auch auf das "
                     "Eingabefenster gezogen werden"));
  set(sbclear, QStringLiteral("Text löschen"), sbclear->toolTip() + QStringLiteral(" (Strg+N)"));
  // Their hints are not shown; screen readers still say them.
  set(rgalgo, QStringLiteral("Algorithmus"), QStringLiteral("Auswahl des Ver- Entschlüsselungs-Algorithmus"));
  for (int i = 0; i < rgalgo->ItemCount(); ++i) rgalgo->Item(i)->setAccessibleName(Readable(AlgorithmInfo(i).Caption));
  set(Memo1, QStringLiteral("Text"),
      QStringLiteral("Eingabefenster; jede Zeile wird für sich ver- oder entschlüsselt"));
  set(edtpw, QStringLiteral("Passwort"), QStringLiteral("Eingabe des Passwortes für die Ver- Entschlüsselung"));
  set(rgmethode, QStringLiteral("Methode"), QStringLiteral("Verschlüsseln oder Entschlüsseln"));
  rgmethode->Item(kMethodEncode)->setAccessibleName(QStringLiteral("Verschlüsseln"));
  rgmethode->Item(kMethodDecode)->setAccessibleName(QStringLiteral("Entschlüsseln"));
  set(rgcolor, QStringLiteral("Farbschema"), QStringLiteral("Schriftfarbe der Bedienelemente"));
  rgcolor->Item(0)->setAccessibleName(QStringLiteral("Weiß"));
  rgcolor->Item(1)->setAccessibleName(QStringLiteral("Grün"));
  for (TBevel* bevel : Bevels) bevel->setAccessibleName(QStringLiteral("Trennlinie"));
  SetActionAccessibleTexts();
}

void TForm1::SetActionAccessibleTexts() {
  switch (rgmethode->ItemIndex()) {
    case kMethodEncode:
      btnpw->setAccessibleName(QStringLiteral("Verschlüsseln"));
      btnpw->setAccessibleDescription(
          QStringLiteral("Verschlüsselt jede Zeile des Textes mit Algorithmus und Passwort (Strg+Eingabe)"));
      break;
    case kMethodDecode:
      btnpw->setAccessibleName(QStringLiteral("Entschlüsseln"));
      btnpw->setAccessibleDescription(
          QStringLiteral("Entschlüsselt den Text mit Algorithmus und Passwort (Strg+Eingabe)"));
      break;
    default:
      btnpw->setAccessibleName(QStringLiteral("Ausführen"));
      btnpw->setAccessibleDescription(QStringLiteral("Zuerst Methode und Algorithmus wählen"));
  }
}

void TForm1::FormCreate() {
  lblversion->setText(FromUtf8(kVersionText));
  lblversion->adjustSize();
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

void TForm1::ShowMessage(const QString& text) {
  if (run_) run_->Close();
  dialogs_->MessageBox(this, QCoreApplication::applicationName(), text);
}

bool TForm1::AskQuestion(const QString& text) {
  if (run_) run_->Close();
  return dialogs_->Question(this, QCoreApplication::applicationName(), text);
}

template <class Body>
void TForm1::Guarded(Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ShowMessage(QString::fromUtf8(e.what()));
  }
}

// ---------------------------------------------------------------------------
// The steps and their undo
// ---------------------------------------------------------------------------

void TForm1::DisposeLater(std::function<void()> dispose) {
  // Those done before are joined now; the rest when the window goes.
  std::erase_if(disposals_, [](TDisposal& d) {
    if (!d.Done->load()) return false;
    d.Thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  disposals_.push_back({std::thread([dispose = std::move(dispose), done]() mutable {
                          dispose();
                          dispose = nullptr;
                          *done = true;
                        }),
                        done});
}

void TForm1::DisposeLater(TMemoText text) {
  if (text.Bytes.Size() < TTextBuffer::kChunkBytes) return;  // wiped here at once
  auto held = std::make_shared<TMemoText>(std::move(text));
  DisposeLater([held] { *held = TMemoText(); });
}

void TForm1::ReplaceText(TTextBuffer next) {
  PushStep(Memo1->TakeText());
  TMemoText text;
  text.Bytes = std::move(next);
  Memo1->SetText(std::move(text));
}

void TForm1::PushStep(TMemoText before) {
  before.Redo.clear();
  steps_.push_back(std::move(before));
  Memo1->SetStepUndoAvailable(true);
}

void TForm1::BeginStep() {
  edtpw->SetUndoToText(false);
}

// ---------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------

void TForm1::rgmethodeClick() {
  btnpw->setText(FromUtf8(rgmethode->ItemIndex() == kMethodEncode ? kEncodeCaption : kDecodeCaption));
  rgalgo->setEnabled(true);
  SetActionAccessibleTexts();
}

void TForm1::rgalgoClick() {
  btnpw->setEnabled(true);
}

void TForm1::btnpwClick() {
  if (running_) return;
  Guarded([this] {
    static const QString kUnchanged = QStringLiteral("Es wurde nichts verändert.");
    const int method = rgmethode->ItemIndex();
    const QString typed = edtpw->text();
    TUnmappable where;
    std::optional<std::string> pass =
        Utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(typed.utf16()), typed.size()), &where);
    if (!pass) {
      // The position, counted in characters; a passphrase is never shown.
      const QString head = typed.left(static_cast<qsizetype>(where.Offset));
      ShowMessage(QStringLiteral("Das Passwort enthält an Stelle %1 ein Zeichen, das Windows-1252 nicht darstellen "
                                 "kann. %2")
                      .arg(head.toUcs4().size() + 1)
                      .arg(kUnchanged));
      return;
    }
    // A copy that wipes itself when the run ends; the converted bytes are
    // wiped at once.
    TSecret passphrase;
    passphrase.Assign(*pass);

    // The checks of the action run here, so their message boxes come before
    // the work starts: a build whose known-answer tests fail does not run,
    // and encoding without a passphrase is announced.
    const int algorithm = rgalgo->ItemIndex();
    TMessageBoxSink sink([this](const QString& message) { ShowMessage(message); });
    const TAction action(method, algorithm, passphrase.View(), btnpw->text().toStdString(), sink);
    if (!action.Ready()) return;
    // A weak passphrase is named before encrypting with it; the empty one has
    // had its own message.
    if (method == kMethodEncode && passphrase.Size() > 0) {
      const TStrengthEstimate estimate = EstimateStrength(passphrase.View());
      if (estimate.Weak() && !AskQuestion(QString::fromUtf8(WeakPassphraseQuestion(estimate)))) return;
    }

    TLongRun run(*this, QStringLiteral("Der Text wird %1 …")
                            .arg(method == kMethodEncode ? QStringLiteral("verschlüsselt")
                                                         : QStringLiteral("entschlüsselt")));
    BeginStep();
    // The run reads the text box's text (which takes no input meanwhile) and
    // writes a new text; the text box takes it once it is complete, and
    // nothing changes when the run fails (the error is shown) or is cancelled.
    const TTextBuffer& before = Memo1->Text();
    TTextBuffer result;
    TPlausibility judgement;
    const bool ran = run.Worker([&](const TRunControl& control) {
      const unsigned jobs = HardwareJobs();
      const TChunkLimits limits = ChunkLimitsFor(jobs);
      TBufferSource source(before, control.Cancelled, [&](std::size_t done) { control.Progress(done, before.Size()); });
      TTextReader reader(source, limits);
      TBufferSink out(result);
      const std::unique_ptr<TLineCoder> coder = action.Coder(&component_, 1);
      if (action.Method() == kMethodEncode) {
        EncodeStream(reader, *coder, action.Algorithm(), out, jobs, limits);
      } else {
        judgement = DecodeStream(reader, *coder, out, jobs, limits);
      }
    });
    if (!ran) {
      DisposeLater(TMemoText{std::move(result), {}, {}});
      return;
    }
    ReplaceText(std::move(result));
    if (method == kMethodDecode && !judgement.Plausible()) {
      run.Close();
      ShowMessage(FromUtf8(kMsgImplausibleText) + FromUtf8(kMsgUndoHint));
      // The hint holds wherever the focus is, the passphrase field included.
      edtpw->SetUndoToText(true);
    }
  });
}

void TForm1::UndoText() {
  if (running_) return;
  if (Memo1->IsUndoAvailable()) {
    Memo1->Undo();
    return;
  }
  if (steps_.empty()) return;
  // The text before the step comes back whole, with its typing to undo next.
  BeginStep();
  DisposeLater(Memo1->TakeText());
  Memo1->SetText(std::move(steps_.back()));
  steps_.pop_back();
  Memo1->SetStepUndoAvailable(!steps_.empty());
}

// ---------------------------------------------------------------------------
// Long runs
// ---------------------------------------------------------------------------

TForm1::TLongRun::TLongRun(TForm1& form, QString label)
    : form_(form), label_(std::move(label)), busy_(form.running_, true), outer_(form.run_) {
  form_.run_ = this;
  // The worker may read the text box's text: nothing may change it meanwhile.
  form_.Memo1->SetBusy(true);
  clock_.start();
}

TForm1::TLongRun::~TLongRun() {
  Close();
  form_.run_ = outer_;
  form_.Memo1->SetBusy(outer_ != nullptr);
}

void TForm1::TLongRun::Close() {
  if (!dialog_) return;
  QObject::disconnect(dialog_.get(), nullptr, &relay_, nullptr);  // closing it now cancels nothing
  dialog_.reset();
}

void TForm1::TLongRun::Cancel() {
  cancelled_ = true;
  Wake();
}

void TForm1::TLongRun::Wake() {
  wokenByRun_ = true;
  if (loop_) loop_->quit();
}

void TForm1::TLongRun::SetFraction(double fraction) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  if (dialog_) dialog_->setValue(static_cast<int>(fraction_ * kProgressSteps));
}

bool TForm1::TLongRun::DialogUp() const {
  return dialog_ && dialog_->isVisible();
}

void TForm1::TLongRun::ShowDialogIfDue() {
  if (dialog_ || cancelled_ || clock_.elapsed() < form_.progressDelayMs_) return;
  dialog_ = std::make_unique<QProgressDialog>(label_, QStringLiteral("Abbrechen"), 0, kProgressSteps, &form_);
  QProgressDialog& progress = *dialog_;
  progress.setObjectName(QStringLiteral("ProgressDialog"));
  progress.setWindowTitle(QCoreApplication::applicationName());
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.setMinimumDuration(0);
  // The cancel button, Escape and closing the dialog all cancel.
  connect(&progress, &QProgressDialog::canceled, &relay_, [this] { Cancel(); });
  connect(&progress, &QDialog::finished, &relay_, [this] { Cancel(); });
  progress.show();
  SetFraction(fraction_);
  emit form_.ProgressShown(&progress);
}

bool TForm1::TLongRun::Wait(QEventLoop::ProcessEventsFlags flags) {
  QEventLoop loop;
  loop_ = &loop;
  wokenByRun_ = false;
  loop.exec(flags);
  loop_ = nullptr;
  return wokenByRun_;
}

bool TForm1::TLongRun::Worker(const std::function<void(const TRunControl&)>& work) {
  std::exception_ptr failure;
  bool finished = false;  // read and written on this thread only
  // The worker's reports are queued calls on this object; those still pending
  // when it goes are dropped with it. A report is sent only when the bar moves
  // on. Several threads report, and a report may arrive after a later one: the
  // bar only ever moves forward, and stands still once the run is cancelled.
  QObject relay;
  std::atomic<int> reported{-1};
  TRunControl control;
  control.Progress = [&](std::size_t done, std::size_t total) {
    if (total == 0) return;
    const double fraction = static_cast<double>(done) / static_cast<double>(total);
    const int step = static_cast<int>(fraction * kProgressSteps);
    int before = reported.load();
    do {
      if (step <= before) return;
    } while (!reported.compare_exchange_weak(before, step));
    QMetaObject::invokeMethod(
        &relay,
        [this, fraction] {
          if (!cancelled_) SetFraction(std::max(fraction, fraction_));
        },
        Qt::QueuedConnection);
  };
  control.Cancelled = [this] { return cancelled_.load(); };

  std::thread worker([&] {
    try {
      work(control);
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(
        &relay,
        [&] {
          finished = true;
          Wake();
        },
        Qt::QueuedConnection);
  });
  // Whatever leaves this function, the worker has stopped first.
  struct TJoin {
    std::thread& Worker;
    std::atomic<bool>& Cancelled;
    ~TJoin() {
      if (!Worker.joinable()) return;
      Cancelled = true;
      Worker.join();
    }
  } join{worker, cancelled_};

  // Until the dialog shows, the window is painted but takes no input: the
  // input waits for the end of the run, as it would behind a busy handler.
  // Then the modal dialog is the only window that takes input.
  while (!finished && !cancelled_) {
    QTimer due;
    if (!dialog_) {
      due.setSingleShot(true);
      connect(&due, &QTimer::timeout, &relay, [this] { Wake(); });
      due.start(static_cast<int>(std::max<qint64>(0, form_.progressDelayMs_ - clock_.elapsed())));
    }
    if (!Wait(DialogUp() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents)) cancelled_ = true;  // the application ends
    ShowDialogIfDue();
  }
  if (!finished) Wait(QEventLoop::ExcludeUserInputEvents);  // returns at once when the application is ending
  worker.join();

  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const ERunCancelled&) {
      return false;
    }
  }
  return !cancelled_;
}

void TForm1::sbcheckClick() {
  Guarded([this] {
    // Only line 0 is read, and no more of it than a tag line can hold.
    const TTextBuffer& text = Memo1->Text();
    int algorithm = kNoAlgorithm;
    if (text.LineEnd(0) <= kTagLineChars) {
      TSecret first;
      std::array<char, kTagLineChars> line;
      first.Append(std::string_view(line.data(), text.CopyOut(0, line.data(), text.LineEnd(0))));
      SecureZero(line.data(), line.size());
      algorithm = IdentifyAlgorithm(TMemoryDocument::FromText(std::string(first.View())));
    }
    if (algorithm == kNoAlgorithm) {
      ShowMessage(FromUtf8(kMsgUnknownAlgorithm));
      return;
    }
    rgalgo->SetItemIndex(algorithm);
    rgmethode->SetItemIndex(rgmethode->ItemCount() - 1);
  });
}

void TForm1::sbclearClick() {
  if (running_ || Memo1->Text().Empty()) return;
  BeginStep();
  ReplaceText(TTextBuffer());
}

void TForm1::sbopenClick() {
  if (running_) return;
  Guarded([this] {
    if (Execute(*OpenDialog1, *dialogs_, this)) OpenFile(OpenDialog1->FileName);
  });
}

void TForm1::OpenArgument(const QString& path) {
  if (!running_) Guarded([&] { OpenFile(path); });
}

void TForm1::OpenFile(const QString& path) {
  const std::filesystem::path file(QFile::encodeName(path).toStdString());
  TLongRun run(*this, QStringLiteral("Die Datei wird geöffnet …"));
  BeginStep();
  TTextBuffer text;
  std::optional<TFileRefusal> refusal;
  const bool read = run.Worker([&](const TRunControl& control) {
    refusal = ReadTextFile(file, text, control.Cancelled, control.Progress);
  });
  if (!read || refusal) DisposeLater(TMemoText{std::move(text), {}, {}});
  if (!read) return;
  static const QString kKept = QStringLiteral("Der Text im Eingabefenster bleibt unverändert.");
  if (refusal) {
    run.Close();
    if (refusal->Nul) {
      ShowMessage(QStringLiteral("Die Datei „%1“ enthält ein NUL-Byte (an Stelle %2) und ist keine Textdatei. %3")
                      .arg(path)
                      .arg(refusal->Offset)
                      .arg(kKept));
    } else {
      ShowMessage(QStringLiteral("Die Datei „%1“ enthält in Zeile %2 das Zeichen %3, das Windows-1252 nicht "
                                 "darstellen kann. %4")
                      .arg(path)
                      .arg(refusal->Line)
                      .arg(NameOf(refusal->Character), kKept));
    }
    return;
  }
  ReplaceText(std::move(text));
}

void TForm1::sbcloseClick() {
  if (running_) return;
  Guarded([this] {
    if (!Execute(*SaveDialog1, *dialogs_, this)) return;
    const std::filesystem::path file(QFile::encodeName(SaveDialog1->FileName).toStdString());
    TLongRun run(*this, QStringLiteral("Die Datei wird gespeichert …"));
    // Cancelled before the end, the temporary file goes and the old file stays whole.
    run.Worker([&](const TRunControl& control) {
      WriteTextFile(file, Memo1->Text(), control.Cancelled, control.Progress);
    });
  });
}

void TForm1::rgcolorClick() {
  const QColor color = rgcolor->ItemIndex() == 0 ? kColorWhite : kColorLime;
  for (QWidget* control : std::initializer_list<QWidget*>{btnpw, edtpw, lblversion, rgalgo, rgcolor, rgmethode, sbcheck,
                                                          sbclear, sbclose, sbinfo, sbopen, sbquit})
    SetFontColor(control, color);
}

void TForm1::sbinfoClick() {
  if (Form2) Form2->exec();
}

void TForm1::sbquitClick() {
  Quit();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // However the window is closed, the program ends, as with -q-u-i-t-.
  event->accept();
  Quit();
}

void TForm1::showEvent(QShowEvent* event) {
  // QWidget adds the system menu to a minimise button; the native window,
  // made by now and not yet mapped, asks for the button alone.
  if (QWindow* window = windowHandle()) window->setFlags(kForm1WindowFlags);
  QWidget::showEvent(event);
}

void TForm1::Quit() {
  // A long run still going stops (a save leaves no temporary file) and its
  // text stays as it was.
  quitting_ = true;
  if (run_) run_->Cancel();
  hide();  // at once, however long a large text takes to free
  QCoreApplication::exit(0);
}

void TForm1::WipeSecrets() noexcept {
  steps_.clear();  // each text wipes its chunks
  Memo1->TakeText();
  Memo1->SetStepUndoAvailable(false);
}

}  // namespace vestrane
