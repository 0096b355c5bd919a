// VSNselftest.cpp - self-tests of the cryptographic classes.
#include "engine/VSNselftest.h"

#include "engine/U_ciphers.h"
#include "hash/VSNsha512.h"

#include <mutex>
#include <optional>

namespace vestrane {

// Collects the pass or fail result of each class into a list and reduces that list to one cached
// message. A message set through the override is looked up first and hides the cached result
// without changing it.
std::vector<TSelfTestEntry> RunAllSelfTests() {
  // SHA-512 comes first, so its failure is the one reported even when a cipher fails too.
  std::vector<TSelfTestEntry> entries = {{"TVSN_sha512", TVSN_sha512::RunSelfTest()}};
  for (const TAlgorithmInfo& info : kAlgorithms) {
    entries.push_back({std::string(info.ClassName), info.CipherClass().RunSelfTest()});
  }
  return entries;
}

std::string SelfTestFailureMessage(std::string_view className) {
  return "Der Selbsttest von " + std::string(className) +
         " ist fehlgeschlagen. Vestrane verschlüsselt und entschlüsselt mit diesem Programm nicht.";
}

namespace {

std::mutex overrideLock;
std::optional<std::string> overrideFailure;

}  // namespace

void OverrideSelfTestFailureForTests(std::optional<std::string> message) {
  std::lock_guard<std::mutex> guard(overrideLock);
  overrideFailure = std::move(message);
}

const std::string& SelfTestFailureOnce() {
  {
    std::lock_guard<std::mutex> guard(overrideLock);
    if (overrideFailure) return *overrideFailure;
  }
  // Threads arriving together wait here while one of them runs the tests. The lock is already
  // released, so the tests do not hold up an override.
  static const std::string failure = [] {
    for (const TSelfTestEntry& entry : RunAllSelfTests()) {
      if (!entry.Passed) return SelfTestFailureMessage(entry.ClassName);
    }
    return std::string();
  }();
  return failure;
}

}  // namespace vestrane
