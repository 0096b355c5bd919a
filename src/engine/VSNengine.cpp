// VSNengine.cpp - encoding and decoding of whole documents.
#include "engine/VSNengine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ciphers/VSNblowfish.h"
#include "engine/VSNlinecoder.h"
#include "engine/VSNselftest.h"
#include "engine/VSNtagpassphrase.h"
#include "framework/VSNbase64.h"

namespace vestrane {
namespace {

bool IsAlgorithm(int algorithm) {
  return algorithm >= 0 && algorithm < kAlgorithmCount;
}

// Lines read from the document, processed and written back per batch, so a
// document of any size needs memory for one batch beside itself; progress
// and cancellation are asked between batches.
std::size_t BatchLines(const TLineCoder& coder) { return std::max<std::size_t>(16384, 2048 * coder.Jobs()); }

// Runs work(begin, end) over [first, n) in batches, asking for cancellation
// before and reporting progress after each. Without either to ask, one
// batch: the threads then never wait for each other at a batch's end.
template <typename Work>
void InBatches(std::size_t first, std::size_t n, const TLineCoder& coder, const TRunControl& control, Work work) {
  const bool asks = control.Progress || control.Cancelled;
  const std::size_t batchLines = asks ? BatchLines(coder) : std::max<std::size_t>(n - first, 1);
  for (std::size_t begin = first; begin < n; begin += batchLines) {
    if (control.Cancelled && control.Cancelled()) throw ERunCancelled();
    const std::size_t end = std::min(n, begin + batchLines);
    work(begin, end);
    if (control.Progress) control.Progress(end - first, n - first);
  }
}

// Replaces lines [first, n) of a document of any kind by their processed
// form, one batch of copied lines at a time.
void ProcessLines(TDocument& doc, std::size_t first, std::size_t n, const TLineCoder& coder,
                  const TRunControl& control) {
  std::vector<std::string> batch;
  InBatches(first, n, coder, control, [&](std::size_t begin, std::size_t end) {
    batch.clear();
    for (std::size_t i = begin; i < end; ++i) batch.push_back(doc.ReadLine(i));
    coder.Process(batch);
    for (std::size_t i = begin; i < end; ++i) doc.ReplaceLine(i, batch[i - begin]);
  });
}

// A document in memory is encoded into a new one sized for the result, the
// tag line's place included, which then replaces it: no line is allocated on
// its own, and a run that stops early leaves the document as it was.
void EncodeInMemory(TMemoryDocument& doc, int algorithm, const TLineCoder& coder, TComponent* owner,
                    const TRunControl& control) {
  const std::size_t n = doc.Count();
  const std::size_t tagSize = Base64EncodedLength(AlgorithmInfo(algorithm).TagName.size());
  // Encoding an empty document gives the tag line and its break.
  TMemoryDocument out = TMemoryDocument::WithLineSizes(
      n + 1, [&](std::size_t i) { return i == 0 ? tagSize : Base64EncodedLength(doc.Line(i - 1).size()); },
      n == 0 || doc.EndsWithBreak());
  InBatches(0, n, coder, control, [&](std::size_t begin, std::size_t end) {
    coder.Encode(end - begin, [&](std::size_t k) {
      const std::string_view line = doc.Line(begin + k);
      return TEncodeJob{line.data(), line.size(), out.LineData(begin + k + 1)};
    });
  });
  const std::string tag = TagLine(algorithm, owner);
  if (tag.size() == tagSize) {
    std::copy(tag.begin(), tag.end(), out.LineData(0));
  } else {
    out.ReplaceLine(0, tag);
  }
  doc = std::move(out);
}

// Decoding shrinks every line, so a document in memory is decoded in place.
void DecodeInMemory(TMemoryDocument& doc, const TLineCoder& coder, const TRunControl& control) {
  std::vector<std::size_t> sizes;
  InBatches(1, doc.Count(), coder, control, [&](std::size_t begin, std::size_t end) {
    sizes.resize(end - begin);
    coder.Decode(
        end - begin,
        [&](std::size_t k) { return TDecodeJob{doc.LineData(begin + k), doc.Line(begin + k).size()}; },
        [&](std::size_t k, std::size_t size) { sizes[k] = size; });
    for (std::size_t k = 0; k < sizes.size(); ++k) doc.ShrinkLine(begin + k, sizes[k]);
  });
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
  const TLineCoder coder(cipher, passphrase, TDirection::Encrypt, owner, control.Jobs);
  if (auto* memory = dynamic_cast<TMemoryDocument*>(&doc)) {
    EncodeInMemory(*memory, algorithm, coder, owner, control);
    return;
  }
  ProcessLines(doc, 0, n, coder, control);
  doc.InsertFirst(TagLine(algorithm, owner));
}

void DecodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner,
                    const TRunControl& control) {
  const TVSN_cipherclass& cipher = AlgorithmInfo(algorithm).CipherClass();
  const std::size_t n = doc.Count();
  if (n > 1) {
    const TLineCoder coder(cipher, passphrase, TDirection::Decrypt, owner, control.Jobs);
    if (auto* memory = dynamic_cast<TMemoryDocument*>(&doc)) {
      DecodeInMemory(*memory, coder, control);
    } else {
      ProcessLines(doc, 1, n, coder, control);
    }
  }
  doc.DeleteFirst();
}

int IdentifyAlgorithm(const TDocument& doc) {
  const std::string name = DecryptLine(CipherClass<TVSN_blowfish>(), TagPassphrase(), doc.ReadLine(0));
  for (int i = 0; i < kAlgorithmCount; ++i) {
    if (name == AlgorithmInfo(i).TagName) return i;
  }
  return kNoAlgorithm;
}

TAction::TAction(int method, int algorithm, std::string_view passphrase, std::string_view actionCaption,
                 TMessageSink& messages)
    : method_(method),
      algorithm_(algorithm),
      passphrase_(passphrase),
      ready_(IsAlgorithm(algorithm) && (method == kMethodEncode || method == kMethodDecode)) {
  // A build whose known-answer tests fail neither encrypts nor decrypts.
  if (ready_) {
    const std::string& failure = SelfTestFailureOnce();
    if (!failure.empty()) {
      ready_ = false;
      messages.ShowMessage(failure);
      return;
    }
  }
  if (passphrase.empty() && actionCaption == kEncodeCaption) messages.ShowMessage(kMsgNoPassphrase);
}

void TAction::Run(TDocument& doc, TComponent* owner, const TRunControl& control) const {
  if (!ready_) return;
  if (method_ == kMethodEncode) {
    EncodeDocument(doc, algorithm_, passphrase_, owner, control);
  } else {
    DecodeDocument(doc, algorithm_, passphrase_, owner, control);
  }
}

std::unique_ptr<TLineCoder> TAction::Coder(TComponent* owner, unsigned jobs) const {
  if (!ready_) return nullptr;
  return std::make_unique<TLineCoder>(AlgorithmInfo(algorithm_).CipherClass(), passphrase_,
                                      method_ == kMethodEncode ? TDirection::Encrypt : TDirection::Decrypt, owner,
                                      jobs);
}

}  // namespace vestrane
