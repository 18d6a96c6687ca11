// bench_save: what F2 does to a bank (the check that no other program saved the file since,
// then TBank::Save: a new file written unnamed and flushed, named, renamed over the old one,
// the directory flushed) in a directory that holds more and more other files, against the
// least a durable save does: the same bytes written over a file that is already open, and
// flushed. Where the file system makes unnamed files a save reads no directory, so the
// ratio stays flat however full the directory is.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/ibk_codec.h"
#include "bench_figures.h"

namespace {

namespace fs = std::filesystem;

constexpr int Rounds = 21;

template <class F>
std::int64_t Micros(F&& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "bench-save-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("bench_save: mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  const std::string bankPath = (dir / "GM.IBK").string();
  const std::string refPath = (dir / "REF.IBK").string();
  const std::string melodic = std::string(TIMBRIX_BANKS_DIR) + "/freedoom-melodic.ibk";
  fs::copy_file(melodic, bankPath);
  Expected<TBank> opened = TBank::Open(bankPath);
  if (!opened) {
    std::fprintf(stderr, "bench_save: cannot load %s\n", melodic.c_str());
    return 1;
  }
  TBank& bank = *opened;
  const std::vector<std::uint8_t> bytes = EncodeIbk(bank.Image());
  const int ref = ::open(refPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);

  std::printf("%10s %12s %12s %8s\n", "files", "save ms", "write ms", "ratio");
  int made = 0;
  int code = 0;
  for (const int others : {0, 1'000, 10'000, 100'000}) {
    for (; made < others; ++made) {
      char name[32];
      std::snprintf(name, sizeof name, "other%06d.ibk", made);
      const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    }
    TFigures save, write;
    for (int round = 0; round < Rounds; ++round) {
      bank.SetModified(true);
      Expected<void> saved = MakeUnexpected(-1, "the file changed meanwhile");
      save.Add(Micros([&] {
        if (!bank.ChangedOnDisk()) saved = bank.Save();
      }));
      if (!saved) {
        std::fprintf(stderr, "bench_save: the save failed (%s)\n", saved.error().Message.c_str());
        code = 1;
      }
      write.Add(Micros([&] {
        if (::pwrite(ref, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()) || ::fsync(ref) != 0) code = 1;
      }));
    }
    std::printf("%10d %12.3f %12.3f %8.2f\n", others, save.Median(), write.Median(),
                write.Median() > 0 ? save.Median() / write.Median() : 0.0);
  }
  ::close(ref);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return code;
}
