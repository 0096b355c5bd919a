// VSNpictures.h - the program's pictures, drawn in code: the logo, the banner
// with the product name and the window icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace vestrane {

inline constexpr int kLogoWidth = 121, kLogoHeight = 97;
inline constexpr int kBannerWidth = 593, kBannerHeight = 97;
inline constexpr int kIconSize = 36;

QPixmap LogoPicture();    // a green padlock on black
QPixmap BannerPicture();  // "Vestrane" in large green letters on black
// The padlock in a size x size square: 36 x 36 for the window, other sizes
// for the desktop icons.
QPixmap IconPicture(int size = kIconSize);
QIcon WindowIcon();

}  // namespace vestrane
