// Writes src/ciphers/VSNserpent_sboxes.h: the eight Serpent S-boxes and their
// inverses as fixed sequences of AND, OR, XOR and NOT on whole words
// (bitslice form, templates over the word type), derived here from the tables
// of the Serpent paper (Anderson, Biham, Knudsen, "Serpent: A Proposal for the
// AES", 1998).
//
// Each 4-bit function is a 16-bit truth table. An S-box's four output bits are
// built one after another; each is the smallest formula over AND, OR, XOR and
// NOT whose leaves are any signal built so far, found breadth-first by formula
// size. Every order of the outputs is tried many times with randomised
// tie-breaking (fixed seeds: the same C++ library gives the same output), and
// the circuit with the smallest sum of gate count and depth is kept: the
// depth, the longest chain of dependent gates, bounds the latency of a round
// as much as the gate count does. This gives 15 to 19 gates of depth 5 to 9
// per S-box.
// Every circuit is checked against its table before it is written.
//
// Build and run (about two minutes):
//   g++ -O2 -std=c++20 tools/gen_serpent_sboxes.cpp -o /tmp/gen_sboxes
//   /tmp/gen_sboxes > src/ciphers/VSNserpent_sboxes.h
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using u16 = std::uint16_t;
enum Op : std::uint8_t { kInput, kAnd, kOr, kXor, kNot };

// S0 to S7 of the Serpent paper: S[x] for x = 0 to 15.
// clang-format off
constexpr int kSbox[8][16] = {
    {3, 8, 15, 1, 10, 6, 5, 11, 14, 13, 4, 2, 7, 0, 9, 12},
    {15, 12, 2, 7, 9, 0, 5, 10, 1, 11, 14, 8, 6, 13, 3, 4},
    {8, 6, 7, 9, 3, 12, 10, 15, 13, 1, 14, 4, 0, 11, 5, 2},
    {0, 15, 11, 8, 12, 9, 6, 3, 13, 1, 2, 4, 10, 7, 5, 14},
    {1, 15, 8, 3, 12, 0, 11, 6, 2, 5, 4, 10, 9, 14, 7, 13},
    {15, 5, 2, 11, 4, 10, 9, 12, 0, 3, 14, 8, 13, 6, 7, 1},
    {7, 2, 12, 5, 8, 4, 6, 11, 14, 9, 1, 15, 13, 3, 10, 0},
    {1, 13, 15, 0, 14, 8, 2, 11, 7, 4, 12, 10, 9, 3, 5, 6},
};
// clang-format on

// Truth tables of the input bits: bit v of kInputs[k] is bit k of v.
constexpr u16 kInputs[4] = {0xAAAA, 0xCCCC, 0xF0F0, 0xFF00};
constexpr int kMaxFormula = 10;
constexpr int kRestarts = 40;

// Breadth-first search by formula size over all 65536 functions of 4 bits.
struct FormulaSearch {
  std::uint8_t size[65536];
  Op op[65536];
  u16 left[65536], right[65536];
  std::vector<u16> bySize[kMaxFormula + 1];

  bool Run(const std::vector<u16>& leaves, u16 target, std::mt19937& rng) {
    std::memset(size, 0xFF, sizeof size);
    for (auto& list : bySize) list.clear();
    for (u16 f : leaves) {
      if (size[f] != 0xFF) continue;
      size[f] = 0;
      op[f] = kInput;
      bySize[0].push_back(f);
    }
    if (size[target] == 0) return true;
    for (int k = 1; k <= kMaxFormula; ++k) {
      const auto add = [&](u16 f, Op o, u16 a, u16 b) {
        if (size[f] != 0xFF) return false;
        size[f] = static_cast<std::uint8_t>(k);
        op[f] = o;
        left[f] = a;
        right[f] = b;
        bySize[k].push_back(f);
        return f == target;
      };
      for (u16 a : bySize[k - 1])
        if (add(static_cast<u16>(~a), kNot, a, 0)) return true;
      for (int i = 0; i <= (k - 1) / 2; ++i) {
        const int j = k - 1 - i;
        const auto& as = bySize[i];
        const auto& bs = bySize[j];
        for (std::size_t x = 0; x < as.size(); ++x) {
          for (std::size_t y = (i == j ? x + 1 : 0); y < bs.size(); ++y) {
            const u16 a = as[x], b = bs[y];
            if (add(a & b, kAnd, a, b) || add(a | b, kOr, a, b) || add(a ^ b, kXor, a, b)) return true;
          }
        }
      }
      std::shuffle(bySize[k].begin(), bySize[k].end(), rng);
    }
    return false;
  }
};

FormulaSearch search;

struct Node {
  u16 f;
  Op op;
  int a, b;
};

struct Circuit {
  std::vector<Node> nodes;  // the four inputs, then the gates in order
  int outputs[4];
  int Gates() const { return static_cast<int>(nodes.size()) - 4; }
  // The longest path from an input to an output, in gates.
  int Depth() const {
    std::vector<int> depth;
    for (const Node& n : nodes)
      depth.push_back(n.op == kInput ? 0 : 1 + std::max(depth[n.a], n.b < 0 ? 0 : depth[n.b]));
    int longest = 0;
    for (int o : outputs) longest = std::max(longest, depth[o]);
    return longest;
  }
  int Cost() const { return Gates() + Depth(); }
};

