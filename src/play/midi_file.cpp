// play/midi_file.cpp: chunks, track events and the tempo map of a Standard MIDI File.
#include "play/midi_file.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

namespace {

constexpr std::uint32_t DefaultTempo = 500'000;   // microseconds a quarter note: 120 bpm
constexpr std::size_t ChunkHeaderSize = 8;
constexpr std::uint8_t MetaEvent = 0xFF, SysEx = 0xF0, SysExEscape = 0xF7;
constexpr std::uint8_t MetaEndOfTrack = 0x2F, MetaTempo = 0x51;

// Big-endian, with no bounds check: the caller makes sure that `count` bytes are there. 07 A1 20
// gives 500,000.
std::uint32_t ReadBig(std::span<const std::uint8_t> b, std::size_t at, int count) {
  std::uint32_t v = 0;
  for (int i = 0; i < count; ++i) v = v << 8 | b[at + std::size_t(i)];
  return v;
}

// Data bytes that follow a channel status: one for program change and channel pressure.
int DataBytes(std::uint8_t status) {
  // The low four bits are the channel and play no part: 0xC5 counts as 0xC0, one byte. Read turns
  // away 0xF0 and above before it asks.
  const std::uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Tick, Track and Order together are the key that merges the tracks: events at one tick go by
// track, then by their order in the track.
struct TTimedEvent {
  std::uint32_t Tick;
  int Track;
  std::size_t Order;   // within its track
  TMidiMessage Message;
};

struct TTempoChange {
  std::uint32_t Tick;
  int Track;
  std::size_t Order;
  std::uint32_t MicrosPerQuarter;
};

// One track's events. `at` is its first byte in the file, for the messages.
class TTrackReader {
 public:
  TTrackReader(std::span<const std::uint8_t> data, std::size_t at, int track)
      : Data_(data), At_(at), Track_(track) {}

  // Reads the whole track into `events` and `tempos`; the tick of its end in `end`.
  Expected<void> Read(std::vector<TTimedEvent>& events, std::vector<TTempoChange>& tempos,
                      std::uint32_t& end) {
    // 0 means no channel status seen yet; a real one has its high bit set, so the two can't be
    // confused.
    std::uint8_t running = 0;
    // Wider than the ticks it yields, so that the sum with a delta can pass 2^32 and be caught
    // before it is narrowed.
    std::uint64_t tick = 0;
    std::size_t order = 0;
    while (Pos_ < Data_.size()) {
      const auto delta = Number("a delta time");
      if (!delta) return MakeUnexpected(delta.error());
      tick += *delta;
      // 28 bits a delta; a track's end beyond 2^32 ticks is not a song anyone wrote.
      if (tick > 0xFFFF'FFFFu) return Fail("runs past 2^32 ticks");
      if (Pos_ >= Data_.size()) return Fail("ends after a delta time, without its event", Pos_);
      // Errors name the byte where the event begins, not the one where reading gave up.
      const std::size_t eventAt = Pos_;
      std::uint8_t status = Data_[Pos_];
      if (status == MetaEvent) {
        if (Pos_ + 2 > Data_.size()) return Fail("ends inside a meta event", eventAt);
        const std::uint8_t type = Data_[Pos_ + 1];
        Pos_ += 2;
        const auto length = Number("a meta event's length");
        if (!length) return MakeUnexpected(length.error());
        // Compared with what is left instead of adding to Pos_, so a huge declared length can't
        // wrap the sum. Number never leaves Pos_ past the end, so the subtraction holds.
        if (*length > Data_.size() - Pos_) return Fail("ends inside a meta event", eventAt);
        if (type == MetaTempo && *length >= 3)
          tempos.push_back({std::uint32_t(tick), Track_, order++, ReadBig(Data_, Pos_, 3)});
        // Skips by the declared length whatever the type, so meta events with no use here pass
        // harmlessly, as do extra bytes after a tempo's three.
        Pos_ += *length;
        // Its delta is already in `tick`, so silence before the end mark counts towards the
        // length. Bytes after it in the chunk are not read. A track without the mark ends at its
        // last event's tick.
        if (type == MetaEndOfTrack) break;
        continue;
      }
      if (status == SysEx || status == SysExEscape) {
        ++Pos_;
        const auto length = Number("a SysEx length");
        if (!length) return MakeUnexpected(length.error());
        if (*length > Data_.size() - Pos_) return Fail("ends inside a SysEx message", eventAt);
        Pos_ += *length;
        continue;
      }
      if (status >= 0xF0) return Fail("has an undefined status byte " + Hex(status), eventAt);
      // Running status: after 90 3C 40, an event of just 3E 40 is another 0x90 message. Its first
      // byte is data, so Pos_ stays on it and `running` supplies the status.
      if (status & 0x80) {
        running = status;
        ++Pos_;
      } else if (running == 0) {
        return Fail("has a data byte without a status", eventAt);
      }
      const int count = DataBytes(running);
      if (Pos_ + std::size_t(count) > Data_.size()) return Fail("ends inside an event", eventAt);
      TMidiMessage m{running, Data_[Pos_], count == 2 ? Data_[Pos_ + 1] : std::uint8_t(0)};
      // One test covers both bytes, since the high bit of either survives the OR; an absent second
      // byte is 0 and passes.
      if ((m.Data1 | m.Data2) & 0x80) return Fail("has a status byte where a data byte belongs", eventAt);
      Pos_ += std::size_t(count);
      events.push_back({std::uint32_t(tick), Track_, order++, m});
    }
    end = std::uint32_t(tick);
    return {};
  }

 private:
  // A variable-length number: seven bits a byte, high bit set on all but the last, at most
  // four bytes.
  Expected<std::uint32_t> Number(const char* what) {
    // 81 48 reads as 1 * 128 + 72 = 200. Four bytes hold at most 28 bits, so `v` can't overflow.
    const std::size_t start = Pos_;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (Pos_ >= Data_.size()) return Fail(std::string("ends inside ") + what, start);
      const std::uint8_t b = Data_[Pos_++];
      v = v << 7 | (b & 0x7F);
      if (!(b & 0x80)) return v;
    }
    return Fail(std::string("has ") + what + " longer than four bytes", start);
  }

  static std::string Hex(std::uint8_t b) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    return std::string("0x") + Digits[b >> 4] + Digits[b & 15];
  }

  // Track_ counts from 0 and is shown from 1. `at` is an offset in the track's data; adding At_
  // makes it an offset in the file.
  Unexpected<TError> Fail(const std::string& what, std::optional<std::size_t> at = {}) const {
    std::string message = "track " + std::to_string(Track_ + 1) + " " + what;
    if (at) message += " at byte " + std::to_string(At_ + *at);
    return MakeUnexpected(-1, message);
  }

  std::span<const std::uint8_t> Data_;
  std::size_t At_;
  int Track_;
  std::size_t Pos_ = 0;
};

// Tick -> microseconds through the tempo changes, exact: each segment's start is kept as
// the sum of ticks x microseconds-a-quarter, divided by the division only at the end.
class TTempoMap {
 public:
  TTempoMap(std::vector<TTempoChange> changes, std::uint32_t ticksPerQuarter)
      : Division_(ticksPerQuarter) {
    // Tempo changes from all tracks act on the whole song, so they are put in one order first. At
    // equal ticks the later track, then the later event, comes last and wins below.
    std::sort(changes.begin(), changes.end(), [](const TTempoChange& a, const TTempoChange& b) {
      return std::tie(a.Tick, a.Track, a.Order) < std::tie(b.Tick, b.Track, b.Order);
    });
    // A segment at tick 0 means that back() and Micros have one to work from, even in a file
    // without tempo events.
    Segments_.push_back({0, 0, DefaultTempo});
    for (const TTempoChange& c : changes) {
      if (c.MicrosPerQuarter == 0) continue;   // no tempo at all: the last one holds
      TSegment& last = Segments_.back();
      // At division 96, a change at tick 192 from 500,000 to 250,000 starts at 192 * 500,000 =
      // 96,000,000. Tick 288 is then (96,000,000 + 96 * 250,000) / 96 = 1,250,000 microseconds.
      const std::uint64_t start = last.Start + std::uint64_t(c.Tick - last.Tick) * last.Tempo;
      if (c.Tick == last.Tick) last.Tempo = c.MicrosPerQuarter;
      else Segments_.push_back({c.Tick, start, c.MicrosPerQuarter});
    }
  }
  // For ticks in rising order, as the merged events come.
  std::int64_t Micros(std::uint32_t tick) {
    while (Next_ + 1 < Segments_.size() && Segments_[Next_ + 1].Tick <= tick) ++Next_;
    while (Next_ > 0 && Segments_[Next_].Tick > tick) --Next_;
    const TSegment& s = Segments_[Next_];
    return std::int64_t((s.Start + std::uint64_t(tick - s.Tick) * s.Tempo) / Division_);
  }

