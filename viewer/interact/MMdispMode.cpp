/*
 * Keeps a process-wide table of mode names, whose positions serve as indices, beside a fixed array
 * pairing the four names with makers. Registering a name yields its index; Create matches that
 * index back to a maker slot and passes the maker its view. Exit frees the table and clears the
 * makers, so both must be registered again before Create can succeed.
 */
#include "viewer/interact/MMdispMode.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

const char kMMdispModeDWL[] = "MM_DISPMODE_DWL";
const char kMMdispModeZoom[] = "MM_DISPMODE_ZOOM";
const char kMMdispModeRoaming[] = "MM_DISPMODE_ROAMING";
const char kMMdispModeStack[] = "MM_DISPMODE_STACK";

namespace {

// Slot 0 is never used; made at start-up (or first use) and freed at exit.
std::vector<std::string> *g_names = nullptr;

// The makers, in the order Create tries the names.
struct MakerSlot {
  const char *name;
  MMdispModeMaker maker;
};
MakerSlot g_makers[] = {{kMMdispModeDWL, nullptr},
                        {kMMdispModeZoom, nullptr},
                        {kMMdispModeRoaming, nullptr},
                        {kMMdispModeStack, nullptr}};

std::vector<std::string> *names() {
  if (!g_names) {
    g_names = new (std::nothrow) std::vector<std::string>;
    if (g_names) try {
        // The placeholder gives the first real name index 1, leaving 0 free to mean not found.
        g_names->emplace_back();
      } catch (const std::bad_alloc &) {
        // A table without its placeholder would number names from 0, so it is dropped and the next
        // call tries again.
        delete g_names;
        g_names = nullptr;
      }
  }
  return g_names;
}

}  // namespace

int CMMdispMode::RegisterName(const char *name) {
  if (!name) return 0;
  if (int found = FindName(name)) return found;
  std::vector<std::string> *table = names();
  if (!table) return 0;
  try {
    table->emplace_back(name);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  // The new name is last, so the count is its index: the placeholder and two names give size 3,
  // index 2.
  return GetNameCount();
}

int CMMdispMode::FindName(const char *name) {
  if (!name || !g_names) return 0;
  for (size_t i = 1; i < g_names->size(); i++)
    if ((*g_names)[i] == name) return static_cast<int>(i);
  return 0;
}

bool CMMdispMode::IsValidIndex(int index) { return index >= 1 && index <= GetNameCount(); }

int CMMdispMode::GetNameCount() { return g_names ? static_cast<int>(g_names->size()) - 1 : 0; }

bool MMsetDispModeMaker(const char *name, MMdispModeMaker maker) {
  if (!name) return false;
  // Names are compared by text, so a caller's own copy of the string also matches.
  for (MakerSlot &slot : g_makers)
    if (std::strcmp(slot.name, name) == 0) {
      slot.maker = maker;
      return true;
    }
  return false;
}

CMMdispMode *CMMdispModeFactory::Create(int index) {
  // Only registered indices: with a name not yet registered, FindName's 0
  // would otherwise match index 0.
  if (!m_view || !CMMdispMode::IsValidIndex(index)) return nullptr;
  for (const MakerSlot &slot : g_makers)
    if (CMMdispMode::FindName(slot.name) == index) return slot.maker ? slot.maker(m_view) : nullptr;
  return nullptr;
}

bool MMdispModeStartup(void) { return names() != nullptr; }

void MMdispModeExit(void) {
  delete g_names;
  g_names = nullptr;
  for (MakerSlot &slot : g_makers) slot.maker = nullptr;
}
