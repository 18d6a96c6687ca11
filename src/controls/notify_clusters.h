// controls/notify_clusters.h: check boxes and radio buttons that report changes.
//
// After any event that changes Value (a key, a click, a hot letter), the cluster sends
// cmValueChanged to its owner with itself as the payload; an event that leaves Value as it
// was reports nothing.
#pragma once

#include "controls/controls.h"
#include "tv/cluster.h"

class TNotifyCheckBoxes : public TCheckBoxes {
 public:
  using TCheckBoxes::TCheckBoxes;
  void HandleEvent(TEvent& event) override;
};

class TNotifyRadioButtons : public TRadioButtons {
 public:
  using TRadioButtons::TRadioButtons;
  void HandleEvent(TEvent& event) override;
};
