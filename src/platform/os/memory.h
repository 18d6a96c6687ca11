// platform/os/memory.h: how much memory the program could still get.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/expected.h"

// Available memory in bytes: MemAvailable of /proc/meminfo (what the kernel could give a
// program without swapping), or MemFree on kernels without it.
Expected<std::uint64_t> AvailableMemory();
// The same from a meminfo text, for tests.
Expected<std::uint64_t> AvailableMemoryFrom(const std::string& meminfo);

// A byte count in at most six characters: the number itself up to 999999, then whole
// kilobytes with "K" up to 99999K, then whole megabytes with "M".
std::string SixCharMemoryText(std::uint64_t bytes);
