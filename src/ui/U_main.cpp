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
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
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
#include "engine/VSNtextfile.h"
#include "engine/VSNversion.h"
#include "engine/strength/VSNstrength.h"
#include "framework/VSNsecret.h"
#include "framework/VSNwipe.h"
#include "ui/VSNfonts.h"
#include "ui/VSNpictures.h"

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

// The text box takes a long text in pieces of about this many characters, so
// that the pieces already taken can be freed and the window painted between them.
constexpr qsizetype kMemoPieceChars = qsizetype{1} << 20;
// Opening: the part of the progress bar for reading the file; the text box
// taking the text is the rest.
constexpr double kReadShare = 0.3;

// Reads a file as the text box's text, in pieces of at least kMemoPieceChars
// characters (the last one shorter): Windows-1252 to UTF-16, and CR LF, a
// lone CR and a lone LF each a "\n". When the file holds a NUL byte, reading
// stops there and its offset is returned.
std::optional<std::size_t> ReadMemoPieces(const std::filesystem::path& path, const TRunControl& control,
                                          std::deque<QString>& pieces) {
  TFileReader file(path);
  const std::size_t total = file.SizeHint();
  std::vector<char> buffer(std::size_t{1} << 20);
  QString piece;
  bool afterCr = false;
  std::size_t done = 0;
  while (const std::size_t n = file.Read(buffer.data(), buffer.size())) {
    if (control.Cancelled && control.Cancelled()) throw ERunCancelled();
    const qsizetype start = piece.size();
    piece.resize(start + static_cast<qsizetype>(n));
    QChar* out = piece.data() + start;
    for (std::size_t i = 0; i < n; ++i) {
      const auto byte = static_cast<std::uint8_t>(buffer[i]);
      if (byte == 0) return done + i;
      if (byte == '\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = byte == '\r';
      *out++ = byte == '\r' || byte == '\n' ? QChar(u'\n') : QChar(static_cast<char16_t>(Cp1252ToUnicode(byte)));
    }
    piece.truncate(out - piece.constData());
    done += n;
    if (piece.size() >= kMemoPieceChars) pieces.push_back(std::exchange(piece, QString()));
    if (control.Progress && total > 0) control.Progress(std::min(done, total), total);
  }
  if (!piece.isEmpty()) pieces.push_back(std::move(piece));
  return std::nullopt;
}

// Saves doc as FileBytesOf gives it, piece by piece, into a temporary file
// that replaces path once it is complete; cancelled or failed before that,
// the temporary file goes and an existing file stays whole.
void WriteDocumentPieces(const std::filesystem::path& path, const TMemoryDocument& doc, const TRunControl& control) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  TAtomicFile file(path);
  std::string buffer;
  buffer.reserve(kPiece + 2);
  const std::size_t count = doc.Count();
  auto flush = [&](std::size_t done) {
    if (control.Cancelled && control.Cancelled()) throw ERunCancelled();
    file.Write(buffer);
    buffer.clear();
    if (control.Progress) control.Progress(done, count);
  };
  for (std::size_t i = 0; i < count; ++i) {
    buffer.append(doc.Line(i));
    if (i + 1 < count || doc.EndsWithBreak()) buffer.append("\r\n");
    if (buffer.size() >= kPiece) flush(i + 1);
  }
  flush(count);
  file.Commit();
}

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
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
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

TForm1::~TForm1() = default;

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
  auto radioGroup = [&](const char* name, const char* caption, QStringList items, int left, int top, int width,
                        int height) {
    auto* group = new TRadioGroup(FromUtf8(caption), items, this);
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
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setTabChangesFocus(true);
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
  dialogs_->MessageBox(this, QCoreApplication::applicationName(), text);
}

bool TForm1::AskQuestion(const QString& text) {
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

QString TForm1::MemoText() const {
  QString text = Memo1->document()->toRawText();
  // Blocks are separated by U+2029; Shift+Enter puts in a U+2028.
  for (QChar& ch : text)
    if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator) ch = u'\n';
  return text;
}

std::optional<std::string> TForm1::MemoBytes(const QString& refusal) {
  const QString text = MemoText();
  TUnmappable where;
  std::optional<std::string> bytes =
      Utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()), &where);
  if (!bytes) {
    const auto offset = static_cast<qsizetype>(where.Offset);
    const qsizetype line = std::count(text.cbegin(), text.cbegin() + offset, u'\n') + 1;
    ShowMessage(
        QStringLiteral("Der Text enthält in Zeile %1 das Zeichen %2, das Windows-1252 nicht darstellen kann. %3")
            .arg(line)
            .arg(NameOf(where.Character), refusal));
  }
  return bytes;
}

