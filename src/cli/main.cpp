// main.cpp - vestrane-cli: the command line of Vestrane.
#include <iostream>
#include <string>
#include <vector>

#include "cli/VSNcli.h"
#include "cli/VSNi18n.h"
#include "engine/VSNprocess.h"

int main(int argc, char** argv) {
  vestrane::HardenProcess();
  vestrane::cli::InitMessages();
  // A standard output that was closed at the start is /dev/null now: what a
  // command writes to it fails instead of vanishing.
  if (vestrane::WasClosedAtStart(1)) std::cout.setstate(std::ios::badbit);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return vestrane::cli::Run(args, {std::cin, std::cout, std::cerr, vestrane::cli::ControllingTerminal(), 0, 2});
}
