// bench_peers - the engine's EncodeDocument and DecodeDocument on one core,
// side by side with other libraries' CFB-8 with Base64 on the same texts.
//
// Two generated texts of printable ASCII (fixed seeds): (a) 200,000 lines of
// 0 to 160 bytes, (b) 20,000 lines of 2,900 to 3,100 bytes. Each case is run
// several times, all cases of a cipher in turn round after round, and the
// best time counts; speeds are plain-text bytes per second (line breaks not
// counted). Our runs include the key derivation, the
// tag line and the reading and writing of the document; the peers' runs
// include their key derivation. Every peer's text is checked once against
// ours (except where its cipher is another form of the algorithm: MARS) and
// every decoding against the plain text.
//
// Options: --reps N (runs per case, default 3), --quick (a tenth of the lines,
// one run), --cipher NAME[,NAME] (blowfish, twofish, serpent, aes, mars),
// --text a|b, --no-aes-instructions (AES alone, ours on its bitsliced SSSE3
// path as on the processors without AES-NI, which have no AVX2, and the peers with the processor's AES instructions masked: OpenSSL by
// OPENSSL_ia32cap, nettle by NETTLE_FAT_OVERRIDE, Botan by BOTAN_CLEAR_CPUID,
// all three set here before the program starts itself again, and libgcrypt by
// GCRYCTL_DISABLE_HWF; Crypto++ has no such switch and is left out),
// --no-avx512 (ours without AVX-512, as on processors that lack it: Serpent on
// its AVX2 path, AES on its 256-bit VAES one; the peers unchanged).
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "engine/VSNdocument.h"
#include "engine/VSNengine.h"
#include "ciphers/VSNrijndael.h"
#include "framework/VSNcpu.h"
#include "peers.h"

using namespace vestrane;
using peers::TLines;
using peers::TPeer;

namespace {

constexpr std::string_view kPassphrase = "Benchmark-Passwort 2024";
// Per core, ours against the best peer, for both texts; without AES
// instructions AES is to be at least as fast as the best peer.
constexpr double kTargets[peers::kAlgorithms] = {2.5, 2.0, 6.0, 10.0, 1.5};
constexpr double kTargetWithoutAesInstructions = 1.0;

struct TOptions {
  int Reps = 3;
  double MinSeconds = 2.0;
  double Scale = 1.0;
  bool Ciphers[peers::kAlgorithms] = {true, true, true, true, true};
  bool Texts[2] = {true, true};
  bool WithoutAesInstructions = false;
  bool WithoutAvx512 = false;
};

struct TText {
  std::string Name;
  TMemoryDocument Document;
  std::size_t Bytes = 0;
};

TText MakeText(const std::string& name, std::size_t lines, std::size_t minLength, std::size_t maxLength,
               unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> length(minLength, maxLength);
  std::uniform_int_distribution<int> printable(32, 126);
  std::string text;
  text.reserve(lines * (maxLength + minLength + 4) / 2);
  TText result;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t n = length(rng);
    for (std::size_t k = 0; k < n; ++k) text += static_cast<char>(printable(rng));
    text += "\r\n";
    result.Bytes += n;
  }
  result.Name = name;
  result.Document = TMemoryDocument::FromText(text);
  return result;
}

using TClock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The best run of a case. Disturbed: that run took noticeably longer than the
// thread was on a processor, so the machine was busy and the speed is low.
struct TTiming {
  double Seconds = 1e300;
  bool Disturbed = false;
};

constexpr int kMaxReps = 10;

// One case (ours or a peer, encoding or decoding): prepare runs untimed
// before each timed run of work; the best run counts.
struct TCase {
  TCase() = default;
  TCase(std::function<void()> prepare, std::function<void()> work)
      : Prepare(std::move(prepare)), Work(std::move(work)) {}

  std::function<void()> Prepare, Work;
  TTiming Best;
  double Spent = 0;
  int Runs = 0;

  void RunOnce() {
    Prepare();
    const double cpuStart = ThreadCpuSeconds();
    const auto start = TClock::now();
    Work();
    const std::chrono::duration<double> elapsed = TClock::now() - start;
    const double cpu = ThreadCpuSeconds() - cpuStart;
    Spent += elapsed.count();
    ++Runs;
    if (elapsed.count() < Best.Seconds) Best = {elapsed.count(), elapsed.count() > 1.05 * cpu};
  }
  // At least options.Reps runs, more (up to kMaxReps) while they took less
  // than options.MinSeconds.
  bool Wants(const TOptions& options) const {
    return Runs < kMaxReps && (Runs < options.Reps || Spent < options.MinSeconds);
  }
};

