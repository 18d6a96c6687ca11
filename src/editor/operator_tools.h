// editor/operator_tools.h: the EDIT TIMBRE dialog's operator tools, on the editor's values.
//
// Each takes the values of every field (bank/timbre_fields.h) and gives them changed; the
// dialog puts the result into its controls, so that the change is heard at once, OK makes
// it one step of the bank's undo and Cancel drops it with the rest of the edit. Only the
// fields change: packed onto the timbre under edit, the reserved bytes and the unused bits
// of the wave-select and feedback bytes stay as they were. The voice's fields (the
// feedback and the connection) stay with the voice.
#pragma once

#include "bank/timbre_fields.h"

// The carrier's fields become the modulator's and the modulator's the carrier's.
TTimbreValues SwapOperators(const TTimbreValues& values);
// Every field of operator `from` copied onto the other operator.
TTimbreValues CopyOperator(const TTimbreValues& values, TOperator from);
// The fields of the default timbre (the one that fills a new bank).
TTimbreValues DefaultValues();
