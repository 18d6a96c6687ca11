// app/wav_export.cpp: the file dialog, the render and its file.
#include "app/wav_export.h"

#include <cstdio>

#include "bankwin/bank_window.h"
#include "chip/opl2_core.h"
#include "platform/audio/wav_file.h"
#include "platform/os/directory.h"
#include "platform/os/file_io.h"
#include "tools/timbre_render.h"
#include "tv/desktop.h"
#include "tv/file_dialog.h"
#include "tv/message_box.h"

namespace {

constexpr std::uint8_t ExportHistory = 102;

}  // namespace

std::string TWavExport::OfferedName(const std::string& name, int slot) {
  std::string file;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    file += c == '/' || c == '\\' ? '-' : c;
  }
  while (!file.empty() && (file.front() == ' ' || file.front() == '.')) file.erase(0, 1);
  while (!file.empty() && file.back() == ' ') file.pop_back();
  if (file.empty()) {
    char number[24];
    std::snprintf(number, sizeof number, "timbre-%03d", slot < 0 ? 0 : slot);
    file = number;
  }
  return file + ".wav";
}

void TWavExport::Export(const TSound& sound, const std::string& name, int slot, std::uint8_t note,
                        std::uint8_t velocity) {
  TFileDialog dialog("*.wav", "Export WAV", "~W~rite WAV file as", fdOkButton, ExportHistory);
  dialog.FileName->ShowPath(OfferedName(name, slot));
  std::string path;
  for (;;) {
    if (Program_.DeskTop->ExecView(&dialog) == cmCancel) return;
    path = dialog.GetFileName();
    // A bank in a window, or a file that is no WAV file, is never written over (the writer
    // refuses them too, should one appear meanwhile); another WAV file only when the user
    // says so. Each goes back to the dialog, the name selected for typing another.
    const TFileContents start = PathExists(path) ? ReadFileBytes(path, 64) : TFileContents{};
    if (Banks_.FindFileEntry(path) != nullptr) {
      MessageBox("File %s is a bank open in a window.", {path}, mfError | mfOKButton);
    } else if (start.Error == 0 && !start.Bytes.empty() && !IsWavStart(start.Bytes)) {
      MessageBox("File %s is not a WAV file.", {path}, mfError | mfOKButton);
    } else if (!PathExists(path) || MessageBox("File '%s' exists.  Overwrite it?", {path},
                                               mfWarning | mfYesButton | mfNoButton) == cmYes) {
      break;
    }
    dialog.FileName->SelectAll(true);
  }
  TOutputRules rules;
  for (int i = 0; i < Banks_.Count(); ++i)
    if (const TBankEntry* entry = Banks_.EntryAt(i); entry != nullptr && entry->Window != nullptr &&
                                                     !entry->Window->Bank().FileName().empty())
      rules.Keep.push_back(entry->Window->Bank().FileName());
  rules.KeepReason = "it is a bank open in a window";
  TNoteRender how;
  how.Note = note;
  how.Velocity = velocity;
  Expected<void> written = [&]() -> Expected<void> {
    auto core = MakeOpl2Core(CoreName_, TimbreRenderRate);
    if (!core) return MakeUnexpected(core.error());
    return RenderNoteToWav(sound.Instrument(), how, **core, path, std::move(rules));
  }();
  if (!written) {
    // The reason on a line of its own, under the name of the file, as a failed save says it.
    const TError& e = written.error();
    if (e.Reason.empty()) MessageBox(e.Message + ".", mfError | mfOKButton);
    else MessageBox("Couldn't Write File: %s.\n%s", {path, e.Reason}, mfError | mfOKButton);
    return;
  }
  if (Tell) {
    const Expected<TDirEntry> file = StatPath(path);
    Tell(TScreenText("Wrote " + NamePart(path) + (file ? " (" + std::to_string(file->Size) + " bytes)" : "")).Str());
  }
}
