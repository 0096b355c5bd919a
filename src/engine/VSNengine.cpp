// VSNengine.cpp - encoding and decoding of whole documents.
#include "engine/VSNengine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ciphers/VSNblowfish.h"
#include "engine/VSNlinecoder.h"
#include "engine/VSNselftest.h"
#include "engine/VSNtagpassphrase.h"

namespace vestrane {
namespace {

bool IsAlgorithm(int algorithm) {
  return algorithm >= 0 && algorithm < kAlgorithmCount;
}

// Lines read from the document, processed and written back per batch, so a
// document of any size needs memory for one batch beside itself; progress
// and cancellation are asked between batches.
std::size_t BatchLines(const TLineCoder& coder) { return std::max<std::size_t>(16384, 2048 * coder.Jobs()); }

// Replaces lines [first, n) of doc by their processed form.
void ProcessLines(TDocument& doc, std::size_t first, std::size_t n, const TLineCoder& coder,
                  const TRunControl& control) {
  // A document in memory is processed in place, without copying its lines.
  auto* memory = dynamic_cast<TMemoryDocument*>(&doc);
  std::vector<std::string> batch;
  // Without progress or cancellation to ask, one batch: the threads then
  // never wait for each other at a batch's end.
  const bool asks = control.Progress || control.Cancelled;
  const std::size_t batchLines = asks || memory == nullptr ? BatchLines(coder) : std::max<std::size_t>(n, 1);
  for (std::size_t begin = first; begin < n; begin += batchLines) {
    if (control.Cancelled && control.Cancelled()) throw ERunCancelled();
    const std::size_t end = std::min(n, begin + batchLines);
    if (memory != nullptr) {
      coder.Process(memory->MutableLines().subspan(begin, end - begin));
    } else {
      batch.clear();
      for (std::size_t i = begin; i < end; ++i) batch.push_back(doc.ReadLine(i));
      coder.Process(batch);
      for (std::size_t i = begin; i < end; ++i) doc.ReplaceLine(i, batch[i - begin]);
    }
    if (control.Progress) control.Progress(end - first, n - first);
  }
}

}  // namespace

std::string_view TagPassphrase() {
  return kTagPassphrase;
}

std::string TagLine(int algorithm, TComponent* owner) {
  return EncryptLine(CipherClass<TVSN_blowfish>(), TagPassphrase(), AlgorithmInfo(algorithm).TagName, owner);
}

// The key is derived once per run and every line starts from that keyed
// state: the same text as keying a fresh cipher object for every line.
void EncodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner,
                    const TRunControl& control) {
  const TVSN_cipherclass& cipher = AlgorithmInfo(algorithm).CipherClass();
  const std::size_t n = doc.Count();
  {
    const TLineCoder coder(cipher, passphrase, TDirection::Encrypt, owner, control.Jobs);
    ProcessLines(doc, 0, n, coder, control);
  }
  doc.InsertFirst(TagLine(algorithm, owner));
}

void DecodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner,
                    const TRunControl& control) {
  const TVSN_cipherclass& cipher = AlgorithmInfo(algorithm).CipherClass();
  const std::size_t n = doc.Count();
  if (n > 1) {
    const TLineCoder coder(cipher, passphrase, TDirection::Decrypt, owner, control.Jobs);
    ProcessLines(doc, 1, n, coder, control);
  }
  doc.DeleteFirst();
}

void EncodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner,
                    unsigned jobs) {
  TRunControl control;
  control.Jobs = jobs;
  EncodeDocument(doc, algorithm, passphrase, owner, control);
}

void DecodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner,
                    unsigned jobs) {
  TRunControl control;
  control.Jobs = jobs;
  DecodeDocument(doc, algorithm, passphrase, owner, control);
}

int IdentifyAlgorithm(const TDocument& doc) {
  const std::string name = DecryptLine(CipherClass<TVSN_blowfish>(), TagPassphrase(), doc.ReadLine(0));
  for (int i = 0; i < kAlgorithmCount; ++i) {
    if (name == AlgorithmInfo(i).TagName) return i;
  }
  return kNoAlgorithm;
}

bool PrepareAction(int method, int algorithm, std::string_view passphrase, std::string_view actionCaption,
                   TMessageSink& messages) {
  const bool runs = IsAlgorithm(algorithm) && (method == kMethodEncode || method == kMethodDecode);
  // A build whose known-answer tests fail neither encrypts nor decrypts.
  if (runs) {
    const std::string& failure = SelfTestFailureOnce();
    if (!failure.empty()) {
      messages.ShowMessage(failure);
      return false;
    }
  }
  if (passphrase.empty() && actionCaption == kEncodeCaption) messages.ShowMessage(kMsgNoPassphrase);
  return runs;
}

void RunAction(TDocument& doc, int method, int algorithm, std::string_view passphrase, std::string_view actionCaption,
               TMessageSink& messages, TComponent* owner, const TRunControl& control) {
  if (!PrepareAction(method, algorithm, passphrase, actionCaption, messages)) return;
  if (method == kMethodEncode) {
    EncodeDocument(doc, algorithm, passphrase, owner, control);
  } else {
    DecodeDocument(doc, algorithm, passphrase, owner, control);
  }
}

void RunAction(TDocument& doc, int method, int algorithm, std::string_view passphrase, std::string_view actionCaption,
               TMessageSink& messages, TComponent* owner) {
  RunAction(doc, method, algorithm, passphrase, actionCaption, messages, owner, TRunControl{});
}

}  // namespace vestrane
