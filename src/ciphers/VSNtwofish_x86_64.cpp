// VSNtwofish_x86_64.cpp - the many-line CFB-8 kernel of Twofish with its
// rounds in x86-64 inline assembly; compiled for x86-64 only.
#include "ciphers/VSNtwofish_x86_64.h"

#if VSN_X86_64_KERNELS

#include "ciphers/VSNtwofish_lanes.h"
#include "framework/VSNcfb8lines.h"

namespace vestrane::twofish_x86_64 {
namespace {

using namespace twofish;

// The same round in x86-64 assembly. Each g input is copied into a register
// with a second-byte name (EAX to EDX), so its four indices take one shift and
// four byte moves; the compiler's own version spends a fifth more
// instructions, most of them moves.
struct X64Round {
  [[gnu::always_inline]] static void Round(const std::uint32_t* t, std::uint32_t a, std::uint32_t b, std::uint32_t& c,
                                           std::uint32_t& d, const std::uint32_t* k) {
    std::uint64_t q, i;
    std::uint32_t x, y;
    __asm__(
        "movl %[a], %k[q]\n\t"
        "movzbl %b[q], %k[i]\n\t"
        "movl (%[t],%[i],8), %[x]\n\t"
        "movzbl %h[q], %k[i]\n\t"
        "xorl 4(%[t],%[i],8), %[x]\n\t"
        "shrl $16, %k[q]\n\t"
        "movzbl %b[q], %k[i]\n\t"
        "xorl 2048(%[t],%[i],8), %[x]\n\t"
        "movzbl %h[q], %k[i]\n\t"
        "xorl 2052(%[t],%[i],8), %[x]\n\t"
        "movl %[b], %k[q]\n\t"
        "movzbl %b[q], %k[i]\n\t"
        "movl 4(%[t],%[i],8), %[y]\n\t"
        "movzbl %h[q], %k[i]\n\t"
        "xorl 2048(%[t],%[i],8), %[y]\n\t"
        "shrl $16, %k[q]\n\t"
        "movzbl %b[q], %k[i]\n\t"
        "xorl 2052(%[t],%[i],8), %[y]\n\t"
        "movzbl %h[q], %k[i]\n\t"
        "xorl (%[t],%[i],8), %[y]\n\t"
        "addl %[y], %[x]\n\t"
        "addl %[x], %[y]\n\t"
        "addl %[k0], %[x]\n\t"
        "addl %[k1], %[y]\n\t"
        "xorl %[x], %[c]\n\t"
        "rorl $1, %[c]\n\t"
        "roll $1, %[d]\n\t"
        "xorl %[y], %[d]"
        : [c] "+rm"(c), [d] "+rm"(d), [q] "=&Q"(q), [i] "=&R"(i), [x] "=&r"(x), [y] "=&r"(y)
        : [a] "rm"(a), [b] "rm"(b), [t] "r"(t), [k0] "m"(k[0]), [k1] "m"(k[1]),
          "m"(*reinterpret_cast<const std::uint32_t(*)[1024]>(t))
        : "cc");
  }
};

}  // namespace

void Cfb8Lines(std::span<const TCfb8Line> lines, bool decrypt, const std::uint8_t* initVector,
               const std::uint32_t (&expandedKey)[40], const std::uint32_t (&keyedTable)[1024]) {
  constexpr std::size_t kLanes = 3;
  TwofishLanes<kLanes, X64Round> kernel(expandedKey, keyedTable, initVector);
  RunCfb8Lines<kLanes>(lines, decrypt, kernel);
}

}  // namespace vestrane::twofish_x86_64

#endif
