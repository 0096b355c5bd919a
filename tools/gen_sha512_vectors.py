#!/usr/bin/env python3
"""Writes tests/data/sha512.vec: SHA-512 digests computed by Python's hashlib
(OpenSSL) for messages of chosen lengths. A message is given by its length and
the byte pattern (7 * i + 3) mod 256, or literally as text."""
import hashlib

LENGTHS = [0, 1, 111, 112, 113, 127, 128, 129, 255, 256, 1000]
TEXTS = [
    "abc",
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
]

print("# source: Python hashlib.sha512 (OpenSSL), tools/gen_sha512_vectors.py")
for n in LENGTHS:
    msg = bytes((7 * i + 3) % 256 for i in range(n))
    print(f"Pattern = {n}\nDigest = {hashlib.sha512(msg).hexdigest()}\n")
for t in TEXTS:
    print(f"Text = {t}\nDigest = {hashlib.sha512(t.encode()).hexdigest()}\n")
print(f"Repeat = a 1000000\nDigest = {hashlib.sha512(b'a' * 1000000).hexdigest()}")
