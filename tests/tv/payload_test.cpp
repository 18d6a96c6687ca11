// What a command carries, sent and read back by the command's own name: only from that
// command, only until it is cleared, and a number in the info word.
#include "tv/event.h"

#include <gtest/gtest.h>

#include <string>

#include "tv/view.h"

constexpr std::uint16_t cmNamePicked = 900;
constexpr std::uint16_t cmOtherNamePicked = 901;
template <> struct TPayloadOf<cmNamePicked> { using Type = std::string; };
template <> struct TPayloadOf<cmOtherNamePicked> { using Type = std::string; };

namespace {

// Reads the name that cmNamePicked carries, and answers it.
class TNameReader : public TView {
 public:
  TNameReader() : TView(TRect(0, 0, 1, 1)) { EventMask |= evBroadcast; }
  void HandleEvent(TEvent& event) override {
    if (const std::string* name = PayloadOf<cmNamePicked>(event)) {
      Read = *name;
      ClearEvent(event);
    }
  }
  std::string Read;
};

TEST(Payload, ReadBackOnlyFromItsOwnCommandAndOnlyUntilCleared) {
  std::string name = "BASS";
  TEvent e = MakeMessageEvent<cmNamePicked>(evBroadcast, &name);
  EXPECT_EQ(e.Command, cmNamePicked);
  EXPECT_EQ(PayloadOf<cmNamePicked>(e), &name);
  EXPECT_EQ(PayloadOf<cmOtherNamePicked>(e), nullptr);
  TNameReader reader;
  reader.ClearEvent(e);
  EXPECT_EQ(PayloadOf<cmNamePicked>(e), nullptr);   // InfoPtr is the one that cleared it now
  EXPECT_EQ(ClearedBy(e), &reader);

  const TEvent number = MakeMessageEvent<cmSelectWindowNum>(evBroadcast, 7);
  EXPECT_EQ(PayloadOf<cmSelectWindowNum>(number), 7);
  EXPECT_EQ(number.InfoPtr, nullptr);
  EXPECT_EQ(PayloadOf<cmSelectWindowNum>(MakeMessageEvent(evBroadcast, cmNamePicked)), 0);
}

TEST(Payload, MessageCarriesItToTheReceiverAndReturnsWhoAnswered) {
  std::string name = "PIANO";
  TNameReader reader;
  EXPECT_EQ(Message<cmNamePicked>(&reader, evBroadcast, &name), &reader);
  EXPECT_EQ(reader.Read, "PIANO");
  EXPECT_EQ(Message<cmOtherNamePicked>(&reader, evBroadcast, &name), nullptr);   // not its command
  EXPECT_EQ(Message<cmNamePicked>(nullptr, evBroadcast, &name), nullptr);
}

}  // namespace
