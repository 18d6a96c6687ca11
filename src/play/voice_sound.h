// play/voice_sound.h: a song note's pitch and loudness in OPL2 register terms.
//
// Pitch: a note number with an offset in cents (pitch bend, fine tune) to a block and
// F-number. Whole notes give exactly the FM driver's F-numbers (its table, reckoned for a
// 50 kHz chip), so a song's note sounds as the editor's does; the cents between them follow
// the equal-tempered curve. Unlike the driver's own note table, notes 0-11 sound an octave
// below 12-23 (block 0, F-number halved) and notes 108-114 sound where they belong in
// block 7; higher ones stay at block 7's top F-number.
//
// Loudness: the carrier's level scaled by the velocity through the FM driver's rule, then
// attenuated by the channel's volume (controller 7) and expression (controller 11) on the
// General MIDI curve, 40 log10(v / 127) dB each, in the chip's 0.75 dB steps. With additive
// connection the modulator is heard too and is scaled the same way; with FM it keeps the
// timbre's level, as it sets the timbre's brightness.
#pragma once

#include <cstdint>

#include "bank/timbre.h"
#include "fm/fm_driver.h"

// `note` in semitones (any number: cut to 0-127), `cents` added to it.
TFmDriver::TVoiceTone VoiceTone(int note, int cents);

TFmDriver::TVoiceLevels VoiceLevels(const TTimbre& timbre, std::uint8_t velocity,
                                    std::uint8_t volume, std::uint8_t expression);

// The attenuation, in 0.75 dB steps, of a MIDI volume or expression value 0-127 (0: 64,
// more than any level can take).
std::uint8_t VolumeAttenuation(std::uint8_t value);
