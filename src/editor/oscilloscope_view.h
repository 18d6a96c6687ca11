// editor/oscilloscope_view.h: TOscilloscopeView, one cycle of the note as the chip renders it.
//
// Under the envelopes in 43/50 lines: the test note held down and rendered by the chip core
// the program plays with (the program gives the dialog a TScopeSource for it), one cycle of
// it taken once both operators' attacks have risen (1 s in at most), from where the wave
// rises through the middle of its range, as an oscilloscope's trigger would (through zero
// for a wave as much below zero as above), and drawn in braille (two dot columns and
// four dot rows a cell), scaled so that its peak fills the height. So the user sees what
// the feedback, the waveforms and the multipliers make of the wave. A line below says what
// is shown: the note, when, and its peak. An instrument of an OP2 or WOPL file is rendered
// whole, as its game plays it (both voices, offsets, a drum's fixed note), its cycle that of
// the note its first voice sounds. A change of the timbre or of the test note is
// rendered once the events at hand are done, so a burst of changes renders once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bank/timbre.h"
#include "platform/os/timer_queue.h"
#include "play/song_instruments.h"
#include "tv/view.h"

// The rate of the samples a scope source gives.
inline constexpr int ScopeRate = 48000;
// `count` samples of `note` held down at `velocity` on `sound`, from `fromMs` after its
// note-on, as the chip renders them at ScopeRate.
using TScopeSource = std::function<std::vector<std::int16_t>(const TSongInstrument& sound, int note, int velocity,
                                                             double fromMs, int count)>;

// One period of `note` as the driver plays it (its block and F-number on the chip's own
// clock), in samples at `rate`.
double NotePeriodSamples(int note, int rate);
// When the cycle is taken: once both operators' attacks have risen, 1 s at most.
double ScopeTimeMs(const TTimbre& timbre, int note);

class TOscilloscopeView : public TView {
 public:
  static constexpr int LabelWidth = 4;   // "Osc " before the trace, as the envelopes have
  static constexpr int MinHeight = 3;    // two rows of trace and the line of words

  TOscilloscopeView(const TRect& bounds, TScopeSource source, const TSongInstrument& sound, int note, int velocity);
  ~TOscilloscopeView() override;

  // What is played: a timbre alone, or an instrument whole.
  void SetTimbre(const TTimbre& timbre);
  void SetSound(const TSongInstrument& sound);
  void SetNote(int note, int velocity);
  // Renders what is pending now (a change that waits for its turn).
  void Refresh();

  // What is shown: the samples of the cycle, where it starts after the note-on, and
  // whether the note was silent there.
  const std::vector<std::int16_t>& Cycle() const { return Cycle_; }
  double AtMs() const { return AtMs_; }
  int TraceRows() const { return Size.Y - 1; }
  std::string Caption() const;
  void Draw() override;

 private:
  void Changed();
  void Trace();
  // The note the first voice sounds for the test note: a fixed note, an offset.
  int PlayedNote() const;

  TScopeSource Source_;
  TSongInstrument Sound_;
  int Note_, Velocity_;
  std::vector<std::int16_t> Cycle_;
  double AtMs_ = 0;
  bool Pending_ = false;
  TTimerId Timer_ = 0;
  TTimerQueue* Timers_ = nullptr;
};
