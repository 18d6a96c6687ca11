// tv/format_str.cpp: FormatStr.
#include "tv/format_str.h"

#include <cstdint>
#include <cstdio>

namespace {

struct TConversion {
  bool LeftAlign = false;
  bool ZeroPad = false;
  std::size_t Width = 0;
  char Type = 0;
};

void Pad(std::string& out, std::string_view body, const TConversion& conv, bool numeric) {
  if (body.size() >= conv.Width) {
    out += body;
    return;
  }
  const std::size_t fill = conv.Width - body.size();
  if (conv.LeftAlign) {
    out += body;
    out.append(fill, ' ');
  } else if (conv.ZeroPad && numeric) {
    // Zeros go between the sign and the digits: "-05", not "0-5".
    std::size_t sign = (!body.empty() && body[0] == '-') ? 1 : 0;
    out += body.substr(0, sign);
    out.append(fill, '0');
    out += body.substr(sign);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

std::string NumberText(long value, char type) {
  char text[32];
  if (type == 'x' || type == 'X')
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
  else
    std::snprintf(text, sizeof text, "%ld", value);
  return text;
}

}  // namespace

std::string FormatStr(std::string_view format, std::span<const TFormatArg> params) {
  std::string out;
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    char ch = format[i++];
    if (ch != '%') {
      out += ch;
      continue;
    }
    const std::size_t start = i - 1;
    TConversion conv;
    for (; i < format.size() && (format[i] == '-' || format[i] == '0'); ++i)
      (format[i] == '-' ? conv.LeftAlign : conv.ZeroPad) = true;
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
      conv.Width = conv.Width * 10 + static_cast<std::size_t>(format[i] - '0');
    if (i >= format.size()) {  // a dangling "%..." at the end is kept as it stands
      out += format.substr(start);
      break;
    }
    conv.Type = format[i++];
    switch (conv.Type) {
      case '%':
        out += '%';
        continue;
      case 's': case 'd': case 'x': case 'X': case 'c':
        break;
      default:  // not a conversion: copy it unchanged
        out += format.substr(start, i - start);
        continue;
    }
    if (next >= params.size()) continue;
    const TFormatArg& param = params[next++];
    if (const std::string* text = std::get_if<std::string>(&param)) {
      Pad(out, *text, conv, false);
      continue;
    }
    const long value = std::get<long>(param);
    if (conv.Type == 'c') {
      const char one = static_cast<char>(value);
      Pad(out, std::string_view(&one, 1), conv, false);
    } else {
      Pad(out, NumberText(value, conv.Type == 's' ? 'd' : conv.Type), conv, conv.Type != 's');
    }
  }
  return out;
}
