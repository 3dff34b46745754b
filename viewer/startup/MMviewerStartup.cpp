#include "viewer/startup/MMviewerStartup.h"

#include <cstddef>

#include "viewer/interact/MMdispMode.h"
#include "viewer/model/MMmessages.h"
#include "viewer/render/MMlutCatalog.h"
#include "viewer/render/MMpaletteCache.h"
#include "viewer/sync/MMsynchroHooks.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/views/MMcontextMenu.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMpatientNode.h"
#include "viewer/views/MMdispModes.h"
#include "viewer/views/MMview.h"

namespace {

bool registerMessages() {
  MMregisterViewerMessages();
  return true;
}
void keepMessages() {}  // ids live for the whole process

bool nothingToMake() { return true; }
// Made on first use; the palettes go before the catalogue they are built from.
void freeLutsAndPalettes() {
  MMfreePaletteCache();
  MMfreeLutCatalog();
}

bool registerPatientNode() {
  MMregisterPatientNode();
  return true;
}
void forgetPatientNode() { MMunregisterPatientNode(); }

// The makers go with the name table (MMdispModeExit).
void keepModeMakers() {}

bool registerViewDragging() {
  MMregisterViewDragging();
  return true;
}

bool registerContextMenus() {
  MMregisterContextMenus();
  return true;
}
void forgetContextMenus() { MMsetMdiClientMenuHandler(nullptr); }

// One step of each: later areas add theirs (mode makers, mouse bindings,
// synchronisation kinds, the pixel reader, ...). Exit runs bottom-up.
struct Step {
  bool (*start)(void);
  void (*exit)(void);
};
const Step kSteps[] = {
    {registerMessages, keepMessages},
    {MMdispModeStartup, MMdispModeExit},
    {MMregisterDispModes, keepModeMakers},
    {MMinstallSynchronisers, MMremoveSynchronisers},
    {MMmakeDefaultTextBlocks, MMfreeDefaultTextBlocks},
    {nothingToMake, freeLutsAndPalettes},
    {registerPatientNode, forgetPatientNode},
    {registerViewDragging, MMunregisterViewDragging},
    {registerContextMenus, forgetContextMenus},
};

// Steps started and not yet undone.
size_t g_started = 0;

}  // namespace

bool MMviewerStartup(void) {
  MMviewerExit();
  for (const Step &step : kSteps) {
    if (!step.start()) {
      MMviewerExit();
      return false;
    }
    g_started++;
  }
  return true;
}

void MMviewerExit(void) {
  while (g_started > 0) kSteps[--g_started].exit();
}
