// platform/midi/midi_input.h: MIDI from a device, a named pipe or another program, on a
// thread of its own.
//
// The input reads a raw MIDI byte stream: an ALSA raw MIDI device (/dev/snd/midiC1D0, what
// a USB keyboard gives), a named pipe, or the bytes that an ALSA sequencer port or a JACK
// MIDI port receives from other programs (midi_feed.h), which arrive through a pipe of
// their own. Its thread parses the bytes into channel messages and delivers them as every
// MIDI source does (midi_source.h). A pipe whose writer closes is opened again and waits
// for the next writer; a device or a source that goes away (an unplugged keyboard, a
// stopped JACK server) ends the input, and Ended() says why. Opening never blocks for long:
// what waits on another program is bounded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/midi/midi_feed.h"
#include "platform/midi/midi_source.h"
#include "platform/os/expected.h"

// Where the system keeps what the sources are looked for in (tests give their own).
struct TMidiPlaces {
  std::string Sequencer = "/dev/snd/seq";   // the ALSA sequencer's device
  std::string RawDevices = "/dev/snd";      // the ALSA raw MIDI devices
};

class TMidiInput final : public TMidiSource {
 public:
  // Only character devices and named pipes are read; anything else is refused with the
  // reason.
  static Expected<std::unique_ptr<TMidiInput>> Open(const std::string& path);
  // The first ALSA raw MIDI device (midiC<card>D<device>, lowest numbers first) in `dir`.
  static std::optional<std::string> FindDevice(const std::string& dir = "/dev/snd");
  // The input that --midi names (midi_sources.cpp):
  //  - "auto": an input port "Timbrix" that other programs connect to, on the ALSA
  //    sequencer where its device exists and it takes a port, else on a JACK server where
  //    one answers, joined to the first hardware keyboard found there; else the first raw
  //    MIDI device. Each refusal moves on to the next, silently; nothing found at all is
  //    no input (nullptr) and no error.
  //  - "alsa:CLIENT:PORT": that sequencer port (client and port by name or number, as
  //    aconnect -l shows them), into our port "Timbrix".
  //  - "jack:PORT": that JACK MIDI output port (as jack_lsp shows it), into ours.
  //  - "none": nullptr; anything else: a device or a named pipe (Open).
  // The sequencer's and JACK's libraries are loaded here, only when asked for; what they
  // print while they look is kept off the screen. A named source that cannot be had is an
  // error with the reason. A JACK server that does not answer within the deadline
  // (platform/os/bounded_call.h) is a source that cannot be had ("the JACK server does not
  // answer", code ETIMEDOUT); with "auto" it is passed over as a refusal, and said in
  // *notice for the status line ("JACK server does not answer: no MIDI input from JACK").
  static Expected<std::unique_ptr<TMidiInput>> OpenSource(const std::string& source,
                                                          const TMidiPlaces& places = {},
                                                          std::string* notice = nullptr);
  ~TMidiInput() override;   // stops the thread and closes the input
  TMidiInput(const TMidiInput&) = delete;
  TMidiInput& operator=(const TMidiInput&) = delete;

  // The device or pipe read, or the port ("JACK port Timbrix MIDI:Timbrix").
  const std::string& Path() const { return Path_; }

  // An input on a feed, under the name `what`.
  static Expected<std::unique_ptr<TMidiInput>> FromFeed(std::string what, std::unique_ptr<TMidiFeed> feed);

 private:
  TMidiInput(std::string path, int fd, bool pipe, int stopRead, int stopWrite,
             std::unique_ptr<TMidiFeed> feed = nullptr);
  void Run();

  std::string Path_;
  int Fd_ = -1;
  bool Pipe_ = false;
  int StopRead_ = -1, StopWrite_ = -1;
  std::unique_ptr<TMidiFeed> Feed_;   // owns Fd_ when there is one
  std::thread Thread_;
};
