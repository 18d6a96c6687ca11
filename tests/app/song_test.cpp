// The Song menu as the user meets it: a song opened (and a file that is not one refused),
// played and paused with F9 (also from inside EDIT TIMBRE), what the status line says of it,
// the front bank window's timbres marked while they sound, S and M, the percussion window,
// and every change of a slot that plays (EDIT TIMBRE as it is used, OK, Cancel, a copy, an
// undo) heard at once on the note that sounds it.
#include <gtest/gtest.h>

#include <string>

#include "app/app_fixture.h"
#include "bankwin/bank_window.h"
#include "play/song_bytes.h"
#include "tv/menu_view.h"

namespace {

using testing_support::Bytes;

constexpr int Lead = 5, Kick = 1;   // the melodic program and the drum slot (key 36) the song plays

// Half a second a beat. Channel 1 plays program 5, middle C from 0 to 2 s; channel 10 the
// kick (key 36) from 0 to 50 ms; the song ends at 2 s.
TBytes SongBytes() {
  return Smf(0, 480, {Cat({{0x00, 0xC0, Lead}, {0x00, 0x90, 60, 100}, {0x00, 0x99, 36, 100}, Vlq(48),
                           {0x89, 36, 0}, Vlq(1872), {0x80, 60, 0}, EndOfTrack})});
}

// A bank whose timbre `slot` is `name`, with the carrier's attack at 10 so that a step either
// way shows; every other timbre is the default.
TBankImage BankWith(int slot, const std::string& name, std::uint8_t modulatorLevel) {
  TBankImage image = TBankImage::New();
  TTimbre t = DefaultTimbre;
  t.SetAttackRate(TOperator::Carrier, 10);
  t.Bytes[2] = modulatorLevel;   // tells the banks' timbres apart
  image.Timbres[std::size_t(slot)] = t;
  image.SetName(slot, name);
  return image;
}

class SongTest : public testing_support::TAppTest {
 protected:
  TBankWindow* Open(const std::string& file, const TBankImage& image) {
    testing_support::WriteAll(Dir.File(file), Bytes(image.Bytes().begin(), image.Bytes().end()));
    App->Files.OpenBankFiles({Dir.File(file)});
    return static_cast<TBankWindow*>(App->CurrentBankWindow());
  }
  std::string WriteSong(const std::string& name, const TBytes& bytes) {
    testing_support::WriteAll(Dir.File(name), Bytes(bytes.begin(), bytes.end()));
    return Dir.File(name);
  }
  // The voice that sounds `ref` for the song, or -1.
  int VoiceOf(TInstrumentRef ref) {
    for (int v = 0; v < 9; ++v)
      if (auto use = App->Songs.Song().Synth().VoiceUse(v); use && use->Ref == ref) return v;
    return -1;
  }
  const TFmDriver::TVoice& Voice(int v) { return App->Fm.Driver().Voice(v); }
  std::string StatusRow() { return Term().Row(Term().Rows() - 1); }
  // Line `slot` of `window`'s list as the screen shows it (its first column).
  std::string Line(TBankWindow* window, int slot) { return window->List->GetText(slot, 40); }

