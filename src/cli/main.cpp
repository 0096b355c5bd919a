// main.cpp - vestrane-cli: the command line of Vestrane.
#include <iostream>
#include <string>
#include <vector>

#include "cli/VSNcli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return vestrane::cli::Run(args, {std::cin, std::cout, std::cerr, vestrane::cli::ControllingTerminal(), 0, 2});
}
