// The mosaic view as the synchronisers' factory and broadcaster, and the
// helpers its handlers and display modes call to synchronise one change.
// They make the synchronisers' classes, so they live beside them: the view
// declares them without knowing those classes.
#include <memory>
#include <new>

#include "viewer/interact/MMcmdUI.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/sync/MMsynchro.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMviewMosaic.h"

// Turns a registered kind number into a new synchroniser bound to this view, which the caller
// owns. Kind 0 is refused before the comparisons, so it cannot match whatever FindKind gives for a
// name. Family reaches the command, image information and interpolation kinds; the mosaic,
// roam/zoom, stack and window/level ones are made without it. Null means an unknown kind or no
// memory.
CSynchroBase *CMMviewMosaic::CreateSynchro(int32_t kind, int32_t family) {
  if (kind == 0) return nullptr;
  if (kind == CSynchroBase::FindKind(kSynchroKindCmd))
    return new (std::nothrow) CSynchroCmd(this, family, 1);
  if (kind == CSynchroBase::FindKind(kSynchroKindImInfo))
    return new (std::nothrow) CSynchroImInfos(this, family, 1);
  if (kind == CSynchroBase::FindKind(kSynchroKindInterpolation))
    return new (std::nothrow) CSynchroInterpolation(this, family, 1);
  if (kind == CSynchroBase::FindKind(kSynchroKindMosaic))
    return new (std::nothrow) CSynchroMosaic(this, 1);
  if (kind == CSynchroBase::FindKind(kSynchroKindRoamZoom))
    return new (std::nothrow) CSynchroRoamZoom(this, 1);
  if (kind == CSynchroBase::FindKind(kSynchroKindStack))
    return new (std::nothrow) CSynchroStack(this, 1, 0);
  if (kind == CSynchroBase::FindKind(kSynchroKindWL)) return new (std::nothrow) CSynchroWL(this, 1);
  return nullptr;
}

// Picks the broadcast by the synchroniser's scope. Stack synchronisers are tested first and go out
// with kSynchroScopeAll, whatever GetScope says. A scope outside the four cases broadcasts nothing
// and returns its number less one.
int32_t CMMviewMosaic::BroadcastSynchro(CSynchroBase *synchro) {
  if (!synchro) return 0;
  if (synchro->IsKindOf(RUNTIME_CLASS(CSynchroStack)))
    return synchro->Broadcast(kSynchroScopeAll, FALSE);
  switch (synchro->GetScope()) {
    case kSynchroScopeSeries:
      return synchro->BroadcastScope1();
    case kSynchroScopeStudy:
      return synchro->BroadcastScope2();
    case kSynchroScopePatient:
      return synchro->BroadcastScope3();
    case kSynchroScopeAll:
      return synchro->Broadcast(kSynchroScopeAll, FALSE);
    default:
      return synchro->GetScope() - 1;
  }
}

namespace {

// A synchroniser of kind made by view, or null.
template <class T>
std::unique_ptr<T> make(CMMviewMosaic *view, const char *kind, int32_t family) {
  // The base pointer s owns the object until the cast has proved its type. Releasing it earlier
  // would leak an object of another class; after the release the typed pointer takes over.
  std::unique_ptr<CSynchroBase> s(view->CreateSynchro(CSynchroBase::RegisterKind(kind), family));
  auto *typed = dynamic_cast<T *>(s.get());
  if (!typed) return nullptr;
  s.release();
  return std::unique_ptr<T>(typed);
}

}  // namespace

void CMMviewMosaic::broadcastMosaic(int32_t moveCode) { SynchroMosaic(moveCode); }

void CMMviewMosaic::SynchroMosaic(int32_t moveCode) {
  auto s = make<CSynchroMosaic>(this, kSynchroKindMosaic, kSynchroFamilyMosaic);
  if (!s) return;
  // These values go into the record when the grid, the layout or its pattern is absent: no cursor
  // (-1, -1), tile 0 and a 0 by 0 pattern.
  int32_t column = -1, row = -1, columns = 0, rows = 0, tile = 0;
  if (m_grid) m_grid->GetCursor(nullptr, nullptr, &column, &row);
  if (m_layout) {
    tile = m_layout->GetActiveTile();
    if (const CMMlayoutPattern *p = m_layout->GetLayoutPattern()) {
      columns = p->GetColumns();
      rows = p->GetRows();
    }
  }
  CMMmosaicNavState record(column, row, tile, columns, rows);
  // The record names its source view, which the constructor's arguments do not carry.
  record.m_view = this;
  s->SetParams(record, moveCode);
  s->Execute();
}

void CMMviewMosaic::SynchroCommand(UINT command, int32_t family) {
  auto s = make<CSynchroCmd>(this, kSynchroKindCmd, family);
  if (!s) return;
  s->SetParam(command);
  s->Execute();
}

// Chooses the setter by kind, so just the argument that fits the kind is read. When the state or
// correction is refused, the method returns before Execute and nothing is sent. Kinds without a
// payload, such as kSynchroWLInverse, pass their own number through SetParam.
void CMMviewMosaic::SynchroWindowLevel(int32_t kind, CMMwindowLevel *state,
                                       CMMlutCorrection *correction, int32_t lutIndex) {
  auto s = make<CSynchroWL>(this, kSynchroKindWL, kSynchroFamilyLevel);
  if (!s) return;
  switch (kind) {
    case kSynchroWLLutIndex:
      s->SetLutIndex(lutIndex);
      break;
    case kSynchroWLState:
      if (!s->SetWindowLevel(state)) return;
      break;
    case kSynchroWLCorrection:
      if (!s->SetLutCorrection(correction)) return;
      break;
    default:
      s->SetParam(kind);
      break;
  }
  s->Execute();
}

void CMMviewMosaic::SynchroTextInfo(CMMtextInfoConfigPair *pair) {
  auto s = make<CSynchroImInfos>(this, kSynchroKindImInfo, kSynchroFamilyMosaic);
  if (!s) return;
  s->SetParam(pair);
  s->Execute();
}

void CMMviewMosaic::SynchroInterpolation(int32_t value) {
  auto s = make<CSynchroInterpolation>(this, kSynchroKindInterpolation, kSynchroFamilyMosaic);
  if (!s) return;
  s->SetParam(value);
  s->Execute();
}

void CMMviewMosaic::SynchroRoamZoom(const RECT &visible) {
  auto s = make<CSynchroRoamZoom>(this, kSynchroKindRoamZoom, kSynchroFamilyMosaic);
  if (!s) return;
  s->SetParams(visible);
  s->Execute();
}

// Relayout and renderValue pass through unchanged: the command path sends 1 and 0, a finished drag
// its own values.
void CMMviewMosaic::SynchroStack(CIrc *tile, int32_t tileIndex, int32_t relayout,
                                 int32_t renderValue) {
  auto s = make<CSynchroStack>(this, kSynchroKindStack, kSynchroFamilyMosaic);
  if (!s) return;
  s->SetParams(tile, tileIndex, relayout, renderValue, 0);
  s->Execute();
}
