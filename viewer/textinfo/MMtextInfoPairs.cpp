/*
 * Moves a list of named configuration pairs between memory and the settings store. The list's
 * printer flag picks the root key and the two subkey names, so print and screen lists share the
 * same load and save paths. Loading builds pairs from the subkeys, then completes the list: a
 * print list may gain a default pair, while a screen list goes to the text-information manager.
 * Saving writes first and removes stale keys afterwards, so the list passed in must be complete,
 * since a stored pair absent from it is deleted.
 */
#include "viewer/textinfo/MMtextInfoPairs.h"

#include <strings.h>

#include <new>
#include <string>
#include <vector>

#include "base/BAsettingsManager.h"
#include "viewer/model/MMtexts.h"
#include "viewer/textinfo/MMtextInfoManager.h"

const char kMMprinterConfigPath[] = "Software\\KORVENT\\Qyvu\\PrinterConfig";
const char kMMtextInfoConfigPath[] = "Software\\KORVENT\\Qyvu\\TextInfoConfig";
const char kMMprinterHeaderInfo[] = "HeaderInfo";
const char kMMprinterFooterInfo[] = "FooterInfo";

namespace {

// The subkeys of a pair's two configurations.
struct Layout {
  const char *root;
  const char *first;
  const char *second;
};
const Layout kPrint = {kMMprinterConfigPath, "Header", "Footer"};
const Layout kScreen = {kMMtextInfoConfigPath, "Window", "Image"};

const Layout &layoutOf(const CMMrefPtrList *list) { return list->IsPrinter() ? kPrint : kScreen; }

const char kHeaderMargin[] = "ComposerHeaderMargin";
const char kFooterMargin[] = "ComposerFooterMargin";
constexpr DWORD kLowByte = 0xFF;

// With leaf "Header" and name "A" the result is root\A\Header; without a leaf it is the pair's own
// key, root\A.
std::string join(const char *root, const std::string &name, const char *leaf = nullptr) {
  std::string path = std::string(root) + "\\" + name;
  if (leaf) path += std::string("\\") + leaf;
  return path;
}

// The names of the subkeys directly below a key.
class SubkeyNames : public CSettingsVisitor {
 public:
  bool VisitKey(const char *, const char *name, int depth) override {
    if (depth == 0) names.emplace_back(name);
    return true;
  }
  std::vector<std::string> names;
};

// Returns a finished copy of the names, so a caller may delete keys while looping over them.
std::vector<std::string> subkeys(CSettingsKey *user, const char *path) {
  SubkeyNames visitor;
  user->EnumerateDepth(visitor, path, 0, SETTINGS_ENUM_KEYS);
  return visitor.names;
}

// A backslash would split the name into further key levels, and an empty name would address no
// subkey of its own.
bool writable(const std::string &name) {
  return !name.empty() && name.find('\\') == std::string::npos;
}

// A new pair of two configurations loaded from these paths; null unless
// both load.
CMMtextInfoConfigPair *loadPair(const std::string &name, const std::string &first,
                                const std::string &second) {
  auto *pair = new (std::nothrow) CMMtextInfoConfigPair;
  if (!pair) return nullptr;
  pair->SetName(name);
  bool ok = true;
  int n = 1;
  for (const std::string *path : {&first, &second}) {
    auto *config = new (std::nothrow) CMMtextInfoConfig;
    // Once ok is false the short circuit skips Load and SetConfig, but the new configuration is
    // still released below. The pair keeps its own reference, so this one is dropped either way.
    ok = ok && config && config->Load(*path) && pair->SetConfig(n, config);
    if (config) config->Release();
    ++n;
  }
  if (!ok) {
    pair->Release();
    return nullptr;
  }
  return pair;
}

// The print pair built from "HeaderInfo" and "FooterInfo" with the
// composer margins; configurations that do not load stay empty.
CMMtextInfoConfigPair *defaultPrintPair(CSettingsKey *user, const std::string &name) {
  auto *pair = new (std::nothrow) CMMtextInfoConfigPair;
  if (!pair) return nullptr;
  pair->SetName(name);
  const struct {
    const char *subkey;
    const char *margin;
  } kParts[] = {{kMMprinterHeaderInfo, kHeaderMargin}, {kMMprinterFooterInfo, kFooterMargin}};
  int n = 1;
  for (const auto &part : kParts) {
    auto *config = new (std::nothrow) CMMtextInfoConfig;
    if (config) {
      if (config->Load(join(kMMprinterConfigPath, part.subkey))) {
        DWORD margin = 0;
        user->GetDWORD(kMMprinterConfigPath, part.margin, margin);
        // Only the low byte is kept: a stored 300 becomes 44.
        config->m_marginPercentage = uint8_t(margin & kLowByte);
      } else {
        // Discards whatever a failed Load may have left behind, so this half is truly empty.
        config->RemoveAllBlocks();
        config->m_marginPercentage = 0;
      }
      pair->SetConfig(n, config);
      config->Release();
    }
    ++n;
  }
  return pair;
}

}  // namespace

