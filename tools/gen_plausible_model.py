#!/usr/bin/env python3
"""Writes src/engine/VSNplausible_model.inc: the wrong-passphrase judgement's
model of text, as log-likelihood ratios against uniform random bytes.

The model is a Markov chain over classes of bytes: the probability of a byte
is that of its class in its context (the class of the byte before, but after
a UTF-8 continuation byte one of two contexts of its own: the character goes
on after a lead of three or four bytes, or has ended after a lead of two or
another continuation byte) times that of the byte within its class. Its ratio to 1/256, in
quarter bits, splits into a weight per byte (8 bits plus the byte's share of
its class) and a weight per context and class, so one byte adds
ByteWeight[b] + PairWeight[context][class of b]. The thresholds come from
the exact distribution of the scores of random bytes.

Both shares come from the texts of tools/make-corpora.sh (the German and
English word lists and manual pages of Debian), each read as it is
(Windows-1252) and once more as UTF-8 bytes, as an older command line
encrypted a UTF-8 file; every corpus weighs the same. They are blended with
a prior that gives every byte of text some mass in every context, every
letter of Windows-1252 real mass after any letter, signs mass next to digits
and letters (the signs of formulas and units most), ¡ and ¿ mass before a
sentence, and UTF-8 continuation bytes after leads, so that short texts of
umlauts, accented names, Spanish questions, formulas or UTF-8 of any script
are text too.
Control bytes have the same small probability after every class, which lets
a caller judge lines joined by CR LF in one pass (a break then adds a fixed
weight).

  tools/gen_plausible_model.py [CORPORA_DIR]

Without CORPORA_DIR the corpora are made by tools/make-corpora.sh in a
temporary folder; the packages of tools/install-deps.sh --with-corpora must
be installed. The output depends only on those packages.
"""

import math
import os
import subprocess
import sys
import tempfile

SCALE = 4  # weights in quarter bits
CORPORA = ["de-words.txt", "en-words.txt", "de-man.txt", "en-man.txt"]

# The classes, in the order of their numbers, with the group each belongs to.
CLASSES = [
    ("LineStart", "Break", [0x0A]),  # the class before a line's first byte
    ("Control", "Control", [b for b in range(0x20) if b not in (0x09, 0x0A)] + [0x7F]),  # CR among them
    ("Blank", "Blank", [0x09, 0x20]),
    ("Digit", "Digit", list(range(0x30, 0x3A))),
    ("Lower", "Lower", list(range(0x61, 0x7B))),
    ("Upper", "Upper", list(range(0x41, 0x5B))),
    ("Punct", "Punct", [b for b in range(0x21, 0x7F) if not chr(b).isalnum()]),
    # 80-BF: UTF-8 continuation bytes, and in Windows-1252:
    ("Undefined", "Undefined", [0x81, 0x8D, 0x8F, 0x90, 0x9D]),
    ("Quote", "Quote", [0x82, 0x84, 0x85, 0x8B, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x9B, 0xAB, 0xBB]),
    ("Opening", "Opening", [0xA1, 0xBF]),  # ¡ ¿, which open a Spanish sentence
    ("Sign", "Sign", [0x80, 0x99, 0xA2, 0xA3, 0xA5, 0xA7, 0xA9, 0xAE, 0xB7, 0xBC, 0xBD, 0xBE]),
    # Signs within formulas and next to numbers and units: ° ± ² ³ µ ¹.
    ("Math", "Math", [0xB0, 0xB1, 0xB2, 0xB3, 0xB5, 0xB9]),
    ("RareSign", "RareSign", [0x83, 0x86, 0x87, 0x88, 0x89, 0x98, 0xA4, 0xA6, 0xA8, 0xAC, 0xAF, 0xB4, 0xB6, 0xB8]),
    ("SignLetter", "SignLetter", [0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xBA]),
    ("Nbsp", "Nbsp", [0xA0, 0xAD]),  # no-break space, soft hyphen
    # C0-DE: upper-case letters (and ×), UTF-8 leads of two bytes from C2 on:
    ("HighUpper", "HighUpper", [0xC0, 0xC1] + list(range(0xC4, 0xD0))),  # Latin Extended, Greek from CE
    ("LeadC2", "HighUpper", [0xC2]),  # signs of Latin-1
    ("LeadC3", "HighUpper", [0xC3]),  # letters of Latin-1
    ("HighUpperD", "HighUpper", list(range(0xD0, 0xDF))),  # Cyrillic, Hebrew, Arabic ...
    # DF-FF: lower-case letters (and ÷), UTF-8 leads of two, three and four bytes:
    ("Sharp", "HighLower", [0xDF]),
    ("LeadE0", "HighLower", [0xE0, 0xE1]),  # Indic, Thai, Georgian, Vietnamese ...
    ("LeadE2", "HighLower", [0xE2]),  # punctuation and symbols
    ("LeadE3", "HighLower", list(range(0xE3, 0xF0))),  # CJK, BOM
    ("Lead4", "HighLower", list(range(0xF0, 0xF5))),  # emoji ...
    ("HighLower", "HighLower", list(range(0xF5, 0x100))),
]
NAMES = [name for name, _, _ in CLASSES]
C = {name: i for i, name in enumerate(NAMES)}
K = len(NAMES)
CLASS = [None] * 256
for i, (_, _, members) in enumerate(CLASSES):
    for b in members:
        assert CLASS[b] is None, b
        CLASS[b] = i
