// play/mus_file.cpp: a MUS score into MIDI messages.
#include "play/mus_file.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// Reads the score in one pass with a cursor and a running tick, appending messages as it goes.
// Each turn takes a head byte, checks its data, converts the event, then adds any delay, so a
// delay moves the events after it and not its own. Volumes are remembered per channel from note to
// note. The first error returns at once and the partial song is dropped.
constexpr std::size_t HeaderSize = 16;   // signature, then six 16-bit words
constexpr std::uint8_t MusPercussion = 15;

enum TMusEvent : std::uint8_t {
  MusRelease = 0, MusPlay = 1, MusPitchWheel = 2, MusSystem = 3, MusController = 4,
  MusMeasureEnd = 5, MusScoreEnd = 6, MusUnused = 7,
};

// MIDI controllers of the MUS controllers 1-9 (0 is the instrument, a program change).
constexpr std::array<std::uint8_t, 10> ControllerOf = {0, 0, 1, 7, 10, 11, 91, 93, 64, 67};
// MIDI channel-mode controllers of the MUS system events 10-14: all sounds off, all notes
// off, mono, poly, reset all controllers.
constexpr std::uint8_t FirstSystemEvent = 10;
constexpr std::array<std::uint8_t, 5> SystemControllerOf = {120, 123, 126, 127, 121};

std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint16_t(b[at] | b[at + 1] << 8);
}

// Channels 0-8 stay and 9-14 become 10-15, which leaves 9 free for the percussion, so no two MUS
// channels share a MIDI channel.
std::uint8_t MidiChannel(std::uint8_t mus) {
  if (mus == MusPercussion) return PercussionChannel;
  return mus < PercussionChannel ? mus : std::uint8_t(mus + 1);
}

Unexpected<TError> Fail(const std::string& what, std::size_t at) {
  return MakeUnexpected(-1, "the MUS score " + what + " at byte " + std::to_string(at));
}

}  // namespace

Expected<TSong> ParseMusFile(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || !std::equal(bytes.begin(), bytes.begin() + 4, "MUS\x1A"))
    return MakeUnexpected(-1, "not a MUS file (no MUS signature)");
  if (bytes.size() < HeaderSize) return MakeUnexpected(-1, "the MUS header is cut short");
  const std::size_t length = ReadU16(bytes, 4), start = ReadU16(bytes, 6);
  // The offset is tested against the file's size first, so the subtraction for the length cannot
  // wrap below zero.
  if (start < HeaderSize || start > bytes.size() || length > bytes.size() - start)
    return MakeUnexpected(-1, "the MUS score (" + std::to_string(length) + " bytes at byte " +
                                  std::to_string(start) + ") lies beyond the file's " +
                                  std::to_string(bytes.size()) + " bytes");
  const auto score = bytes.subspan(start, length);

  TSong song;
  song.Format = TSongFormat::Mus;
  song.Tracks = 1;
  std::array<std::uint8_t, 16> volumes;
  volumes.fill(127);
  std::uint64_t tick = 0;
  // Worked out from the whole tick count each time, so rounding down never adds up: tick 1 is
  // 7,142 us, yet tick 140 is exactly 1,000,000.
  auto micros = [&] { return std::int64_t(tick * 1'000'000 / MusTicksPerSecond); };
  std::size_t pos = 0;
  auto need = [&](std::size_t count) { return count <= score.size() - pos; };
  while (pos < score.size()) {
    const std::size_t eventAt = start + pos;
    const std::uint8_t head = score[pos++];
    const std::uint8_t kind = (head >> 4) & 7, mus = head & 0x0F, channel = MidiChannel(mus);
    // Just the bytes a kind must have; a play event's optional volume is checked when its flag is
    // seen.
    const int dataCount = kind == MusController ? 2 : (kind == MusPlay || kind <= MusSystem) ? 1 : 0;
    if (kind == MusUnused) return Fail("has an event of undefined kind 7", eventAt);
    if (!need(std::size_t(dataCount))) return Fail("ends inside an event", eventAt);
    auto add = [&](std::uint8_t status, std::uint8_t d1, std::uint8_t d2 = 0) {
      song.Events.push_back({micros(), TMidiMessage{std::uint8_t(status | channel), d1, d2}});
    };
    switch (kind) {
      case MusRelease:
        add(0x80, score[pos++] & 0x7F, 64);
        break;
      case MusPlay: {
        const std::uint8_t note = score[pos++];
        if (note & 0x80) {
          if (!need(1)) return Fail("ends inside an event", eventAt);
          volumes[mus] = score[pos++] & 0x7F;
        }
        add(0x90, note & 0x7F, volumes[mus]);
        break;
      }
      case MusPitchWheel: {
        // 0-255 with 128 at the centre, MIDI's 14 bits with 8192 there.
        const unsigned wheel = unsigned(score[pos++]) << 6;
        add(0xE0, std::uint8_t(wheel & 0x7F), std::uint8_t(wheel >> 7));
        break;
      }
      case MusSystem: {
        const std::uint8_t event = score[pos++] & 0x7F;
        if (event >= FirstSystemEvent && event < FirstSystemEvent + SystemControllerOf.size())
          add(0xB0, SystemControllerOf[event - FirstSystemEvent], 0);
        break;   // others have no meaning: skipped
      }
      case MusController: {
        const std::uint8_t number = score[pos] & 0x7F;
        // Capped, not masked: a value of 128 becomes 127, where a mask would make it 0.
        const std::uint8_t value = std::min<std::uint8_t>(score[pos + 1], 127);
        pos += 2;
        if (number == 0) add(0xC0, value);
        else if (number < ControllerOf.size()) add(0xB0, ControllerOf[number], value);
        break;
      }
      default:   // measure end: nothing to play
        break;
    }
    // The break inside the switch leaves just the switch. Leaving the loop here also ignores a
    // delay flagged on the score end.
    if (kind == MusScoreEnd) break;
    if (head & 0x80) {
      std::uint32_t delay = 0;
      const std::size_t delayAt = start + pos;
      for (int i = 0;; ++i) {
        if (i == 4) return Fail("has a delay longer than four bytes", delayAt);
        if (!need(1)) return Fail("ends inside a delay", delayAt);
        const std::uint8_t b = score[pos++];
        // Seven bits a byte, high part first: 0x82 0x0C gives 2 * 128 + 12 = 268 ticks.
        delay = delay << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
      }
      tick += delay;
    }
  }
  // Includes a delay after the last event.
  song.LengthMicros = micros();
  return song;
}
