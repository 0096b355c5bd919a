/* gen_text.c - the texts of the command-line benchmarks: a fixed xorshift
   sequence of printable bytes with CR LF breaks, so every run measures the
   same text.

     gen_text BYTES [LINE]

   writes BYTES bytes of lines of 0 to 160 bytes, or of lines of LINE bytes
   each (the last one shorter) to the standard output. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  unsigned long long total = strtoull(argv[1], 0, 10), done = 0;
  unsigned long long fixed = argc > 2 ? strtoull(argv[2], 0, 10) : 0;
  uint64_t x = 88172645463325252ull;
  static char line[1 << 16];
  while (done < total) {
    x ^= x << 13; x ^= x >> 7; x ^= x << 17;
    if (fixed > 0) {
      unsigned long long length = fixed;
      if (done + length + 2 > total) length = total - done >= 2 ? total - done - 2 : 0;
      for (unsigned long long i = 0; i < length; i += sizeof line) {
        size_t piece = length - i < sizeof line ? (size_t)(length - i) : sizeof line;
        for (size_t k = 0; k < piece; ++k) {
          x ^= x << 13; x ^= x >> 7; x ^= x << 17;
          line[k] = (char)(32 + (x >> 40) % 95);
        }
        fwrite(line, 1, piece, stdout);
      }
      fwrite("\r\n", 1, 2, stdout);
      done += length + 2;
      continue;
    }
    size_t length = (size_t)((x >> 32) % 161), n = 0;
    if (done + length + 2 > total) length = total - done >= 2 ? (size_t)(total - done - 2) : 0;
    for (size_t i = 0; i < length; ++i) {
      x ^= x << 13; x ^= x >> 7; x ^= x << 17;
      line[n++] = (char)(32 + (x >> 40) % 95);
    }
    line[n++] = '\r';
    line[n++] = '\n';
    fwrite(line, 1, n, stdout);
    done += n;
  }
  return 0;
}
