// VSNengine.h - encoding and decoding of whole documents, the tag line that
// names the cipher, and the run of the action button.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "engine/U_ciphers.h"
#include "engine/VSNdocument.h"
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
};

// A run stopped because TRunControl::Cancelled said so. The document may
// then be partly processed; callers that must not show that work on a copy.
class ERunCancelled : public Exception {
 public:
  ERunCancelled() : Exception("Abgebrochen") {}
};

void EncodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner,
                    const TRunControl& control);
void DecodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner,
                    const TRunControl& control);

// Replaces every line by its encryption and puts the tag line in front. jobs:
// threads to use, 0 for as many as the hardware runs at once.
void EncodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner = nullptr,
                    unsigned jobs = 0);
// Decrypts lines 1 onward and deletes line 0, whatever it holds.
void DecodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner = nullptr,
                    unsigned jobs = 0);
// The algorithm whose tag name line 0 decrypts to (exact bytes), or kNoAlgorithm.
int IdentifyAlgorithm(const TDocument& doc);

// Where the action reports its message: the window shows a message box, the
// command line writes to stderr.
class TMessageSink {
 public:
  virtual ~TMessageSink() = default;
  virtual void ShowMessage(std::string_view text) = 0;  // UTF-8 German text
};

// The checks before the action's work, steps that show messages: a build
// whose known-answer tests fail does not run (its message is shown), and an
// empty passphrase under the encode caption is announced. True when encoding
// or decoding should follow (method 0 or 1 and a row of the algorithm table).
bool PrepareAction(int method, int algorithm, std::string_view passphrase, std::string_view actionCaption,
                   TMessageSink& messages);

// The action button: warns once about an empty passphrase when the button
// bears the encode caption, then encodes (method 0) or decodes (method 1)
// with a row of the algorithm table; any other method or algorithm changes nothing.
void RunAction(TDocument& doc, int method, int algorithm, std::string_view passphrase, std::string_view actionCaption,
               TMessageSink& messages, TComponent* owner = nullptr);
void RunAction(TDocument& doc, int method, int algorithm, std::string_view passphrase, std::string_view actionCaption,
               TMessageSink& messages, TComponent* owner, const TRunControl& control);

}  // namespace vestrane
