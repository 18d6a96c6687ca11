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
  window->Editor = [this](int slot, std::string& name, TTimbre& timbre) {
    return EditTimbreDialog(*Program_.DeskTop, Fm_, name, timbre, &Audition_, DialogHooks(slot));
  };
  window->InstrumentEditor = [this](const TSlotPlace& place, TOplInstrument& instrument) {
    return EditInstrumentDialog(*Program_.DeskTop, Fm_, instrument, &Audition_, DialogHooks(place.Number));
  };
  window->SetAudition(&Audition_);
  if (Messages_ != nullptr)
    window->Tell = [messages = Messages_](const std::string& text) { messages->Say(TScreenText::Glyphs(text)); };
  if (Recovery_ != nullptr) window->Followers.push_back(Recovery_->Follow(window->Bank()));
  return window;
}
