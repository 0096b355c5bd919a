/* Writes tests/data/blowfish.vec: Blowfish ECB known answers from OpenSSL's
 * libcrypto (an independent implementation), for key lengths 1 to 56 bytes.
 * Build and run: cc tools/gen_blowfish_vectors.c -lcrypto -o /tmp/gen && /tmp/gen
 * (uses OpenSSL's low-level Blowfish API, deprecated but present in 3.x). */
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <stdio.h>

static unsigned int state = 12345;
static unsigned char next_byte(void) {
  state = state * 1103515245u + 12345u;
  return (unsigned char)(state >> 16);
}

static void hex(const char *name, const unsigned char *p, int n) {
  printf("%s = ", name);
  for (int i = 0; i < n; ++i) printf("%02x", p[i]);
  printf("\n");
}

int main(void) {
  printf("# source: OpenSSL libcrypto BF_set_key/BF_ecb_encrypt, tools/gen_blowfish_vectors.c\n");
  for (int len = 1; len <= 56; ++len) {
    unsigned char key[56], in[8], out[8];
    for (int i = 0; i < len; ++i) key[i] = next_byte();
    for (int i = 0; i < 8; ++i) in[i] = next_byte();
    BF_KEY schedule;
    BF_set_key(&schedule, len, key);
    BF_ecb_encrypt(in, out, &schedule, BF_ENCRYPT);
    hex("Key", key, len);
    hex("In", in, 8);
    hex("Out", out, 8);
    printf("\n");
  }
  return 0;
}