// The cases of a cipher run in rounds, each case once a round. On a shared
// virtual machine a core at times runs everything at a third to a half of
// its speed for some seconds (seen here: ours, a peer and MARS alike); in
// rounds such a stretch costs every case a run or two instead of costing one
// case all of its runs, and the best runs compare like with like.
void RunRounds(std::vector<TCase*>& cases, const TOptions& options) {
  for (bool more = true; more;) {
    more = false;
    for (TCase* c : cases) {
      if (c->Wants(options)) {
        c->RunOnce();
        more = true;
      }
    }
  }
}

double MBps(std::size_t bytes, const TTiming& timing) { return static_cast<double>(bytes) / timing.Seconds / 1e6; }

// A speed with "*" behind it when its best run was disturbed.
struct TSpeed {
  double MBps = 0;
  bool Disturbed = false;
};

TSpeed SpeedOf(std::size_t bytes, const TTiming& timing) { return {MBps(bytes, timing), timing.Disturbed}; }

std::string Format(const TSpeed& speed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%s", speed.MBps, speed.Disturbed ? "*" : "");
  return text;
}

struct TSummary {
  int Algorithm;
  std::string Text;
  TSpeed OursEncode, OursDecode;
  TSpeed PeerEncode, PeerDecode;  // the best peer's; 0 when there is none
  std::string PeerEncodeName, PeerDecodeName;
};

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown processor";
}

void PrintLoad(const char* when) {
  double load[3] = {};
  if (getloadavg(load, 3) == 3) std::printf("Load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

// The first line where a differs from b, or -1.
long FirstDifference(const std::vector<std::string>& a, std::size_t aFirst, const std::vector<std::string>& b) {
  if (a.size() - aFirst != b.size()) return 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[aFirst + i] != b[i]) return static_cast<long>(i);
  }
  return -1;
}

void PrintRow(const std::string& who, const std::string& method, const TSpeed& encode, const TSpeed& decode,
              const std::string& note) {
  std::printf("  %-16s %-58s %9s %9s  %s\n", who.c_str(), method.c_str(), Format(encode).c_str(),
              Format(decode).c_str(), note.c_str());
  std::fflush(stdout);
}

// Cases whose bytes were not what they must be (ours or a peer's); any
// makes the program fail.
int mismatches = 0;

// A peer's cases and what their first runs found.
struct TPeerCases {
  const TPeer* Peer;
  TLines Lines, Encoded;
  TCase Encode, Decode;
  std::string Same;
  bool Valid = true;
};

void RunCipher(int algorithm, const TText& text, const std::vector<TPeer>& peerList, const TOptions& options,
               std::vector<TSummary>& summary) {
  std::printf("\n%s, text %s\n", peers::kAlgorithmNames[algorithm], text.Name.c_str());
  std::printf("  %-16s %-58s %9s %9s  %s\n", "", "", "enc MB/s", "dec MB/s", "same bytes as ours");
  std::fflush(stdout);

  // The first run of every case makes and checks the texts the others
  // start from; the rest run in rounds.
  TMemoryDocument doc, encoded;
  TCase encode{[&] { doc = text.Document; },
               [&] { EncodeDocument(doc, algorithm, kPassphrase, nullptr, TRunControl::WithJobs(1)); }};
  TCase decode{[&] { doc = encoded; },
               [&] { DecodeDocument(doc, algorithm, kPassphrase, nullptr, TRunControl::WithJobs(1)); }};
  encode.RunOnce();
  encoded = doc;
  decode.RunOnce();
  const bool roundTrip = doc == text.Document;
  if (!roundTrip) ++mismatches;
  std::vector<TCase*> cases = {&encode, &decode};

  const TLines plain = text.Document.CopyLines();
  std::deque<TPeerCases> peerCases;
  for (const TPeer& peer : peerList) {
    if (peer.Algorithm != algorithm) continue;
    TPeerCases& p = peerCases.emplace_back();
    p.Peer = &peer;
    p.Encode = {[&p, &plain] { p.Lines = plain; }, [&p] { p.Peer->Encode(kPassphrase, p.Lines); }};
    p.Decode = {[&p] { p.Lines = p.Encoded; }, [&p] { p.Peer->Decode(kPassphrase, p.Lines); }};
    try {
      p.Encode.RunOnce();
      p.Same = "not compared (other key schedule)";
      if (peer.SameBytes) {
        const long diff = FirstDifference(encoded.CopyLines(), 1, p.Lines);
        p.Same = diff < 0 ? "yes" : "NO, first at line " + std::to_string(diff);
        p.Valid = diff < 0;
      }
      p.Encoded = p.Lines;
      p.Decode.RunOnce();
      if (p.Lines != plain) {
        p.Same += "; ITS ROUND TRIP FAILED";
        p.Valid = false;
      }
    } catch (const std::exception& e) {
      std::printf("  %-16s %-58s failed: %s\n", peer.Library.c_str(), peer.Method.c_str(), e.what());
      peerCases.pop_back();
      continue;
    }
    cases.push_back(&p.Encode);
    cases.push_back(&p.Decode);
  }
  RunRounds(cases, options);

  TSummary row{algorithm, text.Name, SpeedOf(text.Bytes, encode.Best), SpeedOf(text.Bytes, decode.Best), {}, {}, {}, {}};
  PrintRow("Vestrane", "EncodeDocument / DecodeDocument, 1 job", row.OursEncode, row.OursDecode,
           roundTrip ? "(round trip ok)" : "ROUND TRIP FAILED");
  for (const TPeerCases& p : peerCases) {
    const TSpeed e = SpeedOf(text.Bytes, p.Encode.Best);
    const TSpeed d = SpeedOf(text.Bytes, p.Decode.Best);
    PrintRow(p.Peer->Library, p.Peer->Method, e, d, p.Same);
    // Only a peer that produced the right text counts as the best.
    if (!p.Valid) {
      ++mismatches;
      continue;
    }
    if (e.MBps > row.PeerEncode.MBps) {
      row.PeerEncode = e;
      row.PeerEncodeName = p.Peer->Library;
    }
    if (d.MBps > row.PeerDecode.MBps) {
      row.PeerDecode = d;
      row.PeerDecodeName = p.Peer->Library;
    }
  }
  if (row.PeerEncode.MBps > 0) {
    std::printf("  ours / best peer: encode %.2fx (%s), decode %.2fx (%s); target %.1fx\n",
                row.OursEncode.MBps / row.PeerEncode.MBps, row.PeerEncodeName.c_str(),
                row.OursDecode.MBps / row.PeerDecode.MBps, row.PeerDecodeName.c_str(),
                options.WithoutAesInstructions ? kTargetWithoutAesInstructions : kTargets[algorithm]);
  }
  summary.push_back(row);
}

