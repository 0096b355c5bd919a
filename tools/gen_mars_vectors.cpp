// Writes tests/data/mars.vec. First the known answers of MARS with the
// first-round key schedule (the published answers this program's self-test
// uses, and the all-zero keys on the all-zero block), copied as they are.
// Then block operations checked against Crypto++ (an independent library):
// its MARS uses the revised key schedule, so it cannot check keys; it is given
// random expanded keys directly and only its block encryption is used.
// Build and run:
//   c++ -std=c++17 tools/gen_mars_vectors.cpp -lcryptopp -o /tmp/gen && /tmp/gen > tests/data/mars.vec
#include <crypto++/mars.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Crypto++'s MARS with its 40 expanded key words set from outside.
template <class Base>
struct Injected : Base {
  void SetExpandedKey(const std::uint32_t* k) {
    for (int i = 0; i < 40; ++i) this->m_k[i] = k[i];
  }
};

std::uint32_t state = 13;
std::uint32_t NextWord() {
  std::uint32_t w = 0;
  for (int i = 0; i < 4; ++i) {
    state = state * 1103515245u + 12345u;
    w = (w << 8) | ((state >> 16) & 0xFF);
  }
  return w;
}

void PrintHex(const char* name, const unsigned char* p, int n) {
  std::printf("%s = ", name);
  for (int i = 0; i < n; ++i) std::printf("%02x", p[i]);
  std::printf("\n");
}

const char* const kKnown[][3] = {
    {"3251b3dede96c2836b9e063938244c99", "3251b3dede96c2836b9e063938244c99", "f94512a9b42d034ec4792204d708a69b"},
    {"791739a58b04581a93a953a82c10411dd158860838874d95", "6761c42d3e6142d2a84fbfadb383158f",
     "cb340326457f586d54bdd2e0571c19bd"},
    {"fba167983e7aef22317ce28c02aae1a3e8e5cc3cedbea82a99dbc39ad65e7227", "1344aba4d3c44708a8a72116d4f49384",
     "ddaca167e36331be2c1c9f5fe38fa4b8"},
    {"00000000000000000000000000000000", "00000000000000000000000000000000", "3251b3dede96c2836b9e063938244c99"},
    {"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "93a953a82c10411dd158860838874d95"},
    {"0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "c90680f1f61e6f4ea42aada268a97c7a"},
    {"00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000",
     "00000000000000000000000000000000", "3f994f870ea5d1f13e593d5848ea71cb"},
};

}  // namespace

int main() {
  std::printf("# source: first-round MARS known answers (copied), then Crypto++ MARS block encryption on random\n");
  std::printf("# expanded keys, tools/gen_mars_vectors.cpp\n\n");
  for (const auto& row : kKnown) std::printf("Key = %s\nIn = %s\nOut = %s\n\n", row[0], row[1], row[2]);

  Injected<CryptoPP::MARS::Encryption> enc;
  Injected<CryptoPP::MARS::Decryption> dec;
  for (int n = 0; n < 16; ++n) {
    std::uint32_t k[40];
    for (auto& w : k) w = NextWord();
    unsigned char in[16], out[16], back[16];
    for (auto& b : in) b = static_cast<unsigned char>(NextWord());
    enc.SetExpandedKey(k);
    dec.SetExpandedKey(k);
    enc.ProcessBlock(in, out);
    dec.ProcessBlock(out, back);
    if (std::memcmp(in, back, 16) != 0) {
      std::fprintf(stderr, "Crypto++ decryption does not invert its encryption\n");
      return 1;
    }
    std::printf("ExpandedKey =");
    for (auto w : k) std::printf(" %08x", w);
    std::printf("\n");
    PrintHex("In", in, 16);
    PrintHex("Out", out, 16);
    std::printf("\n");
  }
  return 0;
}
