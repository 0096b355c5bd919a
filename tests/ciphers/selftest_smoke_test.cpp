/*
 * Runs the built-in self-tests of the Blowfish cipher class and the SHA-512 hash class.
 */
#include <gtest/gtest.h>

#include "ciphers/VSNblowfish.h"
#include "hash/VSNsha512.h"

using namespace vestrane;

TEST(SelfTest, BlowfishAndSha512Pass) {
  EXPECT_TRUE(CipherClass<TVSN_blowfish>().RunSelfTest());
  EXPECT_TRUE(HashClass<TVSN_sha512>().RunSelfTest());
}
