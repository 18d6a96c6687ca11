// app/dump_tool.cpp: timbrix dump, every timbre of each bank as a line of text.
//
// Each line is the timbre's number and name as the bank window lists them ("%3d %-8s"),
// then its 16 bytes in hexadecimal. Names are shown safely: control bytes, bytes from 0x7F
// up and the backslash itself are written as escapes (\x01, \\), never raw, so a bank
// cannot send terminal sequences. A file that is not a bank is reported on stderr and the
// other files are still dumped.
#include <cstdio>
#include <string>

#include "app/tools.h"
#include "bank/bank.h"

namespace {

// Control bytes (and, where `allBytes`, the backslash and every byte from 0x7F up) as
// \xNN escapes; the backslash as \\ when it is escaped.
std::string Escaped(const std::string& text, bool allBytes) {
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (allBytes && byte == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F || (allBytes && byte > 0x7F)) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown;
}

// Names are bank data: everything but printable ASCII is escaped.
std::string EscapedName(const std::string& name) { return Escaped(name, true); }

// Paths keep their non-ASCII letters; only control bytes are escaped.
std::string ShownPath(const std::string& path) { return Escaped(path, false); }

std::string ReasonText(std::string reason) {
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = char(reason[0] + 0x20);
  return reason;
}

void DumpImage(const TBankImage& image, std::FILE* out) {
  for (int n = 0; n < BankTimbreCount; ++n) {
    std::fprintf(out, "%3d %-8s", n, EscapedName(image.Name(n)).c_str());
    for (std::uint8_t byte : image.Timbres[std::size_t(n)].Bytes) std::fprintf(out, " %02X", byte);
    std::fputc('\n', out);
  }
}

}  // namespace

int RunDumpTool(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fputs("timbrix: dump needs at least one FILE.IBK\nUsage: timbrix dump FILE.IBK...\n",
               stderr);
    return 2;
  }
  int result = 0;
  bool first = true;
  for (const std::string& path : args) {
    auto image = ReadBankImage(path);
    if (!image) {
      std::fprintf(stderr, "timbrix: %s: not an IBK bank (%s)\n", ShownPath(path).c_str(),
                   ReasonText(image.error().Message).c_str());
      result = 1;
      continue;
    }
    // With several banks each one is headed by its file name, as head(1) does.
    if (args.size() > 1) std::printf("%s==> %s <==\n", first ? "" : "\n", ShownPath(path).c_str());
    first = false;
    DumpImage(*image, stdout);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::perror("timbrix: dump");
    return 1;
  }
  return result;
}
