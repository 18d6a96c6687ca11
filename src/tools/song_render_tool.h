// tools/song_render_tool.h: timbrix render --song, a whole song through a bank, as a WAV.
#pragma once

#include <string>
#include <vector>

#include "tools/command_line.h"

// Whether the render's arguments ask for a song (--song before any "--").
bool IsSongRender(const std::vector<std::string>& args);

// timbrix render --song FILE BANK [--drums FILE] -o OUT.wav: the song (MIDI type 0 or 1, or
// MUS) through the bank's instruments (an OP2 or WOPL bank's own percussion, or the drum
// bank --drums names: slots 0-46 for keys 35-81, or a bank's percussion set). 0 when the
// WAV was written; 1, with one line on stderr, for any failure, leaving no file behind.
int RunSongRenderTool(const std::vector<std::string>& args, const TOptions& options);
