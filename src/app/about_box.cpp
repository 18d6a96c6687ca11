// app/about_box.cpp: the About box's layout and texts, and the fanfare.
#include "app/about_box.h"

#include "bank/timbre.h"
#include "platform/os/memory.h"
#include "tv/button.h"
#include "tv/static_text.h"

std::string AboutMemoryText(std::uint64_t bytes) {
  std::string text = SixCharMemoryText(bytes);
  if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
  return text;
}

std::unique_ptr<TDialog> MakeAboutBox() {
  // Measured before anything is shown, as the box's own figure.
  const auto available = AvailableMemory();
  const std::string memory = available ? AboutMemoryText(*available) : "     ?";

  auto box = std::make_unique<TDialog>(TRect(0, 0, 35, 13), "About");
  box->Options |= ofCentered;
  box->Insert(std::make_unique<TStaticText>(TRect(8, 2, 27, 3), "Timbrix Version 1.0"));
  box->Insert(std::make_unique<TStaticText>(TRect(8, 5, 26, 6), "Timbrix developers"));
  box->Insert(std::make_unique<TStaticText>(TRect(8, 6, 26, 7), "Sound by libadplug"));
  box->Insert(std::make_unique<TButton>(TRect(12, 10, 22, 12), " O~K~ ", cmOK, bfNormal));
  box->Insert(std::make_unique<TStaticText>(TRect(4, 3, 31, 4), "FM Sound Card Timbre Editor"));
  box->Insert(std::make_unique<TStaticText>(TRect(10, 8, 15, 9), "Free:"));
  box->Insert(std::make_unique<TStaticText>(TRect(17, 8, 23, 9), memory));
  box->SelectNext(false);
  return box;
}

void PlayFanfare(TFmUnit& fm, TClock& clock, bool heard) {
  fm.LoadTimbre(DefaultTimbre.Bytes);
  for (const auto& chord : FanfareChords) {
    fm.PlayChord(chord, 64);
    if (heard) clock.SleepMicros(400'000);
    fm.PlayChord(chord, 0);
  }
  // Its notes are off: nothing rings on (the release would keep the chip busy for seconds).
  fm.SilenceFm();
}

void ShowAbout(TGroup& desktop, TFmUnit& fm, TClock& clock, bool heard) {
  std::unique_ptr<TDialog> box = MakeAboutBox();
  if (fm.FmCardPresent()) PlayFanfare(fm, clock, heard);
  desktop.ExecView(box.get());
}
