// app/song_banks.h: TSongBanks, the open banks that a song plays through.
//
// The melodic set is the bank of the front-most bank window: a program change picks that
// slot. The window chosen for the percussion is passed over when it gives its own slots as
// the drums and another bank is open (a drum bank is not meant to play the melodies), so
// that a user who brings it to the front to edit a drum still hears the melodies through
// the bank behind it.
//
// The percussion set (MIDI channel 10, MUS channel 15) is the one the user chose among the
// open windows, kept for the rest of the session or until that window closes: the bank's own
// percussion set where its file has one (an OP2 or WOPL bank, as it was read), else its
// slots 0-46 as the keys 35-81, as GENMIDI lays them out. Until a choice is made, and after
// the chosen window has closed, it is the melodic bank's own percussion set where that bank
// has one, and none otherwise; None is a choice too.
//
// A slot under edit in the EDIT TIMBRE dialog plays as the dialog has it (SetEdit) until the
// edit ends, so that every change is heard in the song before OK. Every other timbre is read
// from its bank at each note, so a copy or an undo is heard at the next note too.
//
// The windows are found in the desktop at each call, front-most first, and only among its
// visible bank windows: no window that has closed is ever read.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "bankwin/bank_window.h"
#include "play/song_instruments.h"
#include "tv/program.h"

class TSongBanks final : public TInstrumentSource {
 public:
  // The windows are looked for in `program`'s desktop, whatever desktop it has then.
  explicit TSongBanks(TProgram& program) : Program_(program) {}

  // TInstrumentSource: the instrument of a note, as it is now.
  std::optional<TSongInstrument> Instrument(TInstrumentRef ref) const override;

  // The windows that play
  TBankWindow* Melodic() const;
  // The window whose bank gives the percussion now, and whether it is that bank's own
  // percussion set (else its slots 0-46).
  struct TPercussion {
    TBankWindow* Window = nullptr;
    bool OwnSet = false;
  };
  TPercussion Percussion() const;

  // The percussion chosen: Auto (the melodic bank's own set, if any), None, or a window.
  enum class TChoice { Auto, None, Window };
  void ChooseAuto() { Choice_ = TChoice::Auto, Chosen_ = nullptr; }
  void ChooseNone() { Choice_ = TChoice::None, Chosen_ = nullptr; }
  void ChooseWindow(TBankWindow* window) { Choice_ = TChoice::Window, Chosen_ = window; }
  TChoice Choice() const { return Choice_; }
  TBankWindow* Chosen() const { return Chosen_; }
  // Whether `window` has a percussion set of its own (OP2, WOPL).
  static bool HasOwnPercussion(const TBankWindow& window);

  // A window is closing: a choice of it is forgotten (true when it was the chosen one).
  bool WindowClosing(const TView* window);

  // Slot `slot` of `window` plays as `instrument` until ClearEdit.
  void SetEdit(const TBankWindow* window, int slot, const TSongInstrument& instrument);
  void ClearEdit() { Edit_.reset(); }

  // The instruments of the song that slot `slot` of `window` is now: its program when the
  // window is the melodic one (an OP2 or WOPL bank's first melodic set), its key when it
  // gives the percussion (by slots 0-46, or its own first percussion set); none for a
  // window that does not play.
  std::vector<TInstrumentRef> RefsOf(const TBankWindow* window, int slot) const;
  // The same with the windows that play given (Melodic(), Percussion()), for a caller that
  // asks of many slots at once.
  static std::vector<TInstrumentRef> RefsOf(const TBankWindow* window, int slot, const TBankWindow* melodic,
                                            const TPercussion& percussion);

 private:
  bool Playing(const TBankWindow* window) const;
  // The window and slot that `ref` sounds from now (slot -1: none).
  std::pair<const TBankWindow*, int> SourceOf(TInstrumentRef ref) const;

  TView* FirstOpen(const std::function<bool(TBankWindow*)>& pred) const;

  TProgram& Program_;
  TChoice Choice_ = TChoice::Auto;
  TBankWindow* Chosen_ = nullptr;
  struct TEdit {
    const TBankWindow* Window;
    int Slot;
    TSongInstrument Instrument;
  };
  std::optional<TEdit> Edit_;
};
