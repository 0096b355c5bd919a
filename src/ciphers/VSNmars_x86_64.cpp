// VSNmars_x86_64.cpp - the many-line CFB-8 kernel of MARS with its rounds'
// lookups and rotations in x86-64 inline assembly; compiled for x86-64 only.
#include "ciphers/VSNmars_x86_64.h"

#if VSN_X86_64_KERNELS

#include "ciphers/VSNmars_lanes.h"
#include "framework/VSNcfb8lines.h"

namespace vestrane::mars_x86_64 {
namespace {

#include "ciphers/VSNmars_sbox.inc"

using namespace mars;

// The same rounds with their lookups and rotations in x86-64 assembly, for
// the many-line kernel. Left to itself the compiler spends about a third of
// the interleaved lanes' instructions on moves and spills; here a round needs
// at most two scratch registers and ECX, which holds the E-function's r and so
// is its own rotation count. A mixing round reaches the bytes of its source
// word by rotating it by 8 three times, which leaves the word rotated as the
// round needs.
struct X64Rounds {
  template <Mix kMix>
  [[gnu::always_inline]] static void Forward(const std::uint32_t* s, std::uint32_t& a, std::uint32_t& b,
                                             std::uint32_t& c, std::uint32_t& d) {
    std::uint64_t t;
    __asm__(
        "movzbl %b[a], %k[t]\n\t"
        "xorl (%[s],%[t],4), %[b]\n\t"
        "rorl $8, %[a]\n\t"
        "movzbl %b[a], %k[t]\n\t"
        "addl 1024(%[s],%[t],4), %[b]\n\t"
        "rorl $8, %[a]\n\t"
        "movzbl %b[a], %k[t]\n\t"
        "addl (%[s],%[t],4), %[c]\n\t"
        "rorl $8, %[a]\n\t"
        "movzbl %b[a], %k[t]\n\t"
        "xorl 1024(%[s],%[t],4), %[d]"
        : [a] "+r"(a), [b] "+r"(b), [c] "+r"(c), [d] "+r"(d), [t] "=&r"(t)
        : [s] "r"(s), "m"(*reinterpret_cast<const std::uint32_t(*)[512]>(s))
        : "cc");
    if constexpr (kMix == Mix::kThird) a += d;
    if constexpr (kMix == Mix::kFirst) a += b;
  }

  // The E-function on a, which becomes ROL(a, 13), then c += m and the
  // round's tail: l added to one of b and d, r xored into the other.
#define VSN_MARS_E_ASM            \
  "movl %[k1], %[m]\n\t"          \
  "addl %[a], %[m]\n\t"           \
  "roll $13, %[a]\n\t"            \
  "movl %[a], %[r]\n\t"           \
  "imull %[k2], %[r]\n\t"         \
  "movl %[m], %k[l]\n\t"          \
  "andl $511, %k[l]\n\t"          \
  "movl (%[s],%[l],4), %k[l]\n\t" \
  "roll $5, %[r]\n\t"             \
  "roll %%cl, %[m]\n\t"           \
  "xorl %[r], %k[l]\n\t"          \
  "roll $5, %[r]\n\t"             \
  "xorl %[r], %k[l]\n\t"          \
  "roll %%cl, %k[l]\n\t"          \
  "addl %[m], %[c]\n\t"
#define VSN_MARS_E_OPERANDS                                                                         \
  : [a] "+r"(a), [b] "+rm"(b), [c] "+rm"(c), [d] "+rm"(d), [m] "=&r"(m), [r] "=&c"(r), [l] "=&r"(l) \
  : [s] "r"(s), [k1] "m"(k1), [k2] "m"(k2), "m"(*reinterpret_cast<const std::uint32_t(*)[512]>(s))      \
  : "cc"

  template <bool kFirstHalf>
  [[gnu::always_inline]] static void Keyed(const std::uint32_t* s, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                           std::uint32_t& d, const std::uint32_t& k1, const std::uint32_t& k2) {
    std::uint32_t m, r;
    std::uint64_t l;
    if constexpr (kFirstHalf) {
      __asm__(VSN_MARS_E_ASM "addl %k[l], %[b]\n\txorl %[r], %[d]" VSN_MARS_E_OPERANDS);
    } else {
      __asm__(VSN_MARS_E_ASM "addl %k[l], %[d]\n\txorl %[r], %[b]" VSN_MARS_E_OPERANDS);
    }
  }
#undef VSN_MARS_E_ASM
#undef VSN_MARS_E_OPERANDS

  template <Mix kMix>
  [[gnu::always_inline]] static void Backward(const std::uint32_t* s, std::uint32_t& a, std::uint32_t& b,
                                              std::uint32_t& c, std::uint32_t& d) {
    if constexpr (kMix == Mix::kThird) a -= d;
    if constexpr (kMix == Mix::kFirst) a -= b;
    std::uint64_t t, u;
    __asm__(
        "movzbl %b[a], %k[t]\n\t"
        "xorl 1024(%[s],%[t],4), %[b]\n\t"
        "rorl $8, %[a]\n\t"
        "movzbl %b[a], %k[u]\n\t"
        "rorl $8, %[a]\n\t"
        "movzbl %b[a], %k[t]\n\t"
        "subl 1024(%[s],%[t],4), %[d]\n\t"
        "xorl (%[s],%[u],4), %[d]\n\t"
        "rorl $8, %[a]\n\t"
        "movzbl %b[a], %k[t]\n\t"
        "subl (%[s],%[t],4), %[c]\n\t"
        "rorl $16, %[a]"
        : [a] "+r"(a), [b] "+r"(b), [c] "+r"(c), [d] "+r"(d), [t] "=&r"(t), [u] "=&r"(u)
        : [s] "r"(s), "m"(*reinterpret_cast<const std::uint32_t(*)[512]>(s))
        : "cc");
  }
};

}  // namespace

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint32_t (&expandedKey)[40]) {
  constexpr std::size_t kLanes = 3;
  MarsLanes<kLanes, X64Rounds> kernel(MarsSBox, expandedKey, initVector);
  RunCfb8Lines<kLanes>(lines, decrypt, kernel);
}

}  // namespace vestrane::mars_x86_64

#endif
