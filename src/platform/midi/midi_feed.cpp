// platform/midi/midi_feed.cpp
#include "platform/midi/midi_feed.h"

#include <fcntl.h>
#include <unistd.h>

TMidiFeed::TMidiFeed() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  Read_ = fds[0];
  Write_ = fds[1];
}

TMidiFeed::~TMidiFeed() {
  if (Read_ >= 0) close(Read_);
  if (Write_ >= 0) close(Write_);
}

void TMidiFeed::Deliver(const unsigned char* bytes, std::size_t size) noexcept {
  if (Write_ < 0 || size == 0) return;
  [[maybe_unused]] const ssize_t n = write(Write_, bytes, size);
}
