// VSNfonts.h - the font of the windows: MS Sans Serif at 8 points (11 pixels).
#pragma once

#include <QFont>
#include <QString>

namespace vestrane {

inline constexpr int kWindowFontPixels = 11;

// The windows' font. Wine's "MS Sans Serif" (package fonts-wine) is loaded
// from its file when present and no screen scales the window; otherwise the
// scalable Liberation Sans, otherwise the default sans serif. Needs a
// QGuiApplication.
QFont WindowFont();

// The family WindowFont() chose.
QString WindowFontFamily();

}  // namespace vestrane
