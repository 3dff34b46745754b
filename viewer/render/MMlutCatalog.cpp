/*
 * Finds "lut.ini", turns its numbered entries into a list of tables and parses a table's colour
 * file when that table is first asked for. The state is a set of globals with no locking: the
 * entries, a flag that a read was attempted, the current index and the sibling folders. GetCount
 * starts the read, so the accessors that index the entries go through it first. Files are looked
 * for in the own configuration first and in the sibling installation after that.
 */
#include "viewer/render/MMlutCatalog.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/BAsettingsManager.h"
#include "base/MMfolders.h"
#include "platform/win/kernel/profile.h"

// Holds no data: its const methods read and change the globals below.
const CMMlutCatalog MMlutCatalog;

namespace {

const char kIniName[] = "lut.ini";
const char kSection[] = "PseudoColors";
const char kCountKey[] = "NbLuts";
const char kValSuffix[] = ".val";
const char *const kAppPaths[] = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\qyvu.exe",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zevo.exe"};
const char kPathValue[] = "Path";
constexpr size_t kMaxPathValue = 128;
constexpr size_t kNameBytes = 128;  // 127 characters and the terminator
constexpr size_t kFileBytes = 256;
constexpr size_t kLineBytes = 128;  // colour file lines: 127 characters
constexpr int kColourMax = 255;

std::vector<MMlutEntry> g_entries;
bool g_read = false;
int g_current = 0;
// Set once a usable folder was found; a failed lookup is repeated at the next call.
bool g_siblingKnown = false;
std::string g_siblingEtc, g_siblingConfig;

bool isPlainFile(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The slash stays, so "a/b/lut.ini" gives "a/b/" and a file name can be appended directly; a bare
// name gives an empty folder.
std::string folderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The two numbers of a companion file, 0 and 0 without one.
void readCompanion(const std::string &path, float values[2]) {
  values[0] = values[1] = 0;
  FILE *f = std::fopen(path.c_str(), "r");
  if (!f) return;
  float a = 0, b = 0;
  // Both numbers must parse before either is stored, so a file with a single number still gives 0
  // and 0.
  if (std::fscanf(f, "%f\t%f", &a, &b) == 2) {
    values[0] = a;
    values[1] = b;
  }
  std::fclose(f);
}

// One line of at most 127 characters; false at the end or for a longer line.
bool readLine(FILE *f, char (&line)[kLineBytes]) {
  if (!std::fgets(line, sizeof line, f)) return false;
  const size_t n = std::strlen(line);
  // A buffer filled to 127 characters without a newline means the line goes on; accepting it would
  // make its rest pass for the next line. The newline counts among the 127.
  return n < sizeof line - 1 || line[n - 1] == '\n' || std::feof(f);
}

bool findConfig(std::string &out, const char *name) {
  if (!name || !*name) return false;
  if (char *found = MMfindConfigFile(name)) {
    out = found;
    std::free(found);
    return true;
  }
  return MMfindSiblingConfigFile(out, name);
}

}  // namespace

