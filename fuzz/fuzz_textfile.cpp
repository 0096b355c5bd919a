// fuzz_textfile.cpp - arbitrary bytes read as a text file, written and read
// again: the lines are those a plain splitter finds (CR LF, CR and LF are each
// one break), writing gives CR LF breaks, and the second read equals the
// first. A share of the inputs also goes through a real file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "engine/VSNtextfile.h"

using namespace vestrane;
using vestrane::fuzz::Check;

namespace {

namespace fs = std::filesystem;

struct TSplit {
  std::vector<std::string> Lines;
  bool EndsWithBreak = false;
};

TSplit SlowSplit(std::string_view bytes) {
  TSplit split;
  std::string line;
  bool open = false;  // a line has started and not yet ended with a break
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      split.Lines.push_back(line);
      line.clear();
      open = false;
      split.EndsWithBreak = true;
    } else {
      line += c;
      open = true;
      split.EndsWithBreak = false;
    }
  }
  if (open) split.Lines.push_back(line);
  return split;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const TMemoryDocument first = DocumentFromFileBytes(bytes);
  const TSplit expected = SlowSplit(bytes);
  Check(first.CopyLines() == expected.Lines, "lines differ from a plain split at CR LF, CR and LF");
  Check(first.EndsWithBreak() == expected.EndsWithBreak, "final line break not seen as the split sees it");

  const std::string written = FileBytesOf(first);
  std::string crlf;
  for (std::size_t i = 0; i < expected.Lines.size(); ++i) {
    crlf += expected.Lines[i];
    if (i + 1 < expected.Lines.size() || expected.EndsWithBreak) crlf += "\r\n";
  }
  Check(written == crlf, "written bytes are not the lines with CR LF breaks");

  const TMemoryDocument second = DocumentFromFileBytes(written);
  Check(second == first, "reading the written bytes gives another document");
  Check(FileBytesOf(second) == written, "writing the second read gives other bytes");

  // Real files cost a sync each; one input in 64 takes that road.
  if (vestrane::fuzz::Fnv1a(data, size) % 64 == 0) {
    const vestrane::fuzz::TTempFolder folder("vestrane-fuzz-textfile");
    const fs::path path = folder.Path() / "text.vsn";
    WriteFileAtomically(path, bytes);
    Check(ReadFileBytes(path) == bytes, "a file does not read back its bytes");
    Check(ReadTextFile(path) == first, "a file reads as another document than its bytes");
    WriteTextFile(path, first);
    Check(ReadFileBytes(path) == written, "a saved document is not its bytes");
    Check(ReadTextFile(path) == first, "a saved document reads back as another document");
  }
  return 0;
}
