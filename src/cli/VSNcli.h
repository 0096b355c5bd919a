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
inline constexpr int kExitFailure = 1;  // unknown algorithm, unreadable input, I/O error
inline constexpr int kExitUsage = 2;    // wrong command line

inline constexpr std::string_view kMsgControlCharacters =
    "Der entschlüsselte Text enthält Steuerzeichen – vermutlich falsches Passwort oder falscher Algorithmus.";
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
};

// Runs one command line (without the program name) and returns the exit status.
int Run(std::span<const std::string> args, const TConsole& console);

// The algorithm index of a name given with -a (blowfish, twofish, serpent,
// aes or rijndael, mars; any letter case), or -1.
int AlgorithmFromName(std::string_view name);

}  // namespace vestrane::cli
