// VSNselftest.cpp - self-tests of the cryptographic classes.
#include "engine/VSNselftest.h"

#include "ciphers/VSNblowfish.h"
#include "ciphers/VSNmars.h"
#include "ciphers/VSNrijndael.h"
#include "ciphers/VSNserpent.h"
#include "ciphers/VSNtwofish.h"
#include "hash/VSNsha512.h"

#include <mutex>
#include <optional>

namespace vestrane {

std::vector<TSelfTestEntry> RunAllSelfTests() {
  return {
      {"TVSN_sha512", TVSN_sha512::RunSelfTest()},   {"TVSN_blowfish", TVSN_blowfish::RunSelfTest()},
      {"TVSN_twofish", TVSN_twofish::RunSelfTest()}, {"TVSN_serpent", TVSN_serpent::RunSelfTest()},
      {"TVSN_rijndael", TVSN_rijndael::RunSelfTest()}, {"TVSN_mars", TVSN_mars::RunSelfTest()},
  };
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
  static const std::string failure = [] {
    for (const TSelfTestEntry& entry : RunAllSelfTests()) {
      if (!entry.Passed) return SelfTestFailureMessage(entry.ClassName);
    }
    return std::string();
  }();
  return failure;
}

}  // namespace vestrane
