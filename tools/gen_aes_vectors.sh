#!/usr/bin/env bash
# Writes tests/data/rijndael.vec: AES known answers computed by the OpenSSL
# command line tool (an independent implementation).
#   tools/gen_aes_vectors.sh > tests/data/rijndael.vec
# Records: the FIPS 197 Appendix C examples and the published known answers of
# the self-test; keys and blocks derived from SHA-512 of a label for the three
# AES sizes; key sizes that are no AES size, whose whole bytes are padded with
# zero bytes to the next AES key (the answer is OpenSSL's AES on that padded
# key); and the initial vector E_K(0) of a passphrase keying, K being the first
# 32 bytes of the passphrase's SHA-512 digest.
set -euo pipefail
for tool in openssl xxd; do
  command -v "$tool" > /dev/null || { echo "gen_aes_vectors.sh: $tool is missing (tools/install-deps.sh --with-tests)" >&2; exit 1; }
done

# ecb BITS KEYHEX PLAINHEX: one block under AES-BITS.
ecb() {
  printf '%s' "$3" | xxd -r -p | openssl enc "-aes-$1-ecb" -nopad -K "$2" | xxd -p -c 256
}

# bytes LABEL N: the first N bytes of SHA-512(LABEL), in hex.
bytes() {
  (($2 > 0)) || return 0
  printf '%s' "$1" | openssl dgst -sha512 -r | cut -c1-$((2 * $2))
}

# record NAME BITS KEYHEX PLAINHEX: the key is size div 8 bytes; AES runs on
# it padded with zero bytes to 16, 24 or 32 bytes.
record() {
  local name=$1 bits=$2 key=$3 plain=$4
  local n=$((bits / 8)) aes rounds
  if ((n <= 16)); then aes=128 rounds=10; elif ((n <= 24)); then aes=192 rounds=12; else aes=256 rounds=14; fi
  local padded=$key
  while ((${#padded} < aes / 4)); do padded+=0; done
  # Assigned first: a failure inside $(...) then ends the script.
  local cipher
  cipher=$(ecb "$aes" "$padded" "$plain")
  printf 'Name = %s\nBits = %s\nKey = %s\nPlain = %s\nCipher = %s\nRounds = %s\n\n' \
    "$name" "$bits" "$key" "$plain" "$cipher" "$rounds"
}

echo "# source: OpenSSL 'openssl enc -aes-*-ecb', tools/gen_aes_vectors.sh;"
echo "# keys and plaintexts of the first six records from FIPS 197 Appendix C and the published AES known answers"
echo

record "FIPS 197 C.1" 128 000102030405060708090a0b0c0d0e0f 00112233445566778899aabbccddeeff
record "FIPS 197 C.2" 192 000102030405060708090a0b0c0d0e0f1011121314151617 00112233445566778899aabbccddeeff
record "FIPS 197 C.3" 256 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f \
  00112233445566778899aabbccddeeff
record "known answer 128" 128 00010203050607080a0b0c0d0f101112 506812a45f08c889b97f5980038b8359
record "known answer 192" 192 a0a1a2a3a5a6a7a8aaabacadafb0b1b2b4b5b6b7b9babbbc 4f1c769d1e5b0552c7eca84dea26a549
record "known answer 256" 256 00010203050607080a0b0c0d0f10111214151617191a1b1c1e1f202123242526 \
  5e25ca78f0de55802524d38da3fe4456

for bits in 128 192 256; do
  for i in 1 2 3 4; do
    key=$(bytes "key $bits $i" $((bits / 8)))
    plain=$(bytes "plain $bits $i" 16)
    record "random $bits/$i" "$bits" "$key" "$plain"
  done
done

for bits in 4 8 64 124 132 136 160 188 196 200 252; do
  key=$(bytes "key $bits" $((bits / 8)))
  plain=$(bytes "plain $bits" 16)
  record "padded $bits" "$bits" "$key" "$plain"
done

for passphrase in "" "Vestrane" "Passwort mit Leerzeichen"; do
  key=$(bytes "$passphrase" 32)
  iv=$(ecb 256 "$key" 00000000000000000000000000000000)
  printf 'Passphrase = %s\nIV = %s\n\n' "$passphrase" "$iv"
done
