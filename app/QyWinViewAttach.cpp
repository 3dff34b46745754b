// Series attachment, frame arrival, page priority and the display
// session's layout rules of the series view.
#include <algorithm>
#include <new>

#include "Sl/SLconnection.h"
#include "Sl/SLnode.h"
#include "app/QyWinView.h"
#include "base/BAtraceTimes.h"
#include "viewer/interact/MMdispMode.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/model/MMmessages.h"
#include "viewer/interact/MMprogressBar.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/QyOriginalFrame.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/render/MMtileReads.h"
#include "viewer/model/MMtexts.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/model/MMwlPresets.h"
#include "viewer/views/MMmosaicGrid.h"

namespace {

// A tile takes the presentation state its record now holds as a whole:
// displayed area, modality and window besides the turn, flip and shutters
// the renderer reads from it. Without a state it shows its frame as it came:
// its own modality LUT and first stored window (else the full range).
void applyChosenState(CIrc *tile) {
  tile->SetPresentationStateRef(tile->GetPresentationStateRef());  // drops the displayed area
  CMMframe *frame = tile->GetFrame();
  CMMwindowLevel *window = nullptr;
  if (tile->GetPresentationState()) {
    // The call hands back a window through its argument; when the state brings none, window stays
    // null and the tile keeps the window it already has.
    tile->ApplyPresentationState(&window);
  } else if (frame) {
    // Runs only for a tile without a state, so a modality LUT left over from a previous state does
    // not stay in use.
    if (auto *original = dynamic_cast<CQyOriginalFrame *>(frame)) original->BuildModalityLut();
    CMMwlPresetList *presets = frame->GetWindowPresets();
    if (presets && presets->GetCount() > 0 && presets->GetAt(0))
      window = presets->GetAt(0)->Create(CMMwindowLevel::CopyDataRange);
    // Reached only when no stored preset yielded a window. The range comes from the frame's own
    // values: a frame running from -1000 to 3000 gets exactly -1000 to 3000.
    if (!window && (window = new (std::nothrow) CMMwindowLevel)) {
      window->SetType(CMMwindowLevel::TypeFullRange);
      window->SetDataRange(float(frame->GetMinValue()), float(frame->GetMaxValue()));
    }
  }
  // The tile's own state takes the values: the tiles laid out from it share
  // that object.
  if (window && MMframeIsGreyscale(frame)) {
    if (CMMwindowLevel *shown = tile->GetWindowLevelModified()) {
      shown->CopyFrom(window, CMMwindowLevel::CopyDataRange);
      if (shown->GetType() == CMMwindowLevel::TypeFullRange) shown->RefreshFullRange();
    } else {
      // A tile that offers no modifiable window of its own is given this one instead of a copy of
      // its values.
      tile->SetWindowLevel(window, nullptr, 1);
    }
  }
  // Gives up this function's own reference. It has to come last, because both branches above still
  // read the window.
  if (window) window->Release();
  tile->SetModified(1);
}

// The connection kind whose series without session layout sort by row key 2.
constexpr int32_t kConnectionKindSorted = 3;
// "WLmode" values.
enum : int32_t { kWlModeRelink = 0, kWlModeLinked = 1 };

// Tile copies share geometry, text information, display settings and LUTs;
// window/level only while the grid is not linked.
CIrcCopyOptions copyOptions(CMMmosaicGrid *grid) {
  CIrcCopyOptions o;
  o.Clear();
  o.shareGeometry = o.shareTextInfo = o.shareDisplaySettings = o.shareLutSet = 1;
  // A null grid counts as not sharing. Once ApplySessionToTile links the grid, clones made
  // afterwards no longer share the window of the tile they are copied from.
  o.shareWindowLevel = grid && !grid->IsLinked() ? 1 : 0;
  return o;
}

// A gap anywhere in the chain from frame to node to connection answers false, so such a frame gets
// the unsorted row key.
bool connectionIsSorted(CMMframe *frame) {
  auto *original = dynamic_cast<CQyOriginalFrame *>(frame);
  CMMimageNode *node = original ? original->GetNode() : nullptr;
  SLconnection *connection = node ? node->GetConnection() : nullptr;
  return connection && connection->GetKind() == kConnectionKindSorted;
}

// Null for a null frame and for a frame that is not a CQyOriginalFrame; callers have to test the
// result.
CMMimageNode *frameNode(CMMframe *frame) {
  auto *original = dynamic_cast<CQyOriginalFrame *>(frame);
  return original ? original->GetNode() : nullptr;
}

// The frame's node no longer counts as being read by the study list.
void clearPending(CMMframe *frame) {
  // CountPendingFrames adds up the nodes that still carry this mark. AttachImage clears it for
  // each frame it takes before asking for that sum, or the frame would enter the progress total
  // twice.
  if (CMMimageNode *node = frameNode(frame))
    if (node->IsReadPending()) node->SetReadPending(false);
}

// The first own window's flags of a frame (0 without one).
int32_t ownWindowFlag(CMMframe *frame) {
  CMMframeWindow *w = frame ? frame->GetStoredWindow() : nullptr;
  return w ? w->m_flag : 0;
}

}  // namespace

