// Standard MIDI Files and MUS scores into songs: the tempo map to the tick, running status,
// SMPTE division, what is skipped, tracks without their end, MUS events one by one, and
// one reason for each kind of bad file.
#include <gtest/gtest.h>

#include <string>

#include "play/midi_file.h"
#include "play/mus_file.h"
#include "play/song_file.h"
#include "song_bytes.h"

namespace {

// The channel goes into the low four bits of the status byte, so it must lie in 0 to 15 and counts
// from 0: On(9, 35, 127) gives 0x99, 35, 127, the percussion channel that musicians number 10.
TMidiMessage On(int channel, int key, int velocity) {
  return {std::uint8_t(0x90 | channel), std::uint8_t(key), std::uint8_t(velocity)};
}

// Takes the times in the order of Events without sorting them, so a comparison with its result
// checks the order of events as well as their times.
std::vector<std::int64_t> Times(const TSong& song) {
  std::vector<std::int64_t> t;
  for (const TSongEvent& e : song.Events) t.push_back(e.TimeMicros);
  return t;
}

// A refused file is reported with its reason and then stands as an empty song, because gtest's
// ASSERT macros cannot be used in a function that returns a value. The test therefore goes on
// after a failure here, and has to check the number of events before it indexes them.
TSong Parsed(const TBytes& bytes) {
  auto song = ParseSong(bytes);
  EXPECT_TRUE(song) << (song ? "" : song.error().Message);
  return song ? *song : TSong{};
}

TEST(MidiFile, TempoMapIsHonouredToTheTick) {
  struct Case {
    const char* Name;
    TBytes File;
    std::vector<std::int64_t> Times;
    std::int64_t Length;
  } cases[] = {
      {"120 bpm until a tempo is given",
       Smf(0, 96, {Cat({{0x60, 0x90, 60, 100}, {0x60, 0x80, 60, 0}, EndOfTrack})}),
       {500'000, 1'000'000}, 1'000'000},
      {"a change halfway: the ticks after it are a quarter as long",
       Smf(0, 96, {Cat({Tempo(0, 1'000'000), {0x60, 0x90, 60, 100}, Tempo(0, 250'000),
                        {0x60, 0x80, 60, 0}, EndOfTrack})}),
       {1'000'000, 1'250'000}, 1'250'000},
      {"the tempo of a later track times the first track's events (type 1)",
       Smf(1, 96, {Cat({{0x81, 0x40, 0x90, 60, 100}, EndOfTrack}),   // tick 192
                   Cat({Tempo(96, 250'000), EndOfTrack})}),
       {500'000 + 250'000}, 750'000},
      {"exact through odd divisions: no rounding adds up across changes",
       Smf(0, 3, {Cat({Tempo(0, 1'000'000), {0x01, 0x90, 60, 1}, Tempo(0, 500'000),
                       {0x01, 0x90, 61, 1}, {0x01, 0x90, 62, 1}, EndOfTrack})}),
       {333'333, 500'000, 666'666}, 666'666},
      {"two tempos at one tick: the later one holds",
       Smf(0, 96, {Cat({Tempo(0, 2'000'000), Tempo(0, 1'000'000), {0x60, 0x90, 60, 1}, EndOfTrack})}),
       {1'000'000}, 1'000'000},
      {"SMPTE 25 fps, 40 ticks a frame: a millisecond a tick, tempo ignored",
       Smf(0, 0xE728, {Cat({Tempo(0, 250'000), {0x81, 0x70, 0x90, 60, 1}, EndOfTrack})}),   // tick 240
       {240'000}, 240'000},
      {"SMPTE 29.97 drop-frame, 100 ticks a frame",
       Smf(0, 0xE364, {Cat({Vlq(3000), {0x90, 60, 1}, EndOfTrack})}),
       {1'001'000}, 1'001'000},
  };
  // Times are cut to whole microseconds only when given out. With 3 ticks a quarter, tick 2 lies
  // at 333'333.3 + 166'666.7 = 500'000; adding steps already cut would give 499'999. In the SMPTE
  // cases the high byte of the division is the negated frame rate and the low byte the ticks a
  // frame: 0xE728 is 25 x 40 = 1000 ticks a second. Drop-frame runs at 30000/1001 frames a second,
  // so 3000 ticks, or 30 frames, take 1.001 s.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSong song = Parsed(c.File);
    EXPECT_EQ(Times(song), c.Times);
    EXPECT_EQ(song.LengthMicros, c.Length);
  }
}

// The track mixes five channel messages with three items that yield no event. The note on key 64
// has no status byte of its own: it is read properly only if the 0x90 outlives the SysEx, the
// escape and the track name in between.
TEST(MidiFile, ReadsRunningStatusAndSkipsSysExAndMeta) {
  const TBytes events = Cat({
      {0x00, 0x90, 60, 100},                       // note-on
      {0x00, 62, 90},                              // running status: another
      {0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7},        // SysEx
      {0x00, 0xF7, 0x02, 0x01, 0x02},              // SysEx escape
      {0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'},   // track name
      {0x00, 64, 80},                              // running status still, after them
      {0x00, 0xC3, 17},                            // program change: one data byte
      {0x00, 0xE3, 0x00, 0x40},                    // pitch bend
      EndOfTrack,
      {0x00, 0x90, 70, 70},                        // after the end: not read
  });
  const TSong song = Parsed(Smf(0, 96, {events}));
  // A message with one data byte has 0 as its second, so the program change is compared as 0xC3,
  // 17, 0. A sixth event would mean that reading went on past the end of the track.
  const std::vector<TMidiMessage> expected = {On(0, 60, 100), On(0, 62, 90), On(0, 64, 80),
                                              {0xC3, 17, 0}, {0xE3, 0x00, 0x40}};
  // Has to stop the test on a mismatch, since the loop below indexes the song's events by the
  // expected count.
  ASSERT_EQ(song.Events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(song.Events[i].Message, expected[i]) << i;
  EXPECT_EQ(song.Format, TSongFormat::Midi0);
}

TEST(MidiFile, TracksOfUnequalLengthAndWithoutTheirEndMergeInTime) {
  const TBytes file = Cat({
      Header(1, 3, 96),
      Chunk("XFIH", {1, 2, 3}),                                       // unknown chunk: skipped
      Track(Cat({{0x60, 0x91, 50, 1}, {0x83, 0x00, 0x81, 50, 0}})),   // no end of track; ends at tick 480
      Track(Cat({{0x30, 0x92, 40, 1}, EndOfTrack})),
      Track(Cat({{0x60, 0x93, 30, 1}, {0x00, 0xFF, 0x2F, 0x00}})),
  });
  // The delta 0x83 0x00 is 3 x 128 = 384 ticks, which puts the note-off of the first track at 96 +
  // 384 = 480. At 96 ticks a quarter and the default 500'000 microseconds a quarter, that is 5
  // quarters, or 2'500'000.
  const TSong song = Parsed(file);
  // The unknown chunk does not use up one of the three tracks the header declares.
  EXPECT_EQ(song.Tracks, 3);
  ASSERT_EQ(song.Events.size(), 4u);
  // At one tick, the events keep the order of their tracks.
  EXPECT_EQ(song.Events[0].Message, On(2, 40, 1));
  // This note and the next both fall on tick 96, from the first and the third track.
  EXPECT_EQ(song.Events[1].Message, On(1, 50, 1));
  EXPECT_EQ(song.Events[2].Message, On(3, 30, 1));
  EXPECT_EQ(Times(song), (std::vector<std::int64_t>{250'000, 500'000, 500'000, 2'500'000}));
  // The song is as long as its longest track, and a track without an end event counts up to its
  // last event.
  EXPECT_EQ(song.LengthMicros, 2'500'000);
}

TEST(MidiFile, RefusesBadFilesWithTheReason) {
  // Four bytes, which is the "4 there" in the reason for the track that declares 100.
  const TBytes note = {0x00, 0x90, 60, 100};
  struct Case {
    const char* Name;
    TBytes File;
    std::string Reason;
  } cases[] = {
      {"type 2", Smf(2, 96, {EndOfTrack}), "MIDI type 2 (independent sequences, not one song) is not played"},
      {"type 7", Smf(7, 96, {EndOfTrack}), "unknown MIDI type 7"},
      {"no tracks", Header(1, 0, 96), "the MIDI file has no tracks"},
      {"division 0", Smf(0, 0, {EndOfTrack}), "the MIDI time division is 0 ticks a quarter note"},
      {"SMPTE 23 fps", Smf(0, 0xE928, {EndOfTrack}), "the SMPTE time division is not valid (23 frames a second, 40 ticks a frame)"},
      {"header cut", TBytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, "the MIDI header is cut short"},
      {"header too short", Cat({{'M', 'T', 'h', 'd'}, Big(4, 4), Big(0, 2), Big(1, 2), Track(EndOfTrack)}),
       "the MIDI header is too short (4 bytes)"},
      {"fewer tracks than declared", Cat({Header(1, 3, 96), Track(EndOfTrack)}), "the file ends after 1 of its 3 tracks"},
      {"track longer than the file", Cat({Header(0, 1, 96), {'M', 'T', 'r', 'k'}, Big(100, 4), note}),
       "the file ends inside track 1 (100 bytes declared, 4 there)"},
      {"chunk header cut", Cat({Header(1, 2, 96), Track(EndOfTrack), {'M', 'T', 'r'}}), "the file ends inside a chunk header at byte 26"},
      {"event cut by the track's end", Smf(0, 96, {{0x00, 0x90, 60}}), "track 1 ends inside an event at byte 23"},
      {"data byte without a status", Smf(0, 96, {{0x00, 60, 100}}), "track 1 has a data byte without a status at byte 23"},
      {"status where data belongs", Smf(0, 96, {{0x00, 0x90, 60, 0x80}}), "track 1 has a status byte where a data byte belongs at byte 23"},
      {"delta of five bytes", Smf(0, 96, {{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}}), "track 1 has a delta time longer than four bytes at byte 22"},
      {"undefined status", Smf(0, 96, {{0x00, 0xF4, 0x00}}), "track 1 has an undefined status byte 0xF4 at byte 23"},
      {"meta longer than its track", Smf(0, 96, {{0x00, 0xFF, 0x01, 0x10, 'a'}}), "track 1 ends inside a meta event at byte 23"},
      {"SysEx longer than its track", Cat({Smf(1, 96, {EndOfTrack, {0x00, 0xF0, 0x05, 0x01}})}), "track 2 ends inside a SysEx message at byte 35"},
      {"delta without its event", Smf(0, 96, {{0x00, 0x90, 60, 1, 0x10}}), "track 1 ends after a delta time, without its event at byte 27"},
  };
  // The byte positions count from the start of the file: 14 bytes of header and 8 of chunk header
  // put the first track's data at byte 22. After a delta of one byte the event starts at 23, and
  // that start is what is reported, even where the offending byte comes later, as with the 0x80 at
  // byte 25. In the SysEx case the first track's 4 bytes end at 26, the next chunk header at 34,
  // and the message starts at 35.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto song = ParseSong(c.File);
    ASSERT_FALSE(song);
    EXPECT_EQ(song.error().Message, c.Reason);
    // These refusals share one code, so only the message tells them apart.
    EXPECT_EQ(song.error().Code, -1);
  }
}

// In a MUS event byte the low four bits are the channel, the next three the kind, and the top bit
// says that a delay follows. None of these events sets the top bit, so they all fall on tick 0 and
// only their order and content are tested.
TEST(MusFile, EventsBecomeTheirMidiMessages) {
  const TBytes score = {
      0x10, 0x80 | 60, 100,   // play note with volume
      0x10, 62,               // play note: the channel's last volume
      0x11, 64,               // channel 1: its own volume, 127 at first
      0x00, 60,               // release
      0x20, 128,              // pitch wheel centre
      0x20, 0,
      0x20, 255,
      0x40, 0, 30,            // instrument
      0x40, 3, 90,            // volume
      0x40, 4, 200,           // pan, cut to 127
      0x40, 8, 127,           // sustain pedal
      0x40, 12, 5,            // no such controller: skipped
      0x30, 10, 0x30, 11, 0x30, 14,   // all sounds off, all notes off, reset controllers
      0x30, 20,               // no such system event: skipped
      0x1F, 35,               // percussion channel 15 -> MIDI 10
      0x19, 40,               // channel 9 -> MIDI 11
      0x50,                   // measure end
      0x60,                   // score end
      0x10, 70,               // after the end: not read
  };
  // The wheel's 8 bits are spread over MIDI's 14 by a factor of 64: 128 gives 8192, sent low byte
  // first as 0x00, 0x40, and 255 gives 16'320, sent as 0x40, 0x7F. A release carries no velocity
  // in MUS and gets 64. MUS channel 9 moves up to index 10, because index 9 is taken by the
  // percussion of channel 15.
  const std::vector<TMidiMessage> expected = {
      On(0, 60, 100), On(0, 62, 100), On(1, 64, 127), {0x80, 60, 64},
      {0xE0, 0x00, 0x40}, {0xE0, 0x00, 0x00}, {0xE0, 0x40, 0x7F},
      {0xC0, 30, 0}, {0xB0, 7, 90}, {0xB0, 10, 127}, {0xB0, 64, 127},
      {0xB0, 120, 0}, {0xB0, 123, 0}, {0xB0, 121, 0},
      On(9, 35, 127), On(10, 40, 127),
  };
  const TSong song = Parsed(Mus(score));
  ASSERT_EQ(song.Events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(song.Events[i].Message, expected[i]) << i;
  EXPECT_EQ(song.Format, TSongFormat::Mus);
}

// A delay counts from its event to the next one, so the first event is at 0 and the last delay
// only lengthens the song.
TEST(MusFile, DelaysCountTicksOf140Hz) {
  const TBytes score = {
      0x90, 60, 0x81, 0x0C,   // play, then 140 ticks (two-byte delay)
      0x80, 60, 0x01,         // release, then 1 tick
      0x90, 62, 0x01,
      0x60,
  };
  const TSong song = Parsed(Mus(score));
  // The release comes after 140 ticks, exactly one second. The second note is at tick 141, or
  // 1'007'142.86 microseconds, and the score end at tick 142, or 1'014'285.71; both are cut, not
  // rounded up.
  EXPECT_EQ(Times(song), (std::vector<std::int64_t>{0, 1'000'000, 1'007'142}));
  EXPECT_EQ(song.LengthMicros, 1'014'285);
  // A score without its end ends at its last event.
  const TSong open = Parsed(Mus({0x90, 60, 0x05, 0x00, 60}));
  // The last event is at tick 5: 5 / 140 s is 35'714.3 microseconds.
  EXPECT_EQ(open.LengthMicros, 35'714);
}

TEST(MusFile, RefusesBadFilesWithTheReason) {
  TBytes beyond = Mus({0x60});
  // The score length is a little-endian 16-bit field at byte 4. Its high byte is already 0 for a
  // score of one byte, so changing the low byte alone declares 50.
  beyond[4] = 50;   // a score longer than the file
  struct Case {
    const char* Name;
    TBytes File;
    std::string Reason;
  } cases[] = {
      {"header cut", {'M', 'U', 'S', 0x1A, 1, 0}, "the MUS header is cut short"},
      {"score beyond the file", beyond, "the MUS score (50 bytes at byte 16) lies beyond the file's 17 bytes"},
      {"event cut", Mus({0x40, 3}), "the MUS score ends inside an event at byte 16"},
      {"volume cut", Mus({0x10, 0x80 | 60}), "the MUS score ends inside an event at byte 16"},
      {"kind 7", Mus({0x70, 1}), "the MUS score has an event of undefined kind 7 at byte 16"},
      {"delay cut", Mus({0x80, 60, 0x81}), "the MUS score ends inside a delay at byte 18"},
      {"delay of five bytes", Mus({0x80, 60, 0x81, 0x81, 0x81, 0x81, 0x01}), "the MUS score has a delay longer than four bytes at byte 18"},
      {"neither format", {'R', 'I', 'F', 'F', 0, 0}, "not a song: no MIDI (MThd) or MUS signature"},
      {"empty", {}, "not a song: no MIDI (MThd) or MUS signature"},
  };
  // The score starts at byte 16, right after the header. An error in an event is reported at the
  // event's first byte, one in a delay at the delay's first byte: after the two-byte release that
  // is 18.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto song = ParseSong(c.File);
    ASSERT_FALSE(song);
    EXPECT_EQ(song.error().Message, c.Reason);
  }
}

TEST(SongFile, ReadsTheRealSongsAndRefusesOtherFiles) {
  struct Case {
    const char* File;
    TSongFormat Format;
    int Tracks;
  } cases[] = {
      {"d_introa.mid", TSongFormat::Midi1, 3},
      {"d_victor.mid", TSongFormat::Midi1, 6},
      {"d_messag.mid", TSongFormat::Midi1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    // Goes through the file system, unlike the tests above, which parse bytes built in memory.
    auto song = ReadSong(std::string(TIMBRIX_BANKS_DIR) + "/" + c.File);
    ASSERT_TRUE(song) << song.error().Message;
    EXPECT_EQ(song->Format, c.Format);
    EXPECT_EQ(song->Tracks, c.Tracks);
  }
  // The bank exists and can be read, so this refusal comes from its content.
  auto bank = ReadSong(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-melodic.ibk");
  ASSERT_FALSE(bank);
  EXPECT_EQ(bank.error().Message, "not a song: no MIDI (MThd) or MUS signature");
  auto missing = ReadSong(std::string(TIMBRIX_BANKS_DIR) + "/no-such-song.mid");
  ASSERT_FALSE(missing);
  // This is the C library's text for ENOENT: a failure to read reaches the caller as the system
  // words it, not as a complaint about the format.
  EXPECT_EQ(missing.error().Message, "No such file or directory");
}

// The tempo map of a real song, worked out apart from this code (a script over the same
// file): D_MESSAG's 156 tempo events slow it down and speed it up again, seven times.
TEST(SongFile, RealSongsTempoMapGivesItsLength) {
  auto song = ReadSong(std::string(TIMBRIX_BANKS_DIR) + "/d_messag.mid");
  ASSERT_TRUE(song) << song.error().Message;
  // The margin allows for a different rounding of the final sum, but not for a loss at each tempo
  // change: cutting a fraction at 156 changes could put the length off by many times 2
  // microseconds.
  EXPECT_NEAR(double(song->LengthMicros), 123'696'235, 2);
}

}  // namespace
