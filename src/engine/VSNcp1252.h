// VSNcp1252.h - the Windows-1252 character set, one byte to one character for
// all 256 byte values. The five bytes Windows-1252 leaves undefined (81, 8D,
// 8F, 90, 9D) map to the C1 control characters of the same number, so every
// byte string survives a round trip through Unicode text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestrane {

char32_t Cp1252ToUnicode(std::uint8_t byte) noexcept;
// The byte of a character, or -1 when Windows-1252 has none for it.
int UnicodeToCp1252(char32_t character) noexcept;

// Where a conversion to Windows-1252 stopped: the index of the first code
// unit of the character in the input, and the character (U+FFFD for a
// malformed sequence, which Malformed tells from a U+FFFD in the text).
struct TUnmappable {
  std::size_t Offset = 0;
  char32_t Character = 0;
  bool Malformed = false;
};

// The UTF-8 bytes of one character.
std::string Utf8Of(char32_t character);

std::string Cp1252ToUtf8(std::string_view bytes);
// Appends the UTF-8 form of bytes to out, with each CR LF as LF if crLfAsLf.
void AppendCp1252AsUtf8(std::string_view bytes, std::string& out, bool crLfAsLf = false);
std::u16string Cp1252ToUtf16(std::string_view bytes);

// The bytes of a text, or nothing when it holds a character Windows-1252
// cannot represent (or malformed UTF-8/UTF-16); nothing is ever replaced.
std::optional<std::string> Utf8ToCp1252(std::string_view text, TUnmappable* where = nullptr);
// Converts text that arrives in pieces: writes the bytes of its whole
// characters to out (room for text.size() bytes) and returns how many; an
// unfinished character at the end of text is left, and used tells where it
// begins. Stops at a character Windows-1252 cannot represent, or at malformed
// UTF-8, and returns nothing (where then says which, used where it begins).
std::optional<std::size_t> Utf8PieceToCp1252(std::string_view text, char* out, std::size_t& used,
                                             TUnmappable* where = nullptr);
std::optional<std::string> Utf16ToCp1252(std::u16string_view text, TUnmappable* where = nullptr);

// "U+20AC" for a character, for messages.
std::string CodePointName(char32_t character);

}  // namespace vestrane