// --- seams ---------------------------------------------------------------------------------

BOOL CQyWinView::IsSeriesLoading() {
  // Without an image list the series counts as loaded, which makes PrioritizePageReads return at
  // once.
  CQyOriginalImage *images = GetImageList();
  return images && images->HasOpenFiles();
}

void CQyWinView::RaisePageReads(CMMircList *tiles) { MMraiseTileReads(GetImageList(), tiles); }

void CQyWinView::MatchSession(CMMimage *images, CMMdisplaySession *session) {
  // Images of another class leave the session with the values it was constructed with.
  if (auto *original = dynamic_cast<CQyOriginalImage *>(images))
    original->MatchDisplaySession(session);
}

SIZE CQyWinView::GetFitLimit() {
  CWnd *main = AfxGetMainWnd();
  CWnd *frame = GetParentFrame();
  // With no main window or frame the limit is 0 by 0, and QyFitClientSize receives that as it
  // stands.
  if (!main || !frame) return SIZE{0, 0};
  CRect client;
  main->GetClientRect(&client);
  CRect outer, own;
  frame->GetWindowRect(&outer);
  GetClientRect(&own);
  // The main window's client less what the child frame adds around the view. With a main client of
  // 1600 x 1200, a frame of 816 x 639 and a view of 800 x 600, the borders take 16 and 39, which
  // leaves 1584 x 1161.
  return SIZE{client.Width() - (outer.Width() - own.Width()),
              client.Height() - (outer.Height() - own.Height())};
}

int32_t CQyWinView::CountPendingFrames(CMMimage *images) {
  auto *original = dynamic_cast<CQyOriginalImage *>(images);
  SLnode *series = original ? original->GetSeriesNode() : nullptr;
  if (!series) return 0;
  int32_t frames = 0;
  for (SLnode *child = series->FindFirstChildOfType(CMMimageNode::kNodeKind); child;
       child = child->FindNextSiblingOfType(CMMimageNode::kNodeKind)) {
    auto *node = dynamic_cast<CMMimageNode *>(child);
    // A node whose frame count is not known yet still counts as one: pending nodes reporting 0, 1
    // and 20 frames add up to 22.
    if (node && node->IsReadPending()) frames += std::max(node->GetFrameCount(), 1);
  }
  return frames;
}

// --- session rules -------------------------------------------------------------------------

QyPlaneCodes CQyWinView::GetPlaneCodes(int32_t plane) const {
  QyPlaneCodes codes;
  // Zero codes stand for no wish of the session, and the orientation and grid key rules receive
  // them like any other codes.
  if (!m_pDisplaySession) return codes;
  CMMdisplaySession::Orientation o;
  switch (plane) {
    case MM_AXIS_AXIAL:
      o = m_pDisplaySession->GetTransaxialOrientation();
      break;
    case MM_AXIS_SAGITTAL:
      o = m_pDisplaySession->GetSagittalOrientation();
      break;
    case MM_AXIS_CORONAL:
      o = m_pDisplaySession->GetCoronalOrientation();
      break;
    default:
      return codes;
  }
  // The session stores the triple as vertical, horizontal, layout. GetTileOrientation uses the
  // first two and GetGridLayoutForFrame the third.
  codes.vertical = o.code[0];
  codes.horizontal = o.code[1];
  codes.layout = o.code[2];
  return codes;
}

