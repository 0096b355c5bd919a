/* Writes tests/data/serpent.vec: Serpent known answers from GNU Nettle (an
 * independent implementation that uses the NESSIE byte order, as this program
 * does). First the published values (the self-test answers for 128-, 192-
 * and 256-bit keys, the all-zero keys, and the 128-bit keys with a single 0x80
 * byte first or last), each checked against its published ciphertext before
 * it is written; then two random keys of every byte length Nettle accepts (16
 * to 32) with random blocks.
 * Build and run: cc tools/gen_serpent_vectors.c -lnettle -o /tmp/gen && /tmp/gen > tests/data/serpent.vec */
#include <nettle/serpent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned int state = 26;
static unsigned char next_byte(void) {
  state = state * 1103515245u + 12345u;
  return (unsigned char)(state >> 16);
}

static int parse(const char* hex, unsigned char* out) {
  int n = 0;
  for (; hex[0] && hex[1]; hex += 2) {
    unsigned int v;
    sscanf(hex, "%2x", &v);
    out[n++] = (unsigned char)v;
  }
  return n;
}

static void print_hex(const char* name, const unsigned char* p, int n) {
  printf("%s = ", name);
  for (int i = 0; i < n; ++i) printf("%02x", p[i]);
  printf("\n");
}

static void emit(const unsigned char* key, int key_len, const unsigned char* in, unsigned char* out) {
  struct serpent_ctx ctx;
  serpent_set_key(&ctx, (size_t)key_len, key);
  serpent_encrypt(&ctx, 16, out, in);
  print_hex("Key", key, key_len);
  print_hex("In", in, 16);
  print_hex("Out", out, 16);
  printf("\n");
}

int main(void) {
  static const char* published[][3] = {
      {"ffeeddccbbaa99887766554433221100", "1032547698badcfeefcdab8967452301", "d5baa00a4bb9d8a7c981c8dc90d89d92"},
      {"8899aabbccddeeffffeeddccbbaa99887766554433221100", "1032547698badcfeefcdab8967452301",
       "da860842b720802bf404a4c71034879a"},
      {"00112233445566778899aabbccddeeffffeeddccbbaa99887766554433221100", "1032547698badcfeefcdab8967452301",
       "93df9a3cafe387bd999eebe393a17fca"},
      {"00000000000000000000000000000000", "00000000000000000000000000000000", "3620b17ae6a993d09618b8768266bae9"},
      {"0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
       "49672ba898d98df95019180445491089"},
      {"80000000000000000000000000000000", "00000000000000000000000000000000", "264e5481eff42a4606abda06c0bfda3d"},
      {"00000000000000000000000000000080", "00000000000000000000000000000000", "ddd26b98a5ffd82c05345a9dadbfaf49"},
  };
  printf("# source: GNU Nettle serpent_set_key/serpent_encrypt, tools/gen_serpent_vectors.c\n");
  printf("# The first %d records are published values; the rest use random keys and blocks.\n\n",
         (int)(sizeof published / sizeof published[0]));
  for (size_t i = 0; i < sizeof published / sizeof published[0]; ++i) {
    unsigned char key[32], in[16], out[16], expected[16];
    const int key_len = parse(published[i][0], key);
    parse(published[i][1], in);
    parse(published[i][2], expected);
    emit(key, key_len, in, out);
    if (memcmp(out, expected, 16) != 0) {
      fprintf(stderr, "published vector %d does not match\n", (int)i);
      return 1;
    }
  }
  for (int key_len = SERPENT_MIN_KEY_SIZE; key_len <= SERPENT_MAX_KEY_SIZE; ++key_len) {
    for (int rep = 0; rep < 2; ++rep) {
      unsigned char key[32], in[16], out[16];
      for (int i = 0; i < key_len; ++i) key[i] = next_byte();
      for (int i = 0; i < 16; ++i) in[i] = next_byte();
      emit(key, key_len, in, out);
    }
  }
  return 0;
}
