// VSNterminal.h - asking for a passphrase on the controlling terminal.
#pragma once

#include <string>
#include <string_view>

#include "framework/VSNsecret.h"

namespace vestrane::cli {

class TTerminal {
 public:
  virtual ~TTerminal() = default;
  // Shows prompt and reads one line without echo into secret (without its
  // line break). Returns false when there is no terminal to ask.
  virtual bool ReadHidden(std::string_view prompt, TSecret& secret) = 0;
  // Shows prompt and reads one line as typed (echoed) into line. Returns
  // false when there is no terminal to ask.
  virtual bool ReadLine(std::string_view /*prompt*/, std::string& /*line*/) { return false; }
};

// The process's controlling terminal, /dev/tty, with echo switched off
// through termios while the line is typed.
TTerminal& ControllingTerminal();

}  // namespace vestrane::cli