 private:
  struct TSegment {
    std::uint32_t Tick;
    // Ticks fit 32 bits and tempos 24, so the sum stays below 2^56.
    std::uint64_t Start;   // microseconds x division
    std::uint32_t Tempo;
  };
  std::uint32_t Division_;
  std::vector<TSegment> Segments_;
  // The segment of the last lookup. Micros moves on from it, so rising ticks pass over the
  // segments once in all; a lower tick steps it back.
  std::size_t Next_ = 0;
};

}  // namespace

Expected<TSong> ParseMidiFile(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || !std::equal(bytes.begin(), bytes.begin() + 4, "MThd"))
    return MakeUnexpected(-1, "not a MIDI file (no MThd header)");
  // The fixed fields end at byte 14; past this check they can be read, and the subtraction below
  // can't wrap.
  if (bytes.size() < ChunkHeaderSize + 6) return MakeUnexpected(-1, "the MIDI header is cut short");
  const std::uint32_t headerLength = ReadBig(bytes, 4, 4);
  if (headerLength < 6) return MakeUnexpected(-1, "the MIDI header is too short (" + std::to_string(headerLength) + " bytes)");
  if (headerLength > bytes.size() - ChunkHeaderSize) return MakeUnexpected(-1, "the MIDI header is cut short");
  const std::uint32_t format = ReadBig(bytes, 8, 2);
  const std::uint32_t trackCount = ReadBig(bytes, 10, 2);
  const std::uint32_t division = ReadBig(bytes, 12, 2);
  if (format == 2)
    return MakeUnexpected(-1, "MIDI type 2 (independent sequences, not one song) is not played");
  if (format > 2) return MakeUnexpected(-1, "unknown MIDI type " + std::to_string(format));
  if (trackCount == 0) return MakeUnexpected(-1, "the MIDI file has no tracks");

  // Ticks per quarter note, or SMPTE frames a second (negated, 29 for 29.97) and ticks a frame.
  std::uint64_t tickNumerator = 0, tickDenominator = 0;   // microseconds a tick, as a fraction
  const bool smpte = division & 0x8000;
  if (smpte) {
    // The high byte is a negative signed number: 0xE7 is -25, so 25 frames a second. With 40 ticks
    // a frame, a tick is 1,000,000 / (25 * 40) = 1000 microseconds.
    const int fps = -std::int8_t(division >> 8);
    const std::uint32_t perFrame = division & 0xFF;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
      return MakeUnexpected(-1, "the SMPTE time division is not valid (" + std::to_string(fps) +
                                    " frames a second, " + std::to_string(perFrame) + " ticks a frame)");
    // 29.97 frames a second is 30000/1001.
    tickNumerator = fps == 29 ? 1'000'000ull * 1001 : 1'000'000;
    tickDenominator = fps == 29 ? 30000ull * perFrame : std::uint64_t(fps) * perFrame;
  } else if (division == 0) {
    return MakeUnexpected(-1, "the MIDI time division is 0 ticks a quarter note");
  }

  std::vector<TTimedEvent> events;
  std::vector<TTempoChange> tempos;
  std::uint32_t endTick = 0;
  // Goes by the declared length, so a header longer than the six bytes read here is stepped over
  // whole. From here on `at` never passes the end of the file, which the subtractions below rely
  // on.
  std::size_t at = ChunkHeaderSize + headerLength;
  int tracks = 0;
  // Only MTrk chunks count towards the total, and whatever follows the last declared track is not
  // looked at.
  while (tracks < int(trackCount)) {
    if (at == bytes.size())
      return MakeUnexpected(-1, "the file ends after " + std::to_string(tracks) + " of its " +
                                    std::to_string(trackCount) + " tracks");
    if (bytes.size() - at < ChunkHeaderSize)
      return MakeUnexpected(-1, "the file ends inside a chunk header at byte " + std::to_string(at));
    const std::uint32_t length = ReadBig(bytes, at + 4, 4);
    const bool isTrack = std::equal(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 4), "MTrk");
    if (length > bytes.size() - at - ChunkHeaderSize) {
      const std::string what = isTrack ? "track " + std::to_string(tracks + 1) : "a chunk";
      return MakeUnexpected(-1, "the file ends inside " + what + " (" + std::to_string(length) +
                                    " bytes declared, " + std::to_string(bytes.size() - at - ChunkHeaderSize) +
                                    " there)");
    }
    const std::size_t dataAt = at + ChunkHeaderSize;
    // Moved on before the kind is tested, or the `continue` for an unknown chunk would meet the
    // same chunk again.
    at = dataAt + length;
    if (!isTrack) continue;   // a chunk of a kind unknown to us: skipped, as the format asks
    std::uint32_t end = 0;
    // The reader sees this chunk alone, so a damaged track can't run into the next one; `dataAt`
    // serves its error messages.
    TTrackReader reader(bytes.subspan(dataAt, length), dataAt, tracks);
    if (auto r = reader.Read(events, tempos, end); !r) return MakeUnexpected(r.error());
    // The song lasts as long as its longest track.
    endTick = std::max(endTick, end);
    ++tracks;
  }

  // The tracks were appended one after another; this interleaves them by time. The track and order
  // ties keep messages struck at the same tick in their file order, which matters for a note off
  // followed by a note on.
  std::stable_sort(events.begin(), events.end(), [](const TTimedEvent& a, const TTimedEvent& b) {
    return std::tie(a.Tick, a.Track, a.Order) < std::tie(b.Tick, b.Track, b.Order);
  });
  TSong song;
  song.Format = format == 0 ? TSongFormat::Midi0 : TSongFormat::Midi1;
  song.Tracks = tracks;
  song.Events.reserve(events.size());
  if (smpte) {
    // Multiplies before dividing, from tick 0 each time, so rounding doesn't add up over the song.
    // The largest product, about 2^32 * 1,001,000,000, fits in 64 bits. Tempo events have no say
    // in SMPTE time.
    auto micros = [&](std::uint32_t tick) { return std::int64_t(tick * tickNumerator / tickDenominator); };
    for (const TTimedEvent& e : events) song.Events.push_back({micros(e.Tick), e.Message});
    song.LengthMicros = micros(endTick);
  } else {
    TTempoMap map(std::move(tempos), division);
    for (const TTimedEvent& e : events) song.Events.push_back({map.Micros(e.Tick), e.Message});
    // No event lies beyond endTick, so this last lookup still goes forward in the map.
    song.LengthMicros = map.Micros(endTick);
  }
  return song;
}