  static constexpr TInstrumentRef LeadRef{TInstrumentSet::Melodic, Lead};
  static constexpr TInstrumentRef KickRef{TInstrumentSet::Percussion, 36};
};

TEST_F(SongTest, TheSongMenuComesLastAndItsCommandsWaitForASong) {
  const TMenu menu = TimbreAppMenu();
  ASSERT_EQ(menu.Items.size(), 5u);
  EXPECT_EQ(menu.Items[3].Name, "~W~indow");
  EXPECT_EQ(menu.Items[4].Name, "~S~ong");
  Start();
  for (std::uint16_t command : {cmSongPlay, cmSongStop, cmSongLoop}) EXPECT_FALSE(App->CommandEnabled(command));
  EXPECT_TRUE(App->CommandEnabled(cmSongOpen));
  EXPECT_TRUE(App->CommandEnabled(cmSongPercussion));
  // F9 without a song: nothing to play, and the status line does not name it.
  Term().Key(kbF9);
  Run();
  EXPECT_EQ(StatusRow().find("F9"), std::string::npos) << StatusRow();
  EXPECT_FALSE(App->Songs.Song().IsOpen());
}

TEST_F(SongTest, OpenSongRefusesWhatIsNoSongAndOpensASongWithItsKeyInTheStatusLine) {
  Start();
  const std::string bad = WriteSong("type2.mid", Smf(2, 480, {EndOfTrack}));
  const std::string good = WriteSong("two.mid", SongBytes());
  Term().Key(kbAltS);
  Term().Text("o");
  Term().Text(bad);
  Term().Key(kbEnter);
  std::string box;
  Term().Then([&] { box = BoxText(); });
  Term().Key(kbEnter);
  Term().Key(kbAltS);
  Term().Text("o");
  Term().Text(good);
  Term().Key(kbEnter);
  std::string opened;
  Term().Then([&] { opened = StatusRow(); });
  Term().Wait(TStatusMessages::FadeMs + 100);
  Run();
  EXPECT_NE(box.find("Couldn't open Song: " + bad + "."), std::string::npos) << box;
  EXPECT_NE(box.find("type 2"), std::string::npos) << box;
  EXPECT_NE(opened.find("Opened two.mid (MIDI type 0, 0:02)"), std::string::npos) << opened;
  EXPECT_NE(StatusRow().find("F9 Play"), std::string::npos) << StatusRow();
  EXPECT_NE(StatusRow().find("♪ two.mid 0:00/0:02 no drums"), std::string::npos) << "[" << StatusRow() << "]";
  EXPECT_TRUE(App->CommandEnabled(cmSongPlay));
}

// F9 plays and pauses, also with EDIT TIMBRE open; the position moves on; Ctrl-F9 stops.
TEST_F(SongTest, F9PlaysAndPausesAnywhereAndTheStatusLineFollows) {
  Start();
  TBankWindow* bank = Open("lead.ibk", BankWith(Lead, "LEAD", 0x10));
  ASSERT_TRUE(App->Songs.OpenSongFile(WriteSong("two.mid", SongBytes())));
  App->Songs.Banks().ChooseNone();   // no word about the drums
  std::string playing, paused, editing, stopped;
  Term().Key(kbF9);
  Term().Wait(1200);
  Term().Then([&] { playing = StatusRow(); });
  Term().Key(kbF9);
  Term().Then([&] { paused = StatusRow(); });
  Term().Key(kbEnter);   // EDIT TIMBRE on timbre 0
  Term().Key(kbF9);
  Term().Wait(300);
  Term().Then([&] { editing = StatusRow(); });
  Term().Key(kbEsc);
  Term().Key(kbCtrlF9);
  Term().Then([&] { stopped = StatusRow(); });
  Run();
  EXPECT_NE(playing.find("F9 Pause"), std::string::npos) << playing;
  EXPECT_NE(playing.find("two.mid 0:01/0:02"), std::string::npos) << "[" << playing << "]";
  EXPECT_NE(paused.find("F9 Play"), std::string::npos) << paused;
  EXPECT_NE(paused.find("0:01/0:02 paused"), std::string::npos) << paused;
  EXPECT_NE(editing.find("F9 Pause"), std::string::npos) << editing;
  EXPECT_NE(stopped.find("0:00/0:02"), std::string::npos) << stopped;
  EXPECT_EQ(App->Songs.Song().State(), TSongPlayer::TState::Stopped);
  EXPECT_EQ(VoiceOf(LeadRef), -1);
  (void)bank;
}

TEST_F(SongTest, TheFrontBankPlaysAndItsSoundingTimbreIsMarkedWhileItSounds) {
  Start();
  TBankWindow* bank = Open("lead.ibk", BankWith(Lead, "LEAD", 0x10));
  ASSERT_TRUE(App->Songs.OpenSongFile(WriteSong("two.mid", SongBytes())));
  std::string during, loaded;
  Term().Key(kbF9);
  Term().Then([&] {
    during = Line(bank, Lead);
    const int v = VoiceOf(LeadRef);
    if (v >= 0) loaded = std::string(Voice(v).Loaded.begin(), Voice(v).Loaded.end());
  });
  Term().Wait(2500);   // the song's end
  Run();
  EXPECT_EQ(during, "  5\x0DLEAD    ");
  const TTimbre lead = bank->Bank().Image().Timbres[Lead];
  EXPECT_EQ(loaded, std::string(lead.Bytes.begin(), lead.Bytes.begin() + 11));
  EXPECT_EQ(Line(bank, Lead), "  5 LEAD    ");
  EXPECT_EQ(App->Songs.Song().State(), TSongPlayer::TState::Stopped);
}

// EDIT TIMBRE on the timbre that sounds: each step heard on the sounding note at once, Cancel
// puts the bank's back, OK keeps it; then a copy into the slot and its undo, also at once.
TEST_F(SongTest, EveryChangeOfASlotThatPlaysIsHeardOnItsSoundingNote) {
  Start();
  TBankWindow* bank = Open("lead.ibk", BankWith(Lead, "LEAD", 0x10));
  App->Songs.Song().SetLoop(true);
  ASSERT_TRUE(App->Songs.OpenSongFile(WriteSong("two.mid", SongBytes())));
  auto attack = [&] {
    const int v = VoiceOf(LeadRef);
    return v < 0 ? -1 : Voice(v).Chip[TTimbre::CarAttackDecay] >> 4;
  };
  int atStart = 0, stepped = 0, cancelled = 0, taken = 0, copied = 0, undone = 0;
  Term().Key(kbF9);
  Term().Then([&] {
    bank->List->FocusItem(Lead);
    atStart = attack();
  });
  Term().Key(kbEnter);
  Term().Text("-");
  Term().Then([&] { stepped = attack(); });
  Term().Key(kbEsc);
  Term().Then([&] { cancelled = attack(); });
  Term().Key(kbEnter);
  Term().Text("--");
  Term().Key(kbEnter);
  Term().Then([&] {
    taken = attack();
    bank->Bank().CopySlot(bank->Bank(), 0, Lead);   // as Copy Timbre does
  });
  Term().Then([&] { copied = attack(); });
  Term().Key(kbAltU);
  Term().Then([&] { undone = attack(); });
  Run();
  EXPECT_EQ(atStart, 10);
  EXPECT_EQ(stepped, 9);
  EXPECT_EQ(cancelled, 10);
  EXPECT_EQ(taken, 8);
  EXPECT_EQ(bank->Bank().Image().Timbres[0].AttackRate(TOperator::Carrier), copied);
  EXPECT_EQ(undone, 8);
}

TEST_F(SongTest, SAndMSoloAndMuteTheFocusedTimbreInTheSong) {
  Start();
  TBankImage image = BankWith(Lead, "LEAD", 0x10);
  image.SetName(0, "PIANO");
  TBankWindow* bank = Open("lead.ibk", image);
  // Program 5 on channel 1, program 0 on channel 2, both held for 2 s.
  const TBytes song = Smf(0, 480, {Cat({{0x00, 0xC0, Lead}, {0x00, 0x90, 60, 100}, {0x00, 0x91, 64, 100},
                                        Vlq(1920), {0x80, 60, 0}, {0x00, 0x81, 64, 0}, EndOfTrack})});
  ASSERT_TRUE(App->Songs.OpenSongFile(WriteSong("duo.mid", song)));
  const TInstrumentRef piano{TInstrumentSet::Melodic, 0};
  bool mutedSilent = false, soloAlone = false;
  std::string mutedLine, mutedSaid, soloLine, soloSaid;
  Term().Then([&] { bank->List->FocusItem(Lead); });
  Term().Text("m");
  Term().Then([&] { mutedSaid = StatusRow(); });
  Term().Key(kbF9);
  Term().Then([&] {
    mutedSilent = VoiceOf(LeadRef) == -1 && VoiceOf(piano) >= 0;
    mutedLine = Line(bank, Lead);
  });
  Term().Text("m");
  Term().Key(kbCtrlF9);
  Term().Text("s");
  Term().Then([&] { soloSaid = StatusRow(); });
  Term().Key(kbF9);
  Term().Then([&] {
    soloAlone = VoiceOf(LeadRef) >= 0 && VoiceOf(piano) == -1;
    soloLine = Line(bank, 0);
  });
  Term().Key(kbCtrlF9);
  Run();
  EXPECT_TRUE(mutedSilent);
  EXPECT_EQ(mutedLine, "  5MLEAD    ");
  EXPECT_NE(mutedSaid.find("Muted in the song: LEAD (timbre 5)"), std::string::npos) << "[" << mutedSaid << "]";
  EXPECT_TRUE(soloAlone);
  EXPECT_EQ(soloLine, "  0 PIANO   ");
  EXPECT_EQ(Line(bank, Lead), "  5SLEAD    ");
  EXPECT_NE(soloSaid.find("Solo in the song: LEAD (timbre 5)"), std::string::npos) << soloSaid;
}

// The drums from the window chosen for them, the melody from the bank behind it even while
// the drum bank is in front; the drum bank's closing is said, and the choice goes with it.
TEST_F(SongTest, ThePercussionWindowGivesTheDrumsAndTheBankBehindItTheMelody) {
  Start();
  TBankWindow* melodic = Open("lead.ibk", BankWith(Lead, "LEAD", 0x10));
  TBankWindow* drums = Open("drums.ibk", BankWith(Kick, "KICK", 0x20));
  ASSERT_TRUE(App->Songs.OpenSongFile(WriteSong("two.mid", SongBytes())));
  // Song > Percussion..., the third line below the two choices of every session: drums.ibk.
  Term().Key(kbAltS);
  Term().Text("e");
  Term().Key(kbDown);
  Term().Key(kbDown);
  Term().Key(kbDown);
  Term().Key(kbEnter);
  std::uint8_t leadLevel = 0, kickLevel = 0;
  std::string kickLine, leadLine, status;
  Term().Key(kbF9);
  Term().Then([&] {
    const int lead = VoiceOf(LeadRef), kick = VoiceOf(KickRef);
    if (lead >= 0) leadLevel = Voice(lead).Loaded[2];
    if (kick >= 0) kickLevel = Voice(kick).Loaded[2];
    kickLine = Line(drums, Kick);
    leadLine = Line(melodic, Lead);
    status = StatusRow();
  });
  Term().Key(kbAltF3);   // the drum bank closes
  std::string closed;
  Term().Then([&] { closed = StatusRow(); });
  Run();
  EXPECT_EQ(App->CurrentBankWindow(), melodic);
  EXPECT_EQ(leadLevel, 0x10);
  EXPECT_EQ(kickLevel, 0x20);
  EXPECT_EQ(kickLine, "  1\x0DKICK    ");
  EXPECT_EQ(leadLine, "  5\x0DLEAD    ");
  EXPECT_NE(status.find("drums drums.ibk"), std::string::npos) << status;
  EXPECT_NE(closed.find("Percussion: drums.ibk closed"), std::string::npos) << closed;
  EXPECT_EQ(App->Songs.Banks().Choice(), TSongBanks::TChoice::Auto);
}

// An OP2 bank plays its own percussion set until another is chosen.
TEST_F(SongTest, AnOp2BankPlaysItsOwnPercussionSet) {
  Start();
  App->Files.OpenBankFiles({TIMBRIX_BANKS_DIR "/freedoom-genmidi.op2"});
  auto* bank = static_cast<TBankWindow*>(App->CurrentBankWindow());
  ASSERT_NE(bank, nullptr);
  ASSERT_TRUE(TSongBanks::HasOwnPercussion(*bank));
  ASSERT_TRUE(App->Songs.OpenSongFile(WriteSong("two.mid", SongBytes())));
  const TBankImage own = ImageOfSet(*bank->Bank().Document(), TOp2Set::Percussion).Image;
  std::array<std::uint8_t, 11> kick{};
  Term().Key(kbF9);
  Term().Then([&] {
    if (const int v = VoiceOf(KickRef); v >= 0) kick = Voice(v).Chip;
  });
  Run();
  EXPECT_EQ(kick[4], own.Timbres[Kick].Bytes[4]);
  EXPECT_EQ(kick[10], own.Timbres[Kick].Bytes[10]);
  EXPECT_NE(StatusRow().find("drums freedoom-genmidi.op2"), std::string::npos) << StatusRow();
}

}  // namespace

