// A tile's display context: the window it starts with, its LUT correction,
// inverse flag and pseudo-colour LUT from the display session, and the
// presentation state's displayed area, size mode, modality and VOI.
#include <cstdlib>
#include <new>
#include <string>

#include "dicom/DCODpresentationState.h"
#include "ui/MMpalette.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMlutTable.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/render/MMirc.h"
#include "viewer/render/MMlutCatalog.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/model/MMtexts.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/model/MMwlPresets.h"

namespace {

// Presentation size modes of a displayed area.
enum : int32_t { SizeScaleToFit = 1, SizeTrueSize = 2, SizeMagnify = 3 };
// "WLmode" that shares one window between the series' tiles.
constexpr int32_t kMMwlModeShared = 2;

// Answers whether two windows show the same thing. A null matches nothing, not even another null,
// and two full-range windows match whatever their limits; all other pairs are compared by upper
// and lower limit.
bool sameWindow(const CMMwindowLevel *a, const CMMwindowLevel *b) {
  if (!a || !b) return false;
  if (a->GetType() == CMMwindowLevel::TypeFullRange &&
      b->GetType() == CMMwindowLevel::TypeFullRange)
    return true;
  return a->GetWindowMax() == b->GetWindowMax() && a->GetWindowMin() == b->GetWindowMin();
}

}  // namespace

// The cast is checked at run time, so a null frame, or one whose class lacks the identity
// interface, gives null. Callers test the result before use.
CMMframeIdentity *MMgetFrameIdentity(CMMframe *frame) {
  return dynamic_cast<CMMframeIdentity *>(frame);
}

// Applies the state to the geometry and to the frame's modality LUT, and hands the resulting
// window out through window. The caller then owns one reference; on an early return it finds null
// there.
void CIrc::ApplyPresentationState(CMMwindowLevel **window) {
  if (window) *window = nullptr;
  DCODpresentationState *ps = GetPresentationState();
  CMMframeIdentity *id = MMgetFrameIdentity(m_frame);
  if (!ps || !id) return;
  const std::string uid = id->GetSopInstanceUid();
  const int32_t frameNumber = id->GetFrameNumber();

  DCODdisplayedArea *area = ps->GetDisplayedArea(uid.c_str(), frameNumber);
  setDisplayedArea(area);
  if (area) {
    // The aspect factors must be fresh before SetZoom below, which checks the zoom against image
    // sizes scaled by them.
    GetPixelAspect(m_areaAspectX, m_areaAspectY);
    if (GetGeometry()) {
      if (area->sizeMode == SizeScaleToFit) {
        m_geometry->m_zoomMode = MM_ZOOM_FIT;
      } else if (area->sizeMode == SizeTrueSize) {
        // True size is the ratio of image to screen spacing: row spacing 0.5 on screen pixels of
        // 0.25 gives zoom 2. A zero spacing or a refused zoom leaves the mode as it was.
        const double s = area->pixelSpacingRow, p = MMgetDisplayHost()->GetScreenPixelSizeY();
        if (s != 0 && p != 0 && SetZoom(float(s / p))) m_geometry->m_zoomMode = MM_ZOOM_FACTOR;
      } else if (area->sizeMode == SizeMagnify) {
        if (SetZoom(area->magnification)) m_geometry->m_zoomMode = MM_ZOOM_FACTOR;
      }
    }
  }

  if (ps->modality && m_frame) {
    const DCODmodalityTransform &m = *ps->modality;
    CMMmodalityLut *lut = nullptr;
    // A usable table wins over slope and intercept. If SetTable rejects it, there is no fallback
    // to the rescale: the frame keeps the modality LUT it had.
    if (m.lut && m.lut->entries && m.lut->entryCount > 0) {
      lut = new (std::nothrow) CMMmodalityLut;
      if (lut && !lut->SetTable(m.lut->entryCount, m.lut->firstValue, m.lut->entries,
                                m_frame->GetStoredMin(), m_frame->GetStoredMax(),
                                m_frame->GetPixelRepresentation() ? 's' : 'S')) {
        lut->Release();
        lut = nullptr;
      }
    } else if (m.slope != 0) {
      lut = new (std::nothrow) CMMmodalityLut;
      if (lut) lut->SetRescale(m.slope, m.intercept);
    }
    if (lut) {
      lut->MarkChanged();
      m_frame->SetModalityLut(lut);
      lut->Release();
    }
  }

  CMMwindowLevel *state = new (std::nothrow) CMMwindowLevel;
  if (!state) return;
  // Full range is the starting point, so a state without a VOI entry for this image still yields a
  // window.
  state->SetType(CMMwindowLevel::TypeFullRange);
  if (m_frame) state->SetDataRange(float(m_frame->GetMinValue()), float(m_frame->GetMaxValue()));
  if (DCODvoiWindow *voi = ps->GetVoiWindow(uid.c_str(), frameNumber)) {
    if (voi->HasWindow()) {
      state->SetCenterWidth(voi->width, voi->center);
      state->SetType(CMMwindowLevel::TypeImage);
    } else if (voi->lut && voi->lut->entries) {
      state->SetVoiLut(voi->lut->entryCount, voi->lut->firstValue, voi->lut->bitsPerEntry,
                       voi->lut->entries);
    }
  }
  if (window)
    *window = state;
  else
    state->Release();
}