int32_t CQyWinView::GetTileOrientation(CMMframe *frame) {
  CMMimageOrientation *orientation = frame ? frame->GetOrientation() : nullptr;
  if (!orientation) return 0;
  int32_t horizontal = 0, vertical = 0;
  // GetAxisCodes fills horizontal first, while QyTileOrientation below takes vertical first. Both
  // are plain integers, so the compiler would not notice a swap.
  const int32_t plane = orientation->GetAxisCodes(&horizontal, &vertical);
  const QyPlaneCodes wanted = GetPlaneCodes(plane);
  return QyTileOrientation(plane, vertical, horizontal, wanted.vertical, wanted.horizontal);
}

void CQyWinView::GetGridLayoutForFrame(CMMframe *frame, int32_t *columnKey, int32_t *rowKey) {
  const int32_t axis = frame ? frame->GetMainAxis() : 0;
  // A null frame has axis 0, for which GetPlaneCodes gives zeros. The key then rests on those
  // zeros and an unsorted connection.
  const int32_t key = QyGridRowKey(axis, GetPlaneCodes(axis).layout, connectionIsSorted(frame));
  // The column key is -1 whatever the frame; only the row key varies. Either pointer may be null
  // when the caller does not want that value.
  if (columnKey) *columnKey = -1;
  if (rowKey) *rowKey = key;
}

void CQyWinView::ApplySessionLayout(int32_t options) {
  if (!m_pDisplaySession) return;
  int32_t columns = 1, rows = 1;
  m_pDisplaySession->GetLayout(&columns, &rows);
  SetLayoutCounts(columns, rows);
  // A caller that passes non-zero options keeps the session from starting the light-box
  // distribution during its attachment.
  if (m_pDisplaySession->GetCloneSynchro() && options == 0) OnLightBox();
  const int32_t mode = m_pDisplaySession->GetWLmode();
  // Mode 1 links the grid and every other mode unlinks it. Mode 0 also leaves the relink mark set
  // below, so mode 0 ends unlinked with a relink pending, and a mode such as 2 ends merely
  // unlinked.
  if (CMMmosaicGrid *grid = GetGrid()) grid->SetLinked(mode == kWlModeLinked, nullptr);
  m_mosaicState |= StateLayoutChanged;
  if (mode == kWlModeRelink) m_qyFlags |= FlagRelinkPending;
}

// --- attachment ----------------------------------------------------------------------------

int32_t CQyWinView::AttachSeries(CQyOriginalImage *images, POSITION start, int32_t options) {
  return AttachImage(images, start, options);
}

CIrc *CQyWinView::makeFirstTile(CMMframe *frame, CMMimage *images, int32_t options) {
  CMMmosaicGrid *grid = GetGrid();
  if (!grid || !frame) return nullptr;
  clearPending(frame);
  CIrc *tile = new (std::nothrow) CIrc(frame);
  if (!tile) return nullptr;
  tile->GetTextInfoHolder();
  tile->EnsureDisplaySettings();
  tile->GetGeometry();
  if (MMframeIsGreyscale(frame)) tile->InitLuts();
  if (images) tile->SetLutOption(images->GetSameLut());
  // The session is matched once per view. A later first tile, made after the grid was emptied,
  // reuses it and does not run the layout rules again.
  if (!m_pDisplaySession) {
    m_pDisplaySession = new (std::nothrow) CMMdisplaySession;
    if (m_pDisplaySession) {
      MatchSession(images, m_pDisplaySession);
      ApplySessionLayout(options);
    }
  }
  int32_t columnKey = -1, rowKey = 0, changed = 0;
  // Has to follow the matching above: both the row key and the tile's orientation are read from
  // the session's plane codes, which are zeros while there is no session.
  GetGridLayoutForFrame(frame, &columnKey, &rowKey);
  grid->SetLayout(columnKey, rowKey, &changed);
  tile->SetOrientation(GetTileOrientation(frame));
  grid->AddTile(tile, nullptr, nullptr, nullptr, nullptr);
  // The grid holds the tile from here on. The local pointer is not used again; the result is asked
  // of the grid, so a tile the grid did not take is not returned through a stale pointer.
  tile->Release();
  RecalcLayout(clientSize());
  return grid->GetFirstTile();
}

