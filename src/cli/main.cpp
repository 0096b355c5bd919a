// main.cpp - vestrane-cli: the command line of Vestrane.
#include <fcntl.h>
#include <sys/stat.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <iostream>
#include <string>
#include <vector>

#include "cli/VSNcli.h"
#include "cli/VSNi18n.h"
#include "engine/VSNprocess.h"

namespace {

// The output streams into a pipe a mebibyte at a time rather than in the
// system's 64 KiB, which spares most switches between writer and reader and
// about doubles the speed through a pipe. Where the system refuses, the pipe
// stays as it is.
void WidenOutputPipe() {
#if defined(F_SETPIPE_SZ)
  struct stat st {};
  if (::fstat(1, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(1, F_SETPIPE_SZ, 1 << 20);
#endif
}

// The stream's threads allocate their buffers, a few hundred KiB each, from
// the heap rather than each in a mapping of its own, and the heap is not
// given back piece by piece: unmapping memory interrupts every core the
// threads ran on, which at the end of a short run on many threads costs
// milliseconds. A heap grows in large steps, each a change of the mappings
// that stops every thread's page faults meanwhile; memory never touched
// costs nothing. All is given back at the exit.
void KeepBuffersInTheHeap() {
#if defined(__GLIBC__)
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  ::mallopt(M_TOP_PAD, 16 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  KeepBuffersInTheHeap();
  vestrane::HardenProcess();
  WidenOutputPipe();
  vestrane::cli::InitMessages();
  // A standard output that was closed at the start is /dev/null now: what a
  // command writes to it fails instead of vanishing.
  if (vestrane::WasClosedAtStart(1)) std::cout.setstate(std::ios::badbit);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return vestrane::cli::Run(args, {std::cin, std::cout, std::cerr, vestrane::cli::ControllingTerminal(), 0, 2});
}
