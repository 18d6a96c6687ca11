// editor/envelope_view.h: TEnvelopeView, the envelopes of a timbre's two operators.
//
// Drawn below the EDIT TIMBRE dialog, across the desktop: for the carrier and for the
// modulator, the level over time in eighth blocks (a full cell is 0 dB, an empty one
// -48 dB or less), for note 60 (or the note the game plays: SetNote) held until a key-off
// and then released. On 3 rows (25 lines) that is one row per operator and the axis; with
// more rows (43/50 lines) the graphs are taller and the timbre's 16 bytes in hexadecimal,
// as they will be saved, and a line of words per operator come below the axis.
//
// The time axis is logarithmic, so that an attack of a millisecond shows in as many cells
// as one of a second beside a decay of seconds: it runs from the decade at or below a
// tenth of the quicker attack (0.1 ms at least, 100 ms at most) to the end of the slower
// release, marked at each decade ("1 ms", "10 ms", "1 s"). The key-up is marked with a
// triangle, which no label ever covers or touches: a label in its way moves aside.
#pragma once

#include <string>
#include <vector>

#include "bank/timbre.h"
#include "editor/envelope.h"
#include "tv/view.h"

class TEnvelopeView : public TView {
 public:
  static constexpr int LabelWidth = 4;     // "Car " and "Mod " before the graphs
  static constexpr double RangeDb = 48;    // the graph's height
  static constexpr int MinHeight = 3;

  TEnvelopeView(const TRect& bounds, const TTimbre& timbre);

  void SetTimbre(const TTimbre& timbre);
  const TTimbre& Timbre() const { return Timbre_; }
  // The note the envelopes are drawn for (their rates scale with it): a drum's fixed note,
  // a voice moved by its note offset.
  void SetNote(int note);
  int Note() const { return Note_; }
  void Draw() override;

  // The course drawn: when the key goes up, and the times at the axis's ends (ms).
  double KeyOffMs() const { return KeyOffMs_; }
  double FirstMs() const { return FirstMs_; }
  double LastMs() const { return LastMs_; }
  // The graphs' width in cells, the time at a column's left edge (a fraction of a column
  // for its inside), and the column a time falls in.
  int AxisWidth() const { return Size.X - LabelWidth; }
  double TimeAt(double column) const;
  int ColumnOf(double ms) const;
  // The axis's labels as drawn: each decade's text and its first column.
  struct TAxisLabel {
    std::string Text;
    int X = 0;
  };
  std::vector<TAxisLabel> AxisLabels() const;
  // Rows per operator graph for the view's height; and whether the bytes and words show.
  int GraphRows() const;
  bool ShowsDetails() const { return Size.Y >= 7; }
  // The lines of words under the graphs ("Carrier:   attack ...").
  std::string SummaryLine(bool carrier) const;
  std::string BytesLine() const;

 private:
  void Measure();

  TTimbre Timbre_;
  int Note_ = 60;
  TEnvelopeShape Carrier_, Modulator_;
  double KeyOffMs_ = 300;
  double FirstMs_ = 0.1, LastMs_ = 1000;
};
