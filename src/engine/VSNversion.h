// VSNversion.h - the version text both windows and the command line show.
#pragma once

#include <string_view>

namespace vestrane {

inline constexpr std::string_view kVersionText = "-v.1.5-";
// The same version as a plain number, for the command line's --version.
inline constexpr std::string_view kVersionNumber = "1.5";

}  // namespace vestrane
