// app/recovery_offer.h: the start-up questions about banks an earlier run left unsaved.
//
// After the About box and the card warning, before the command line's files open: one
// question for each recovery file that no running program holds, oldest first, "Unsaved
// changes of FILE from TIME were recovered.  Open them?". Yes opens the bank in a window,
// modified, titled as its file would be (NONAME.IBK for a new bank), whose F2 saves to
// that file and whose changes go on to the same recovery file; No deletes the file; Cancel
// (or Esc) keeps it for the next start. Recovery files that cannot be offered (they hold no
// bank, or a symbolic link stands where they or their lock files should be) are told of in
// one box, and left alone. A recovery directory that must not be used is told of instead,
// and recovery is off for the run.
#pragma once

#include "app/file_commands.h"
#include "app/open_banks.h"
#include "app/recovery_keeper.h"
#include "tv/program.h"

// Asked on `program`'s loop; once it has ended, nothing more is asked.
void OfferRecoveredBanks(const TProgram& program, TRecoveryKeeper& keeper, TFileCommands& files,
                         const TOpenBanks& banks);
