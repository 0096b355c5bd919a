// VSNedit.h - `vestrane-cli edit FILE`: the decrypted text of FILE in the
// user's editor, FILE re-encrypted when the text changed, and no plaintext
// left behind.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "framework/VSNsecret.h"
#include "cli/VSNterminal.h"
#include "framework/VSNcomponent.h"

namespace vestrane::cli {

// A failure of the edit: exit status 1 with the message.
class EEditFailure : public Exception {
 public:
  using Exception::Exception;
};

struct TEditRequest {
  std::string File;
  int Algorithm = -1;  // -a; needed for a FILE that does not exist yet
  bool Force = false;  // opens a text that looks like a wrong passphrase's
  // Asks for the passphrase (twice when confirm is set) into the secret,
  // already in the bytes the key is made from.
  std::function<void(bool confirm, TSecret& passphrase)> ObtainPassphrase;
  // Prints a warning or a note (one line; the caller adds the program name).
  std::function<void(std::string_view text)> Warn;
  TTerminal* Terminal = nullptr;  // for the question after an unusable character
};

// Runs the edit and returns the exit status. A signal that ends the program
// (SIGINT outside the editor, SIGTERM, SIGHUP) removes the plaintext first and
// then ends the program by that signal.
int RunEdit(const TEditRequest& request);

// Where the plaintext lives while it is edited: the first of $XDG_RUNTIME_DIR
// (a folder of the user's own), /dev/shm and the temporary folder that is
// usable. onDisk tells the last case apart (not memory-backed).
std::string PrivateBaseFolder(bool& onDisk);

}  // namespace vestrane::cli
