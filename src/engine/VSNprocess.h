// VSNprocess.h - what both programs do to their process before anything else,
// and what a signal that ends the process does first: standard descriptors
// that are always open, no core dumps, temporary files removed and the
// terminal restored when the process is killed by a catchable signal.
#pragma once

#include <termios.h>

namespace vestrane {

// Called first thing by main, before any secret exists:
// - a closed descriptor 0, 1 or 2 is opened on /dev/null, so that no file
//   the program opens takes its number;
// - the process is made non-dumpable and its core size limit set to 0;
// - SIGXFSZ is ignored, so that exceeding the file size limit makes the
//   write fail with EFBIG and gets its message;
// - the ending signals (SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGALRM, ... and the
//   crashing ones) first remove the registered temporary files and restore
//   the registered terminal, then end the process as they would have. A
//   signal the caller ignores stays ignored.
void HardenProcess() noexcept;

// Whether descriptor fd (0, 1 or 2) was closed when HardenProcess ran.
bool WasClosedAtStart(int fd) noexcept;

// A file that an ending signal removes: name in the folder open as dirFd.
// Returns a handle for UnregisterTemporary, or -1 when every slot is taken
// (the file is then not removed by a signal).
int RegisterTemporary(int dirFd, const char* name) noexcept;
void UnregisterTemporary(int handle) noexcept;

// The settings an ending signal restores to the terminal fd while a hidden
// prompt has changed them; fd -1 clears it.
void RegisterTerminal(int fd, const struct termios& saved) noexcept;
void UnregisterTerminal() noexcept;

}  // namespace vestrane