int Extract(Circuit& c, u16 f) {
  for (std::size_t i = 0; i < c.nodes.size(); ++i)
    if (c.nodes[i].f == f) return static_cast<int>(i);
  Node n{f, search.op[f], Extract(c, search.left[f]), -1};
  if (n.op != kNot) n.b = Extract(c, search.right[f]);
  c.nodes.push_back(n);
  return static_cast<int>(c.nodes.size()) - 1;
}

Circuit Build(const std::array<u16, 4>& targets, const int order[4], std::mt19937& rng) {
  Circuit c;
  for (u16 f : kInputs) c.nodes.push_back({f, kInput, -1, -1});
  for (int k = 0; k < 4; ++k) {
    std::vector<u16> leaves;
    for (const Node& n : c.nodes) leaves.push_back(n.f);
    std::shuffle(leaves.begin(), leaves.end(), rng);
    if (!search.Run(leaves, targets[order[k]], rng)) {
      std::fprintf(stderr, "no formula within %d gates\n", kMaxFormula);
      std::exit(1);
    }
    c.outputs[order[k]] = Extract(c, targets[order[k]]);
  }
  return c;
}

// Evaluates the circuit on all 16 inputs at once and compares with the table.
bool Verify(const Circuit& c, const int table[16]) {
  std::vector<u16> v;
  for (const Node& n : c.nodes) {
    switch (n.op) {
      case kInput:
        v.push_back(kInputs[v.size()]);
        break;
      case kAnd:
        v.push_back(v[n.a] & v[n.b]);
        break;
      case kOr:
        v.push_back(v[n.a] | v[n.b]);
        break;
      case kXor:
        v.push_back(v[n.a] ^ v[n.b]);
        break;
      case kNot:
        v.push_back(static_cast<u16>(~v[n.a]));
        break;
    }
  }
  for (int x = 0; x < 16; ++x) {
    int y = 0;
    for (int bit = 0; bit < 4; ++bit) y |= ((v[c.outputs[bit]] >> x) & 1) << bit;
    if (y != table[x]) return false;
  }
  return true;
}

std::string Name(int i) {
  return i < 4 ? std::string(1, "abcd"[i]) : "t" + std::to_string(i - 4);
}

void Emit(const std::string& name, const Circuit& c) {
  std::printf("\n// %s, %d gates, depth %d.\n", name.c_str(), c.Gates(), c.Depth());
  std::printf("template <class W>\ninline void %s(W& x0, W& x1, W& x2, W& x3) noexcept {\n", name.c_str());
  std::printf("  const W a = x0, b = x1, c = x2, d = x3;\n");
  for (std::size_t i = 4; i < c.nodes.size(); ++i) {
    const Node& n = c.nodes[i];
    const std::string id = Name(static_cast<int>(i));
    if (n.op == kNot) {
      std::printf("  const W %s = ~%s;\n", id.c_str(), Name(n.a).c_str());
    } else {
      const char* sym = n.op == kAnd ? "&" : n.op == kOr ? "|" : "^";
      std::printf("  const W %s = %s %s %s;\n", id.c_str(), Name(n.a).c_str(), sym, Name(n.b).c_str());
    }
  }
  for (int bit = 0; bit < 4; ++bit) std::printf("  x%d = %s;\n", bit, Name(c.outputs[bit]).c_str());
  std::printf("}\n");
}

}  // namespace

int main() {
  std::printf(
      "// Generated by tools/gen_serpent_sboxes.cpp from the S-box tables of the Serpent\n"
      "// paper (Anderson, Biham, Knudsen, 1998). Do not edit.\n"
      "//\n"
      "// Bitslice S-boxes: for every bit position j at once, the 4-bit value\n"
      "// v = x0_j + 2 x1_j + 4 x2_j + 8 x3_j is replaced by S(v), whose bits 0 to 3\n"
      "// go to bit j of x0 to x3. Only AND, OR, XOR and NOT on whole words: no\n"
      "// table, and no memory access that depends on the data.\n"
      "//\n"
      "// W is the word type: std::uint32_t for one block, or any type whose &, |,\n"
      "// ^ and ~ work bit by bit, such as a SIMD register that holds word i of\n"
      "// several blocks side by side.\n"
      "#pragma once\n\nnamespace vestrane::serpent {\n");
  for (int inverse = 0; inverse < 2; ++inverse) {
    for (int s = 0; s < 8; ++s) {
      int table[16];
      for (int x = 0; x < 16; ++x) {
        if (inverse)
          table[kSbox[s][x]] = x;
        else
          table[x] = kSbox[s][x];
      }
      std::array<u16, 4> targets{};
      for (int bit = 0; bit < 4; ++bit)
        for (int x = 0; x < 16; ++x)
          if ((table[x] >> bit) & 1) targets[bit] = static_cast<u16>(targets[bit] | (1u << x));
      std::mt19937 rng(static_cast<unsigned>(1000 * inverse + s));
      Circuit best;
      int order[4] = {0, 1, 2, 3};
      for (int rep = 0; rep < kRestarts; ++rep) {
        do {
          Circuit c = Build(targets, order, rng);
          if (best.nodes.empty() || c.Cost() < best.Cost()) best = c;
        } while (std::next_permutation(order, order + 4));
      }
      const std::string name = (inverse ? "InvS" : "S") + std::to_string(s);
      if (!Verify(best, table)) {
        std::fprintf(stderr, "%s: circuit does not match its table\n", name.c_str());
        return 1;
      }
      Emit(name, best);
    }
  }
  std::printf("\n}  // namespace vestrane::serpent\n");
  return 0;
}