assert None not in CLASS
MEMBERS = [[b for b in range(256) if CLASS[b] == c] for c in range(K)]
GROUP = [group for _, group, _ in CLASSES]
CONTINUATIONS = [c for c in range(K) if all(0x80 <= b < 0xC0 for b in MEMBERS[c])]
LEADS = [C[name] for name in ("HighUpper", "LeadC2", "LeadC3", "HighUpperD", "Sharp", "LeadE0", "LeadE2", "LeadE3", "Lead4")]

# The contexts a byte is scored in: the class of the byte before, but after
# a continuation byte, contexts of their own by the class before it: after a
# UTF-8 lead of three or four bytes another continuation byte is due; after a
# lead of two bytes a character has ended, and the next one most likely has
# a lead of the same class (a script keeps to a few leads); after another
# continuation byte a character has most likely ended.
SHORT_LEADS = [C[name] for name in ("HighUpper", "LeadC2", "LeadC3", "HighUpperD", "Sharp")]
LONG_LEADS = [C[name] for name in ("LeadE0", "LeadE2", "LeadE3", "Lead4")]
IN_SEQUENCE, SEQUENCE_END = K, K + 1
ROWS = K + 2 + len(SHORT_LEADS)
ROW_NAMES = NAMES + ["InSequence", "SequenceEnd"] + ["EndAfter" + NAMES[c] for c in SHORT_LEADS]


def row_of(c2, c1):
    """The context after bytes of the classes c2, c1."""
    if c1 in CONTINUATIONS:
        if c2 in LONG_LEADS:
            return IN_SEQUENCE
        if c2 in SHORT_LEADS:
            return K + 2 + SHORT_LEADS.index(c2)
        if c2 in CONTINUATIONS:
            return SEQUENCE_END
    return c1


# The probability of a control byte (and of an LF within a line) after any
# class.
CONTROL = 2.0 ** -32

# The prior: what may follow in some real text, per kind of context, as
# probabilities of groups of bytes, each spread evenly over its bytes.
# "Continuation" is every byte of 80-BF, "Lead" every UTF-8 lead C2-F4 (on
# top of what the same bytes have as Windows-1252 letters). Letters follow
# letters of their case and kind in runs (ÄÖÜ, ÉÈÊË, ßßß), ASCII and high
# letters mix (Müller, Ærø), signs stand next to digits and letters (5 €, m²,
# „Ja“), and a UTF-8 lead wants continuation bytes.
START = {"Upper": 0.19, "Lower": 0.19, "Digit": 0.10, "Blank": 0.06, "Punct": 0.08, "HighUpper": 0.08,
         "HighLower": 0.07, "Quote": 0.05, "Sign": 0.06, "SignLetter": 0.01, "RareSign": 0.01, "Nbsp": 0.01,
         "Lead": 0.08, "Math": 0.01, "Opening": 0.015}
