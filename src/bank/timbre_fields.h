// bank/timbre_fields.h: a timbre as the Edit Timbre dialog shows it, one value a field.
//
// The values follow the rows of TTimbre::Fields (bank/timbre.h): the editor's numbers
// (OutLevel is 63 - total level), 0 or 1 for a check box, the item's number for the
// connection. Unpacking reads them out of the 16 bytes; packing writes them back into the
// timbre they came from, so the five reserved bytes and the unused bits of the wave select
// and feedback bytes survive an accepted edit (other programs keep data there).
#pragma once

#include "bank/field_table.h"
#include "bank/timbre.h"

using TTimbreValues = TFieldValues<TTimbre>;

constexpr TTimbreValues UnpackTimbre(const TTimbre& timbre) { return UnpackFields(timbre); }
// `original` with the shown fields replaced by `values`; each value is cut to its field's
// width. Every other bit of `original` is kept.
constexpr TTimbre PackTimbre(const TTimbreValues& values, const TTimbre& original) {
  return PackFields(values, original);
}