void TForm1::SetMemoDocument(const TMemoryDocument& doc) {
  // The same text again changes nothing (no undo step); a cheap length test first.
  std::size_t length = doc.Count() > 0 ? doc.Count() - (doc.EndsWithBreak() ? 0 : 1) : 0;
  for (std::size_t i = 0; i < doc.Count(); ++i) length += doc.Line(i).size();
  if (static_cast<qsizetype>(length) + 1 == Memo1->document()->characterCount()) {
    QString text = QString::fromStdU16String(Cp1252ToUtf16(doc.ToText()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text == MemoText()) return;
  }
  // Converted in pieces of lines, each freed once the text box holds it.
  std::size_t next = 0;
  ReplaceMemoText(
      [&](QString& piece) {
        if (next >= doc.Count()) return false;
        piece.clear();
        while (next < doc.Count() && piece.size() < kMemoPieceChars) {
          const std::u16string wide = Cp1252ToUtf16(doc.Line(next));
          piece.append(reinterpret_cast<const QChar*>(wide.data()), static_cast<qsizetype>(wide.size()));
          ++next;
          if (next < doc.Count() || doc.EndsWithBreak()) piece.append(u'\n');
        }
        return true;
      },
      nullptr);
}

bool TForm1::ReplaceMemoText(const std::function<bool(QString&)>& next, TLongRun* run) {
  QTextDocument* document = Memo1->document();
  // The text box is not painted while its text is half replaced.
  Memo1->setUpdatesEnabled(false);
  // One edit block: Ctrl+Z brings the whole previous text back. The new text
  // goes in front of the old one, which is then removed, so that undoing the
  // step ends with the cursor, and the view, at the start.
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  QString piece;
  bool cancelled = false;
  while (next(piece)) {
    cursor.insertText(piece);
    piece = QString();
    if (run && !run->Between(run->Fraction())) {
      cancelled = true;
      break;
    }
  }
  if (!cancelled) {
    const int end = cursor.position();
    cursor.insertText(QStringLiteral("\n"));  // ends the new text's last line before the old first one
    cursor.setPosition(end);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  cursor.endEditBlock();
  if (cancelled) {
    // Taken back whole, and no redo step is left of it.
    document->undo();
    document->clearUndoRedoStacks(QTextDocument::RedoStack);
  } else {
    Memo1->moveCursor(QTextCursor::Start);
  }
  Memo1->setUpdatesEnabled(true);
  return !cancelled;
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
    // Every character is checked before anything changes.
    std::optional<std::string> text = MemoBytes(kUnchanged);
    if (!text) return;
    const QString typed = edtpw->text();
    TUnmappable where;
    std::optional<std::string> pass =
        Utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(typed.utf16()), typed.size()), &where);
    if (!pass) {
      ShowMessage(QStringLiteral("Das Passwort enthält das Zeichen %1, das Windows-1252 nicht darstellen kann. %2")
                      .arg(NameOf(where.Character), kUnchanged));
      return;
    }
    // A copy that wipes itself when the run ends; the converted bytes are
    // wiped at once.
    TSecret passphrase;
    passphrase.Assign(*pass);

    // The checks of the action run here, so their message boxes come before
    // the work starts: a build whose known-answer tests fail does not run,
    // and encoding without a passphrase is announced.
    const int method = rgmethode->ItemIndex();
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

    // The run works on a copy; the text changes in one step when it is
    // complete, and not at all when it fails (the error is shown) or is cancelled.
    TMemoryDocument doc = TMemoryDocument::FromText(*text);
    if (!RunInWorker(doc, action)) return;
    SetMemoDocument(doc);
    if (method == kMethodDecode && !PlausibleText(doc))
      ShowMessage(FromUtf8(kMsgImplausibleText) + FromUtf8(kMsgUndoHint));
  });
}

bool TForm1::RunInWorker(TMemoryDocument& doc, const TAction& action) {
  TLongRun run(*this, QStringLiteral("Der Text wird %1 …")
                          .arg(action.Method() == kMethodEncode ? QStringLiteral("verschlüsselt")
                                                                : QStringLiteral("entschlüsselt")));
  return run.Worker([&](const TRunControl& control) { action.Run(doc, &component_, control); });
}

