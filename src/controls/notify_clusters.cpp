// controls/notify_clusters.cpp: clusters that report value changes.
#include "controls/notify_clusters.h"

#include "tv/group.h"

namespace {

template <class Base>
void HandleAndNotify(Base& cluster, TEvent& event) {
  const std::uint32_t before = cluster.Value;
  cluster.Base::HandleEvent(event);
  if (cluster.Value != before) Message<cmValueChanged>(cluster.Owner, evBroadcast, &cluster);
}

}  // namespace

void TNotifyCheckBoxes::HandleEvent(TEvent& event) { HandleAndNotify<TCheckBoxes>(*this, event); }

void TNotifyRadioButtons::HandleEvent(TEvent& event) { HandleAndNotify<TRadioButtons>(*this, event); }
