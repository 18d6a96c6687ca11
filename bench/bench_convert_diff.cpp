// bench_convert_diff: the throughput of `timbrix convert` and `timbrix diff` over 1,000
// banks, each against the file work alone measured in the same run: reading the input and
// writing the output safely (fsync and rename, as convert does) for convert, reading both
// banks and comparing their bytes for diff. The ratios (reference time / tool time) show
// what parsing, converting and writing text cost on top of the files themselves.
//
// The 1,000 banks are freedoom-melodic.ibk with a few bytes of each changed, so that every
// diff has something to say.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tools/tools.h"
#include "bench_clock.h"
#include "bank/bank.h"
#include "platform/os/file_io.h"

namespace {

constexpr int BankCount = 1000;


struct TTiming {
  double Cpu = 1e9, Wall = 1e9;
};

// Best of three rounds: the machines are shared and noisy.
TTiming Time(const std::function<bool()>& work) {
  TTiming best;
  for (int round = 0; round < 3; ++round) {
    const double wall = WallSeconds(), cpu = CpuSeconds();
    if (!work()) {
      std::fprintf(stderr, "bench_convert_diff: a run failed\n");
      std::exit(1);
    }
    best.Cpu = std::min(best.Cpu, CpuSeconds() - cpu);
    best.Wall = std::min(best.Wall, WallSeconds() - wall);
  }
  return best;
}

void Report(const char* what, const TTiming& ours, const TTiming& reference) {
  std::printf("  %-22s %7.1f us CPU, %7.1f us wall a bank (%6.0f banks/s); reference %6.1f us CPU,"
              " %6.1f us wall; ratio %.2f CPU, %.2f wall\n",
              what, ours.Cpu / BankCount * 1e6, ours.Wall / BankCount * 1e6, BankCount / ours.Wall,
              reference.Cpu / BankCount * 1e6, reference.Wall / BankCount * 1e6, reference.Cpu / ours.Cpu,
              reference.Wall / ours.Wall);
}

// stdout to /dev/null while `work` runs (diff's report is not what is measured).
bool Quietly(const std::function<bool()>& work) {
  std::fflush(stdout);
  const int saved = ::dup(1);
  std::FILE* null = std::freopen("/dev/null", "w", stdout);
  const bool ok = null != nullptr && work();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  return ok;
}

}  // namespace

int main() {
  const std::string source = TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk";
  const TFileContents seed = ReadFileBytes(source);
  if (seed.Error != 0 || seed.Bytes.size() != BankImageSize) {
    std::fprintf(stderr, "bench_convert_diff: %s: cannot read the bank\n", source.c_str());
    return 1;
  }
  const auto dir = std::filesystem::temp_directory_path() / "timbrix-bench-convert";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto path = [&](const char* kind, int n) { return (dir / (kind + std::to_string(n))).string(); };

  std::mt19937 rng(1);
  for (int n = 0; n < BankCount; ++n) {
    std::vector<std::uint8_t> bytes = seed.Bytes;
    for (int k = 0; k < 12; ++k) bytes[4 + rng() % (128 * 16)] = std::uint8_t(rng());
    if (!WriteFileAtomically(path("bank", n) + ".ibk", bytes)) return 1;
  }

  auto convertAll = [&](const char* from, const char* to) {
    return [=] {
      for (int n = 0; n < BankCount; ++n) {
        if (RunConvertTool({path("bank", n) + from, path("bank", n) + to}) != 0) return false;
      }
      return true;
    };
  };
  auto copyAll = [&](const char* from, const char* to) {
    return [=] {
      for (int n = 0; n < BankCount; ++n) {
        const TFileContents in = ReadFileBytes(path("bank", n) + from);
        if (in.Error != 0 || !WriteFileAtomically(path("copy", n) + to, in.Bytes)) return false;
      }
      return true;
    };
  };
  // convert prints its losses on stderr: the generated banks have none to IBK, OP2 or BNK
  // beyond the OPL3 bits that BNK drops, which go to stderr once a bank.
  std::fflush(stderr);
  const int savedErr = ::dup(2);
  std::FILE* nullErr = std::freopen("/dev/null", "w", stderr);
  (void)nullErr;
  const TTiming toOp2 = Time(convertAll(".ibk", ".op2"));
  const TTiming toOp2Ref = Time(copyAll(".ibk", ".op2"));
  const TTiming fromOp2 = Time(convertAll(".op2", ".IBK2.ibk"));
  const TTiming fromOp2Ref = Time(copyAll(".op2", ".ibk"));
  const TTiming toBnk = Time(convertAll(".ibk", ".bnk"));
  const TTiming toBnkRef = Time(copyAll(".ibk", ".bnk"));
  std::fflush(stderr);
  ::dup2(savedErr, 2);
  ::close(savedErr);

  const TTiming diff = Time([&] {
    return Quietly([&] {
      for (int n = 0; n < BankCount; ++n) {
        if (RunDiffTool({path("bank", n) + ".ibk", path("bank", (n + 1) % BankCount) + ".ibk"}) != 1) return false;
      }
      return true;
    });
  });
  const TTiming diffRef = Time([&] {
    int differing = 0;
    for (int n = 0; n < BankCount; ++n) {
      const TFileContents a = ReadFileBytes(path("bank", n) + ".ibk");
      const TFileContents b = ReadFileBytes(path("bank", (n + 1) % BankCount) + ".ibk");
      differing += a.Bytes != b.Bytes;
    }
    return differing == BankCount;
  });
  std::filesystem::remove_all(dir);

  std::printf("%d banks (freedoom-melodic.ibk, 12 bytes of each changed), best of 3 rounds\n", BankCount);
  Report("convert IBK -> OP2", toOp2, toOp2Ref);
  Report("convert OP2 -> IBK", fromOp2, fromOp2Ref);
  Report("convert IBK -> BNK", toBnk, toBnkRef);
  Report("diff IBK IBK", diff, diffRef);
  std::printf("  (reference: the same files read and written safely, or read and compared, with no\n"
              "   format work; a ratio near 1 means the file work dominates; the wall clock of convert\n"
              "   is mostly the fsync of each output)\n");
  return 0;
}
