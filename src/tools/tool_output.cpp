// tools/tool_output.cpp: escapes for the terminal, and the check of standard output.
#include "tools/tool_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Control bytes (and, where `allBytes`, the backslash, the double quote and every byte
// from 0x7F up) as \xNN escapes; the backslash as \\ when it is escaped.
std::string Escaped(const std::string& text, bool allBytes) {
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (allBytes && byte == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F || (allBytes && (byte > 0x7F || byte == '"'))) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

std::string ShownText(const std::string& text) { return Escaped(text, false); }

std::string ShownName(const std::string& name) { return Escaped(name, true); }

void ToolMessage(std::string_view who, const std::string& message) {
  std::fprintf(stderr, "%.*s: %s\n", int(who.size()), who.data(), ShownText(message).c_str());
}

int ToolFailure(std::string_view who, const std::string& message) {
  ToolMessage(who, message);
  return ExitFailed;
}

int CommandLineError(std::string_view who, const std::string& problem) {
  std::fprintf(stderr, "%.*s: %s; see timbrix --help\n", int(who.size()), who.data(),
               ShownText(problem).c_str());
  return ExitBadCommandLine;
}

std::string UnreadableBankText(const std::string& path, const TError& error) {
  return path + ": " + error.Message;
}

bool FinishStandardOutput() {
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return true;
  // A failed flush leaves its reason in errno; so, on the tools' paths, does a write that
  // failed earlier, since nothing after it sets errno.
  const int error = errno;
  std::fprintf(stderr, "timbrix: cannot write to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  return false;
}