bool ParseOptions(int argc, char** argv, TOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--reps" && hasValue) {
      options.Reps = std::clamp(std::atoi(argv[++i]), 1, kMaxReps);
    } else if (arg == "--min-time" && hasValue) {
      options.MinSeconds = std::atof(argv[++i]);
    } else if (arg == "--quick") {
      options.Reps = 1;
      options.MinSeconds = 0;
      options.Scale = 0.1;
    } else if (arg == "--text" && hasValue) {
      const std::string_view t = argv[++i];
      options.Texts[0] = t == "a";
      options.Texts[1] = t == "b";
    } else if (arg == "--no-aes-instructions") {
      options.WithoutAesInstructions = true;
      for (int a = 0; a < peers::kAlgorithms; ++a) options.Ciphers[a] = a == 3;
    } else if (arg == "--no-avx512") {
      options.WithoutAvx512 = true;
    } else if (arg == "--cipher" && hasValue) {
      // Names as vestrane-cli's -a takes them.
      for (int a = 0; a < peers::kAlgorithms; ++a) options.Ciphers[a] = false;
      std::string_view list = argv[++i];
      while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const int a = vestrane::AlgorithmFromName(list.substr(0, comma));
        if (a >= 0 && a < peers::kAlgorithms) options.Ciphers[a] = true;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      }
    } else {
      std::fprintf(stderr,
                   "usage: bench_peers [--reps N] [--min-time SECONDS] [--quick] "
                   "[--cipher blowfish,twofish,serpent,aes,mars] [--text a|b] [--no-aes-instructions] "
                   "[--no-avx512]\n");
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseOptions(argc, argv, options)) return 2;
  if (options.WithoutAesInstructions) {
    // The libraries read their masks when they are loaded: start again with them.
    if (std::getenv("OPENSSL_ia32cap") == nullptr) {
      setenv("OPENSSL_ia32cap", "~0x200000200000000", 1);  // AES-NI and PCLMULQDQ
      setenv("NETTLE_FAT_OVERRIDE", "none", 1);
      setenv("BOTAN_CLEAR_CPUID", "aesni,vaes", 1);
      execv("/proc/self/exe", argv);
      std::perror("bench_peers: cannot start itself again");
      return 1;
    }
    // As on the processors without AES-NI, which have SSSE3 at most.
    const TCpuFeatures cpu = DetectedCpuFeatures();
    RestrictCpuFeatures({.X86_64 = cpu.X86_64, .Ssse3 = cpu.Ssse3});
    peers::WithoutAesInstructions = true;
  }
  if (options.WithoutAvx512) {
    TCpuFeatures allowed = UsableCpuFeatures();
    allowed.Avx512 = false;
    RestrictCpuFeatures(allowed);
  }

  std::vector<TPeer> peerList;
#ifdef VESTRANE_PEER_OPENSSL
  peers::AddOpenSslPeers(peerList);
