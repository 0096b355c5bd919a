// TestUtil.h - small helpers shared by the tests.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hash/VSNsha512.h"

namespace vestrane::testutil {

// Bytes of a hexadecimal string; blanks are skipped.
inline std::vector<std::uint8_t> Hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (char ch : hex) {
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else if (ch == ' ' || ch == '\n' || ch == '\t') continue;
    else throw std::invalid_argument("bad hex digit");
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex length");
  return out;
}

inline std::string ToHex(const void* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::string s;
  for (std::size_t i = 0; i < size; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

inline std::string ToHex(const std::vector<std::uint8_t>& v) { return ToHex(v.data(), v.size()); }
inline std::string ToHex(std::string_view s) { return ToHex(s.data(), s.size()); }

// The SHA-512 digest of the bytes of text.
inline std::vector<std::uint8_t> Sha512Digest(std::string_view text) {
  TVSN_sha512 hash(nullptr);
  std::vector<std::uint8_t> digest(64);
  hash.Start();
  hash.FeedText(text);
  hash.Finish(digest.data());
  return digest;
}

// Runs f and returns the message of the exception type E it throws, or
// "<no exception>".
template <class E, class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return "<no exception>";
}

}  // namespace vestrane::testutil
