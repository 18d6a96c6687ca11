// platform/midi/midi_input.h: MIDI from a device or a named pipe, on a thread of its own.
//
// The input reads a raw MIDI byte stream: an ALSA raw MIDI device (/dev/snd/midiC1D0, what
// a USB keyboard gives) or a named pipe. Its thread parses the bytes into channel messages
// and delivers them as every MIDI source does (midi_source.h). A pipe whose writer closes
// is opened again and waits for the next writer; a device that goes away (an unplugged
// keyboard) ends the input, and Ended() says why. Opening never blocks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/midi/midi_source.h"
#include "platform/os/expected.h"

class TMidiInput final : public TMidiSource {
 public:
  // Only character devices and named pipes are read; anything else is refused with the
  // reason.
  static Expected<std::unique_ptr<TMidiInput>> Open(const std::string& path);
  // The first ALSA raw MIDI device (midiC<card>D<device>, lowest numbers first) in `dir`.
  static std::optional<std::string> FindDevice(const std::string& dir = "/dev/snd");
  ~TMidiInput() override;   // stops the thread and closes the input
  TMidiInput(const TMidiInput&) = delete;
  TMidiInput& operator=(const TMidiInput&) = delete;

  const std::string& Path() const { return Path_; }

 private:
  TMidiInput(std::string path, int fd, bool pipe, int stopRead, int stopWrite);
  void Run();

  std::string Path_;
  int Fd_ = -1;
  bool Pipe_ = false;
  int StopRead_ = -1, StopWrite_ = -1;
  std::thread Thread_;
};
