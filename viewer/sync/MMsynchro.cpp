/*
 * Carries a change made in one view over to other mosaic views, and holds the switches, scopes and
 * kind ids shared by the whole process. A caller creates a synchroniser, sets its parameters and
 * then calls Execute, which raises the running flag and hands the object to the source view.
 * Broadcast lists the child frames, picks the views whose series, study or patient matches the
 * source, and calls the kind's Apply on them. Each Apply checks for itself whether the target can
 * take the change. A small linked list with a read cursor is implemented here as well.
 */
#include "viewer/sync/MMsynchro.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/BAsettingsManager.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMshell.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMviewMosaic.h"

const char kSynchroKindWL[] = "WL_SYNCHRO";
const char kSynchroKindRoamZoom[] = "ROAMZOOM_SYNCHRO";
const char kSynchroKindStack[] = "STACK_SYNCHRO";
const char kSynchroKindMosaic[] = "MOSAIC_SYNCHRO";
const char kSynchroKindImInfo[] = "IMINFO_SYNCHRO";
const char kSynchroKindInterpolation[] = "INTERPOLATION_SYNCHRO";
const char kSynchroKindCmd[] = "CMD_SYNCHRO";

namespace {

const char kSynchroPath[] = "Software\\KORVENT\\Qyvu\\Synchro";
constexpr int32_t kFamilyCount = 3;
// Indexed by family number, like kFamilyDefaults and the scopes array, so the order of all three
// must match the kSynchroFamily values.
const char *const kFamilyValues[kFamilyCount] = {"Mosaic", "Cine", "Level"};
// A missing "Mosaic" follows the patient; missing "Cine" and "Level" are off.
constexpr int32_t kFamilyDefaults[kFamilyCount] = {kSynchroScopePatient, kSynchroScopeOff,
                                                   kSynchroScopeOff};
// The scope of a family outside 0..2.
constexpr int32_t kUnknownFamilyScope = kSynchroScopeSeries;
// Interpolation values from this one on carry the extra flag.
constexpr int32_t kInterpolationFlagged = 32;

// Of these fields, just the scopes are read from and written to the user settings. The three
// switches start off in each run.
struct SynchroState {
  int32_t enabled = 0;
  int32_t stackStrict = 0;
  int32_t stackFree = 0;
  int32_t scopes[kFamilyCount] = {0, 0, 0};
  int32_t loaded = 0;
  // Index 0 is left empty: kind ids start at 1.
  std::vector<std::string> kinds{std::string()};
  int32_t running = 0;
};

// A static inside the function is built at first use, so callers that run during start-up find it
// ready.
SynchroState &state() {
  static SynchroState s;
  return s;
}

bool validScope(int64_t v) { return v >= kSynchroScopeOff && v <= kSynchroScopeAll; }

// Clears the running flag on every way out of a broadcast.
class RunningFlag {
 public:
  // The flag is no counter: the destructor clears it even if it was set before. Check that no
  // broadcast is running before creating one, or the inner object would end the outer broadcast's
  // protection.
  RunningFlag() { state().running = 1; }
  ~RunningFlag() { state().running = 0; }
  RunningFlag(const RunningFlag &) = delete;
  RunningFlag &operator=(const RunningFlag &) = delete;
};

// The parent of an MDI child frame is the MDI client window. A view without such a parent falls
// back on the client of the main window, and null is the answer when that fails too.
CWnd *mdiClientOf(CMMview *view) {
  if (CFrameWnd *frame = view->GetParentFrame())
    if (CWnd *parent = frame->GetParent()) return parent;
  if (HWND main = MMgetMainWindow())
    if (auto *mdi = dynamic_cast<CMDIFrameWnd *>(CWnd::FromHandlePermanent(main)))
      return CWnd::FromHandle(mdi->m_hWndMDIClient);
  return nullptr;
}

// The result serves as an identity to compare: two views belong together when their pointers are
// equal. Scope "off" has no key, which makes Broadcast stop with 0.
void *scopeKey(CMMimage *image, int32_t scope) {
  switch (scope) {
    case kSynchroScopeSeries:
      return image;
    case kSynchroScopeStudy:
      return image->GetStudyNode();
    case kSynchroScopePatient:
      return image->GetPatientNode();
    default:
      return nullptr;
  }
}

}  // namespace

// ---- CSimpleKeyList -------------------------------------------------------------------