int32_t CQyWinView::AttachImage(CMMimage *images, POSITION start, int32_t options) {
  // The result is 1 on the early exits too, so callers cannot tell from it whether tiles were
  // added.
  if (!images) return 1;
  if (!GetGrid() && !CreateGrid()) return 1;
  CMMmosaicGrid *grid = GetGrid();
  // The first attachment that brings frames: its first frame sets the rules.
  const bool first = grid->GetTileCount() == 0;
  // start names the last image already handled and is itself skipped: with start on the third
  // image, the first tile added is for the fourth. Null begins at the head.
  POSITION pos = start;
  if (pos)
    images->GetNext(pos);
  else
    pos = images->GetHeadPosition();
  int32_t counted = 0;
  // In a grid that already has tiles, its first tile is the model the new ones are cloned from;
  // the session is not matched again.
  CIrc *reference = grid->GetFirstTile();
  if (first && pos) {
    reference = makeFirstTile(static_cast<CMMframe *>(images->GetNext(pos)), images, options);
    if (reference) ++counted;
  }
  // If the first tile could not be made there is nothing to clone, so the remaining frames are
  // left alone.
  while (pos && reference) {
    auto *frame = static_cast<CMMframe *>(images->GetNext(pos));
    if (!frame) continue;
    // Done before the duplicate check, so a frame that already has its tile also stops counting as
    // pending.
    clearPending(frame);
    CIrcCopyOptions tileOptions = copyOptions(grid);
    CMMframe *refFrame = reference->GetFrame();
    // Orientation belongs to the display settings and depends on the plane. A sagittal frame
    // cloned from a transaxial reference therefore gets settings of its own; otherwise turning it
    // would turn the reference as well.
    if (refFrame && frame->GetMainAxis() != refFrame->GetMainAxis())
      tileOptions.shareDisplaySettings = 0;
    // A frame the grid shows already keeps its one tile.
    if (findTileOfFrame(frame)) continue;
    CIrc *tile = reference->Clone(frame, 0, tileOptions);
    if (!tile) continue;
    if (!tileOptions.shareDisplaySettings) {
      tile->EnsureDisplaySettings();
      tile->SetOrientation(GetTileOrientation(frame));
    }
    grid->AddTile(tile, nullptr, nullptr, nullptr, nullptr);
    tile->Release();
    ++counted;
  }
  // Only the first attachment sets the cursor to the start; later ones leave the user's position
  // alone.
  if (first) grid->FindTile(0, 0);
  // Tiles added by this call plus frames still to come. Five new tiles and two pending nodes
  // reporting 0 and 10 frames give 5 + 1 + 10 = 16.
  const int32_t total = counted + CountPendingFrames(images);
  // A bar left from an earlier attachment is started again with the new total rather than
  // replaced.
  if (!m_pProgress) m_pProgress = new (std::nothrow) CMMprogressBar(this);
  if (m_pProgress) m_pProgress->Start(total);
  return 1;
}

CIrc *CQyWinView::findTileOfFrame(CMMframe *frame) {
  CMMmosaicGrid *grid = GetGrid();
  return grid ? grid->FindTileOfFrame(frame) : nullptr;
}

SIZE CQyWinView::clientSize() {
  CRect r;
  // Without a window the rectangle stays empty and the layout is computed for 0 x 0.
  if (m_hWnd) GetClientRect(&r);
  return SIZE{r.Width(), r.Height()};
}

void CQyWinView::LowerProgressTotal(int32_t frames) {
  if (m_pProgress) m_pProgress->ReduceTotal(frames);
}

// --- frame arrival ---------------------------------------------------------------------------

void CQyWinView::ApplySessionAsFirst(CIrc *tile) {
  if (!tile) return;
  tile->ApplyDisplaySession(m_pDisplaySession, nullptr, nullptr, nullptr, nullptr, 1);
  // With or without a presentation state: the LUT set decides the polarity
  // (a MONOCHROME1 image is shown inverted) and takes the session's
  // correction and pseudo colours. The other tiles share this LUT set.
  if (CMMlutSet *luts = tile->GetLutSet())
    luts->ApplyDisplaySession(m_pDisplaySession, tile->GetPresentationState(), tile->GetFrame());
  // The view draws the text information the tile took from the session;
  // without one, the "Default" configuration (made from the built-in
  // blocks when no file offers it). A session that names none shows none.
  if (!m_pDisplaySession || m_pDisplaySession->GetImInformation() != MMloadText(kMMstrNoTextInfo)) {
    MMtextInfoRequest request;
    // Read after the session was applied to the tile above, because that step settles which
    // configuration the tile carries.
    request.pair = tile->GetTextInfoConfig();
    SelectTextInfoConfig(request);
  }
}

