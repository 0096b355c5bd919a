#!/usr/bin/env python3
"""Writes tests/data/line_text.vec: the text form of one encrypted line,
computed by OpenSSL for AES-256 and Blowfish.

The text form of a line is Base64 (RFC 4648) of its CFB-8 encryption
(SP 800-38A) under key K = the first min(MaxKeySize, 512) bits of
SHA-512(passphrase), with the initial vector E_K(0).

- AES-256: the `openssl` command line does everything: `dgst -sha512`,
  `enc -aes-256-ecb` for E_K(0) and `enc -aes-256-cfb8 -K ... -iv ...`.
- Blowfish: OpenSSL has no CFB-8 for Blowfish and its command line takes
  only 128-bit Blowfish keys, so libcrypto's BF-ECB (legacy provider) is
  called through ctypes with the 448-bit key, and the CFB-8 shift register
  is run here around it.

Usage: python3 tools/gen_line_vectors.py > tests/data/line_text.vec
"""
import base64
import ctypes
import ctypes.util
import subprocess

PASSPHRASES = [b"", b"a", b"geheim", b"Vestra", "Grüße".encode("cp1252"), bytes(range(1, 200))]
PLAINS = [b"", b"A", b"Hallo", b"Hallo Welt!", b"Mars", b"Rijndael", bytes(range(256)), b"x" * 1000]


def openssl(*args, data=b""):
    return subprocess.run(["openssl", *args], input=data, capture_output=True, check=True).stdout


def sha512(data):
    return openssl("dgst", "-sha512", "-binary", data=data)


def aes256_line(passphrase, plain):
    key = sha512(passphrase)[:32].hex()
    iv = openssl("enc", "-aes-256-ecb", "-nopad", "-K", key, data=bytes(16)).hex()
    if not plain:
        return ""
    return base64.b64encode(openssl("enc", "-aes-256-cfb8", "-K", key, "-iv", iv, data=plain)).decode()


class Libcrypto:
    def __init__(self):
        lib = ctypes.CDLL(ctypes.util.find_library("crypto"))
        lib.OSSL_PROVIDER_load.restype = ctypes.c_void_p
        lib.OSSL_PROVIDER_load.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        lib.EVP_CIPHER_fetch.restype = ctypes.c_void_p
        lib.EVP_CIPHER_fetch.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
        lib.EVP_CIPHER_CTX_new.restype = ctypes.c_void_p
        lib.EVP_CIPHER_CTX_free.argtypes = [ctypes.c_void_p]
        lib.EVP_CIPHER_CTX_set_key_length.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.EVP_CIPHER_CTX_set_padding.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.EVP_EncryptInit_ex.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p,
                                           ctypes.c_char_p]
        lib.EVP_EncryptUpdate.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.c_char_p, ctypes.c_int]
        for name in (b"legacy", b"default"):
            if not lib.OSSL_PROVIDER_load(None, name):
                raise RuntimeError("cannot load the OpenSSL provider " + name.decode())
        self.lib = lib
        self.bf_ecb = lib.EVP_CIPHER_fetch(None, b"BF-ECB", None)
        if not self.bf_ecb:
            raise RuntimeError("libcrypto has no BF-ECB")

    def blowfish_ecb(self, key, block):
        lib = self.lib
        ctx = lib.EVP_CIPHER_CTX_new()
        try:
            ok = lib.EVP_EncryptInit_ex(ctx, self.bf_ecb, None, None, None)
            ok = ok and lib.EVP_CIPHER_CTX_set_key_length(ctx, len(key))
            ok = ok and lib.EVP_EncryptInit_ex(ctx, None, None, key, None)
            ok = ok and lib.EVP_CIPHER_CTX_set_padding(ctx, 0)
            out = ctypes.create_string_buffer(16)
            n = ctypes.c_int(0)
            ok = ok and lib.EVP_EncryptUpdate(ctx, out, ctypes.byref(n), block, len(block))
            if not ok or n.value != 8:
                raise RuntimeError("BF-ECB failed")
            return out.raw[:8]
        finally:
            lib.EVP_CIPHER_CTX_free(ctx)


def blowfish_line(crypto, passphrase, plain):
    key = sha512(passphrase)[:56]
    register = crypto.blowfish_ecb(key, bytes(8))
    out = bytearray()
    for p in plain:
        c = p ^ crypto.blowfish_ecb(key, register)[0]
        out.append(c)
        register = register[1:] + bytes([c])
    return base64.b64encode(bytes(out)).decode()


def field(data):
    return data.hex() if data else "-"


def main():
    crypto = Libcrypto()
    # No library version here: the file stays the same as long as the answers do.
    print("# source: tools/gen_line_vectors.py with OpenSSL: openssl dgst/enc (AES-256), libcrypto BF-ECB (Blowfish)")
    print("# algorithm passphrase-hex plain-hex text ('-' for empty)")
    for passphrase in PASSPHRASES:
        for plain in PLAINS:
            print("Rijndael", field(passphrase), field(plain), aes256_line(passphrase, plain) or "-")
            print("Blowfish", field(passphrase), field(plain), blowfish_line(crypto, passphrase, plain) or "-")


if __name__ == "__main__":
    main()