bool CSimpleKeyList::Add(intptr_t key, intptr_t value) {
  // The new node goes in front of the head, so a walk already under way with GetNext won't meet
  // it.
  Node *n = new (std::nothrow) Node{key, value, nullptr, m_head};
  if (!n) return false;
  if (m_head) m_head->prev = n;
  m_head = n;
  ++m_count;
  return true;
}

// With duplicate keys the newest entry wins, since the search starts at the head. Remove uses the
// same search and so takes the newest one too.
CSimpleKeyList::Node *CSimpleKeyList::Find(intptr_t key) const {
  for (Node *n = m_head; n; n = n->next)
    if (n->key == key) return n;
  return nullptr;
}

bool CSimpleKeyList::Remove(intptr_t key) {
  Node *n = Find(key);
  if (!n) return false;
  // Must come before the delete, or the next GetNext would read freed memory. A node just returned
  // by GetNext can be removed during the walk, as the cursor has already passed it.
  if (m_cursor == n) m_cursor = n->next;
  if (n->prev)
    n->prev->next = n->next;
  else
    m_head = n->next;
  if (n->next) n->next->prev = n->prev;
  delete n;
  --m_count;
  return true;
}

void CSimpleKeyList::RemoveAll() {
  while (m_head) {
    Node *next = m_head->next;
    delete m_head;
    m_head = next;
  }
  m_cursor = nullptr;
  m_count = 0;
}

// The cursor starts out null, so call Rewind before a walk. The node still belongs to the list.
CSimpleKeyList::Node *CSimpleKeyList::GetNext() {
  Node *n = m_cursor;
  if (n) m_cursor = n->next;
  return n;
}

// ---- process-wide state ---------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSynchroBase, CObject)

void CSynchroBase::LoadSettings() {
  SynchroState &s = state();
  if (s.loaded) return;
  // Set before the reading starts, so the settings are read once per run, even when the user root
  // can't be opened and the defaults are taken.
  s.loaded = 1;
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  for (int32_t f = 0; f < kFamilyCount; ++f) {
    // The stored number is read as signed: 0xFFFFFFFF becomes -1 and fails the range check, as
    // does 7. For "Mosaic" either one ends as the patient scope.
    DWORD value = 0;
    // DWORDs are unsigned; a value outside 0..4 takes the default.
    if (user && user->GetDWORD(kSynchroPath, kFamilyValues[f], value) &&
        validScope(int64_t(int32_t(value))))
      s.scopes[f] = int32_t(value);
    else
      s.scopes[f] = kFamilyDefaults[f];
  }
}

// Changes the switch for this run; nothing is written to the settings.
void CSynchroBase::SetEnabled(BOOL on) {
  LoadSettings();
  state().enabled = on ? 1 : 0;
}
BOOL CSynchroBase::IsEnabled() {
  LoadSettings();
  return state().enabled;
}
void CSynchroBase::SetStackStrict(BOOL on) {
  LoadSettings();
  state().stackStrict = on ? 1 : 0;
}
BOOL CSynchroBase::IsStackStrict() {
  LoadSettings();
  return state().stackStrict;
}
void CSynchroBase::SetStackFree(BOOL on) {
  LoadSettings();
  state().stackFree = on ? 1 : 0;
}
BOOL CSynchroBase::IsStackFree() {
  LoadSettings();
  return state().stackFree;
}

int32_t CSynchroBase::GetScope(int32_t family) {
  LoadSettings();
  if (family < 0 || family >= kFamilyCount) return kUnknownFamilyScope;
  return state().scopes[family];
}

// An unchanged value skips the write. If the user root can't be opened, the new scope still holds
// for this run. Synchronisers that already exist keep the scope they took when they were
// constructed.
void CSynchroBase::SetScope(int32_t family, int32_t value) {
  LoadSettings();
  if (family < 0 || family >= kFamilyCount) return;
  SynchroState &s = state();
  if (s.scopes[family] == value) return;
  s.scopes[family] = value;
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  if (user) user->SetDWORD(kSynchroPath, kFamilyValues[family], DWORD(value));
}

// Slot 0 holds no kind, which leaves 0 free to mean "not registered".
int32_t CSynchroBase::FindKind(const char *name) {
  if (!name) return 0;
  const std::vector<std::string> &kinds = state().kinds;
  for (size_t i = 1; i < kinds.size(); ++i)
    if (kinds[i] == name) return int32_t(i);
  return 0;
}

