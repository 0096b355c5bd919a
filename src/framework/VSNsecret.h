// VSNsecret.h - a byte string for passphrases that is wiped, its whole
// capacity, when it is destroyed or cleared, and never leaves an unwiped copy
// behind when it grows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/VSNsecretmemory.h"
#include "framework/VSNwipe.h"

namespace vestrane {

class TSecret {
 public:
  TSecret() { bytes_.reserve(kInitialCapacity); }
  explicit TSecret(std::string_view bytes) : TSecret() { Append(bytes); }
  ~TSecret() { Wipe(); }
  TSecret(const TSecret&) = delete;
  TSecret& operator=(const TSecret&) = delete;

  std::string_view View() const noexcept { return bytes_; }
  std::size_t Size() const noexcept { return bytes_.size(); }
  bool operator==(const TSecret& other) const noexcept { return bytes_ == other.bytes_; }

  void Push(char c) {
    Reserve(bytes_.size() + 1);
    bytes_.push_back(c);
  }
  void Append(std::string_view bytes) {
    Reserve(bytes_.size() + bytes.size());
    bytes_.append(bytes);
  }
  // Keeps the first size bytes and wipes the rest.
  void Truncate(std::size_t size) noexcept {
    if (size >= bytes_.size()) return;
    SecureZero(bytes_.data() + size, bytes_.size() - size);
    bytes_.resize(size);
  }
  // Takes the bytes of other and wipes other's buffer.
  void Assign(std::string& other) {
    Truncate(0);
    Append(other);
    SecureZero(other.data(), other.capacity());
    other.clear();
  }
  void Wipe() noexcept {
    SecureZero(bytes_.data(), bytes_.capacity());
    bytes_.clear();
  }

 private:
  static constexpr std::size_t kInitialCapacity = 256;

  // Grows into a new buffer and wipes the old one (std::string would free it unwiped).
  void Reserve(std::size_t size) {
    if (size <= bytes_.capacity()) return;
    TBytes larger;
    larger.reserve(size < 2 * bytes_.capacity() ? 2 * bytes_.capacity() : size);
    larger.append(bytes_);
    Wipe();
    bytes_.swap(larger);
  }

  // In memory kept out of core dumps and locked against swapping.
  using TBytes = std::basic_string<char, std::char_traits<char>, TSecretAllocator<char>>;
  TBytes bytes_;
};

}  // namespace vestrane
