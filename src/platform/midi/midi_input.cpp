// platform/midi/midi_input.cpp: the reading thread.
#include "platform/midi/midi_input.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/clock.h"

namespace {

int OpenNonBlocking(const std::string& path) { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

}  // namespace

Expected<std::unique_ptr<TMidiInput>> TMidiInput::Open(const std::string& path) {
  const int fd = OpenNonBlocking(path);
  if (fd < 0) return MakeUnexpected(MakeSystemError(errno, "Cannot open " + path));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    close(fd);
    return MakeUnexpected(-1, path + " is neither a MIDI device nor a named pipe");
  }
  int stop[2];
  if (pipe2(stop, O_NONBLOCK | O_CLOEXEC) != 0) {
    const int code = errno;
    close(fd);
    return MakeUnexpected(MakeSystemError(code, "Cannot read " + path));
  }
  return std::unique_ptr<TMidiInput>(new TMidiInput(path, fd, S_ISFIFO(st.st_mode), stop[0], stop[1]));
}

std::optional<std::string> TMidiInput::FindDevice(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::pair<std::pair<int, int>, std::string>> best;
  while (const dirent* e = readdir(d)) {
    int card = 0, device = 0, used = 0;
    const std::string name = e->d_name;
    if (std::sscanf(name.c_str(), "midiC%dD%d%n", &card, &device, &used) != 2 || used != int(name.size())) continue;
    if (!best || std::pair(card, device) < best->first) best = {{card, device}, name};
  }
  closedir(d);
  if (!best) return std::nullopt;
  return dir + "/" + best->second;
}

Expected<std::unique_ptr<TMidiInput>> TMidiInput::FromFeed(std::string what, std::unique_ptr<TMidiFeed> feed) {
  int stop[2];
  if (pipe2(stop, O_NONBLOCK | O_CLOEXEC) != 0) return MakeUnexpected(MakeSystemError(errno, "Cannot read " + what));
  const int fd = feed->ReadFd();
  return std::unique_ptr<TMidiInput>(new TMidiInput(std::move(what), fd, false, stop[0], stop[1], std::move(feed)));
}

TMidiInput::TMidiInput(std::string path, int fd, bool pipe, int stopRead, int stopWrite,
                       std::unique_ptr<TMidiFeed> feed)
    : Path_(std::move(path)), Fd_(fd), Pipe_(pipe), StopRead_(stopRead), StopWrite_(stopWrite),
      Feed_(std::move(feed)) {
  Thread_ = std::thread([this] { Run(); });
}

TMidiInput::~TMidiInput() {
  const char byte = 0;
  [[maybe_unused]] auto n = write(StopWrite_, &byte, 1);
  Thread_.join();
  if (Feed_) Feed_.reset();   // the library stops delivering, then the feed's pipe closes
  else if (Fd_ >= 0) close(Fd_);
  close(StopRead_);
  close(StopWrite_);
}

void TMidiInput::Run() {
  TMidiParser parser;
  for (;;) {
    // A feed's source may go away without a word on the pipe: it is asked now and then.
    pollfd fds[2] = {{StopRead_, POLLIN, 0}, {Fd_, POLLIN, 0}};
    const int ready = poll(fds, 2, Feed_ ? TMidiFeed::CheckEveryMs : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return End(ErrnoText(errno));
    }
    if (fds[0].revents != 0) return;
    if (ready == 0) {
      if (const std::string gone = Feed_->Gone(); !gone.empty()) return End(gone);
      continue;
    }
    if (fds[1].revents == 0) continue;
    unsigned char buffer[512];
    const ssize_t n = read(Fd_, buffer, sizeof buffer);
    if (n > 0) {
      const std::int64_t now = SystemClock().NowMicros();
      // A message takes at least a byte: room for every one this read can complete.
      TTimed messages[sizeof buffer];
      std::size_t count = 0;
      for (ssize_t i = 0; i < n; ++i)
        if (const auto message = parser.Feed(buffer[i])) messages[count++] = {*message, now};
      Deliver(std::span(messages, count));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n == 0 && Pipe_) {
      // The writer closed: wait for the next one. The new end is opened before the old one
      // closes, so that a writer coming meanwhile never finds the pipe without a reader.
      const int again = OpenNonBlocking(Path_);
      if (again < 0) return End(ErrnoText(errno));
      close(Fd_);
      Fd_ = again;
      parser.Reset();
      continue;
    }
    return End(n == 0 ? "the MIDI device went away" : "the MIDI device went away (" + ErrnoText(errno) + ")");
  }
}
