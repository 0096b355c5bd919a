// VSNselftest.h - the known-answer tests of SHA-512 and of every cipher, run
// once per process before the first encryption or decryption, so that a broken
// build never writes a text it cannot read again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrane {

struct TSelfTestEntry {
  std::string ClassName;  // "TVSN_sha512", "TVSN_blowfish", ...
  bool Passed;
};

// Runs every class's RunSelfTest (each time it is called).
std::vector<TSelfTestEntry> RunAllSelfTests();

// The result of RunAllSelfTests, computed on the first call only: the empty
// string when all passed, otherwise the German message naming the first class
// that failed.
const std::string& SelfTestFailureOnce();

// Tests make the gate report a failure (a non-empty message) or a pass (an
// empty one) without breaking a class; nullopt returns to the real result.
void OverrideSelfTestFailureForTests(std::optional<std::string> message);

// The message for a failed class.
std::string SelfTestFailureMessage(std::string_view className);

}  // namespace vestrane
