// app/bank_window_factory.cpp: bank windows with the application's hooks attached.
#include "app/bank_window_factory.h"

#include "editor/instrument_dialog.h"
#include "editor/timbre_dialog.h"
#include "tv/desktop.h"

TTimbreDialogHooks TBankWindowFactory::DialogHooks(int slot) const {
  TTimbreDialogHooks hooks;
  if (Export_ != nullptr)
    hooks.Export = [exporter = Export_, slot](const TSound& sound, const std::string& name, std::uint8_t note,
                                              std::uint8_t velocity) { exporter->Export(sound, name, slot, note, velocity); };
  hooks.Scope = Scope_;
  return hooks;
}

std::unique_ptr<TBankWindow> TBankWindowFactory::MakeBankWindow(TBank bank, TScreenText title) const {
  auto window = std::make_unique<TBankWindow>(Fm_, std::move(bank), std::move(title), Cascade_.NextWindowX,
                                              Cascade_.NextWindowY);
  TBankWindow* made = window.get();
  window->Editor = [this, made](int slot, std::string& name, TTimbre& timbre) {
    // The song plays the slot as the dialog has it, from its first change to its end.
    if (Songs_ != nullptr) Songs_->EditStarted(*made, slot, TSound(timbre).Instrument());
    const std::uint16_t result =
        EditTimbreDialog(*Program_.DeskTop, Fm_, name, timbre, &Audition_, DialogHooks(slot));
    if (Songs_ != nullptr) Songs_->EditEnded(result != cmCancel);
    return result;
  };
  window->InstrumentEditor = [this, made](const TSlotPlace& place, TOplInstrument& instrument) {
    if (Songs_ != nullptr) Songs_->EditStarted(*made, made->FocusedSlot(), SoundOf(instrument).Instrument());
    const std::uint16_t result =
        EditInstrumentDialog(*Program_.DeskTop, Fm_, instrument, &Audition_, DialogHooks(place.Number));
    if (Songs_ != nullptr) Songs_->EditEnded(result != cmCancel);
    return result;
  };
  if (Songs_ != nullptr)
    window->Bank().AddListener([songs = Songs_, made](const TBankChange& change) {
      if (change.Slot >= 0) songs->SlotChanged(*made, change.Slot);
    });
  window->SetAudition(&Audition_);
  if (Messages_ != nullptr)
    window->Tell = [messages = Messages_](const std::string& text) { messages->Say(TScreenText::Glyphs(text)); };
  if (Recovery_ != nullptr) window->Followers.push_back(Recovery_->Follow(window->Bank()));
  return window;
}