void CQyWinView::ApplySessionToTile(CIrc *tile, CIrc *reference) {
  CMMmosaicGrid *grid = GetGrid();
  if (!tile || !grid) return;
  CMMframe *frame = tile->GetFrame();
  const bool grey = MMframeIsGreyscale(frame);
  auto withoutReference = [&] {
    tile->ApplyDisplaySession(m_pDisplaySession, nullptr, nullptr, nullptr, nullptr, 1);
  };
  // Only grey tiles in an unlinked grid are compared with the reference's window. Colour tiles and
  // tiles of a linked grid go on to the shorter path below, which deals with the presentation
  // state alone.
  if (!grid->IsLinked() && grey) {
    // Once the window was changed, the session must not bring its own back: the tile takes the
    // session's other settings and then the reference's current window.
    if (m_bWindowLevelChanged) {
      withoutReference();
      if (reference) tile->SetWindowLevel(reference->GetWindowLevel(), nullptr, 1);
      return;
    }
    CMMwindowLevel *seriesWindow = nullptr;
    // The starting values matter if the call leaves them untouched: shared at 0 links the grid,
    // while stateShared at 1 keeps the tiles dependent.
    int32_t shared = 0, stateShared = 1;
    (void)ownWindowFlag(frame);
    tile->ApplyDisplaySession(m_pDisplaySession, reference, seriesWindow, &shared, &stateShared, 1);
    // One tile that cannot share the window switches the whole grid. From then on IsLinked is
    // true, so later grey tiles skip this branch and new clones get windows of their own.
    if (!shared) {
      grid->SetLinked(TRUE, nullptr);
      m_mosaicState |= StateLayoutChanged;
    }
    // The first tile whose state differs makes the grid independent. It was just set up after the
    // reference, so the session is applied once more without it. Only ReloadDisplaySession, in
    // this code, takes independence back.
    if (!stateShared && !grid->IsIndependent()) {
      grid->SetIndependent(TRUE, tile->GetGeometry());
      withoutReference();
    }
    return;
  }
  if (grid->IsIndependent()) {
    withoutReference();
    return;
  }
  int32_t stateShared = 1;
  tile->ApplyDisplaySession(m_pDisplaySession, reference, nullptr, nullptr, &stateShared, 1);
  if (!stateShared && !grid->IsIndependent()) {
    grid->SetIndependent(TRUE, tile->GetGeometry());
    withoutReference();
  }
}

