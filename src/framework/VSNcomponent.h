// VSNcomponent.h - the small component model the cryptographic classes live in:
// components with an owner, and the message-carrying Exception.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

namespace vestrane {

// An exception that carries a message text.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A component is constructed with an owner (or none) and destroyed explicitly
// by its user. An owner destroys the components it still owns when it is
// destroyed itself; a component destroyed explicitly leaves its owner's list.
class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const noexcept { return owner_; }
  std::size_t ComponentCount() const noexcept { return components_.size(); }
  TComponent* Components(std::size_t index) const { return components_.at(index); }

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

}  // namespace vestrane