namespace {

// The slot of an OP2 window's bank at `place`'s kind and number (first set), or -1.
int SlotAt(const TBank& bank, bool percussion, int number) {
  for (int n = 0; n < bank.SlotCount(); ++n)
    if (const TSlotPlace p = bank.Place(n); p.Percussion == percussion && p.Bank == 0 && p.Number == number) return n;
  return -1;
}

}  // namespace

TEST_F(SongTest, AnOp2BanksInstrumentsPlayWholeTheirEditsAreHeardAndItsLinesAreItsSlots) {
  Start();
  App->Files.OpenBankFiles({TIMBRIX_BANKS_DIR "/freedoom-genmidi.op2"});
  auto* bank = static_cast<TBankWindow*>(App->CurrentBankWindow());
  ASSERT_NE(bank, nullptr);
  ASSERT_TRUE(App->Songs.OpenSongFile(WriteSong("two.mid", SongBytes())));
  TSongBanks& banks = App->Songs.Banks();
  const TBank& b = bank->Bank();

  // Program 3 is a double instrument: both voices play, as the game plays them.
  const int honky = SlotAt(b, false, 3);
  ASSERT_GE(honky, 0);
  const auto whole = banks.Instrument({TInstrumentSet::Melodic, 3});
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, *SongInstrumentOf(b.Instrument(honky)));
  EXPECT_EQ(whole->VoiceCount, 2);
  // The drum of key 36 comes from the file's own percussion set, at its fixed note.
  const int kick = SlotAt(b, true, 36);
  ASSERT_GE(kick, 0);
  const auto drum = banks.Instrument(KickRef);
  ASSERT_TRUE(drum);
  EXPECT_EQ(*drum, *SongInstrumentOf(b.Instrument(kick)));
  EXPECT_EQ(banks.RefsOf(bank, kick), std::vector<TInstrumentRef>{KickRef});
  EXPECT_EQ(banks.RefsOf(bank, honky), (std::vector<TInstrumentRef>{{TInstrumentSet::Melodic, 3}}));

  // While EDIT TIMBRE has it, the song plays the instrument as edited; Cancel puts it back.
  TSongInstrument edited = *whole;
  edited.Voices[1].Timbre.Bytes[2] ^= 0x3F;
  App->Songs.EditStarted(*bank, honky, edited);
  EXPECT_EQ(banks.Instrument({TInstrumentSet::Melodic, 3}), edited);
  App->Songs.EditEnded(false);
  EXPECT_EQ(banks.Instrument({TInstrumentSet::Melodic, 3}), whole);

  // Marks cover every slot of the window, the drums' too.
  App->Songs.Refresh();
  EXPECT_EQ(int(bank->SongMarks().Sounding.size()), b.SlotCount());
}
