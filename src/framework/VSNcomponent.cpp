// VSNcomponent.cpp - owner lists of components.
#include "framework/VSNcomponent.h"

#include <algorithm>

namespace vestrane {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Destroy what is still owned, newest first. Each child is detached before
  // its destruction so that it does not search this list again.
  while (!components_.empty()) {
    TComponent* child = components_.back();
    components_.pop_back();
    child->owner_ = nullptr;
    delete child;
  }
  if (owner_ != nullptr) {
    auto& siblings = owner_->components_;
    auto it = std::find(siblings.rbegin(), siblings.rend(), this);
    if (it != siblings.rend()) siblings.erase(std::next(it).base());
  }
}

}  // namespace vestrane
