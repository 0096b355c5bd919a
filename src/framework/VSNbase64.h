// VSNbase64.h - Base64 (RFC 4648 alphabet, with padding) and the lenient
// decoder that gives a line its text form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vestrane {

// Encodes size bytes; out holds 4 * ceil(size / 3) characters. Returns that count.
std::uint32_t Base64EncodeBuffer(const void* in, void* out, std::uint32_t size) noexcept;
// Decodes size characters; out holds 3 * (size / 4) bytes. Never rejects input;
// returns the number of bytes written.
std::uint32_t Base64DecodeBuffer(const void* in, void* out, std::uint32_t size) noexcept;

std::string Base64EncodeText(std::string_view text);
std::string Base64DecodeText(std::string_view text);
// Base64DecodeText of text, written over text itself (a group's bytes never
// reach past its own characters), so no memory is allocated.
void Base64DecodeInPlace(std::string& text) noexcept;

// The same over raw memory of any size: encoding writes
// Base64EncodedLength(size) characters to out; decoding works in place and
// returns the number of bytes the text decoded to.
std::size_t Base64EncodeTo(const void* in, std::size_t size, char* out) noexcept;
std::size_t Base64DecodeInPlace(char* text, std::size_t size) noexcept;
// The same from text into out (Base64DecodedMaxLength(size) bytes of room),
// which is text itself or does not overlap it.
std::size_t Base64DecodeTo(const char* text, std::size_t size, void* out) noexcept;

// One place of a group of four as the lenient decoder keeps it from group to
// group: a character of the alphabet as its value 0..63, "=" as
// kBase64PadValue; any other character leaves the place as it was.
inline constexpr std::uint8_t kBase64PadValue = 255;
// The value of c, or -1 for a character the decoder passes over.
int Base64ValueOf(char c) noexcept;
// The character of a value 0..63 or kBase64PadValue.
char Base64CharOf(std::uint8_t value) noexcept;

// The code decoding takes now for plain Base64, as the processor and
// RestrictCpuFeatures allow: "avx512", "avx2" or "portable". The decoder
// asks the same, so the name is the path taken.
std::string_view Base64DecoderPath() noexcept;
// The same for encoding; the AVX2 code encodes lines of 24 bytes or more,
// the portable one the shorter ones.
std::string_view Base64EncoderPath() noexcept;

// Length helpers for callers that size their own buffers.
constexpr std::size_t Base64EncodedLength(std::size_t bytes) noexcept { return 4 * ((bytes + 2) / 3); }
constexpr std::size_t Base64DecodedMaxLength(std::size_t chars) noexcept { return 3 * (chars / 4); }

}  // namespace vestrane
