// VSNcli.h - the commands of vestrane-cli, on streams so that they can run
// in-process: encode, decode, identify, selftest, --help and --version.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "cli/VSNi18n.h"
#include "cli/VSNterminal.h"

namespace vestrane::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // unknown algorithm, unreadable input, I/O error, implausible decode
inline constexpr int kExitUsage = 2;    // wrong command line

// Messages other parts share, in English (see VSNi18n.h).
inline constexpr char kMsgOutputKept[] = N_("The output file was not written; with --force it is written all the same.");
// A device, FIFO, socket or descriptor has had the text as it came.
inline constexpr char kMsgOutputGone[] =
    N_("The text has gone to the output all the same: a device, FIFO, socket or descriptor takes it as it comes.");
inline constexpr char kMsgNoTagLine[] =
    N_("The first line is no tag line of an algorithm; it is left out as a tag line all the same.");
inline constexpr char kMsgPassphrasesDiffer[] = N_("The two passphrases do not match.");
inline constexpr char kMsgNoTerminal[] =
    N_("No terminal to ask for the passphrase: please give --passphrase-file FILE or --passphrase-fd N.");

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