// The id is the index in the vector: the first name gets 1, the second 2, and asking for the first
// again gives 1. Entries must not be removed or reordered, or ids already handed out would point
// at other names.
int32_t CSynchroBase::RegisterKind(const char *name) {
  if (!name) return 0;
  if (int32_t id = FindKind(name)) return id;
  state().kinds.emplace_back(name);
  return int32_t(state().kinds.size() - 1);
}

BOOL CSynchroBase::IsBroadcastRunning() { return state().running; }

// Clears the loaded mark as well, so the next reader loads the scopes again. Kind ids obtained
// earlier no longer count.
void CSynchroBase::ResetState() { state() = SynchroState(); }

// ---- the base ---------------------------------------------------------------------------

CSynchroBase::CSynchroBase(CMMview *source, int32_t family, int32_t check, const char *kindName)
    : m_source(source), m_check(check), m_scope(GetScope(family)), m_kind(RegisterKind(kindName)) {}

// Tests the scope taken at construction, not the family's present one.
BOOL CSynchroBase::CanSynchronize() {
  return !state().running && IsEnabled() && m_scope != kSynchroScopeOff;
}

BOOL CSynchroBase::Execute() {
  if (state().running) return FALSE;
  // Without the check flag, the main switch and the scope are ignored; the running test above
  // still applies.
  if (m_check && !CanSynchronize()) return FALSE;
  if (!m_source) return FALSE;
  RunningFlag running;
  // TRUE tells that the broadcast was handed to the source view, not that some target took the
  // change.
  m_source->BroadcastSynchro(this);
  return TRUE;
}

int32_t CSynchroBase::Broadcast(int32_t scope, BOOL) {
  if (!m_source) return 0;
  void *key = nullptr;
  if (scope != kSynchroScopeAll) {
    // Scopes 1 to 3 need an image in the source view to compare with; "all" works without one.
    CMMimage *image = m_source->GetDataObject();
    if (!image) return 0;
    key = scopeKey(image, scope);
    if (!key) return 0;
  }
  CWnd *client = mdiClientOf(m_source);
  // The frames first: a target may open or close windows while it applies.
  struct Target {
    HWND frame;
    CView *view;
  };
  std::vector<Target> targets;
  for (CMMchildWnd *f = MMnextChildFrame(client, nullptr); f; f = MMnextChildFrame(client, f))
    targets.push_back(Target{f->m_hWnd, f->GetActiveView()});
  int32_t applied = 0;
  for (const Target &t : targets) {
    // The list may be stale by now. A frame counts only if its handle still belongs to a child
    // frame and that frame still has the same active view. The stored view pointer is used after
    // this comparison, not before.
    if (!::IsWindow(t.frame)) continue;
    auto *frame = dynamic_cast<CMMchildWnd *>(CWnd::FromHandlePermanent(t.frame));
    if (!frame || frame->GetActiveView() != t.view) continue;
    auto *view = dynamic_cast<CMMviewMosaic *>(t.view);
    if (!view || view == m_source) continue;
    if (scope != kSynchroScopeAll) {
      CMMimage *image = view->GetDataObject();
      if (!image || scopeKey(image, scope) != key) continue;
    }
    Apply(view);
    // Counts calls to Apply, including those where the target turned the change down.
    ++applied;
  }
  return applied;
}

// Asks the target through the usual update-command routing. TRUE makes a command the target has no
// handler for come back as disabled.
BOOL CSynchroBase::IsCommandEnabled(CMMview *target, UINT command) {
  CMMcmdEnableProbe probe(command);
  probe.DoUpdate(target, TRUE);
  return probe.m_enabled;
}

BOOL CSynchroBase::SendIfEnabled(CMMview *target, UINT command) {
  if (!IsCommandEnabled(target, command)) return FALSE;
  target->SendMessage(WM_COMMAND, command, 0);
  return TRUE;
}

// ---- the kinds --------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSynchroCmd, CSynchroBase)
IMPLEMENT_DYNAMIC(CSynchroInterpolation, CSynchroBase)
IMPLEMENT_DYNAMIC(CSynchroImInfos, CSynchroBase)
IMPLEMENT_DYNAMIC(CSynchroMosaic, CSynchroBase)
IMPLEMENT_DYNAMIC(CSynchroStack, CSynchroBase)
IMPLEMENT_DYNAMIC(CSynchroRoamZoom, CSynchroBase)
IMPLEMENT_DYNAMIC(CSynchroWL, CSynchroBase)

