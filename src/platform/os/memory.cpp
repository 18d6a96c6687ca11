// platform/os/memory.cpp: /proc/meminfo.
#include "platform/os/memory.h"

#include <cerrno>
#include <fstream>
#include <sstream>

Expected<std::uint64_t> AvailableMemoryFrom(const std::string& meminfo) {
  std::istringstream in(meminfo);
  std::string line;
  std::uint64_t available = 0, free = 0;
  bool haveAvailable = false, haveFree = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key, unit;
    std::uint64_t value = 0;
    if (!(fields >> key >> value)) continue;
    fields >> unit;
    const std::uint64_t scale = unit == "kB" ? 1024 : 1;
    if (key == "MemAvailable:") available = value * scale, haveAvailable = true;
    else if (key == "MemFree:") free = value * scale, haveFree = true;
  }
  if (haveAvailable) return available;
  if (haveFree) return free;
  return MakeUnexpected(-1, "Cannot read free memory: no MemAvailable or MemFree in /proc/meminfo");
}

Expected<std::uint64_t> AvailableMemory() {
  std::ifstream file("/proc/meminfo");
  if (!file) return MakeUnexpected(MakeSystemError(errno ? errno : ENOENT, "Cannot read /proc/meminfo"));
  std::ostringstream text;
  text << file.rdbuf();
  return AvailableMemoryFrom(text.str());
}

std::string SixCharMemoryText(std::uint64_t bytes) {
  if (bytes <= 999'999) return std::to_string(bytes);
  const std::uint64_t kilo = bytes / 1024;
  if (kilo <= 99'999) return std::to_string(kilo) + "K";
  const std::uint64_t mega = bytes / (1024 * 1024);
  if (mega <= 99'999) return std::to_string(mega) + "M";
  return std::to_string(bytes / (1024ull * 1024 * 1024)) + "G";
}
