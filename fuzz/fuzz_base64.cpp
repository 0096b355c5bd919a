// fuzz_base64.cpp - the Base64 decoder against a slow decoder written
// straight from its rules, and encoding followed by decoding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "framework/VSNbase64.h"

using namespace vestrane;
using vestrane::fuzz::Check;

namespace {

// The value of one character: 0..63 for the alphabet, 255 for "=", -1 for
// any other character.
int ValueOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return 255;
  return -1;
}

// Groups of four characters; a character outside the alphabet keeps the
// value its position had in the previous group (zero at the start); "=" is
// 255 and ends the group's output.
std::string SlowDecode(std::string_view text) {
  std::string out;
  unsigned x[4] = {0, 0, 0, 0};
  const std::size_t groups = text.size() / 4;
  for (std::size_t g = 0; g < groups; ++g) {
    for (std::size_t k = 0; k < 4; ++k) {
      const int v = ValueOf(static_cast<unsigned char>(text[4 * g + k]));
      if (v >= 0) x[k] = static_cast<unsigned>(v);
    }
    out += static_cast<char>(static_cast<std::uint8_t>((x[0] << 2) | (x[1] >> 4)));
    if (x[2] == 255) continue;
    out += static_cast<char>(static_cast<std::uint8_t>((x[1] << 4) | (x[2] >> 2)));
    if (x[3] == 255) continue;
    out += static_cast<char>(static_cast<std::uint8_t>((x[2] << 6) | x[3]));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string decoded = Base64DecodeText(text);
  Check(decoded.size() <= Base64DecodedMaxLength(size), "decoded more than 3 * (n / 4) bytes");
  Check(decoded == SlowDecode(text), "decoder differs from the rules");

  // The buffer form writes the same bytes and nothing past its count.
  std::string buffer(Base64DecodedMaxLength(size) + 8, '\xA5');
  const std::uint32_t n = Base64DecodeBuffer(data, buffer.data(), static_cast<std::uint32_t>(size));
  Check(n == decoded.size() && buffer.compare(0, n, decoded) == 0, "buffer decoder differs from the text decoder");
  Check(buffer.find_first_not_of('\xA5', n) == std::string::npos, "buffer decoder wrote past its count");

  // Any bytes encode to padded Base64 of 4 * ceil(n / 3) characters that
  // decode back to them.
  const std::string encoded = Base64EncodeText(text);
  Check(encoded.size() == Base64EncodedLength(size), "encoded length is not 4 * ceil(n / 3)");
  Check(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
            std::string::npos,
        "encoder wrote a character outside the alphabet");
  Check(Base64DecodeText(encoded) == text, "encoded bytes do not decode back");
  return 0;
}
