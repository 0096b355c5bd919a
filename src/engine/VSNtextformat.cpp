// VSNtextformat.cpp - line ends and the control-byte rule.
#include "engine/VSNtextformat.h"

#include <cstring>

namespace vestrane {
namespace {

const char* FindLast(const char* begin, const char* end, char c) {
  return begin < end ? static_cast<const char*>(::memrchr(begin, c, static_cast<std::size_t>(end - begin)))
                     : nullptr;
}

}  // namespace

std::size_t LastLineEnd(std::string_view bytes, std::size_t from) {
  const char* const data = bytes.data();
  const char* const end = data + bytes.size();
  const char* const lf = FindLast(data + from, end, '\n');
  const char* const crFrom = lf != nullptr ? lf + 1 : data + from;
  const char* const cr = end > crFrom ? FindLast(crFrom, end - 1, '\r') : nullptr;
  if (cr != nullptr) return static_cast<std::size_t>(cr + 1 - data);
  if (lf != nullptr) return static_cast<std::size_t>(lf + 1 - data);
  return 0;
}

}  // namespace vestrane