int32_t CQyWinView::OnFrameArrived(CMMframe *frame, bool counted) {
  CMMmosaicGrid *grid = GetGrid();
  if (!grid || !frame) return 1;
  CIrc *tile = findTileOfFrame(frame);
  if (!tile) {
    // The reference tile is unset until the first frame arrives here, even when AttachSeries has
    // already filled the grid; the grid's first tile serves as the model until then.
    CIrc *templ = m_pReferenceTile ? m_pReferenceTile : grid->GetFirstTile();
    // A frame into an empty grid starts it as an attachment would.
    if (!templ) tile = makeFirstTile(frame, dynamic_cast<CMMimage *>(frame->GetOwner()), 0);
    if (templ) {
      CIrcCopyOptions options = copyOptions(grid);
      if (CIrc *clone = templ->Clone(frame, 0, options)) {
        // Taken, the clone is the frame's one tile: no search for it.
        POSITION column = nullptr, position = nullptr;
        grid->AddTile(clone, &column, &position, nullptr, nullptr);
        tile = position ? clone : findTileOfFrame(frame);
        clone->Release();
      }
    }
  }
  if (m_pProgress) {
    // Counts the arrival even when no tile could be made for the frame, so the bar can still reach
    // its total.
    m_pProgress->Step();
    NotifyLoadingStep();
  }
  bool firstShown = false;
  if (tile) {
    // The first frame to arrive supplies the reference, whichever place its tile has in the grid.
    // Later tiles are set up after it, so it gets the session's rules in full.
    if (!m_pReferenceTile) {
      firstShown = true;
      ApplySessionAsFirst(tile);
      // The view keeps this tile beyond the call and needs a reference of its own.
      tile->AddRef();
      m_pReferenceTile = tile;
      // In a tile mode the window keeps its size and the tiles adapt to it; otherwise the window
      // is sized to the image.
      if (MMhasTileMode(0))
        RecalcLayout(clientSize());
      else
        FitFrameToImage();
    } else {
      ApplySessionToTile(tile, m_pReferenceTile);
    }
    if (MMframeIsGreyscale(frame) && tile->GetWindowLevel()) {
      tile->InitLuts();
      CMMwindowLevel *w = tile->GetWindowLevel();
      // The tile is about to be handed the very object it holds. The extra reference keeps it
      // alive should the tile let go of the old window before taking the new one.
      w->AddRef();
      tile->SetWindowLevel(w, nullptr, 1);
      w->Release();
      if (m_pDisplaySession) m_pDisplaySession->GetPrescale();
      // A full-range window follows the pixel values, which may only be known now. If it moved in
      // an unlinked grid, the mark set here makes ApplySessionToTile give later grey tiles the
      // reference's window instead of comparing them.
      if (w->GetType() == CMMwindowLevel::TypeFullRange && w->RefreshFullRange() &&
          !grid->IsLinked()) {
        Redraw(1);
        m_bWindowLevelChanged = TRUE;
      }
      // The reference tile is certain to exist here, since the branch above has just set it if it
      // was missing.
      FitImageToRect(tile, m_pReferenceTile->GetRect(), FALSE);
    }
  }
  CMMdispMode *mode = GetDisplayMode();
  // While a display mode is active the shown position is left alone, so an arriving frame does not
  // pull the tiles away under the user's action.
  if (!mode || !mode->IsActive()) showFromPosition();
  if (tile) ApplyPresentationGraphics(tile);
  if (!counted) {
    // Only the arriving frame's tile is new to the layout.
    if (RecalcLayoutAfterAdding(clientSize(), tile) && m_hWnd) Invalidate(FALSE);
    UpdateDisplay(0);
    m_mosaicState |= StateShownFrame;
  }
  // The first image is painted now: the read notices of the frames behind
  // it would otherwise all be handled before the window's paint. The whole
  // main window is painted with it in one pass: the study list hidden and
  // the child frame's menu change left it to erase and paint again, which
  // would otherwise come after this image (read notices between its
  // windows' paints) and show blank windows over it for tens of ms.
  if (firstShown && m_hWnd) {
    BAtraceTime("view first frame");
    CWnd *top = GetTopLevelFrame();
    if (top && top->GetSafeHwnd())
      top->UpdateWindow();
    else
      UpdateWindow();
  }
  return 1;
}

void CQyWinView::showFromPosition() {
  CMMmosaicGrid *grid = GetGrid();
  if (!grid) return;
  // Until the display position was changed, arriving frames keep the view at the first image;
  // afterwards the grid's cursor decides.
  if (m_bDisplayFrameChanged) {
    POSITION c, t;
    grid->GetCursor(&c, &t, nullptr, nullptr);
    ShowImagesFrom(c, t, FALSE);
  } else {
    ShowImagesAt(0, 0, FALSE);
  }
}

// --- fitting ---------------------------------------------------------------------------------

