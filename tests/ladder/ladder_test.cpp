// The module ladder: a module includes only modules below it. Every
// "#include "module/..."" of every module folder is read and checked against
// the rungs; tests, benchmarks and tools may include anything. Inside the
// modules that have folders of their own (the viewer, the platform layer)
// the folders stand on a ladder of their own, checked the same way.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rung {
  const char *folder;  // as it starts an include path
  int level;           // a module includes only lower levels
};

// Lowest first. Modules on one rung do not include each other.
const Rung kLadder[] = {
    {"platform", 0}, {"gp", 0},        {"base", 1}, {"Ob_db/Db", 2}, {"dicom", 3},
    {"objects", 4},  {"imagefile", 5}, {"ui", 6},   {"graphics", 7}, {"Sl", 8},
    {"viewer", 9},   {"report", 10},   {"app", 11},
};

// The folders inside a module, lowest first; a file outside them (the
// platform's "win/types.h") stands apart. Folders of one level do not
// include each other. The viewer: its data, the tiles' drawing, the text on
// them, tools and dialogs, the windows, what runs across windows, start-up.
// The platform: Win32 from the kernel up to the shell, MFC over it.
const Rung kFloors[] = {
    {"viewer/model", 0},          {"viewer/render", 1},         {"viewer/textinfo", 2},
    {"viewer/interact", 3},       {"viewer/views", 4},          {"viewer/sync", 5},
    {"viewer/startup", 6},        {"platform/win/kernel", 0},   {"platform/win/vfw", 1},
    {"platform/win/registry", 1}, {"platform/win/display", 1},  {"platform/win/gdi", 2},
    {"platform/win/user", 3},     {"platform/win/controls", 4}, {"platform/win/com", 4},
    {"platform/win/shell", 5},    {"platform/mfc", 6},
};

template <size_t N>
const Rung *rungIn(const Rung (&rungs)[N], const std::string &includePath) {
  for (const Rung &r : rungs) {
    const std::string prefix = std::string(r.folder) + "/";
    if (includePath.compare(0, prefix.size(), prefix) == 0) return &r;
  }
  return nullptr;
}

const Rung *rungOf(const std::string &includePath) { return rungIn(kLadder, includePath); }
const Rung *floorOf(const std::string &path) { return rungIn(kFloors, path); }

// An include that climbs: up the ladder, sideways on one rung, or the same
// between two folders of one module.
const char *climbing(const Rung &mine, const Rung *myFloor, const std::string &path) {
  const Rung *target = rungOf(path);
  if (!target) return nullptr;
  if (target != &mine) return target->level < mine.level ? nullptr : mine.folder;
  const Rung *floor = floorOf(path);
  if (!myFloor || !floor || floor == myFloor || floor->level < myFloor->level) return nullptr;
  return myFloor->folder;
}

bool isSource(const fs::path &p) {
  const std::string e = p.extension().string();
  return e == ".h" || e == ".hpp" || e == ".c" || e == ".cpp" || e == ".cc" || e == ".inc";
}

// The path of an include line ("#include "x/y.h"" or <x/y.h>), or "".
std::string includedPath(const std::string &line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return "";
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return "";
  const size_t end = line.find(line[i] == '"' ? '"' : '>', i + 1);
  return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

// "file:line: <module> includes <path>" for every include that climbs.
std::vector<std::string> ladderViolations(const fs::path &root) {
  std::vector<std::string> found;
  for (const Rung &mine : kLadder) {
    const fs::path dir = root / mine.folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file() || !isSource(entry.path())) continue;
      const std::string file = fs::relative(entry.path(), root).string();
      const Rung *myFloor = floorOf(file);
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const std::string path = includedPath(line);
        if (path.empty()) continue;
        const char *climber = climbing(mine, myFloor, path);
        if (!climber) continue;
        found.push_back(file + ":" + std::to_string(number) + ": " + climber + " includes " + path);
      }
    }
  }
  return found;
}

// A scratch tree of files, removed at the end of the test.
struct ScratchTree {
  fs::path root;
  ScratchTree() {
    char pattern[] = "/tmp/ladder_test.XXXXXX";
    if (const char *made = mkdtemp(pattern)) root = made;
  }
  ~ScratchTree() {
    if (!root.empty()) fs::remove_all(root);
  }
  void write(const std::string &file, const std::string &text) const {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  }
};

}  // namespace

