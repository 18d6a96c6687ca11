// platform/midi/midi_feed.h: MIDI bytes that a library delivers on a thread of its own (the
// ALSA sequencer through RtMidi, a JACK client's process callback), handed to the MIDI
// input through a pipe, so that they meet the same parser, thread and hand-over to the
// program as the bytes of a device.
#pragma once

#include <cstddef>
#include <string>

class TMidiFeed {
 public:
  // How often the input asks Gone().
  static constexpr int CheckEveryMs = 250;

  virtual ~TMidiFeed();
  TMidiFeed(const TMidiFeed&) = delete;
  TMidiFeed& operator=(const TMidiFeed&) = delete;

  // Whether the pipe could be made (a feed without one delivers nowhere).
  bool Ready() const { return Read_ >= 0; }
  // The end the input reads; the feed keeps it and closes it.
  int ReadFd() const { return Read_; }
  // Why the source has gone away (a stopped server, a port that went away); empty while it
  // is there. Asked on the input's thread.
  virtual std::string Gone() = 0;

 protected:
  TMidiFeed();
  // On the library's thread: the bytes as they came. Never blocks: what a full pipe (64 KB
  // that the input has not read) cannot take is lost.
  void Deliver(const unsigned char* bytes, std::size_t size) noexcept;

 private:
  int Read_ = -1, Write_ = -1;
};
