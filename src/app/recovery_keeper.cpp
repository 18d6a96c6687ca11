// app/recovery_keeper.cpp: one guard per followed bank, throttled on the program's timers.
#include "app/recovery_keeper.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "platform/os/directory.h"
#include "util/text.h"
#include "platform/os/own_directory.h"

// The recovery of one bank: its file (claimed at the first write), whether the bank holds
// a change the file does not, and when the file was last written.
class TRecoveryKeeper::TGuard final : public TBankFollower {
 public:
  TGuard(TRecoveryKeeper& keeper, TBank& bank) : Keeper_(&keeper), Bank_(bank) {
    Listener_ = bank.AddListener([this](const TBankChange& change) { Hear(change); });
    MarkOpen();
  }

  ~TGuard() override {
    if (Keeper_ == nullptr) return;
    Detach();
    std::erase(Keeper_->Guards_, this);
  }

  // The bank or the keeper goes: the last change is written, the file stays when the bank
  // is modified, and the lock is let go.
  void Detach() {
    if (Dirty_ && Bank_.Modified()) Write();
    StopTimer();
    Bank_.RemoveListener(Listener_);
    File_.reset();
    Mark_.reset();
  }

  void Hear(const TBankChange& change) {
    if (!change.Modified) {
      // Saved, or the changes dropped: nothing to recover.
      Dirty_ = false;
      StopTimer();
      if (File_) File_->Remove();
      File_.reset();
      if (Bank_.FileName() != MarkedName_) MarkOpen();   // saved as another file
      return;
    }
    Dirty_ = true;
    if (Timer_ != 0) return;   // written when the second is over
    const std::int64_t now = Keeper_->Program_.Clock().NowMicros();
    if (!LastWrite_ || now - *LastWrite_ >= IntervalMicros) {
      Write();
      return;
    }
    const std::int64_t wait = *LastWrite_ + IntervalMicros - now;
    Timer_ = Keeper_->Program_.SetTimer(int((wait + 999) / 1000), [this] {
      Timer_ = 0;
      Write();
    });
  }

  // Writes the bank now, when it holds a change the file does not.
  void Write() {
    if (!Dirty_ || Keeper_->Off_) return;
    StopTimer();
    // A failed write counts for the throttle too: a full disk is not hammered.
    LastWrite_ = Keeper_->Program_.Clock().NowMicros();
    if (!File_) {
      auto claimed = Keeper_->Store_.Claim(Bank_.FileName().empty() ? "NONAME.IBK" : NamePart(Bank_.FileName()));
      if (!claimed && claimed.error().Code == NotOwnDirectory) {
        Keeper_->TurnOff(claimed.error());
        return;
      }
      if (!claimed) {
        Keeper_->Fail("Couldn't save a recovery file in '" + Keeper_->Store_.Directory() + "'.\n" +
                      ReasonOf(claimed.error()));
        return;
      }
      File_.emplace(std::move(*claimed));
    }
    TRecoveryRecord record{OriginalPath(), std::int64_t(std::time(nullptr)), Bank_.Image(), std::nullopt,
                           Bank_.SaveFormat()};
    // A file's whole document is kept whole.
    if (const TOplBank* document = Bank_.Document()) record.Document = *document;
    if (auto written = File_->Write(record); !written) {
      Keeper_->Fail("Couldn't save the recovery file '" + File_->Path() + "'.\n" + ReasonOf(written.error()));
      return;
    }
    Dirty_ = false;
    Keeper_->Failing_ = false;
  }

  void Adopt(TRecoveryFile file) {
    StopTimer();
    File_.emplace(std::move(file));
    Dirty_ = false;
    LastWrite_ = Keeper_->Program_.Clock().NowMicros();
  }

  const TBank& Bank() const { return Bank_; }
  TRecoveryKeeper* Keeper_;

 private:
  // Marks the bank's file open in this program, and tells when another one has it open too.
  void MarkOpen() {
    Mark_.reset();
    MarkedName_ = Bank_.FileName();
    if (MarkedName_.empty() || Keeper_->Off_) return;
    Mark_.emplace(Keeper_->Store_.MarkOpen(OriginalPath()));
    if (Mark_->HeldElsewhere())
      Keeper_->Notices_.push_back("File " + MarkedName_ + " is open in another Timbrix as well.\n" +
                                  "Saving here asks first if it has been saved there.");
  }
  void StopTimer() {
    if (Timer_ != 0) Keeper_->Program_.KillTimer(Timer_);
    Timer_ = 0;
  }
  std::string OriginalPath() const {
    const std::string& name = Bank_.FileName();
    if (name.empty() || name.front() == '/') return name;
    const Expected<std::string> cwd = CurrentDirectory();
    return cwd ? AbsolutePath(name, *cwd) : name;
  }
  static std::string ReasonOf(const TError& error) {
    // The reason alone, in the file layer's words; the box names the file already.
    if (!error.Reason.empty()) return error.Reason;
    if (error.Code > 0) return ErrnoText(error.Code);
    const std::size_t colon = error.Message.rfind(": ");
    return UpperFirst(colon == std::string::npos ? error.Message : error.Message.substr(colon + 2));
  }

  TBank& Bank_;
  int Listener_ = -1;
  std::optional<TRecoveryFile> File_;
  std::optional<TOpenMark> Mark_;
  std::string MarkedName_;   // the file name Mark_ was made for
  bool Dirty_ = false;
  std::optional<std::int64_t> LastWrite_;
  TTimerId Timer_ = 0;
};

TRecoveryKeeper::TRecoveryKeeper(TProgram& program, TRecoveryStore store)
    : Program_(program), Store_(std::move(store)) {}

TRecoveryKeeper::~TRecoveryKeeper() {
  for (TGuard* guard : Guards_) {
    guard->Detach();
    guard->Keeper_ = nullptr;
  }
}

std::unique_ptr<TBankFollower> TRecoveryKeeper::Follow(TBank& bank) {
  auto guard = std::make_unique<TGuard>(*this, bank);
  Guards_.push_back(guard.get());
  return guard;
}

void TRecoveryKeeper::Adopt(const TBank& bank, TRecoveryFile file) {
  const auto found = std::find_if(Guards_.begin(), Guards_.end(), [&](TGuard* g) { return &g->Bank() == &bank; });
  if (found != Guards_.end()) (*found)->Adopt(std::move(file));
}

void TRecoveryKeeper::WritePending() {
  for (TGuard* guard : Guards_) guard->Write();
}

std::string TRecoveryKeeper::TakeFault() { return std::exchange(Fault_, std::string()); }

std::string TRecoveryKeeper::TakeNotice() {
  if (Notices_.empty()) return "";
  std::string notice = std::move(Notices_.front());
  Notices_.erase(Notices_.begin());
  return notice;
}

std::string TRecoveryKeeper::CheckStore() {
  if (Off_) return "";
  auto checked = Store_.Check();
  if (checked || checked.error().Code != NotOwnDirectory) return "";
  TurnOff(checked.error());
  return TakeFault();
}

void TRecoveryKeeper::TurnOff(const TError& refusal) {
  if (Off_) return;
  Off_ = true;
  Fault_ = "Recovery is off for this run.\n" + refusal.Message + ".";
}

void TRecoveryKeeper::Fail(const std::string& text) {
  if (Failing_) return;
  Failing_ = true;
  Fault_ = text;
}
