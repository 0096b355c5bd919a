// U_info.h - the info window: the version, the product name, a credit line
// and four pages (change log, algorithm notes, licence, developer picture).
// Created hidden once at start-up and shown modally from the main window; it
// is only ever hidden, so it keeps its page and scroll positions.
#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QWidget;

namespace vestrane {

// Client size of the info window: the page control and the close button keep
// a margin of 8 pixels to the right and bottom edges, as to the left.
inline constexpr int kForm2ClientWidth = 409;
inline constexpr int kForm2ClientHeight = 336;

inline constexpr int kDeveloperPictureWidth = 169, kDeveloperPictureHeight = 185;

// The picture of the "Entwickler" page, drawn in code: a developer at a
// laptop, green on black.
QPixmap DeveloperPicture();

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

 public slots:
  void FormCreate();
  void SpeedButton1Click();

 private:
  void CreateControls();

  QToolButton* SpeedButton1 = nullptr;
  QLabel* lblversion = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QWidget* TabSheet3 = nullptr;
  QWidget* TabSheet4 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPlainTextEdit* Memo3 = nullptr;
  QLabel* Image1 = nullptr;
};

}  // namespace vestrane