void CSynchroCmd::Apply(CMMview *target) { SendIfEnabled(target, m_command); }

void CSynchroInterpolation::Apply(CMMview *target) {
  auto *view = dynamic_cast<CMMviewMosaic *>(target);
  if (!view || !IsCommandEnabled(target, kSynchroCmdInterpolation)) return;
  CIrc *tile = view->GetCurrentTile();
  if (!tile) return;
  // 35 gives mode 3 with the flag set, while 3 gives mode 3 without it.
  const bool flagged = m_value >= kInterpolationFlagged;
  tile->SetInterpolation(flagged ? m_value - kInterpolationFlagged : m_value, flagged);
  // Must precede UpdateDisplay, so that the display is updated from a layout already marked as out
  // of date.
  if (CDIBlayout *layout = view->GetLayout()) layout->InvalidateLayout();
  view->UpdateDisplay(0);
  view->OnAnnotationsChanged();
  view->Invalidate(TRUE);
}

void CSynchroImInfos::Apply(CMMview *target) {
  // Without the check flag a broadcast still runs, but no target is changed.
  if (!GetCheck()) return;
  target->SetTextInfoConfig(m_config);
  target->Invalidate(TRUE);
}

void CSynchroMosaic::SetParams(const CMMmosaicNavState &record, int32_t moveCode) {
  m_record.CopyFrom(record);
  m_move = moveCode;
}

// Works out the move from the target's own cursor, column and tile count, so views with different
// layouts step by their own page size. A layout change is the exception and takes the carried
// column and row.
void CSynchroMosaic::Apply(CMMview *target) {
  CMMmosaicNavState probe;
  probe.DoUpdate(target, TRUE);
  CMMmosaicGrid *grid = target->GetGrid();
  CDIBlayout *layout = target->GetLayout();
  if (!grid || !layout) return;
  POSITION column = nullptr, tile = nullptr;
  int32_t columnIndex = -1, rowIndex = -1;
  grid->GetCursor(&column, &tile, &columnIndex, &rowIndex);
  const int32_t cells = layout->GetTileCount();
  // Rows are bounded by the tiles of the target's column (the carried one
  // for a layout change).
  if (m_move == kSynchroMoveLayout) column = grid->FindIndex(m_record.m_column);
  const auto *list = column ? static_cast<CMMircList *>(grid->GetAt(column)) : nullptr;
  const int32_t bound = list ? int32_t(list->GetCount()) : 0;
  // A tile selection needs no column, because its record is sent as carried.
  if (!list && m_move != kSynchroMoveTileSelection) return;
  if (!probe.IsEnabled()) return;
  // Each target starts from the carried record, not from the previous one.
  CMMmosaicNavState record;
  record.CopyFrom(m_record);
  if (m_move != kSynchroMoveTileSelection) {
    int32_t row = rowIndex;
    switch (m_move) {
      case kSynchroMoveLayout:
        columnIndex = m_record.m_column;
        row = m_record.m_row;
        break;
      case kSynchroMoveNextImage:
        row = rowIndex + 1;
        break;
      case kSynchroMovePrevImage:
        row = rowIndex - 1;
        break;
      case kSynchroMoveNextPage:
        row = rowIndex + cells;
        break;
      case kSynchroMovePrevPage:
        row = rowIndex - cells;
        break;
      default:
        break;
    }
    // Keeps the row inside the column. With 10 images and 4 tiles, a page on from row 8 gives 12,
    // cut to 9; a page back from row 2 gives -2, raised to 0. The outer maximum also turns an
    // empty column's -1 into 0.
    row = std::max(std::min(row, bound - 1), 0);
    record.m_column = columnIndex;
    record.m_row = row;
  }
  // The record is a local variable, which works because SendMessage waits until the target has
  // handled it.
  target->SendMessage(MMgetMessage(kMMmsgMosaic), 0, reinterpret_cast<LPARAM>(&record));
}

void CSynchroStack::SetParams(CIrc *tile, int32_t tileIndex, int32_t relayout, int32_t renderValue,
                              int32_t reserved) {
  m_tile = tile;
  m_tileIndex = tileIndex;
  m_relayout = relayout;
  m_renderValue = renderValue;
  m_reserved = reserved;
}

