// VSNcli.h - the commands of vestrane-cli, on streams so that they can run
// in-process: encode, decode, identify, selftest, --help and --version.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "cli/VSNterminal.h"

namespace vestrane::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // unknown algorithm, unreadable input, I/O error, implausible decode
inline constexpr int kExitUsage = 2;    // wrong command line

inline constexpr std::string_view kMsgOutputKept =
    "Die Ausgabedatei wurde nicht geschrieben; mit --force wird sie trotzdem geschrieben.";
inline constexpr std::string_view kMsgNoTagLine =
    "Die erste Zeile ist keine Kennzeile eines Algorithmus; sie wird trotzdem als Kennzeile weggelassen.";
inline constexpr std::string_view kMsgPassphrasesDiffer = "Die beiden Passwörter stimmen nicht überein.";
inline constexpr std::string_view kMsgNoTerminal =
    "Kein Terminal für die Passwortabfrage: bitte --passphrase-file DATEI oder --passphrase-fd N angeben.";

// Where a command reads and writes: the text streams (used when no FILE or
// -o is given), the message stream, and the terminal for passphrase prompts.
struct TConsole {
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;
  TTerminal& Terminal;
  // The descriptors behind In and Err, when they have one: the size of a
  // regular input file and whether messages go to a terminal (progress).
  int InFd = -1;
  int ErrFd = -1;
};

// Runs one command line (without the program name) and returns the exit status.
int Run(std::span<const std::string> args, const TConsole& console);


}  // namespace vestrane::cli
