// MIDI input in the running program: a flood is played at the card's pace while keys and
// signals keep their turn, and a device that goes away (an unplugged keyboard) ends MIDI
// with one box, and the program keeps running. A pseudo-terminal stands in for the device:
// it is a character device, and hanging up its other end is what unplugging does to a raw
// MIDI device's reader.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_fixture.h"
#include "bankwin/bank_window.h"
#include "platform/midi/midi_input.h"

namespace {

using testing_support::TAppTest;

class MidiInputAppTest : public TAppTest {};

// A source the test feeds from the program's own thread.
struct TScriptedSource final : TMidiSource {
  using TMidiSource::Deliver;
};

// 50,000 note on/off pairs in one go, as from a pipe, with the card's pauses on its own
// clock as in the program: the dropped notes are said once, the box and the keys answer at
// once (on the program's clock), the rest plays out at the card's pace with no key left
// sounding, and a signal still ends the run.
TEST_F(MidiInputAppTest, AFloodPlaysAtTheCardsPaceWhileKeysAndSignalsHaveTheirTurn) {
  TScriptedSource source;
  source.SetWake([this] { Term().Wake(); });
  Midi = &source;
  PausesOnCardClock = true;
  Start();
  App->Files.OpenBankFiles({std::string(TIMBRIX_BANKS_DIR) + "/freedoom-melodic.ibk"});
  auto* window = dynamic_cast<TBankWindow*>(App->CurrentBankWindow());
  ASSERT_NE(window, nullptr);
  const auto now = [this] { return Term().Clock().NowMicros(); };
  std::int64_t floodAt = 0, keysAt = 0;
  int writesAtFlood = 0, writesAtKeys = 0, focused = -1, boxes = 0;
  Term().Then([&] {
    std::vector<TTimedMidi> flood;
    for (int i = 0; i < 50'000; ++i) {
      const auto key = std::uint8_t(36 + i % 48);
      flood.push_back({{0x90, key, 100}, 0});
      flood.push_back({{0x80, key, 0}, 0});
    }
    floodAt = now();
    writesAtFlood = Sink.Writes;
    source.Deliver(flood);
  });
  Term().Then([&] { boxes += Shows("MIDI came too fast"); });
  Term().Key(kbEnter);
  Term().Key(kbDown);
  Term().Then([&] {
    keysAt = now();
    writesAtKeys = Sink.Writes;
    focused = window->List->Focused;
    boxes += Shows("MIDI came too fast");
  });
  Term().Wait(5000);
  bool drained = false, anyKeyOn = true;
  Term().Then([&] {
    drained = !source.Next();
    auto& card = dynamic_cast<TEmulatedCard&>(*Bus);
    anyKeyOn = false;
    for (int v = 0; v < 9; ++v) anyKeyOn |= (card.Register(std::uint8_t(0xB0 + v)) & 0x20) != 0;
    boxes += Shows("MIDI came too fast");
  });
  Term().Terminate(SIGTERM);
  Run();
  EXPECT_EQ(boxes, 1);
  EXPECT_LT(keysAt - floodAt, 20'000) << "the keys waited for the flood";
  EXPECT_GT(writesAtKeys, writesAtFlood) << "the flood began to play at once";
  EXPECT_EQ(focused, 1);
  EXPECT_TRUE(drained);
  EXPECT_FALSE(anyKeyOn);
  EXPECT_GT(Sink.Writes - writesAtKeys, 1000) << "the latest notes played after the keys";
  EXPECT_EQ(App->TerminateSignal(), SIGTERM);
}

TEST_F(MidiInputAppTest, ADeviceThatGoesAwayEndsMidiWithOneBoxAndTheProgramRunsOn) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios raw {};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  auto input = TMidiInput::Open(name);
  ::close(slave);
  ASSERT_TRUE(input) << input.error().Message;
  (*input)->SetWake([this] { Term().Wake(); });
  Midi = input->get();

  Start();
  std::string ended;
  int boxes = 0;
  Term().Then([&] {
    // The keyboard plays a note, then is pulled out.
    const unsigned char note[] = {0x90, 60, 100};
    ASSERT_EQ(::write(master, note, sizeof note), ssize_t(sizeof note));
    ::close(master);
    master = -1;
    for (int i = 0; i < 500 && (*input)->Ended().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ended = (*input)->Ended();
  });
  Term().Wait(10);
  bool why = false;
  Term().Then([&] {
    boxes += Shows("MIDI input ended");
    why = Shows("went away");   // the reason, on the box's second line
  });
  Term().Key(kbEnter);
  Term().Wait(50);
  Term().Then([&] { boxes += Shows("MIDI input ended"); });
  Term().Key(kbAltX);
  Run();
  if (master >= 0) ::close(master);
  EXPECT_NE(ended, "");
  EXPECT_EQ(boxes, 1) << "said once, and the program goes on";
  EXPECT_TRUE(why);
}

}  // namespace
