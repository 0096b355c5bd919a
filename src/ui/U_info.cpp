// U_info.cpp - the info window.
#include "ui/U_info.h"

namespace vestrane {

TForm2::TForm2(QWidget* parent) : QDialog(parent) { setObjectName("Form2"); }

}  // namespace vestrane