// The forced flag stands in for the two stack switches, but doesn't lift the strict test in Apply.
BOOL CSynchroStack::IsActive() const { return m_forced || IsStackStrict() || IsStackFree(); }

BOOL CSynchroStack::Execute() {
  // Whatever the switches and scopes: Apply decides.
  if (IsBroadcastRunning() || !GetSourceView()) return FALSE;
  RunningFlag running;
  GetSourceView()->BroadcastSynchro(this);
  return TRUE;
}

// Finds the target's image nearest to the source's slice position and shows it in one of two ways.
// Without relayout, that one tile is drawn directly; with it, the view scrolls to the image and
// updates its whole display.
void CSynchroStack::Apply(CMMview *target) {
  CMMview *sourceView = GetSourceView();
  if (!target || !sourceView || !IsActive()) return;
  // Slice positions can be compared only within one frame of reference, so strict mode drops
  // targets whose UID differs.
  if (IsStackStrict()) {
    CMMimage *mine = sourceView->GetDataObject();
    CMMimage *theirs = target->GetDataObject();
    if (!mine || !theirs) return;
    CString a, b;
    mine->GetFrameOfReferenceUID(a);
    theirs->GetFrameOfReferenceUID(b);
    if (a != b) return;
  }
  auto *view = dynamic_cast<CMMviewMosaic *>(target);
  auto *source = dynamic_cast<CMMviewMosaic *>(sourceView);
  if (!view || !source || !m_tile) return;
  if (auto *frame = dynamic_cast<CMMchildWnd *>(view->GetParentFrame()))
    if (frame->IsObscured()) return;
  CDIBlayout *layout = view->GetLayout();
  CMMmosaicGrid *grid = view->GetGrid();
  if (!layout || !grid) return;
  // Drawing into one tile is done just for views that show a single tile; views with more take
  // part when a relayout is asked for.
  if (!m_relayout && layout->GetTileCount() != 1) return;
  CMMframe *frame = m_tile->GetFrame();
  CMMimageOrientation *orientation = frame ? frame->GetOrientation() : nullptr;
  if (!orientation || orientation->GetMainAxis() == MM_AXIS_NONE) return;
  // Moves the target by the distance between the carried frame and the source view, which keeps an
  // offset between the two views. With the target at 40, the source at 100 and the frame at 105,
  // the search is for 45.
  const double position =
      view->GetSlicePosition() + frame->GetSlicePosition() - source->GetSlicePosition();
  POSITION column = nullptr, cursor = nullptr;
  grid->GetCursor(&column, &cursor, nullptr, nullptr);
  // FindNearestTile gets column and found by address and may change both; cursor keeps the old
  // place for the comparison below.
  POSITION found = cursor;
  BOOL far = FALSE;
  if (!view->FindNearestTile(&column, &found, position, orientation, &far)) return;
  // Null here means the nearest image is the one already at the cursor, and both branches then
  // leave the tiles alone.
  CIrc *tile = found == cursor ? nullptr : grid->GetTileAt(column, found);
  view->SetOverlaysShown(m_relayout != 0);
  RECT r = layout->GetTileRect(m_tileIndex);
  if (!m_relayout) {
    if (!tile) return;
    tile->SetRect(r);
    layout->ClearRect(r.left, r.top, r.right, r.bottom);
    layout->RenderTile(tile, m_tileIndex, &r, m_renderValue, 0, 0);
    view->NotifyDisplayChanged();
    // The tile rectangle is relative to the layout, while InvalidateRect needs window coordinates.
    // Shift it after rendering, which uses the unshifted one.
    const POINT offset = view->GetLayoutOffset();
    ::OffsetRect(&r, offset.x, offset.y);
    view->InvalidateRect(&r, TRUE);
    // Paints at once. A paint message would otherwise wait until the queue is empty, and the
    // target would lag behind while the source is scrolled.
    view->UpdateWindow();
    return;
  }
  // The nearest image is already the first shown: clearing its tile (and
  // not rendering it again) would only blank it.
  if (!tile) return;
  CMMwaitCursor wait;
  view->ScrollToImage(m_tileIndex, tile);
  view->NotifyDisplayChanged();
  layout->InvalidateBackground();
  tile->SetModified(1);
  view->UpdateDisplay(0);
}

