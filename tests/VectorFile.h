// VectorFile.h - reads the known-answer files under tests/data. Two shapes:
// blocks of "Name = value" lines separated by blank lines (ReadVectorFile),
// and rows of blank-separated fields, one record a line, whose names the
// caller gives (ReadVectorTable). In both, lines starting with "#" are
// comments, and both give the same records.
#pragma once

#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vestrane::testutil {

using VectorRecord = std::map<std::string, std::string>;

namespace vector_file {

// Calls row(line) for every line of the file at path, without its line end.
template <class Row>
void ForEachLine(const std::string& path, Row&& row) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    row(line);
  }
}

}  // namespace vector_file

inline std::vector<VectorRecord> ReadVectorFile(const std::string& path) {
  std::vector<VectorRecord> records;
  VectorRecord current;
  const auto flush = [&] {
    if (!current.empty()) records.push_back(std::move(current));
    current.clear();
  };
  vector_file::ForEachLine(path, [&](const std::string& line) {
    if (line.empty()) {
      flush();
      return;
    }
    if (line[0] == '#') return;
    const std::size_t eq = line.find(" = ");
    if (eq == std::string::npos) throw std::runtime_error("bad line in " + path + ": " + line);
    current[line.substr(0, eq)] = line.substr(eq + 3);
  });
  flush();
  return records;
}

// The records of the file at path that have a field named field.
inline std::vector<VectorRecord> ReadVectorFile(const std::string& path, const std::string& field) {
  std::vector<VectorRecord> records;
  for (auto& r : ReadVectorFile(path))
    if (r.count(field)) records.push_back(std::move(r));
  return records;
}

// Rows of exactly as many fields as columns names; a field "-" stands for the
// empty value.
inline std::vector<VectorRecord> ReadVectorTable(const std::string& path, std::initializer_list<const char*> columns) {
  std::vector<VectorRecord> records;
  vector_file::ForEachLine(path, [&](const std::string& line) {
    if (line.empty() || line[0] == '#') return;
    std::istringstream fields(line);
    VectorRecord record;
    std::string field;
    for (const char* name : columns) {
      if (!(fields >> field)) throw std::runtime_error("short line in " + path + ": " + line);
      record[name] = field == "-" ? std::string() : field;
    }
    if (fields >> field) throw std::runtime_error("long line in " + path + ": " + line);
    records.push_back(std::move(record));
  });
  return records;
}

}  // namespace vestrane::testutil
