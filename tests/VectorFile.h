// VectorFile.h - reads known-answer files: blocks of "Name = value" lines
// separated by blank lines; lines starting with "#" are comments.
#pragma once

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vestrane::testutil {

using VectorRecord = std::map<std::string, std::string>;

inline std::vector<VectorRecord> ReadVectorFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<VectorRecord> records;
  VectorRecord current;
  std::string line;
  const auto flush = [&] {
    if (!current.empty()) records.push_back(std::move(current));
    current.clear();
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      flush();
      continue;
    }
    if (line[0] == '#') continue;
    const std::size_t eq = line.find(" = ");
    if (eq == std::string::npos) throw std::runtime_error("bad line in " + path + ": " + line);
    current[line.substr(0, eq)] = line.substr(eq + 3);
  }
  flush();
  return records;
}

}  // namespace vestrane::testutil
