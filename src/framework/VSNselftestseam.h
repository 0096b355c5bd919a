// VSNselftestseam.h - lets a test break the instance that a class's
// RunSelfTest checks, to see the self-test fail. Each self-test hands its
// instance to BreakForSelfTest after every keying (SHA-512: after every
// Start); the hook is null except inside such a test, and then nothing
// happens.
#pragma once

namespace vestrane {

template <class C>
inline void (*SelfTestBreaker)(C& instance) = nullptr;

template <class C>
inline void BreakForSelfTest(C& instance) {
  if (SelfTestBreaker<C> != nullptr) SelfTestBreaker<C>(instance);
}

}  // namespace vestrane
