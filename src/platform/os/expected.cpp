// platform/os/expected.cpp: error texts, made in one place.
#include "platform/os/expected.h"

#include <cstring>

std::string ErrnoText(int code) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text ? std::string(text) : std::string("error ") + std::to_string(code);
}

TError MakeSystemError(int code, const std::string& action) {
  std::string reason = ErrnoText(code);
  return TError{code, action + ": " + reason, reason};
}