// Sets the tile up from the session, optionally following a reference tile. windowShared and
// stateShared report whether the tile ended up with the reference's window and with its state and
// displayed area.
void CIrc::ApplyDisplaySession(CMMdisplaySessionValues *session, CIrc *reference,
                               CMMwindowLevel *seriesWindow, int32_t *windowShared,
                               int32_t *stateShared, int32_t applyTextInfo) {
  const bool grey = MMframeIsGreyscale(m_frame);
  CMMwindowLevel *r = nullptr;
  if (grey && windowShared) {
    *windowShared = 0;
    // The reference's window is a candidate for sharing only when the caller passes windowShared;
    // otherwise r stays null and the tile gets its own window.
    if (reference) r = reference->m_window;
  }
  if (stateShared) *stateShared = 1;
  if (!session) return;
  if (applyTextInfo) SelectTextInfoConfig(session->GetImInformation());

  if (grey && session->GetInterpolation() >= 0 && GetGeometry()) {
    const uint8_t byte = uint8_t(session->GetInterpolation());
    // A negative session value keeps the current interpolation, and comparing first avoids marking
    // the tile modified when nothing changes.
    if (byte != m_geometry->m_interpolation) {
      m_geometry->m_interpolation = byte;
      SetModified(1);
    }
  }
  if (session->GetIgnoreOverlays()) m_flags |= FlagHideOverlays;

  CMMwindowLevel *psWindow = nullptr;
  if (!session->GetIgnorePState() && m_frame && m_frame->GetPresentationState()) {
    DCODpresentationState *state = m_frame->GetPresentationState();
    CMMpresentationStateRef *record = nullptr;
    CMMpresentationStateRef *theirs = reference ? reference->m_stateRef : nullptr;
    if (theirs && theirs->GetState() == state) {
      record = theirs;
      // This balances the Release below, which also drops the creator's reference in the other
      // branch.
      record->AddRef();
    } else {
      if (theirs && stateShared) *stateShared = 0;
      record = new (std::nothrow) CMMpresentationStateRef(state);
    }
    if (record) {
      SetPresentationStateRef(record);
      record->Release();
      ApplyPresentationState(&psWindow);
      // The same state can give two tiles different displayed areas, as the lookup goes by
      // instance UID and frame number. Sharing is therefore withdrawn when the areas differ.
      if (stateShared && *stateShared && reference && reference->m_area &&
          (!m_area || !reference->m_area->IsEqual(*m_area)))
        *stateShared = 0;
    }
  }
  // Colour frames take the state's geometry but no window, so the one handed out has to be
  // released here.
  if (!grey) {
    if (psWindow) psWindow->Release();
    return;
  }

  // The window comes from the first source that has one: presentation state, the frame's first
  // preset or the preset named by the session, then full range.
  CMMwindowLevel *w = psWindow;
  bool stored = false;
  if (!w && session->GetPrescale() == MMloadText(kMMstrDefaultPreset)) {
    CMMwlPresetList *presets = m_frame->GetWindowPresets();
    if (presets && presets->GetCount() > 0 && presets->GetAt(0)) {
      w = presets->GetAt(0)->Create(CMMwindowLevel::CopyDataRange);
      stored = w != nullptr;
    }
  } else if (!w && !session->GetPrescale().empty()) {
    // The presets of the frame's modality ("All" without image record).
    CMMframeIdentity *id = MMgetFrameIdentity(m_frame);
    const std::string modality = id ? id->GetModality() : std::string();
    CMMwlPresetList list{modality.empty() ? std::string(kMMallConfig) : modality};
    list.Build();
    list.AddDefaultPresetsUnlessAll();
    if (CMMwindowLevel *p = list.FindByName(session->GetPrescale()))
      w = p->Create(CMMwindowLevel::CopyDataRange);
  }
  if (!w) {
    w = new (std::nothrow) CMMwindowLevel;
    if (!w) return;
    w->SetType(CMMwindowLevel::TypeFullRange);
  }

  if (r) {
    // Sharing is the default unless the window came from the state or the frame's own preset.
    // Those must equal the reference's window, or shared mode must be on. A frame preset equal to
    // seriesWindow also shares: with both at 0..400 and the reference at 100..200, the tile takes
    // 100..200.
    const bool share = (!stored && !psWindow) || sameWindow(w, r) ||
                       (stored && seriesWindow && sameWindow(w, seriesWindow)) ||
                       session->GetWLmode() == kMMwlModeShared;
    if (share) {
      w->Release();
      w = r;
      w->AddRef();
      if (windowShared) *windowShared = 1;
    }
  }
  SetWindowLevel(w, nullptr, 1);
  w->Release();
}

