// scripts/check-layers on small source trees of its own: what it lets through, what it
// reports for each kind of fault, and in which words.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/os_test_support.h"

namespace {

using testing_support::TTempDir;
using testing_support::WriteAll;

// A file of the tree: its path under src/ and its text.
using TFiles = std::vector<std::pair<std::string, std::string>>;

// What one run of the script gave back, filled in by RunCheck and compared by the tests. Err stays
// one string because the summary is compared whole, newline included.
struct TCheck {
  // Stays -1 unless the shell exited normally; an exit status is 0 to 255, so -1 can't be taken
  // for the 0, 1 or 2 the tests expect.
  int Exit = -1;
  std::vector<std::string> Out;   // what it printed on stdout, line by line
  std::string Err;
};

// getline drops the newline and adds no empty line after a final one: "a\nb\n" gives {"a", "b"}.
// Empty text gives no lines at all, which the passing case relies on.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the script on `srcDir`, stderr after stdout in a file of its own.
TCheck RunCheck(const TTempDir& temp, const std::string& srcDir) {
  // The macro is a string literal, joined to its neighbours at compile time. The single quotes
  // keep a path with spaces in one piece, so no path may hold a single quote itself.
  const std::string command = "bash '" TIMBRIX_SOURCE_DIR "/scripts/check-layers' '" + srcDir + "' >'" +
                              temp.File("out") + "' 2>'" + temp.File("err") + "'";
  // system() returns only once the shell has ended, so both output files are complete when they
  // are read below.
  const int status = std::system(command.c_str());
  TCheck check;
  // system() gives a wait status, not the exit code: on Linux an exit of 1 arrives as 256. A shell
  // killed by a signal, or one that could not be started, ends up as -1.
  check.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto out = testing_support::ReadAll(temp.File("out"));
  check.Out = Lines(std::string(out.begin(), out.end()));
  const auto err = testing_support::ReadAll(temp.File("err"));
  check.Err.assign(err.begin(), err.end());
  return check;
}

// Lays the files out in a temporary directory of its own for each call, so no case sees another's
// files. The result holds its own strings and outlives that directory.
TCheck CheckTree(const TFiles& files) {
  TTempDir temp;
  const std::filesystem::path src = std::filesystem::path(temp.Path()) / "src";
  for (const auto& [path, text] : files) {
    // Makes the missing levels and accepts those already there, so files may come in any order.
    // For "main.cpp" the parent is src itself.
    std::filesystem::create_directories((src / path).parent_path());
    WriteAll((src / path).string(), text);
  }
  return RunCheck(temp, src.string());
}

// The headers every case may include: one in each folder it names.
const TFiles Base = {
    {"app/app.h", ""},         {"tools/tool.h", ""},    {"bankwin/window.h", ""},
    {"editor/dialog.h", ""},   {"controls/line.h", ""}, {"play/audition.h", ""},
    {"bank/bank.h", ""},       {"fm/fm.h", ""},         {"util/text.h", ""},
    {"tv/view.h", ""},         {"sound/render.h", ""},  {"card/card.h", ""},
    {"chip/chip.h", ""},       {"platform/os/file.h", ""}, {"platform/terminal/term.h", ""},
    {"platform/audio/wav.h", ""}, {"platform/midi/midi.h", ""},
};

// Puts a case's files after those of Base. The Base files are empty, so they include nothing, and
// whatever is reported comes from the files of the case.
TFiles With(TFiles extra) {
  TFiles all = Base;
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

// Besides allowed rows, the tree holds forms that are easy to misread: a file directly under src/,
// a header of the same folder by its bare name, "#  include" with angle brackets, a header from no
// folder of the tree, an include inside a comment, and a LIBS list on a second line.
TEST(CheckLayers, LetsThroughEveryIncludeAndLinkTheTableAllows) {
  const TCheck check = CheckTree(With({
      {"main.cpp", "#include \"app/app.h\"\n"},
      {"app/app.cpp", "#include \"app/app.h\"\n#include \"bankwin/window.h\"\n#include \"tools/tool.h\"\n"
                      "#include \"platform/midi/midi.h\"\n"},
      {"bankwin/window.cpp", "#include \"window.h\"\n#include \"controls/line.h\"\n#include <vector>\n"
                             "#  include <bank/bank.h>\n#include \"gtest/gtest.h\"\n"},
      {"bank/bank.cpp", "#include \"util/text.h\"\n#include \"platform/os/file.h\"\n"
                        "// #include \"app/app.h\" is only a comment\n"},
      {"fm/fm.cpp", "#include \"card/card.h\"\n"},
      {"platform/terminal/term.cpp", "#include \"platform/os/file.h\"\n"},
      {"bankwin/CMakeLists.txt", "timbrix_library(timbrix_bankwin SOURCES ${sources}\n"
                                 "  LIBS timbrix_controls timbrix_tv timbrix_os)\n"},
      {"platform/audio/CMakeLists.txt", "timbrix_library(timbrix_audio SOURCES ${s} LIBS timbrix_os)\n"},
  }));
  EXPECT_EQ(check.Exit, 0) << check.Err;
  EXPECT_EQ(check.Out, std::vector<std::string>{});
}

// Each kind of fault on its own, said in its own words; the check then fails.
TEST(CheckLayers, ReportsEachUseTheTableDoesNotAllow) {
  // Each case must yield exactly one reported line, since the loop below expects "1 use(s)" for
  // all of them. The folder without a row has two files, one with an include, and still counts
  // once. The number after the path is the line of the offending name: LIBS on the second line
  // gives ":2".
  const struct {
    const char* What;
    TFiles Files;
    std::vector<std::string> Out;
  } cases[] = {
      {"a layer above",
       {{"util/text.cpp", "#include <vector>\n#include \"bank/bank.h\"\n"}},
       {"util/text.cpp:2: util/ includes bank/bank.h, from bank/, a layer above it"}},
      {"a layer above, two steps up",
       {{"card/card.cpp", "#include \"tools/tool.h\"\n"}},
       {"card/card.cpp:1: card/ includes tools/tool.h, from tools/, a layer above it"}},
      {"beside, the two dialogs' folders",
       {{"bankwin/window.cpp", "#include \"editor/dialog.h\"\n"}},
       {"bankwin/window.cpp:1: bankwin/ includes editor/dialog.h, from editor/, beside it"}},
      {"beside, the FM unit and the sound engine",
       {{"fm/fm.cpp", "#include \"sound/render.h\"\n"}},
       {"fm/fm.cpp:1: fm/ includes sound/render.h, from sound/, beside it"}},
      {"below but not in the row",
       {{"bankwin/window.cpp", "#include \"card/card.h\"\n"}},
       {"bankwin/window.cpp:1: bankwin/ includes card/card.h, from card/, below it but not in its row"}},
      {"between platform's subfolders, up",
       {{"platform/os/file.cpp", "#include \"platform/terminal/term.h\"\n"}},
       {"platform/os/file.cpp:1: platform/os/ includes platform/terminal/term.h, from platform/terminal/, "
        "a layer above it"}},
      {"between platform's subfolders, beside",
       {{"platform/audio/wav.cpp", "#include \"platform/midi/midi.h\"\n"}},
       {"platform/audio/wav.cpp:1: platform/audio/ includes platform/midi/midi.h, from platform/midi/, beside it"}},
      {"a relative path",
       {{"tv/view.cpp", "#include \"../bank/bank.h\"\n"}},
       {"tv/view.cpp:1: includes by a relative path: ../bank/bank.h"}},
      {"a folder with no row, said once",
       {{"widgets/a.h", ""}, {"widgets/b.cpp", "#include \"app/app.h\"\n"}},
       {"widgets/: a folder with no place in the layer table"}},
      {"a link beside",
       {{"bankwin/CMakeLists.txt", "timbrix_library(timbrix_bankwin SOURCES ${sources}\n"
                                   "  LIBS timbrix_tv timbrix_editor)\n"}},
       {"bankwin/CMakeLists.txt:2: timbrix_bankwin links timbrix_editor, from editor/, beside it"}},
      {"a link a layer above, by its platform name",
       {{"platform/os/CMakeLists.txt", "timbrix_library(timbrix_os SOURCES ${s} LIBS timbrix_terminal)\n"}},
       {"platform/os/CMakeLists.txt:1: timbrix_os links timbrix_terminal, from platform/terminal/, "
        "a layer above it"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TCheck check = CheckTree(With(c.Files));
    EXPECT_EQ(check.Exit, 1);
    EXPECT_EQ(check.Out, c.Out);
    // Compared whole, so any other output on stderr, such as a message from bash, fails the case
    // too.
    EXPECT_EQ(check.Err, "check-layers: 1 use(s) out of the layer order (see the layer table of the design)\n");
  }
}

// Faults are counted per include, not per file: two in tv/view.cpp and one in chip/chip.cpp make
// 3.
TEST(CheckLayers, CountsEveryFaultOfATree) {
  const TCheck check = CheckTree(With({
      {"tv/view.cpp", "#include \"bank/bank.h\"\n#include \"sound/render.h\"\n"},
      {"chip/chip.cpp", "#include \"fm/fm.h\"\n"},
  }));
  EXPECT_EQ(check.Exit, 1);
  // The order counts as well: chip/ comes before tv/ although the tree lists tv/ first, and within
  // a file the lines ascend. The extra parentheses keep the macro from splitting the list at its
  // commas.
  EXPECT_EQ(check.Out, (std::vector<std::string>{
                           "chip/chip.cpp:1: chip/ includes fm/fm.h, from fm/, beside it",
                           "tv/view.cpp:1: tv/ includes bank/bank.h, from bank/, beside it",
                           "tv/view.cpp:2: tv/ includes sound/render.h, from sound/, beside it",
                       }));
  EXPECT_EQ(check.Err, "check-layers: 3 use(s) out of the layer order (see the layer table of the design)\n");
}

// Exit status 2 keeps a run that could not check anything apart from 1, which means faults were
// found, and from 0.
TEST(CheckLayers, AMissingSourceFolderIsAnErrorNotAPass) {
  TTempDir temp;
  const TCheck check = RunCheck(temp, temp.File("no-such-src"));
  EXPECT_EQ(check.Exit, 2);
  EXPECT_EQ(check.Out, std::vector<std::string>{});
  EXPECT_NE(check.Err.find("no source folder at"), std::string::npos) << check.Err;
}

}  // namespace
