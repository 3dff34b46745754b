/*
 * Routes two kinds of change into CMMviewMosaic's Synchro calls: a finished drag enters through
 * g_modeSync, a command's request through g_viewHooks and broadcastRequest. Both objects are
 * registered by address, so they live at namespace scope and outlast the installation. Both paths
 * share stackSyncOn, so drags and commands get the same answer on whether stacks are synchronised.
 */
#include "viewer/sync/MMsynchroHooks.h"

#include <memory>

#include "viewer/sync/MMsynchro.h"
#include "viewer/views/MMdispModes.h"
#include "viewer/views/MMviewMosaic.h"
#include "viewer/views/MMviewMosaicCmds.h"

// The views name the scope families by their own constants.
static_assert(int32_t(kMMfamilyMosaic) == kSynchroFamilyMosaic &&
              int32_t(kMMfamilyCine) == kSynchroFamilyCine &&
              int32_t(kMMfamilyLevel) == kSynchroFamilyLevel);

namespace {

// What a finished drag hands on, as the source view's synchronisers.
class ModeSync : public CMMdispModeSync {
 public:
  bool IsStackSynchronized() override;
  // A source that is no CMMviewMosaic fails the cast and the drag is not passed on; Stack and
  // RoamZoom treat their source alike.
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

// The window/level kinds of the commands' requests.
int32_t windowLevelKind(int32_t what) {
  switch (what) {
    case kMMsyncWLInverse:
      return kSynchroWLInverse;
    case kMMsyncWLFullRange:
      return kSynchroWLFullRange;
    case kMMsyncWLState:
      return kSynchroWLState;
    case kMMsyncWLCorrection:
      return kSynchroWLCorrection;
    case kMMsyncWLLutIndex:
      return kSynchroWLLutIndex;
    default:
      return 0;
  }
}

// A command's change, as the view's synchroniser of its kind.
void broadcastRequest(CMMviewMosaic *view, const MMviewSync &request) {
  if (!view) return;
  switch (request.kind) {
    case kMMsyncMosaic: {
      std::unique_ptr<CSynchroBase> s(view->CreateSynchro(
          CSynchroBase::RegisterKind(kSynchroKindMosaic), kSynchroFamilyMosaic));
      // A null or differently typed synchroniser ends the request here; s frees it on the way out.
      auto *mosaic = dynamic_cast<CSynchroMosaic *>(s.get());
      if (!mosaic) return;
      const CMMmosaicNavState empty;
      // A request without a navigation state sends a default one, so SetParams has a record to
      // take and the move code in value still goes out.
      mosaic->SetParams(request.mosaic ? *request.mosaic : empty, request.value);
      mosaic->Execute();
      break;
    }
    case kMMsyncStack:
      // The targets show the image through a full relayout.
      view->SynchroStack(request.tile, request.tileIndex, 1, 0);
      break;
    case kMMsyncWindowLevel:
      view->SynchroWindowLevel(windowLevelKind(request.what), request.state, request.correction,
                               request.value);
      break;
    case kMMsyncCommand:
      view->SynchroCommand(UINT(request.value), request.family);
      break;
    case kMMsyncInterpolation:
      view->SynchroInterpolation(request.value);
      break;
  }
}

bool stackSyncOn() { return CSynchroBase::IsStackStrict() || CSynchroBase::IsStackFree(); }

const MMviewSyncHooks g_viewHooks{broadcastRequest, stackSyncOn};

bool ModeSync::IsStackSynchronized() { return stackSyncOn(); }

}  // namespace

bool MMinstallSynchronisers(void) {
  MMsetDispModeSync(&g_modeSync);
  MMsetViewSyncHooks(&g_viewHooks);
  return true;
}

void MMremoveSynchronisers(void) {
  // The drag hook is cleared if it is still this object, so one installed by someone else since
  // then stays in place; the view hooks are cleared regardless.
  if (MMgetDispModeSync() == &g_modeSync) MMsetDispModeSync(nullptr);
  MMsetViewSyncHooks(nullptr);
}
