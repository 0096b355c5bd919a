// VSNversion.h - the version text both windows and the command line show.
#pragma once

#include <string_view>

namespace vestrane {

inline constexpr std::string_view kVersionText = "-v.1.5-";

}  // namespace vestrane
