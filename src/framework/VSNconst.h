// VSNconst.h - the identifiers of the algorithms.
#pragma once

namespace vestrane {

inline constexpr int kIdBlowfish = 5;
inline constexpr int kIdTwofish = 6;
inline constexpr int kIdRijndael = 9;
inline constexpr int kIdMars = 13;
inline constexpr int kIdSerpent = 26;
inline constexpr int kIdSha512 = 30;

}  // namespace vestrane
