// vestrane-cli's text: UTF-8 on the user's side, Windows-1252 in the
// encrypted file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "CliProcess.h"
#include "engine/VSNcp1252.h"

using vestrane::testcli::RunCli;

namespace {

std::string DataFile(const std::string& name) {
  std::ifstream in(std::string(VESTRANE_TEST_DATA) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kFixturePassphrase = "Fixture-Passphrase\n";

// The fixture the window and the page decode too: the .vsn is the .txt's
// Windows-1252 form encrypted with AES.
TEST(CliText, FixtureIsTheWindows1252FormEncrypted) {
  const std::string text = DataFile("utf8_mode.txt"), encrypted = DataFile("utf8_mode.vsn");
  ASSERT_FALSE(text.empty());
  const std::string bytes = vestrane::Utf8ToCp1252(text).value();
  const auto encoded = RunCli({"encode", "-q", "-a", "aes", "--passphrase-fd", "3"}, bytes, kFixturePassphrase);
  EXPECT_EQ(encoded.Status, 0) << encoded.Err;
  EXPECT_EQ(encoded.Out, encrypted);
  const auto decoded = RunCli({"decode", "--passphrase-fd", "3"}, encrypted, kFixturePassphrase);
  EXPECT_EQ(decoded.Status, 0) << decoded.Err;
  std::string crlf;
  for (char c : bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(decoded.Out, crlf);
}

}  // namespace
