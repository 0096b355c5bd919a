// VSNtextformat.cpp - line ends and the control-byte rule.
#include "engine/VSNtextformat.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "engine/VSNtextformat_avx512.h"
#include "framework/VSNcpu.h"

namespace vestrane {
namespace {

const char* FindLast(const char* begin, const char* end, char c) {
  return begin < end ? static_cast<const char*>(::memrchr(begin, c, static_cast<std::size_t>(end - begin)))
                     : nullptr;
}

}  // namespace

std::size_t ListBreaks(std::string_view piece, std::vector<std::uint32_t>& breaks) {
  if (piece.size() > UINT32_MAX) throw std::length_error("ListBreaks: piece too long");
  if (Avx512TextPathUsable()) return textformat_avx512::ListBreaks(piece, breaks);
  std::size_t n = 0;
  std::uint64_t crBefore = 0;  // bit 0: the byte before the block is a CR
  for (std::size_t group = 0; group < piece.size(); group += textformat_detail::kBreakGroup) {
    textformat_detail::MakeRoomForGroup(breaks, n);
    std::uint32_t* const out = breaks.data();
    const std::size_t groupEnd = std::min(piece.size(), group + textformat_detail::kBreakGroup);
    for (std::size_t at = group; at < groupEnd; at += 64) {
      std::uint64_t cr, lf;
      const std::size_t size = std::min<std::size_t>(64, piece.size() - at);
      if (size == 64) {
        textformat_detail::BreakMasks(piece.data() + at, cr, lf);
      } else {
        char tail[64] = {};  // the last block's bytes in front of zeros, which are no breaks
        std::memcpy(tail, piece.data() + at, size);
        textformat_detail::BreakMasks(tail, cr, lf);
      }
      std::uint64_t bits = textformat_detail::BreakBits(cr, lf, crBefore);
      crBefore = cr >> 63;
      const auto place = [&] {
        return static_cast<std::uint32_t>(at + static_cast<std::size_t>(std::countr_zero(bits)));
      };
      // Four positions whatever their number: those past it are overwritten
      // or lie beyond the result, and the loop ends the same way for every
      // block but those of short lines. (The count goes up as it goes: the
      // processors without POPCNT would call a library function for it.)
      for (int k = 0; k < 4; ++k) {
        out[n] = place();
        n += bits != 0 ? 1 : 0;
        bits &= bits - 1;
      }
      for (; bits != 0; bits &= bits - 1) out[n++] = place();
    }
  }
  return n;
}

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
