// vestrane_wasm.cpp - the engine for the page: a small C interface on byte
// buffers, compiled to WebAssembly.
//
// The caller puts its input into buffers from vsn_alloc and frees them with
// vsn_free, which wipes them. A call's output is its result buffer (vsn_result,
// vsn_result_size), valid until the next call; vsn_take_result hands it over
// to the caller. The page's text crosses as UTF-16 code units into the
// module and as Windows-1252 bytes with "\n" line breaks out of it (the
// worker's windows-1252 TextDecoder maps them as the window does, the five
// undefined bytes to the C1 controls); inside it is Windows-1252 bytes. The
// module keeps nothing between calls but the result and the details of the
// last refusal.
//
// Errors are refused before the engine runs (a bad index, a text that
// Windows-1252 cannot hold); the module is built without exception catching,
// so anything thrown deeper aborts it and the page starts a fresh one.
#include <emscripten.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/U_ciphers.h"
#include "engine/VSNcp1252.h"
#include "engine/VSNdocument.h"
#include "engine/VSNengine.h"
#include "engine/VSNplausible.h"
#include "engine/VSNselftest.h"
#include "engine/VSNtextfile.h"
#include "engine/VSNversion.h"
#include "engine/strength/VSNstrength.h"
#include "framework/VSNwipe.h"

using namespace vestrane;

// Reports the progress of a run to the page (between batches of lines).
EM_JS(void, vsn_report_progress, (double done, double total), {
  if (Module["onProgress"]) Module["onProgress"](done, total);
});

namespace {

struct TResult {
  char* Data = nullptr;
  std::size_t Size = 0;
};
TResult result;
TUnmappable refusal;
std::string refusalName;

void ClearResult() {
  if (result.Data != nullptr) {
    SecureZero(result.Data, result.Size);
    std::free(result.Data);
  }
  result = {};
}

// Makes bytes the result; 0, or -1 when memory runs out.
int SetResult(const void* bytes, std::size_t size) {
  ClearResult();
  result.Data = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (result.Data == nullptr) return -1;
  if (size != 0) std::memcpy(result.Data, bytes, size);
  result.Size = size;
  return 0;
}

int SetResult(std::string& bytes) {
  const int status = SetResult(bytes.data(), bytes.size());
  SecureZero(bytes.data(), bytes.size());
  return status;
}

bool IsAlgorithm(int algorithm) { return algorithm >= 0 && algorithm < kAlgorithmCount; }

std::string_view Bytes(const char* data, std::size_t size) { return {data, size}; }

TMemoryDocument Document(const char* text, std::size_t size) { return TMemoryDocument::FromText(Bytes(text, size)); }

// Makes a document the result as the page's text: its lines with "\n"
// between them, and at the end when it ends with a line break. Written
// straight into the result, so a large text is not copied once more.
int SetPageTextResult(const TMemoryDocument& doc) {
  ClearResult();
  const std::size_t count = doc.Count();
  std::size_t size = doc.EndsWithBreak() ? count : (count == 0 ? 0 : count - 1);
  for (std::size_t i = 0; i < count; ++i) size += doc.Line(i).size();
  result.Data = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (result.Data == nullptr) return -1;
  char* out = result.Data;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view line = doc.Line(i);
    if (!line.empty()) std::memcpy(out, line.data(), line.size());
    out += line.size();
    if (i + 1 < count || doc.EndsWithBreak()) *out++ = '\n';
  }
  result.Size = size;
  return 0;
}

// Collects the messages of the checks before a run, one per line.
class TCollectedMessages final : public TMessageSink {
 public:
  void ShowMessage(std::string_view text) override {
    if (!Text.empty()) Text += '\n';
    Text += text;
  }
  std::string Text;
};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* vsn_alloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

EMSCRIPTEN_KEEPALIVE void vsn_free(void* buffer, std::size_t size) {
  if (buffer == nullptr) return;
  SecureZero(buffer, size);
  std::free(buffer);
}

EMSCRIPTEN_KEEPALIVE const char* vsn_result() { return result.Data; }
EMSCRIPTEN_KEEPALIVE std::size_t vsn_result_size() { return result.Size; }
EMSCRIPTEN_KEEPALIVE void vsn_clear_result() { ClearResult(); }

// The result buffer becomes the caller's (to be freed with vsn_free); the
// result is then empty.
EMSCRIPTEN_KEEPALIVE char* vsn_take_result() {
  char* data = result.Data;
  result = {};
  return data;
}

// "-v.1.5-", NUL-terminated UTF-8.
EMSCRIPTEN_KEEPALIVE const char* vsn_version() {
  static const std::string version(kVersionText);
  return version.c_str();
}

// The known-answer tests of SHA-512 and the five ciphers, run on the first
// call: "" when all passed, otherwise the German message naming the class
// that failed.
EMSCRIPTEN_KEEPALIVE const char* vsn_self_test_failure() { return SelfTestFailureOnce().c_str(); }

