// app/about_box.h: the About box, and the fanfare that comes before it when a card is there.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "fm/fm_unit.h"
#include "platform/os/clock.h"
#include "tv/dialog.h"
#include "tv/group.h"

// Three chords of six notes, each as PlayChord takes it: the count, then the notes.
inline constexpr std::array<std::array<std::uint8_t, 7>, 3> FanfareChords = {{
    {6, 36, 48, 58, 62, 65, 69},
    {6, 39, 51, 61, 65, 68, 72},
    {6, 36, 48, 58, 62, 65, 69},
}};

// The free memory as the box shows it: six characters, right-aligned, in bytes up to
// 999999 and in K or M above ("  1234", "97653K").
std::string AboutMemoryText(std::uint64_t bytes);

// The box, ready to run, with the memory available at the moment it is built.
std::unique_ptr<TDialog> MakeAboutBox();

// The default timbre loaded, then each chord at velocity 64 for 400 ms on `clock`. The
// program takes no input meanwhile (1.2 s). Does nothing audible without a card. Where
// nothing hears the card (`heard` false: no sound output) the chords are keyed and released
// without the wait, so the card ends as after the fanfare and nobody waits for silence.
void PlayFanfare(TFmUnit& fm, TClock& clock, bool heard = true);

// Builds the box (measuring the memory first), plays the fanfare when a card is present,
// runs the box modally on `desktop` and destroys it.
void ShowAbout(TGroup& desktop, TFmUnit& fm, TClock& clock, bool heard = true);
