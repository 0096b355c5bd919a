#!/usr/bin/env python3
"""Writes tests/data/cp1252.vec: the Unicode character of every byte 00-FF in
Windows-1252, from Python's own "cp1252" codec (an independent table, not
ours). That codec leaves the five bytes 81, 8D, 8F, 90 and 9D undefined; our
mapping gives each of them the C1 control character of the same number
(U+0081 and so on) so that every byte string survives a round trip, and this
file says so with the same characters, marked in a comment."""

UNDEFINED = [0x81, 0x8D, 0x8F, 0x90, 0x9D]

print("# source: Python's codec cp1252, tools/gen_cp1252_vectors.py")
print("# bytes the codec leaves undefined map to the C1 control of the same number: "
      + " ".join(f"{b:02X}" for b in UNDEFINED))
print("# byte unicode")
for b in range(256):
    try:
        character = bytes([b]).decode("cp1252")
    except UnicodeDecodeError:
        assert b in UNDEFINED, f"{b:02X}"
        character = chr(b)
    else:
        assert b not in UNDEFINED, f"{b:02X}"
    print(f"{b:02X} {ord(character):04X}")