// ---------------------------------------------------------------------------
// Long runs
// ---------------------------------------------------------------------------

TForm1::TLongRun::TLongRun(TForm1& form, QString label)
    : form_(form), label_(std::move(label)), busy_(form.running_, true) {
  clock_.start();
}

TForm1::TLongRun::~TLongRun() {
  Close();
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

bool TForm1::TLongRun::Worker(const std::function<void(const TRunControl&)>& work, double from, double to) {
  std::exception_ptr failure;
  bool finished = false;  // read and written on this thread only
  // The worker's reports are queued calls on this object; those still pending
  // when it goes are dropped with it.
  QObject relay;
  TRunControl control;
  control.Progress = [&, from, to](std::size_t done, std::size_t total) {
    QMetaObject::invokeMethod(
        &relay,
        [this, done, total, from, to] {
          if (total > 0) SetFraction(from + (to - from) * static_cast<double>(done) / static_cast<double>(total));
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
    if (!Wait(dialog_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents)) cancelled_ = true;  // the application ends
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

bool TForm1::TLongRun::Between(double fraction) {
  SetFraction(fraction);
  ShowDialogIfDue();
  QCoreApplication::processEvents(dialog_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  return !cancelled_;
}

void TForm1::sbcheckClick() {
  Guarded([this] {
    // Only line 0 is read; a line with characters Windows-1252 lacks is no tag line.
    const QString text = MemoText();
    const QString first = text.left(text.indexOf(u'\n'));
    std::optional<std::string> bytes =
        Utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(first.utf16()), first.size()));
    const int algorithm = bytes ? IdentifyAlgorithm(TMemoryDocument::FromText(*bytes)) : kNoAlgorithm;
    if (algorithm == kNoAlgorithm) {
      ShowMessage(FromUtf8(kMsgUnknownAlgorithm));
      return;
    }
    rgalgo->SetItemIndex(algorithm);
    rgmethode->SetItemIndex(rgmethode->ItemCount() - 1);
  });
}

void TForm1::sbclearClick() {
  Guarded([this] { SetMemoDocument(TMemoryDocument()); });
}

void TForm1::sbopenClick() {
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
  std::deque<QString> pieces;
  std::optional<std::size_t> nul;
  // Reading takes the first part of the bar, the text box the rest.
  if (!run.Worker([&](const TRunControl& control) { nul = ReadMemoPieces(file, control, pieces); }, 0.0,
                  kReadShare))
    return;
  if (nul) {
    pieces.clear();
    run.Close();
    ShowMessage(QStringLiteral("Die Datei „%1“ enthält ein NUL-Byte (an Stelle %2) und ist keine Textdatei. "
                               "Der Text im Eingabefenster bleibt unverändert.")
                    .arg(path)
                    .arg(*nul));
    return;
  }
  const std::size_t count = pieces.size();
  ReplaceMemoText(
      [&](QString& piece) {
        if (pieces.empty()) return false;
        piece = std::move(pieces.front());
        pieces.pop_front();
        run.SetFraction(kReadShare + (1.0 - kReadShare) * static_cast<double>(count - pieces.size()) /
                                         static_cast<double>(count));
        return true;
      },
      &run);
}

void TForm1::sbcloseClick() {
  Guarded([this] {
    // A text that cannot be saved is refused before a name is asked for.
    std::optional<std::string> text = MemoBytes(QStringLiteral("Der Text wurde nicht gespeichert."));
    if (!text) return;
    if (!Execute(*SaveDialog1, *dialogs_, this)) return;
    const std::filesystem::path file(QFile::encodeName(SaveDialog1->FileName).toStdString());
    TLongRun run(*this, QStringLiteral("Die Datei wird gespeichert …"));
    // Cancelled before the end, the temporary file goes and the old file stays whole.
    run.Worker([&](const TRunControl& control) {
      const TMemoryDocument doc = TMemoryDocument::FromText(*text);
      *text = std::string();
      WriteDocumentPieces(file, doc, control);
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
  hide();  // at once, however long a large text takes to free
  QCoreApplication::exit(0);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // However the window is closed, the program ends.
  event->accept();
  QCoreApplication::exit(0);
}

}  // namespace vestrane