bool MMfindSiblingConfigFile(std::string &path, const char *name) {
  if (!name || !*name) return false;
  if (!g_siblingKnown) {
    CSettingsKeyPtr machine;
    GetSettingsManager()->OpenMachineRoot(machine);
    std::string folder;
    // The first key that yields a value wins, even if the other one also has one.
    for (const char *key : kAppPaths)
      if (machine && machine->GetString(key, kPathValue, folder)) break;
    if (folder.empty() || folder.size() > kMaxPathValue) return false;
    if (folder.back() != '/') folder += '/';
    g_siblingEtc = folder + "etc/";
    g_siblingConfig = folder + "config/";
    g_siblingKnown = true;
  }
  for (const std::string *folder : {&g_siblingEtc, &g_siblingConfig}) {
    const std::string candidate = *folder + name;
    if (isPlainFile(candidate)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

bool MMloadLutCatalog(void) {
  // Set before anything can fail, so that GetCount does not search for a missing or refused
  // catalogue again on each call.
  g_read = true;
  MMfreeLutCatalog();
  std::string ini;
  if (!findConfig(ini, kIniName)) return false;
  const int count = int(GetPrivateProfileIntA(kSection, kCountKey, 0, ini.c_str()));
  if (count <= 0 || count > kMMlutMaxTables) return false;
  try {
    g_entries.resize(size_t(count));
  } catch (const std::bad_alloc &) {
    MMfreeLutCatalog();
    return false;
  }
  const std::string folder = folderOf(ini);
  for (int i = 0; i < count; ++i) {
    MMlutEntry &e = g_entries[size_t(i)];
    char key[32], text[kFileBytes];
    std::snprintf(key, sizeof key, "Lut.%d.Name", i);
    GetPrivateProfileStringA(kSection, key, "", text, kNameBytes, ini.c_str());
    e.name = text;
    readCompanion(folder + e.name + kValSuffix, e.values);
    std::snprintf(key, sizeof key, "Lut.%d.File", i);
    GetPrivateProfileStringA(kSection, key, "", text, sizeof text, ini.c_str());
    // One entry without a file drops the whole list; the entries are addressed by position, so
    // none is skipped.
    if (!findConfig(e.file, text)) {
      MMfreeLutCatalog();
      return false;
    }
    e.loaded = false;
  }
  return true;
}

bool MMloadLutColours(int index) {
  if (index < 0 || index >= int(g_entries.size())) return false;
  MMlutEntry &e = g_entries[size_t(index)];
  // The old colours go first: a failed reload leaves the entry empty, not with stale colours.
  e.loaded = false;
  e.count = 0;
  e.colours.clear();
  FILE *f = std::fopen(e.file.c_str(), "r");
  if (!f) return false;
  char line[kLineBytes];
  int count = -1;
  bool ok = readLine(f, line) && std::sscanf(line, "%d", &count) == 1 && count > 0 &&
            count <= kMMlutMaxColours;
  if (ok) e.colours.resize(size_t(count));
  for (int i = 0; ok && i < count; ++i) {
    int r = -1, g = -1, b = -1;
    ok = readLine(f, line) && std::sscanf(line, "%d\t%d\t%d", &r, &g, &b) == 3 && r >= 0 &&
         r <= kColourMax && g >= 0 && g <= kColourMax && b >= 0 && b <= kColourMax;
    // The file gives red, green, blue and RGBQUAD stores blue first: "255 128 0" becomes {0, 128,
    // 255, 0}.
    if (ok) e.colours[size_t(i)] = RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0};
  }
  std::fclose(f);
  if (!ok) {
    e.colours.clear();
    return false;
  }
  e.count = count;
  e.loaded = true;
  // Replaces the values read with the catalogue, which came from the file named after the entry's
  // name, not its colour file.
  readCompanion(e.file + kValSuffix, e.values);
  return true;
}

// Pointers from GetLut die here. The read flag stays set, so the catalogue then counts 0 entries
// until it is loaded explicitly or reset.
void MMfreeLutCatalog(void) {
  g_entries.clear();
  g_entries.shrink_to_fit();
}

void MMresetLutCatalog(void) {
  MMfreeLutCatalog();
  g_read = false;
  g_current = 0;
  g_siblingKnown = false;
  g_siblingEtc.clear();
  g_siblingConfig.clear();
}

int CMMlutCatalog::GetCount() const {
  if (!g_read) MMloadLutCatalog();
  return int(g_entries.size());
}

std::string CMMlutCatalog::GetName(int i) const {
  return i >= 0 && i < GetCount() ? g_entries[size_t(i)].name : std::string();
}

const MMlutEntry *CMMlutCatalog::GetLut(int i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  // A table that failed to load is tried again at each call.
  if (!g_entries[size_t(i)].loaded && !MMloadLutColours(i)) return nullptr;
  return &g_entries[size_t(i)];
}

int CMMlutCatalog::GetCurrent() const { return g_current; }

void CMMlutCatalog::SetCurrent(int i) const {
  if (i >= 0 && i < GetCount()) g_current = i;
}