TEST(Ladder, EveryModuleIncludesOnlyModulesBelowIt) {
  const std::vector<std::string> found = ladderViolations(QY_SOURCE_DIR);
  for (const std::string &v : found) ADD_FAILURE() << v;
  EXPECT_TRUE(found.empty());
}

TEST(Ladder, PlantedClimbsAreReported) {
  ScratchTree tree;
  ASSERT_FALSE(tree.root.empty());
  tree.write("base/BAfine.cpp",
             "#include \"base/BAstream.h\"\n#include \"platform/win/kernel/x.h\"\n");
  tree.write("dicom/DCfine.h", "#include \"Ob_db/Db/DBrecords.h\"\n// #include \"app/Quoted.h\"\n");
  tree.write("imagefile/codeclibs/lib.cpp",
             "#include \"jpeglib.h\"\n#include \"imagefile/CodecImage.h\"\n");
  tree.write("tests/base/any_test.cpp", "#include \"report/Anything.h\"\n");
  // The climbs: up the ladder, sideways on the ground rung, in angle brackets,
  // and from a nested folder.
  tree.write("base/BAclimb.h", "#pragma once\n\n#include \"dicom/DCOD.h\"\n");
  tree.write("gp/GPside.cpp", "#include \"platform/win/kernel/x.h\"\n");
  tree.write("Ob_db/Db/DBangle.cpp", "#  include <objects/OBhub.h>\n");
  tree.write("platform/win/kernel/deep.cpp", "#include \"base/BAtext.h\"\n");
  tree.write("report/RPclimb.cpp", "#include \"app/QyMainFrame.h\"\n");

  std::vector<std::string> found = ladderViolations(tree.root);
  std::sort(found.begin(), found.end());
  const std::vector<std::string> expected = {
      "Ob_db/Db/DBangle.cpp:1: Ob_db/Db includes objects/OBhub.h",
      "base/BAclimb.h:3: base includes dicom/DCOD.h",
      "gp/GPside.cpp:1: gp includes platform/win/kernel/x.h",
      "platform/win/kernel/deep.cpp:1: platform includes base/BAtext.h",
      "report/RPclimb.cpp:1: report includes app/QyMainFrame.h",
  };
  EXPECT_EQ(found, expected);
}

TEST(Ladder, PlantedClimbsBetweenAModulesFoldersAreReported) {
  ScratchTree tree;
  ASSERT_FALSE(tree.root.empty());
  // Down, within a folder, to a lower module, and a file outside the folders.
  tree.write("viewer/views/MMfine.cpp",
             "#include \"viewer/views/MMview.h\"\n#include \"viewer/interact/MMcmdUI.h\"\n"
             "#include \"viewer/model/MMframe.h\"\n#include \"Sl/SLnode.h\"\n");
  tree.write("viewer/sync/MMfine.cpp", "#include \"viewer/views/MMview.h\"\n");
  tree.write("platform/win/kernel/fine.h", "#include \"platform/win/types.h\"\n");
  tree.write("platform/mfc/fine.h", "#include \"platform/win/user/winuser.h\"\n");
  tree.write("tests/viewer/any_test.cpp", "#include \"viewer/startup/MMviewerStartup.h\"\n");
  // The climbs: up, sideways on one level, from a nested folder, and from
  // the Win32 layer into the MFC one.
  tree.write("viewer/model/MMup.cpp", "#include \"viewer/render/MMirc.h\"\n");
  tree.write("viewer/render/MMup.h", "#pragma once\n#include <viewer/views/MMview.h>\n");
  tree.write("platform/win/registry/side.cpp", "#include \"platform/win/display/metrics.h\"\n");
  tree.write("platform/win/display/x11/keys.cpp", "#include \"platform/win/user/winuser.h\"\n");
  tree.write("platform/win/user/up.cpp", "#include \"platform/mfc/afx.h\"\n");

  std::vector<std::string> found = ladderViolations(tree.root);
  std::sort(found.begin(), found.end());
  const std::vector<std::string> expected = {
      "platform/win/display/x11/keys.cpp:1: platform/win/display includes "
      "platform/win/user/winuser.h",
      "platform/win/registry/side.cpp:1: platform/win/registry includes "
      "platform/win/display/metrics.h",
      "platform/win/user/up.cpp:1: platform/win/user includes platform/mfc/afx.h",
      "viewer/model/MMup.cpp:1: viewer/model includes viewer/render/MMirc.h",
      "viewer/render/MMup.h:2: viewer/render includes viewer/views/MMview.h",
  };
  EXPECT_EQ(found, expected);
}
