// Owner lists of components.
#include <gtest/gtest.h>

#include "framework/VSNcomponent.h"

using vestrane::TComponent;

namespace {

// Counts destructions through a shared counter.
class Probe : public TComponent {
 public:
  Probe(TComponent* owner, int& destroyed) : TComponent(owner), destroyed_(destroyed) {}
  ~Probe() override { ++destroyed_; }

 private:
  // Held by reference, so the counter must outlive every probe; both tests declare it before the
  // owner for that reason.
  int& destroyed_;
};

}  // namespace

TEST(Component, OwnerDestroysWhatItStillOwns) {
  int destroyed = 0;
  auto* owner = new TComponent(nullptr);
  auto* a = new Probe(owner, destroyed);
  new Probe(owner, destroyed);
  new Probe(a, destroyed);  // owned by a, destroyed through a
  // Only direct components count: the third probe is in a's list, so the answer is 2, not 3.
  EXPECT_EQ(owner->ComponentCount(), 2u);
  EXPECT_EQ(a->Owner(), owner);
  delete owner;
  EXPECT_EQ(destroyed, 3);
}

TEST(Component, ExplicitDestructionLeavesTheOwnersList) {
  int destroyed = 0;
  TComponent owner(nullptr);
  auto* a = new Probe(&owner, destroyed);
  auto* b = new Probe(&owner, destroyed);
  delete a;
  // Deleting a took it out of the list, so b is now at index 0.
  ASSERT_EQ(owner.ComponentCount(), 1u);
  EXPECT_EQ(owner.Components(0), b);
  delete b;
  EXPECT_EQ(owner.ComponentCount(), 0u);
  EXPECT_EQ(destroyed, 2);
}
