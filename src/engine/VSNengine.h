// VSNengine.h - encoding and decoding of whole documents, the tag line that
// names the cipher, and the run of the action button.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/U_ciphers.h"
#include "engine/VSNdocument.h"
#include "engine/VSNlinecoder.h"
#include "framework/VSNcomponent.h"

namespace vestrane {

inline constexpr std::string_view kEncodeCaption = "-E-N-c-o-d-e-";
inline constexpr std::string_view kDecodeCaption = "-D-E-c-o-d-e-";
inline constexpr std::string_view kMsgNoPassphrase = "Der Text wird OHNE PASSWORT verschlüsselt!!!";
inline constexpr std::string_view kMsgUnknownAlgorithm = "Kein bekannter Algorithmus!";

inline constexpr int kMethodNone = -1;
inline constexpr int kMethodEncode = 0;
inline constexpr int kMethodDecode = 1;

// The passphrase under which tag lines are written and read; a setting of
// the build (six ASCII letters).
std::string_view TagPassphrase();

// The tag line of an algorithm: its tag name encrypted with Blowfish under
// the tag passphrase.
std::string TagLine(int algorithm, TComponent* owner = nullptr);

// Progress and cancellation of a long run; both are optional and are asked
// on the running thread between batches of lines.
struct TRunControl {
  unsigned Jobs = 0;  // threads; 0 for as many as the hardware runs at once
  std::function<void(std::size_t done, std::size_t total)> Progress;
  std::function<bool()> Cancelled;

  // A run on jobs threads that neither reports nor asks.
  static TRunControl WithJobs(unsigned jobs) {
    TRunControl control;
    control.Jobs = jobs;
    return control;
  }
};

// A run stopped because TRunControl::Cancelled said so. The document may
// then be partly processed; callers that must not show that work on a copy.
class ERunCancelled : public Exception {
 public:
  ERunCancelled() : Exception("Abgebrochen") {}
};

// Replaces every line by its encryption and puts the tag line in front.
void EncodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner = nullptr,
                    const TRunControl& control = {});
// Decrypts lines 1 onward and deletes line 0, whatever it holds.
void DecodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner = nullptr,
                    const TRunControl& control = {});
// The algorithm whose tag name line 0 decrypts to (exact bytes), or kNoAlgorithm.
int IdentifyAlgorithm(const TDocument& doc);

// Where the action reports its message: the window shows a message box, the
// command line writes to stderr.
class TMessageSink {
 public:
  virtual ~TMessageSink() = default;
  virtual void ShowMessage(std::string_view text) = 0;  // UTF-8 German text
};

// The run of the action button, which the command line's encode and decode
// run as well. Constructing it makes the checks, on the caller's thread,
// showing their messages: a build whose known-answer tests fail does not run
// (its message is shown), and an empty passphrase under the encode caption
// is announced. Ready() then tells whether work follows: method 0 or 1 and a
// row of the algorithm table; with any other method or algorithm the action
// changes nothing. The work may run on another thread. The passphrase is
// viewed, not copied: it must outlive the action.
class TAction {
 public:
  TAction(int method, int algorithm, std::string_view passphrase, std::string_view actionCaption,
          TMessageSink& messages);

  bool Ready() const noexcept { return ready_; }
  int Method() const noexcept { return method_; }
  int Algorithm() const noexcept { return algorithm_; }

  // Encodes (method 0) or decodes (method 1) the document; nothing unless Ready.
  void Run(TDocument& doc, TComponent* owner = nullptr, const TRunControl& control = {}) const;
  // A coder keyed for the action's cipher and direction, for text that is
  // not a document (the command line streams its input); null unless Ready.
  std::unique_ptr<TLineCoder> Coder(TComponent* owner, unsigned jobs) const;

 private:
  int method_;
  int algorithm_;
  std::string_view passphrase_;
  bool ready_;
};

}  // namespace vestrane
