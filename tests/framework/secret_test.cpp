// TSecret: the bytes stay what was put in across growth, truncation and
// assignment, and what it takes from a string is wiped there.
#include <gtest/gtest.h>

#include <string>

#include "framework/VSNsecret.h"

using namespace vestrane;

TEST(Secret, KeepsItsBytesWhileItGrowsAndShrinks) {
  TSecret secret("ab");
  std::string expected = "ab";
  // Far past the first buffer, so that it moves several times.
  for (int i = 0; i < 2000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    if (i % 3 == 0) {
      secret.Push(c);
      expected.push_back(c);
    } else {
      secret.Append(std::string(2, c));
      expected.append(2, c);
    }
  }
  EXPECT_EQ(secret.View(), expected);
  EXPECT_EQ(secret.Size(), expected.size());

  secret.Truncate(5);
  EXPECT_EQ(secret.View(), "ababb");
  secret.Truncate(9);  // longer than the bytes: nothing changes
  EXPECT_EQ(secret.View(), "ababb");
  secret.Wipe();
  EXPECT_EQ(secret.View(), "");
  secret.Append(std::string(1, '\0') + "x");  // bytes, not a C string
  EXPECT_EQ(secret.View(), std::string_view("\0x", 2));
}

TEST(Secret, AssignTakesTheBytesAndEmptiesTheSource) {
  for (const std::string& bytes : {std::string(), std::string("kurz"), std::string(1000, 'p')}) {
    TSecret secret("alter Inhalt, der ganz verschwinden muss");
    std::string source = bytes;
    secret.Assign(source);
    EXPECT_EQ(secret.View(), bytes);
    EXPECT_TRUE(source.empty());
    EXPECT_TRUE(secret == TSecret(bytes));
    EXPECT_FALSE(secret == TSecret(bytes + "!"));
  }
}
