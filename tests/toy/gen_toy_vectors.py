#!/usr/bin/env python3
"""Known answers of the toy cipher (tests/toy/VSNtoy.cpp) from a model of its
description, written to standard output as tests/toy/toy.vec:
  python3 tests/toy/gen_toy_vectors.py > tests/toy/toy.vec

The key's first Bits/8 bytes, padded with zero bytes to 16, are two 64-bit
little-endian words K0, K1; a block is one little-endian word v, and each of
eight rounds i computes v = rotl(v + K[i mod 2], 13) xor K[(i + 1) mod 2]."""
import hashlib

MASK = (1 << 64) - 1


def encrypt(key: bytes, bits: int, block: bytes) -> bytes:
    material = key[: bits // 8].ljust(16, b"\0")
    keys = [int.from_bytes(material[:8], "little"), int.from_bytes(material[8:], "little")]
    v = int.from_bytes(block, "little")
    for i in range(8):
        v = (v + keys[i % 2]) & MASK
        v = ((v << 13) | (v >> 51)) & MASK
        v ^= keys[(i + 1) % 2]
    return v.to_bytes(8, "little")


def stream(label: str, n: int) -> bytes:
    return hashlib.sha512(label.encode()).digest()[:n]


def main() -> None:
    print("# source: tests/toy/gen_toy_vectors.py, a model of the toy cipher's description")
    # Whole keys of every length in bytes, then sizes that end inside a byte
    # (the half byte is not read).
    cases = [(n, 8 * n) for n in (1, 2, 5, 8, 9, 15, 16)] + [(16, 124), (12, 92), (1, 4)]
    for number, (length, bits) in enumerate(cases):
        key = stream(f"key {number}", length)
        plain = stream(f"plain {number}", 8)
        print()
        print(f"Key = {key.hex()}")
        if bits != 8 * length:
            print(f"Bits = {bits}")
        print(f"In = {plain.hex()}")
        print(f"Out = {encrypt(key, bits, plain).hex()}")


if __name__ == "__main__":
    main()