int32_t CQyWinView::FitFrameToImage() {
  CIrc *reference = m_pReferenceTile;
  CDIBlayout *layout = GetLayout();
  if (!reference || !layout || !layout->GetLayoutPattern()) return 0;
  const SIZE limit = GetFitLimit();
  const int32_t columns = layout->GetLayoutPattern()->GetColumns();
  const int32_t rows = layout->GetLayoutPattern()->GetRows();
  const SIZE image{reference->GetScaledWidth(), reference->GetScaledHeight()};
  const SIZE native{reference->GetImageWidth(), reference->GetImageHeight()};
  const QyFitSize fit = QyFitClientSize(columns, rows, image, native, limit);
  // The zoom has to be reset before the layout below is computed, because the fitted size assumes
  // it.
  if (fit.zoomOne) reference->SetZoom(1.0f);
  if (CWnd *frame = GetParentFrame(); frame && frame->m_hWnd && m_hWnd) {
    CRect outer, own;
    frame->GetWindowRect(&outer);
    GetClientRect(&own);
    // GetWindowRect gives screen coordinates, while SetWindowPos expects a child window's position
    // relative to its parent. Without the conversion the frame would jump.
    if (CWnd *parent = frame->GetParent()) parent->ScreenToClient(&outer);
    // The top left corner stays and only the size changes. A fit of 1024 x 768 in a frame of 816 x
    // 639 around a view of 800 x 600 gives 1040 x 807.
    frame->SetWindowPos(nullptr, outer.left, outer.top, fit.size.cx + outer.Width() - own.Width(),
                        fit.size.cy + outer.Height() - own.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Also runs without a window, so the tiles are laid out for the fitted size either way.
  return RecalcLayout(fit.size);
}

// --- page priority ---------------------------------------------------------------------------

std::vector<QyPagePosition> CQyWinView::GetPagePriorityPositions() {
  CMMmosaicGrid *grid = GetGrid();
  CDIBlayout *layout = GetLayout();
  if (!grid || !layout) return {};
  QyPagePosition current;
  grid->GetCursor(nullptr, nullptr, &current.column, &current.row);
  // A grid without a valid cursor falls back to the default position instead of passing negative
  // indices on.
  if (current.column < 0 || current.row < 0) current = QyPagePosition{};
  return QyPagePriorityPositions(current, layout->GetTileCount(), kQyMaxPriorityPages,
                                 [this, grid](int32_t delta, QyPagePosition *p) {
                                   // LoopStop keeps the step from wrapping round at the ends of
                                   // the series; a result of 0 tells the rule that there is no
                                   // page in that direction.
                                   return StepImagePosition(grid, delta, LoopStop, &p->column,
                                                            &p->row) != 0;
                                 });
}

void CQyWinView::PrioritizePageReads(int32_t) {
  if (!IsSeriesLoading()) return;
  CMMmosaicGrid *grid = GetGrid();
  CDIBlayout *layout = GetLayout();
  if (!grid || !layout) return;
  const int32_t count = layout->GetTileCount();
  const std::vector<QyPagePosition> positions = GetPagePriorityPositions();
  // The last raised goes first: the current page ends at the head.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    CMMircList *tiles = new (std::nothrow) CMMircList;
    if (!tiles) return;
    POSITION c, t;
    // FindTile moves the grid's cursor, and the cursor is how the positions are obtained on the
    // next line. That is why it has to be put back after the loop.
    grid->FindTile(it->column, it->row);
    grid->GetCursor(&c, &t, nullptr, nullptr);
    // t runs through one column's list and c stays fixed, so a last page with 3 images in a layout
    // of 4 tiles yields 3 tiles and ends there.
    for (int32_t k = 0; k < count && c && t; ++k) {
      CIrc *tile = grid->GetTileAt(c, t);
      if (tile) tiles->AddTailRef(tile);
      static_cast<CMMircList *>(grid->GetAt(c))->GetNext(t);
    }
    RaisePageReads(tiles);
    tiles->Release();
  }
  // The cursor back where the user left it.
  if (!positions.empty()) grid->FindTile(positions.front().column, positions.front().row);
}

// --- display session again -------------------------------------------------------------------

void CQyWinView::ReloadDisplaySession() {
  CMMmosaicGrid *grid = GetGrid();
  if (!grid || grid->GetTileCount() == 0) return;
  CMMwaitCursor wait;
  if (m_pDisplaySession) {
    int32_t columns = 1, rows = 1;
    m_pDisplaySession->GetLayout(&columns, &rows);
    SetLayout(columns, rows);
  }
  // The grid's first tile is the model for this pass, which need not be the tile held as the
  // reference since loading.
  CIrc *first = grid->GetFirstTile();
  if (first) {
    // Independence found while loading is dropped first, so that ApplySessionToTile judges each
    // tile afresh below.
    SetIndependentTiles(FALSE);
    int32_t columnKey = -1, rowKey = 0, changed = 0;
    GetGridLayoutForFrame(first->GetFrame(), &columnKey, &rowKey);
    grid->SetLayout(columnKey, rowKey, &changed);
    first->SetOrientation(GetTileOrientation(first->GetFrame()));
    // New keys can reorder the grid, so the images at the cursor may be different ones: they are
    // shown again and their reads moved forward.
    if (changed) {
      POSITION c, t;
      grid->GetCursor(&c, &t, nullptr, nullptr);
      ShowImagesFrom(c, t, FALSE);
      PrioritizePageReads(-1);
      Redraw(1);
    }
  }
  // Without a session the mode counts as 0, which here only marks a relink as pending and leaves
  // the grid's link as it is.
  const int32_t mode = m_pDisplaySession ? m_pDisplaySession->GetWLmode() : kWlModeRelink;
  if (mode == kWlModeRelink) {
    m_qyFlags |= FlagRelinkPending;
  } else if (mode == kWlModeLinked) {
    grid->SetLinked(TRUE, nullptr);
    m_mosaicState |= StateLayoutChanged;
  } else if (CIrc *current = GetCurrentTile(); current && current->GetWindowLevel()) {
    // Any other mode unlinks the grid and passes the current tile's window along as the common
    // one; without a current tile or window nothing changes.
    grid->SetLinked(FALSE, current->GetWindowLevel());
    m_mosaicState |= StateLayoutChanged;
  }
  if (first) {
    // The first tile has to be finished before the loop, because the others are compared with it
    // and fitted to its rectangle.
    ApplySessionAsFirst(first);
    FitImageToRect(first, first->GetRect(), FALSE);
    ApplyPresentationGraphics(first);
    POSITION c, t;
    grid->GetStartPosition(&c, &t);
    while (c) {
      CIrc *tile = grid->GetNextTile(&c, &t);
      if (!tile || tile == first) continue;
      ApplySessionToTile(tile, first);
      ApplyPresentationGraphics(tile);
      FitImageToRect(tile, first->GetRect(), FALSE);
    }
  }
  if (CDIBlayout *layout = GetLayout()) layout->InvalidateBackground();
  Redraw(1);
  UpdateDisplay(0);
  RecalcLayout(clientSize());
  if (m_hWnd) Invalidate(FALSE);
}

LRESULT CQyWinView::HandleViewSetInfo(int32_t code, void *object) {
  if (code == int32_t(kMMsetInfoPresentationState)) {
    CMMwaitCursor wait;
    // For this code the caller must pass a DCODpresentationState or null, as the cast checks
    // nothing.
    auto *state = static_cast<DCODpresentationState *>(object);
    CIrc *current = GetCurrentTile();
    CMMpresentationStateRef *record = current ? current->GetPresentationStateRef() : nullptr;
    // A null state on a tile without a record creates none; the loop below then changes no tile.
    if (current && !record && state) {
      record = new (std::nothrow) CMMpresentationStateRef(state);
      if (record) {
        current->SetPresentationStateRef(record);
        // record is still used below, which relies on the tile having taken its own reference.
        record->Release();
      }
    }
    // Tiles that share the record see the new state at once, but what they derived from the old
    // one stays until the loop renews it.
    if (record) record->SetState(state);
    CMMmosaicGrid *grid = GetGrid();
    CDIBlayout *layout = GetLayout();
    POSITION c = nullptr, t = nullptr;
    if (grid) grid->GetStartPosition(&c, &t);
    while (c) {
      // Every tile that shows the record's state (None included) takes it.
      CIrc *tile = grid->GetNextTile(&c, &t);
      // Compares the record objects, not the states: a tile with its own record is left alone even
      // if that record names the same state.
      if (!tile || !record || tile->GetPresentationStateRef() != record) continue;
      applyChosenState(tile);
      if (layout) {
        layout->InvalidateLayout();
        layout->InvalidateBackground();
      }
      // Comes after applyChosenState, because the graphics are placed by the displayed area, which
      // that step replaces.
      ApplyPresentationGraphics(tile);
      RecalcLayout(clientSize());
    }
    // The window changed with the state: shown, and told to linked views.
    if (record) CMMviewMosaic::OnViewSetInfo(WPARAM(kMMsetInfoWindowLevel), 0);
  }
  return CMMviewMosaic::OnViewSetInfo(WPARAM(code), reinterpret_cast<LPARAM>(object));
}