// The tag line of an algorithm (0..4) as the result; 0, or -1 for another index.
EMSCRIPTEN_KEEPALIVE int vsn_tag_line(int algorithm) {
  if (!IsAlgorithm(algorithm)) return -1;
  std::string tag = TagLine(algorithm);
  return SetResult(tag);
}

// The Windows-1252 bytes of the page's text (units UTF-16 code units) as the
// result: 0, or -1 when a character has no byte (vsn_refusal_* tell which).
// The window's line separators U+2028 and U+2029 count as line breaks (they
// are rewritten to "\n" in the caller's buffer).
EMSCRIPTEN_KEEPALIVE int vsn_text_to_bytes(char16_t* text, std::size_t units) {
  for (std::size_t i = 0; i < units; ++i)
    if (text[i] == u'\u2028' || text[i] == u'\u2029') text[i] = u'\n';
  std::optional<std::string> bytes = Utf16ToCp1252(std::u16string_view(text, units), &refusal);
  if (!bytes) {
    ClearResult();
    refusalName = CodePointName(refusal.Character);
    return -1;
  }
  return SetResult(*bytes);
}

// Where the last refused text held a character Windows-1252 lacks: the
// index of its first code unit, the character, and its name ("U+20AC").
EMSCRIPTEN_KEEPALIVE double vsn_refusal_offset() { return static_cast<double>(refusal.Offset); }
EMSCRIPTEN_KEEPALIVE unsigned vsn_refusal_character() { return static_cast<unsigned>(refusal.Character); }
EMSCRIPTEN_KEEPALIVE const char* vsn_refusal_name() { return refusalName.c_str(); }

// The page's text of a file's bytes as the result: CR LF, a lone CR and a
// lone LF each one line break, written "\n".
EMSCRIPTEN_KEEPALIVE int vsn_file_to_text(const char* bytes, std::size_t size) {
  return SetPageTextResult(DocumentFromFileBytes(Bytes(bytes, size)));
}

// The bytes a text (Windows-1252) is saved as: CR LF between lines, at the
// end only when the text ends with a line break.
EMSCRIPTEN_KEEPALIVE int vsn_file_bytes(const char* text, std::size_t size) {
  std::string bytes = FileBytesOf(Document(text, size));
  return SetResult(bytes);
}

// The checks before the action's work: a build whose self-test fails does not
// run, and an empty passphrase under the encode caption is announced. The
// messages, one per line, are the result; 1 when the run should follow.
EMSCRIPTEN_KEEPALIVE int vsn_prepare(int method, int algorithm, const char* passphrase, std::size_t passphraseSize,
                                     const char* caption) {
  TCollectedMessages messages;
  const TAction action(method, algorithm, Bytes(passphrase, passphraseSize), caption, messages);
  SetResult(messages.Text);
  return action.Ready() ? 1 : 0;
}

// The window's question before encrypting with a weak passphrase (Windows-1252
// bytes) as the result, UTF-8: 1 when the passphrase is weak by the native
// programs' estimate (the same zxcvbn), 0 (and no result) when it is not.
EMSCRIPTEN_KEEPALIVE int vsn_weak_question(const char* passphrase, std::size_t size) {
  ClearResult();
  const TStrengthEstimate estimate = EstimateStrength(Bytes(passphrase, size));
  if (!estimate.Weak()) return 0;
  std::string question = WeakPassphraseQuestion(estimate);
  return SetResult(question) == 0 ? 1 : -1;
}

// Encodes (method 0) or decodes (method 1) a text (Windows-1252, any line
// breaks) with algorithm 0..4 on this thread; the processed text is the
// result, as the page's text ("\n" breaks). 0, or -1 for a bad method or
// algorithm.
EMSCRIPTEN_KEEPALIVE int vsn_run(int method, int algorithm, const char* passphrase, std::size_t passphraseSize,
                                 const char* text, std::size_t textSize) {
  if (!IsAlgorithm(algorithm) || (method != kMethodEncode && method != kMethodDecode)) return -1;
  TMemoryDocument doc = Document(text, textSize);
  TRunControl control;
  control.Jobs = 1;
  control.Progress = [](std::size_t done, std::size_t total) {
    vsn_report_progress(static_cast<double>(done), static_cast<double>(total));
  };
  const std::string_view pass = Bytes(passphrase, passphraseSize);
  if (method == kMethodEncode)
    EncodeDocument(doc, algorithm, pass, nullptr, control);
  else
    DecodeDocument(doc, algorithm, pass, nullptr, control);
  return SetPageTextResult(doc);
}

// The algorithm whose tag line the text's first line is, or -1.
EMSCRIPTEN_KEEPALIVE int vsn_identify(const char* text, std::size_t size) {
  return IdentifyAlgorithm(Document(text, size));
}

// 1 when a decoded text does not read as text, as after a wrong passphrase or
// algorithm: the engine's detector, as the window and the command line use it.
EMSCRIPTEN_KEEPALIVE int vsn_looks_misdecoded(const char* text, std::size_t size) {
  return PlausibleText(Document(text, size)) ? 0 : 1;
}

}  // extern "C"
