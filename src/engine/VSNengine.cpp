// VSNengine.cpp - encoding and decoding of whole documents.
#include "engine/VSNengine.h"

#include <string>

#include "ciphers/VSNblowfish.h"
#include "engine/VSNtagpassphrase.h"

namespace vestrane {
namespace {

bool IsAlgorithm(int algorithm) {
  return algorithm >= 0 && algorithm < kAlgorithmCount;
}

}  // namespace

std::string_view TagPassphrase() {
  return kTagPassphrase;
}

std::string TagLine(int algorithm, TComponent* owner) {
  return EncryptLine(CipherClass<TVSN_blowfish>(), TagPassphrase(), AlgorithmInfo(algorithm).TagName, owner);
}

void EncodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner) {
  const TVSN_cipherclass& cipher = AlgorithmInfo(algorithm).CipherClass();
  const std::size_t n = doc.Count();
  for (std::size_t i = 0; i < n; ++i) {
    doc.ReplaceLine(i, EncryptLine(cipher, passphrase, doc.ReadLine(i), owner));
  }
  doc.InsertFirst(TagLine(algorithm, owner));
}

void DecodeDocument(TDocument& doc, int algorithm, std::string_view passphrase, TComponent* owner) {
  const TVSN_cipherclass& cipher = AlgorithmInfo(algorithm).CipherClass();
  const std::size_t n = doc.Count();
  for (std::size_t i = 1; i < n; ++i) {
    doc.ReplaceLine(i, DecryptLine(cipher, passphrase, doc.ReadLine(i), owner));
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

void RunAction(TDocument& doc, int method, int algorithm, std::string_view passphrase, std::string_view actionCaption,
               TMessageSink& messages, TComponent* owner) {
  if (passphrase.empty() && actionCaption == kEncodeCaption) messages.ShowMessage(kMsgNoPassphrase);
  if (method == kMethodEncode && IsAlgorithm(algorithm)) EncodeDocument(doc, algorithm, passphrase, owner);
  if (method == kMethodDecode && IsAlgorithm(algorithm)) DecodeDocument(doc, algorithm, passphrase, owner);
}

}  // namespace vestrane
