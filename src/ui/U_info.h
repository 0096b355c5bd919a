// U_info.h - the info window: version, credit line and four pages (change
// log, algorithm notes, licence, developer picture).
#pragma once

#include <QDialog>

namespace vestrane {

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);
};

}  // namespace vestrane
