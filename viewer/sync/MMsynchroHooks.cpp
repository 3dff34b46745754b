#include "viewer/sync/MMsynchroHooks.h"

#include "viewer/sync/MMsynchro.h"
#include "viewer/views/MMdispModes.h"
#include "viewer/views/MMviewMosaic.h"

namespace {

// What a finished drag hands on, as the source view's synchronisers.
class ModeSync : public CMMdispModeSync {
 public:
  bool IsStackSynchronized() override {
    return CSynchroBase::IsStackStrict() || CSynchroBase::IsStackFree();
  }
  void WindowLevel(CMMview *source, CMMwindowLevel *state) override {
    if (auto *view = dynamic_cast<CMMviewMosaic *>(source))
      view->SynchroWindowLevel(kSynchroWLState, state, nullptr, 0);
  }
  void Stack(CMMview *source, CIrc *tile, int32_t tileIndex, int32_t relayout, int32_t renderValue,
             int32_t) override {
    if (auto *view = dynamic_cast<CMMviewMosaic *>(source))
      view->SynchroStack(tile, tileIndex, relayout, renderValue);
  }
  void RoamZoom(CMMview *source, const RECT &visible) override {
    if (auto *view = dynamic_cast<CMMviewMosaic *>(source)) view->SynchroRoamZoom(visible);
  }
};

ModeSync g_modeSync;

}  // namespace

bool MMinstallSynchronisers(void) {
  MMsetDispModeSync(&g_modeSync);
  return true;
}

void MMremoveSynchronisers(void) {
  if (MMgetDispModeSync() == &g_modeSync) MMsetDispModeSync(nullptr);
}
