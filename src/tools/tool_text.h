// tools/tool_text.h: how the command-line tools write timbres as text.
//
// A timbre is shown in the Edit Timbre dialog's words and values, a word a row of the
// timbre's field table (bank/timbre.h) in its order (carrier, then modulator, then the
// voice), with the bits that no row covers (the unused bits of the wave select and
// feedback bytes, the reserved bytes) after them.
#pragma once

#include <string>
#include <vector>

#include "bank/timbre.h"

struct TTimbreWord {
  std::string Group;   // "carrier", "modulator" or "" for the voice and the record
  std::string Label;   // "Attack", "Sustain Sound", "FB", "connection", "reserved bytes"
  std::string Value;   // "12", "on", "AddSyn", "00 00 00 00 00"
  bool Hidden = false; // not shown by the editor: written only where it is not zero
};

// Every field of `timbre`, the editor's first; the hidden ones always come last.
std::vector<TTimbreWord> TimbreWords(const TTimbre& timbre);