HIGH_LOWER_RUN = {"HighLower": 0.30, "Lower": 0.35, "Blank": 0.10, "Punct": 0.08, "HighUpper": 0.04,
                  "Upper": 0.03, "Digit": 0.02, "Sign": 0.02, "Quote": 0.03, "SignLetter": 0.02, "Lead": 0.01,
                  "Math": 0.01}
SIGN = {"Digit": 0.20, "Blank": 0.20, "Punct": 0.13, "Lower": 0.13, "Upper": 0.09, "Sign": 0.07,
        "Quote": 0.04, "HighLower": 0.03, "HighUpper": 0.03, "Lead": 0.05, "Nbsp": 0.01, "RareSign": 0.02,
        "Math": 0.02}
PRIOR = {
    "LineStart": START, "Control": START, "Blank": START, "Nbsp": START,
    "Punct": {"Blank": 0.20, "Lower": 0.18, "Upper": 0.10, "Digit": 0.12, "Punct": 0.15, "Quote": 0.05,
              "Sign": 0.05, "HighUpper": 0.04, "HighLower": 0.04, "Lead": 0.05, "RareSign": 0.01,
              "SignLetter": 0.01, "Math": 0.02, "Opening": 0.01},
    "Digit": {"Digit": 0.34, "Blank": 0.13, "Punct": 0.18, "Lower": 0.10, "Upper": 0.05, "Sign": 0.07,
              "Quote": 0.02, "HighLower": 0.02, "HighUpper": 0.02, "Nbsp": 0.01, "Lead": 0.05,
              "RareSign": 0.02, "SignLetter": 0.01, "Math": 0.06},
    "Lower": {"Lower": 0.41, "Blank": 0.12, "Punct": 0.08, "Upper": 0.05, "HighLower": 0.16, "HighUpper": 0.02,
              "Sign": 0.04, "Quote": 0.06, "SignLetter": 0.01, "Digit": 0.04, "Lead": 0.03, "RareSign": 0.01,
              "Math": 0.03},
    "Upper": {"Upper": 0.28, "Lower": 0.33, "Blank": 0.07, "Punct": 0.06, "HighUpper": 0.06, "HighLower": 0.10,
              "Digit": 0.03, "Sign": 0.03, "Quote": 0.02, "SignLetter": 0.01, "Lead": 0.04, "RareSign": 0.01,
              "Math": 0.03},
    # High letters that are UTF-8 leads of two bytes, and of more.
    "HighUpper": {"Continuation": 0.46, "HighUpper": 0.26, "Upper": 0.07, "Lower": 0.09, "Blank": 0.04,
                  "Punct": 0.04, "HighLower": 0.03, "Digit": 0.01},
    "HighLowerLead": {"Continuation": 0.33, "HighLower": 0.27, "Lower": 0.20, "Blank": 0.09, "Punct": 0.10,
                      "HighUpper": 0.02, "Upper": 0.01, "Digit": 0.01, "SignLetter": 0.01},
    "HighLower": HIGH_LOWER_RUN, "SignLetter": HIGH_LOWER_RUN,
    "Quote": {"Upper": 0.18, "Lower": 0.28, "Blank": 0.17, "Punct": 0.11, "Digit": 0.05, "HighUpper": 0.04,
              "HighLower": 0.04, "Quote": 0.06, "Sign": 0.02, "Lead": 0.04, "SignLetter": 0.01, "Math": 0.01,
              "Opening": 0.01},
    "Sign": SIGN, "RareSign": SIGN,
    # ¡Hola! ¿Qué tal? ¡Él! ¿2024?
    "Opening": {"Upper": 0.45, "Lower": 0.18, "HighUpper": 0.10, "Lead": 0.08, "HighLower": 0.04, "Digit": 0.04,
                "Quote": 0.04, "Punct": 0.03, "Blank": 0.02, "Opening": 0.02},
    "Math": {"Digit": 0.20, "Blank": 0.20, "Punct": 0.22, "Lower": 0.12, "Upper": 0.10, "Math": 0.04, "Sign": 0.02,
             "Quote": 0.02, "HighLower": 0.02, "HighUpper": 0.02, "Lead": 0.03, "Nbsp": 0.01},
    "InSequence": {"Continuation": 0.82, "Lower": 0.04, "Blank": 0.02, "Punct": 0.02, "Upper": 0.01,
                   "Digit": 0.01, "Lead": 0.01, "HighLower": 0.05, "HighUpper": 0.02},
    # The fourth byte of a character of four bytes (emoji) is scored here too.
    "SequenceEnd": {"Lead": 0.46, "Lower": 0.12, "Blank": 0.11, "Punct": 0.07, "Upper": 0.05, "Digit": 0.04,
                    "Continuation": 0.20, "HighLower": 0.01, "HighUpper": 0.01},
}
PRIOR["Undefined"] = PRIOR["SequenceEnd"]
for name in ("LeadC2", "LeadC3", "HighUpperD"):
    PRIOR[name] = PRIOR["HighUpper"]
