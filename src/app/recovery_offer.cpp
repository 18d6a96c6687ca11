// app/recovery_offer.cpp: the questions, and the windows that reopen what was recovered.
#include "app/recovery_offer.h"

#include <ctime>
#include <string>
#include <vector>

#include "platform/os/directory.h"
#include "tv/message_box.h"
#include "tv/program.h"

namespace {

// Local time, to the minute: "2024-05-01 14:03".
std::string TimeText(std::int64_t seconds) {
  const std::time_t t = std::time_t(seconds);
  std::tm local{};
  char text[32] = "";
  if (localtime_r(&t, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0)
    return "an unknown time";
  return text;
}

// So many invalid files are named; the rest are counted.
constexpr std::size_t MaxNamed = 5;

}  // namespace

void OfferRecoveredBanks(const TProgram& program, TRecoveryKeeper& keeper, TFileCommands& files,
                         const TOpenBanks& banks) {
  const auto ended = [&program] { return program.Terminated(); };
  // A directory that is not the user's own would say which files to save over.
  if (const std::string refused = keeper.CheckStore(); !refused.empty()) {
    MessageBox(refused, mfError | mfOKButton);
    return;
  }
  if (keeper.Off()) return;
  std::vector<TLeftover> leftovers = keeper.Store().Leftovers();
  std::vector<std::string> invalid;
  for (TLeftover& leftover : leftovers) {
    // Ended meanwhile: what was not answered stays for the next start.
    if (ended()) return;
    if (!leftover.Record) {
      invalid.push_back(NamePart(leftover.File.Path()) + " (" + leftover.Error + ")");
      continue;
    }
    const TRecoveryRecord& record = *leftover.Record;
    const std::uint16_t answer = MessageBox(
        "Unsaved changes of %s from %s were recovered.  Open them?",
        {record.OriginalPath.empty() ? std::string("a new bank") : record.OriginalPath, TimeText(record.Time)},
        mfConfirmation | mfYesNoCancel);
    if (answer == cmNo) leftover.File.Remove();
    if (answer != cmYes) continue;
    // Modified: it is not in its file.
    TBank bank = record.Document ? TBank(record.Format, *record.Document) : TBank(record.Image);
    // A window that holds the file already (it was recovered twice) keeps it: this copy is
    // saved only where the user says, never over that window's file.
    if (!record.OriginalPath.empty() && banks.FindFileEntry(record.OriginalPath) == nullptr) {
      bank.SetFileName(record.OriginalPath);
      // What the file holds now is what F2 saves over; a change from outside after this
      // is asked about, as for a bank opened from it.
      bank.TakeDiskState();
    }
    TBankWindow& window =
        files.OpenMadeBank(std::move(bank), record.OriginalPath.empty() ? "NONAME.IBK" : NamePart(record.OriginalPath));
    keeper.Adopt(window.Bank(), std::move(leftover.File));
  }
  if (invalid.empty() || ended()) return;
  std::string text = "Recovery files in " + keeper.Store().Directory() + " that cannot be offered are left as they are:";
  for (std::size_t i = 0; i < invalid.size() && i < MaxNamed; ++i) text += "\n" + invalid[i];
  if (invalid.size() > MaxNamed) text += "\nand " + std::to_string(invalid.size() - MaxNamed) + " more";
  MessageBox(text, mfWarning | mfOKButton);
}
