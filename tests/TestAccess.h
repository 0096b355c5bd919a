// TestAccess.h - read access to the private state of the cryptographic classes
// for tests. Each accessor is a template, so it is only compiled for the
// classes that have the field it names.
#pragma once

#include "framework/VSNcrypt.h"

namespace vestrane {

struct TestAccess {
  // Block bases.
  template <class T> static auto& InitVector(T& c) { return c.InitVector; }
  template <class T> static auto& ChainValue(T& c) { return c.ChainValue; }
  template <class T> static void IncrementCounter(T& c) { c.IncrementCounter(); }
  template <class T> static void ExpandKey(T& c, const void* key, std::uint32_t size) { c.ExpandKey(key, size); }

  // SHA-512.
  template <class T> static auto& BitCountHigh(T& h) { return h.BitCountHigh; }
  template <class T> static auto& BitCountLow(T& h) { return h.BitCountLow; }
  template <class T> static auto& BufferUsed(T& h) { return h.BufferUsed; }
  template <class T> static auto& ChainState(T& h) { return h.ChainState; }
  template <class T> static auto& MessageBlock(T& h) { return h.MessageBlock; }

  // Blowfish.
  template <class T> static auto& SBoxes(T& c) { return c.SBoxes; }
  template <class T> static auto& PArray(T& c) { return c.PArray; }

  // Twofish and MARS.
  template <class T> static auto& ExpandedKey(T& c) { return c.ExpandedKey; }
  template <class T> static auto& KeyedTable(T& c) { return c.KeyedTable; }

  // Serpent.
  template <class T> static auto& SubKeys(T& c) { return c.SubKeys; }

  // Rijndael.
  template <class T> static auto& RoundCount(T& c) { return c.RoundCount; }
  template <class T> static auto& RoundKeys(T& c) { return c.RoundKeys; }
  template <class T> static auto& InverseRoundKeys(T& c) { return c.InverseRoundKeys; }
  template <class T> static auto& SlicedRoundKeys(T& c) { return c.SlicedRoundKeys; }
};

}  // namespace vestrane