#endif
#ifdef VESTRANE_PEER_GCRYPT
  peers::AddGcryptPeers(peerList);
#endif
#ifdef VESTRANE_PEER_CRYPTOPP
  if (!options.WithoutAesInstructions) peers::AddCryptoppPeers(peerList);
#endif
#ifdef VESTRANE_PEER_BOTAN
  peers::AddBotanPeers(peerList);
#endif
#ifdef VESTRANE_PEER_NETTLE
  peers::AddNettlePeers(peerList);
#endif

  std::printf("Vestrane engine against other libraries, one core, best of %d run%s per case\n", options.Reps,
              options.Reps == 1 ? "" : "s");
  std::printf("Processor: %s\n", CpuModel().c_str());
  if (options.WithoutAesInstructions) {
    std::printf("Without AES instructions: ours %s; OPENSSL_ia32cap=%s NETTLE_FAT_OVERRIDE=%s BOTAN_CLEAR_CPUID=%s,\n"
                "libgcrypt without intel-aesni; Crypto++ left out (it cannot be told)\n",
                TVSN_rijndael(nullptr).Provider().data(), std::getenv("OPENSSL_ia32cap"),
                std::getenv("NETTLE_FAT_OVERRIDE") ? std::getenv("NETTLE_FAT_OVERRIDE") : "",
                std::getenv("BOTAN_CLEAR_CPUID") ? std::getenv("BOTAN_CLEAR_CPUID") : "");
  }
  PrintLoad("at start");
  std::printf("Peers built: %s\n", std::string_view(VESTRANE_PEERS_BUILT).empty() ? "none" : VESTRANE_PEERS_BUILT);
  if (std::string_view(VESTRANE_PEERS_MISSING).empty()) {
    std::printf("Peers missing: none\n");
  } else {
    std::printf("Peers missing (not found at configure time, built without them): %s\n", VESTRANE_PEERS_MISSING);
  }
  std::printf("Peer key: first 56 (Blowfish), 32 (Twofish, Serpent, AES-256) bytes of the peer's own SHA-512 of the\n"
              "passphrase; MARS peers get 56 bytes and use another key schedule, so MARS compares speed only.\n");

  const auto scaled = [&](std::size_t n) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(n) * options.Scale));
  };
  std::vector<TSummary> summary;
  for (int t = 0; t < 2; ++t) {
    if (!options.Texts[t]) continue;
    const TText text = t == 0 ? MakeText("(a) " + std::to_string(scaled(200000)) + " lines of 0-160 bytes",
                                         scaled(200000), 0, 160, 20240501)
                              : MakeText("(b) " + std::to_string(scaled(20000)) + " lines of 2900-3100 bytes",
                                         scaled(20000), 2900, 3100, 20240502);
    std::printf("\n=== Text %s, %.1f MB of plain text ===\n", text.Name.c_str(),
                static_cast<double>(text.Bytes) / 1e6);
    for (int algorithm = 0; algorithm < peers::kAlgorithms; ++algorithm) {
      if (options.Ciphers[algorithm]) RunCipher(algorithm, text, peerList, options, summary);
    }
  }

  std::printf("\nSummary (MB/s of plain text, one core; ratio = ours / best peer)\n\n");
  std::printf("| cipher | text | ours enc | ours dec | best peer enc | best peer dec | ratio enc | ratio dec | target |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const TSummary& row : summary) {
    const std::string label = row.Text.substr(0, 3);
    const double target = options.WithoutAesInstructions ? kTargetWithoutAesInstructions : kTargets[row.Algorithm];
    std::printf("| %s | %s | %s | %s | ", peers::kAlgorithmNames[row.Algorithm], label.c_str(),
                Format(row.OursEncode).c_str(), Format(row.OursDecode).c_str());
    if (row.PeerEncode.MBps > 0) {
      std::printf("%s (%s) | %s (%s) | %.2fx | %.2fx | %.1fx |\n", Format(row.PeerEncode).c_str(),
                  row.PeerEncodeName.c_str(), Format(row.PeerDecode).c_str(), row.PeerDecodeName.c_str(),
                  row.OursEncode.MBps / row.PeerEncode.MBps, row.OursDecode.MBps / row.PeerDecode.MBps, target);
    } else {
      std::printf("no peer | no peer | - | - | %.1fx |\n", target);
    }
  }
  std::printf("\n* the best run of that case took more than 1.05 x its thread's processor time: the machine was busy.\n");
  if (options.Ciphers[4]) {
    std::printf("\nMARS: the peer's MARS has another key schedule, so only its speed is compared.\n");
  }
  PrintLoad("at end");
  if (mismatches > 0) {
    std::fprintf(stderr, "bench_peers: %d case%s gave other bytes than they must\n", mismatches,
                 mismatches == 1 ? "" : "s");
    return 1;
  }
  return 0;
}