for name in ("Sharp", "LeadE0", "LeadE2", "LeadE3", "Lead4"):
    PRIOR[name] = PRIOR["HighLowerLead"]
# "Same": the class of the lead before. Cyrillic, Hebrew and Arabic keep to
# the leads of D0-DE; Latin text goes on in ASCII after most of its letters
# of two bytes.
END_AFTER = {"Same": 0.30, "Lead": 0.08, "Lower": 0.22, "Blank": 0.12, "Punct": 0.08, "Upper": 0.05,
             "Digit": 0.04, "Continuation": 0.05, "HighLower": 0.02, "HighUpper": 0.02}
for c in SHORT_LEADS:
    PRIOR["EndAfter" + NAMES[c]] = END_AFTER
PRIOR["EndAfterHighUpperD"] = dict(END_AFTER, Same=0.45, Lower=0.07)
PRIOR_SHARE = 0.8  # of the prior in what follows, beside the corpora's counts
ANY = 0.02  # of the prior spread over every byte of text, whatever the context
# Of the mass of "Lead", the share of C2, C3 and E2, which begin the letters
# and signs of Latin-1 (ä é ß ° × ...) and the punctuation of Unicode („ – €
# −), the most of UTF-8 in European text; the rest goes to every lead by its
# bytes. After a character of three or four bytes, another like it is as
# likely (CJK, emoji): there every lead has its bytes' share.
COMMON_LEADS = ["LeadC2", "LeadC3", "LeadE2"]
COMMON_LEAD_SHARE = 0.4


def prior(row):
    """The prior probability of each class in the context row."""
    spread = {"Continuation": CONTINUATIONS, "Lead": SHORT_LEADS + LONG_LEADS,
              "Any": [c for c in range(K) if GROUP[c] not in ("Break", "Control", "Undefined")]}
    if row >= K + 2:
        spread["Same"] = [SHORT_LEADS[row - K - 2]]
    p = [0.0] * K
    for group, mass in list(PRIOR[ROW_NAMES[row]].items()) + [("Any", ANY)]:
        if group == "Lead" and ROW_NAMES[row] not in ("InSequence", "SequenceEnd"):
            for name in COMMON_LEADS:
                p[C[name]] += mass * COMMON_LEAD_SHARE / len(COMMON_LEADS)
            mass *= 1 - COMMON_LEAD_SHARE
        classes = spread.get(group) or [c for c in range(K) if GROUP[c] == group]
        size = sum(len(MEMBERS[c]) for c in classes)
        for c in classes:
            p[c] += mass * len(MEMBERS[c]) / size
    total = sum(p)
    return [v / total for v in p]