void CMMlutSet::ApplyDisplaySession(CMMdisplaySessionValues *session, DCODpresentationState *state,
                                    CMMframe *frame) {
  if (!session) return;
  CMMlutCorrection *correction = nullptr;
  // With a presentation state the session's named correction is ignored and a plain one is used.
  // An unknown name ends the same way.
  if (!state) {
    CMMlutCorrectionList list;
    MMgetLutCorrectionConfigs(list);
    for (int i = 0; i < list.GetCount() && !correction; ++i)
      if (CMMlutCorrection *c = list.GetAt(i); c && c->GetName() == session->GetLutCorrection())
        correction = c->Clone();
  }
  if (!correction) correction = new (std::nothrow) CMMlutCorrection;
  if (!correction) return;

  bool inverse = session->GetInverseVideo() != 0;
  // The two inversions cancel: a MONOCHROME1 frame in a session with inverse video is shown
  // uninverted.
  if (frame && frame->GetPhotometric() == MM_PHOTOMETRIC_MONOCHROME1) inverse = !inverse;
  // The state's presentation LUT replaces the inversion worked out above instead of combining with
  // it; a custom table also clears the flag.
  if (state) {
    DCODpresentationLut *p = state->presentationLut;
    if (p && p->lut && p->lut->entries && p->lut->entryCount > 0) {
      correction->SetCustomLut(p->lut->entryCount, p->lut->entries);
      correction->SetName(p->lut->explanation ? p->lut->explanation : "");
      inverse = false;
    } else {
      inverse = p && p->inverse;
    }
  } else if (CMMframeIdentity *id = MMgetFrameIdentity(frame)) {
    int32_t count = 0, first = 0;
    uint16_t *table = nullptr;
    if (id->GetOwnLut(&count, &first, &table) && count > 0 &&
        correction->SetCustomLut(count, table)) {
      correction->SetName(MMloadText(kMMstrImageLut));
      inverse = false;
    }
    // The table is freed whether or not it was used; free accepts the null left when there was
    // none.
    std::free(table);
  }
  correction->SetInverse(inverse);
  SetCorrection(correction);

  // Index 0 stands for no catalogue LUT, so positions are stored plus one: a name found at
  // position 2 gives index 3.
  SetLutIndex(0);
  const bool colours = !MMisPaletteDevice() || MMdisplayPaletteLayout.colorCount > 0;
  const std::string name = session->GetLutName();
  for (int i = 0; colours && !name.empty() && i < MMlutCatalog.GetCount(); ++i)
    if (MMlutCatalog.GetName(i) == name) {
      SetLutIndex(i + 1);
      break;
    }
  FillDisplayLut();
}
