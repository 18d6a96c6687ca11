// play/song_file.cpp: a song file told by its signature.
#include "play/song_file.h"

#include <algorithm>

#include "platform/os/file_io.h"
#include "play/midi_file.h"
#include "play/mus_file.h"

// Picks a parser by the first four bytes alone and hands it the whole span; reading from a path
// only adds a size-bounded file read in front and passes the parser's answer on unchanged.
std::string_view SongFormatName(TSongFormat format) {
  switch (format) {
    case TSongFormat::Midi0: return "MIDI type 0";
    case TSongFormat::Midi1: return "MIDI type 1";
    case TSongFormat::Mus: return "MUS";
  }
  return "?";
}

Expected<TSong> ParseSong(std::span<const std::uint8_t> bytes) {
  auto startsWith = [&](std::string_view s) {
    return bytes.size() >= s.size() && std::equal(s.begin(), s.end(), bytes.begin());
  };
  if (startsWith("MThd")) return ParseMidiFile(bytes);
  if (startsWith(std::string_view("MUS\x1A", 4))) return ParseMusFile(bytes);
  return MakeUnexpected(-1, "not a song: no MIDI (MThd) or MUS signature");
}

Expected<TSong> ReadSong(const std::string& path) {
  // One byte over the limit is asked for, so that a file too large shows itself by its size
  // instead of looking like one that just fits.
  const TFileContents contents = ReadFileBytes(path, MaxSongFileSize + 1);
  if (contents.Error != 0)
    return MakeUnexpected(contents.Error > 0 ? contents.Error : -1, FileErrorText(contents.Error));
  if (contents.Bytes.size() > MaxSongFileSize)
    return MakeUnexpected(-1, "too large for a song (more than " + std::to_string(MaxSongFileSize >> 20) + " MB)");
  return ParseSong(contents.Bytes);
}