# The share of the uniform distribution in a byte's share of its class, by
# group: the corpora know ASCII well, but other languages use other high
# letters and signs.
UNIFORM_SHARE = {"Lower": 0.2, "Upper": 0.3, "HighUpper": 0.8, "HighLower": 0.8, "SignLetter": 0.8, "Quote": 0.7,
                 "Sign": 0.7, "RareSign": 0.8}


def lines_of(path):
    with open(path, "rb") as f:
        data = f.read()
    return [line for line in data.split(b"\n") if line]


def count(lines, trans, emit, weight):
    for line in lines:
        c2 = c1 = C["LineStart"]
        for b in line:
            c = CLASS[b]
            trans[row_of(c2, c1)][c] += weight
            emit[b] += weight
            c2, c1 = c1, c


def model(corpora_dir):
    trans = [[0.0] * K for _ in range(ROWS)]
    emit = [0.0] * 256
    for name in CORPORA:
        path = os.path.join(corpora_dir, name)
        if not os.path.exists(path):
            sys.exit(f"gen_plausible_model: no {path} (tools/install-deps.sh --with-corpora)")
        lines = lines_of(path)
        utf8 = [line.decode("cp1252").encode("utf-8") for line in lines]
        for variant in (lines, utf8):
            size = sum(len(line) for line in variant)
            count(variant, trans, emit, 1e6 / size)  # a million bytes' weight each
    return weights(trans, emit)


def weights(trans, emit):
    """The weights from the counts of classes by context and of bytes."""
    # A class's successors.
    pair = [[0.0] * K for _ in range(ROWS)]
    for ctx in range(ROWS):
        n = sum(trans[ctx])
        pri = prior(ctx)
        for c in range(K):
            pair[ctx][c] = (1 - PRIOR_SHARE) * (trans[ctx][c] / n if n > 0 else pri[c]) + PRIOR_SHARE * pri[c]
        # Controls and LF within a line: the same small share after every class.
        # An undefined byte outside UTF-8 is as rare as a control.
        free = [c for c in range(K) if c not in (C["Control"], C["LineStart"])]
        for c in free:
            pair[ctx][c] = max(pair[ctx][c], CONTROL)
        rest = sum(pair[ctx][c] for c in free)
        for c in range(K):
            pair[ctx][c] = pair[ctx][c] * (1 - 2 * CONTROL) / rest if c in free else CONTROL
    # A byte's share of its class.
    share = [0.0] * 256
    for c in range(K):
        members = MEMBERS[c]
        n = sum(emit[b] for b in members)
        for b in members:
            trained = emit[b] / n if n > 0 and c not in (C["Control"],) else 1 / len(members)
            uniform = UNIFORM_SHARE.get(GROUP[c], 0.5)
            share[b] = (1 - uniform) * trained + uniform / len(members)
    byte_weight = [round(SCALE * (8 + math.log2(share[b]))) for b in range(256)]
    pair_weight = [[round(SCALE * math.log2(pair[a][c])) for c in range(K)] for a in range(ROWS)]
    return byte_weight, pair_weight


# The share of random texts of n bytes (uniform bytes, as a wrong key gives)
# that may be taken for text: all without a control byte at 1 byte, then
# 9.6 % from 4 bytes and nine tenths of the promised 1 % from 8 and 0.1 %
# from 16 (the threshold of 16 bytes holding beyond), so that a sample of a
# few thousand wrong keys stays within the limits too.
LONGEST = 24
MISSED = {2: 0.70, 3: 0.55}
for n in range(4, 16):
    MISSED[n] = 0.096 if n < 8 else 0.009
for n in range(16, LONGEST + 1):
    MISSED[n] = 0.0009