void MMloadTextInfoConfigPairs(CMMrefPtrList *list) {
  if (!list) return;
  const Layout &layout = layoutOf(list);
  list->RemoveAll();
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  for (const std::string &name : subkeys(user.Get(), layout.root)) {
    CMMtextInfoConfigPair *pair = loadPair(name, join(layout.root, name, layout.first),
                                           join(layout.root, name, layout.second));
    // The creation reference passes to the list; nothing here releases it afterwards.
    if (pair) list->Add(pair);
  }
  if (!list->IsPrinter()) {
    // The configurations of "image_infos.xml" join as predefined pairs.
    CMMtextInfoManager *manager = MMgetTextInfoManager();
    // Must precede Load, which needs the list. Stored pairs are already in it, so they win over
    // file configurations of the same name.
    manager->SetPairList(list);
    manager->Load();
    return;
  }
  {
    const std::string defaultName = MMloadText(kMMstrDefaultPreset);
    if (MMfindTextInfoConfigPair(list, defaultName.c_str(), nullptr) < 0) {
      if (CMMtextInfoConfigPair *pair = defaultPrintPair(user.Get(), defaultName)) {
        // At the head: the list only appends, so the others follow again.
        std::vector<CMMtextInfoConfigPair *> rest;
        for (int i = 0; i < list->GetCount(); ++i) {
          rest.push_back(list->GetAt(i));
          // Keeps the pairs alive through RemoveAll; Add then takes over these references. A list
          // A, B ends as default, A, B.
          rest.back()->AddRef();
        }
        list->RemoveAll();
        list->Add(pair);
        for (CMMtextInfoConfigPair *p : rest) list->Add(p);
      }
    }
  }
}

bool MMsaveTextInfoConfigPairs(CMMrefPtrList *list) {
  if (!list) return false;
  const Layout &layout = layoutOf(list);
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  std::vector<std::string> written;
  for (int i = 0; i < list->GetCount(); ++i) {
    CMMtextInfoConfigPair *pair = list->GetAt(i);
    if (!pair || pair->m_predefined || !writable(pair->GetName())) continue;
    int n = 1;
    for (const char *leaf : {layout.first, layout.second}) {
      // Stands in for a missing half, so both subkeys get written; loading rejects a pair unless
      // both halves load.
      CMMtextInfoConfig empty;
      const CMMtextInfoConfig *config = pair->GetConfig(n++);
      if (!(config ? config : &empty)->Save(join(layout.root, pair->GetName(), leaf))) return false;
    }
    written.push_back(pair->GetName());
  }
  // Stored names match without regard to case, as the store's keys do.
  auto listed = [&](const std::string &name) {
    for (const std::string &w : written)
      if (strcasecmp(w.c_str(), name.c_str()) == 0) return true;
    return false;
  };
  bool ok = true;
  for (const std::string &name : subkeys(user.Get(), layout.root)) {
    if (listed(name)) continue;
    const std::string path = join(layout.root, name);
    int subKeys = 0, values = 0;
    // Either half is enough to mark a pair. Other subkeys of the root, such as "HeaderInfo", have
    // neither and stay.
    const bool isPair =
        user->HasOwnContent(join(layout.root, name, layout.first).c_str(), subKeys, values) ||
        user->HasOwnContent(join(layout.root, name, layout.second).c_str(), subKeys, values);
    // Delete stands left of the && so that one failure doesn't stop the remaining deletions; the
    // result still reports it.
    if (isPair) ok = user->Delete(path.c_str(), nullptr) && ok;
  }
  return ok;
}

int32_t MMfindTextInfoConfigPair(CMMrefPtrList *list, const char *name,
                                 CMMtextInfoConfigPair **pair) {
  // Cleared before the argument checks, so the caller sees null on every -1 return.
  if (pair) *pair = nullptr;
  if (!list || !name) return -1;
  for (int i = 0; i < list->GetCount(); ++i) {
    CMMtextInfoConfigPair *p = list->GetAt(i);
    if (p && p->GetName() == name) {
      // Handed out without AddRef: the caller must add a reference to keep it beyond the list's
      // hold.
      if (pair) *pair = p;
      return i;
    }
  }
  return -1;
}