void CSynchroRoamZoom::Apply(CMMview *target) {
  CIrc *mine = GetSourceView() ? GetSourceView()->GetCurrentTile() : nullptr;
  CIrc *theirs = target->GetCurrentTile();
  CMMframe *a = mine ? mine->GetFrame() : nullptr;
  CMMframe *b = theirs ? theirs->GetFrame() : nullptr;
  // The rectangle is in image pixels, so it fits only a frame with the same number of columns and
  // rows.
  if (!a || !b || a->GetColumns() != b->GetColumns() || a->GetRows() != b->GetRows()) return;
  CDIBlayout *layout = target->GetLayout();
  if (!layout) return;
  theirs->SetVisibleRect(&m_visible);
  // Tile indices start at 1. The first tile's width and height give the size the rectangle is
  // zoomed to.
  const RECT first = layout->GetTileRect(1);
  theirs->ZoomToRect(m_visible.left, m_visible.top, m_visible.right, m_visible.bottom,
                     first.right - first.left, first.bottom - first.top, 1);
  // The current tile needs its new zoom by now, since it is what gets passed on.
  target->PropagateTileView(theirs);
  target->Redraw(1);
  target->Refresh();
  target->UpdateDisplay(0);
  target->OnAnnotationsChanged();
  target->Invalidate(TRUE);
}

CSynchroWL::CSynchroWL(CMMview *source, int32_t check)
    : CSynchroBase(source, kSynchroFamilyLevel, check, kSynchroKindWL) {}

CSynchroWL::~CSynchroWL() {
  if (m_state) m_state->Release();
  if (m_correction) m_correction->Release();
}

// Also selects the kind, so that Apply uses the index; SetWindowLevel and SetLutCorrection do the
// same for theirs. The last setter called decides what is sent.
void CSynchroWL::SetLutIndex(int32_t index) {
  m_lutIndex = index;
  m_wlKind = kSynchroWLLutIndex;
}

BOOL CSynchroWL::SetWindowLevel(const CMMwindowLevel *source) {
  if (!source) return FALSE;
  // The copy is made before the old state is released. If it fails, the earlier state and kind
  // stay in place.
  CMMwindowLevel *copy = source->Create(CMMwindowLevel::CopyDataRange);
  if (!copy) return FALSE;
  if (m_state) m_state->Release();
  m_state = copy;
  m_wlKind = kSynchroWLState;
  return TRUE;
}

BOOL CSynchroWL::SetLutCorrection(const CMMlutCorrection *source) {
  if (!source) return FALSE;
  auto *copy = new (std::nothrow) CMMlutCorrection;
  if (!copy) return FALSE;
  // A copy that could not be filled is released again, and an earlier correction remains in use.
  if (!copy->CopyFrom(source)) {
    copy->Release();
    return FALSE;
  }
  if (m_correction) m_correction->Release();
  m_correction = copy;
  m_wlKind = kSynchroWLCorrection;
  return TRUE;
}

void CSynchroWL::Apply(CMMview *target) {
  // The full-range command serves as the gate for all kinds: a target that has it disabled gets no
  // inverse, LUT or correction either.
  if (!IsCommandEnabled(target, kSynchroCmdFullRange)) return;
  // May be null: the command kinds and the plain repaint work on any view, and the other kinds
  // check it first.
  auto *view = dynamic_cast<CMMviewMosaic *>(target);
  switch (m_wlKind) {
    case kSynchroWLInverse:
      target->SendMessage(WM_COMMAND, kSynchroCmdInverse, 0);
      break;
    case kSynchroWLFullRange:
      target->SendMessage(WM_COMMAND, kSynchroCmdFullRange, 0);
      break;
    case kSynchroWLLutIndex:
      if (!view) break;
      view->SetLutIndex(m_lutIndex);
      view->UpdateDisplay(0);
      break;
    case kSynchroWLState:
      if (!view) break;
      if (m_state) view->ApplyWindowLevel(m_state);
      view->UpdateDisplay(0);
      break;
    case kSynchroWLCorrection:
      if (!view) break;
      if (m_correction) view->ApplyLutCorrection(m_correction);
      view->UpdateDisplay(0);
      break;
    case kSynchroWLInvalidate:
      // FALSE repaints without erasing the background first.
      target->Invalidate(FALSE);
      break;
    // A synchroniser whose kind was not set (0) ends here and changes nothing.
    default:
      break;
  }
}