def thresholds(byte_weight, pair_weight):
    """The lowest score a text of n bytes needs, for n = 0 to LONGEST: the
    score that random texts reach at most with the share MISSED[n], from the
    exact distribution of their scores."""
    moves = []  # per context: (class, weight, bytes with that weight)
    for a in range(ROWS):
        count = {}
        for b in range(256):
            key = (CLASS[b], byte_weight[b] + pair_weight[a][CLASS[b]])
            count[key] = count.get(key, 0) + 1
        moves.append(sorted(count.items()))
    # One byte: every byte but a control byte passes.
    text = [b for b in range(256) if GROUP[CLASS[b]] not in ("Control", "Break", "Undefined")]
    result = [0, min(byte_weight[b] + pair_weight[C["LineStart"]][CLASS[b]] for b in text)]
    dist = {(C["LineStart"], C["LineStart"], 0): 1.0}  # by the class before, the context and the score
    for n in range(1, LONGEST + 1):
        after = {}
        for (c1, row, score), p in dist.items():
            for (c, w), k in moves[row]:
                key = (c, row_of(c1, c), score + w)
                after[key] = after.get(key, 0.0) + p * k / 256
        dist = after
        if n == 1:
            continue
        by_score = {}
        for (_, _, score), p in dist.items():
            by_score[score] = by_score.get(score, 0.0) + p
        passed = 0.0
        for score in sorted(by_score, reverse=True):
            if passed + by_score[score] > MISSED[n]:
                result.append(score + 1)
                break
            passed += by_score[score]
    return result


def byte_table(comment, declared, values, width):
    """A table of 256 entries, 16 to a line; declared: its type's rest and name."""
    lines = [comment, f"inline constexpr std::array<{declared} {{"]
    for row in range(16):
        lines.append("    " + " ".join(f"{values[row * 16 + i]:{width}d}," for i in range(16)))
    return lines + ["};"]


def write(byte_weight, pair_weight, threshold):
    out = []
    out.append("// Generated by tools/gen_plausible_model.py from the corpora of tools/make-corpora.sh; do not edit.")
    out.append("// The weights of the text model, in quarter bits of log-likelihood ratio against uniform bytes.")
    out.append("")
    out.append(f"inline constexpr unsigned kClassCount = {K};")
    out.append("")
    out += byte_table("// The class of every byte.", "std::uint8_t, 256> kClassOf =", CLASS, 2)
    out.append("")
    out += byte_table("// What a byte adds whatever stands before it: 8 bits and its share of its class.",
                      "std::int8_t, 256> kByteWeight =", byte_weight, 3)
    out.append("")
    out.append(f"inline constexpr unsigned kContextCount = {ROWS};")
    out.append("")
    out.append("// The context of a byte after bytes of the classes c2, c1: kContextOf[c2 * kClassCount + c1].")
    out.append(f"inline constexpr std::array<std::uint8_t, {K * K}> kContextOf = {{")
    for c2 in range(K):
        out.append("    " + " ".join(f"{row_of(c2, c1):2d}," for c1 in range(K)))
    out.append("};")
    out.append("")
    out.append("// What a byte adds by its class (column) in its context (row), the classes in the order")
    out.append(f"// {', '.join(NAMES)}.")
    out.append(f"inline constexpr std::array<std::int8_t, {ROWS * K}> kPairWeight = {{")
    for a in range(ROWS):
        out.append("    " + " ".join(f"{pair_weight[a][c]:3d}," for c in range(K)) + f"  // {ROW_NAMES[a]}")
    out.append("};")
    out.append("")
    out.append(f"// The score a text of n bytes needs to be taken for text, for n up to {LONGEST}; longer texts need")
    out.append(f"// the last.")
    out.append(f"inline constexpr std::array<std::int32_t, {LONGEST + 1}> kThreshold = {{")
    out.append("    " + " ".join(f"{t}," for t in threshold))
    out.append("};")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) > 1:
        byte_weight, pair_weight = model(sys.argv[1])
    else:
        here = os.path.dirname(os.path.abspath(__file__))
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run([os.path.join(here, "make-corpora.sh"), tmp], check=True)
            byte_weight, pair_weight = model(tmp)
    for w in byte_weight + [x for row in pair_weight for x in row]:
        assert -128 <= w <= 127, w
    sys.stdout.write(write(byte_weight, pair_weight, thresholds(byte_weight, pair_weight)))


if __name__ == "__main__":
    main()
