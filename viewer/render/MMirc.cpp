/*
 * Holds one image tile's state and the lists that order such tiles. A tile ties a frame to
 * reference-counted parts (settings, geometry, lookup tables, window/level, text information,
 * presentation state) that several tiles may share, so a change to a shared part shows in each of
 * them; CopyFrom decides part by part whether to share or duplicate. For greyscale frames InitLuts
 * prepares the tables: CMMwlLutCache turns stored values into 8-bit levels, and CMMlutSet's
 * display table turns levels into palette indices or colours. Setters raise the modified flag or
 * the window's change count, which the cache compares before it reuses a table. Lists hold one
 * reference per entry and may contain null entries.
 */
#include "viewer/render/MMirc.h"

#include "viewer/render/MMlocalizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dicom/DCODpresentationState.h"
#include "gp/GPkernel.h"
#include "gp/GPobject.h"
#include "graphics/GRmanager.h"
#include "ui/MMpalette.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMlutTable.h"
#include "viewer/model/MMnodeLinks.h"
#include "viewer/render/MMlutCatalog.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/render/MMpaletteCache.h"
#include "viewer/model/MMtexts.h"
#include "viewer/model/MMwindowLevel.h"

IMPLEMENT_DYNCREATE(CIrc, CObject)

namespace {

// Serials of window/level LUT contents, unique in the process.
uint64_t nextSerial() {
  // The first serial handed out is 1. A number is never reused, so two tables with the same serial
  // have the same contents.
  static uint64_t last = 0;
  return ++last;
}

// Takes a reference on next and releases what slot held.
template <class T>
void replaceRef(T *&slot, T *next) {
  // The new object gets its reference before the old one loses its own, so releasing the old one
  // cannot take the new one with it.
  if (slot == next) return;
  if (next) next->AddRef();
  if (slot) slot->Release();
  slot = next;
}

template <class T>
void dropRef(T *&slot) {
  // The slot is left null, so dropping it twice does no harm.
  if (slot) slot->Release();
  slot = nullptr;
}

int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The window/level LUT length that covers n stored values.
int32_t wlLutLengthFor(int64_t n) {
  // The limits are inclusive: exactly kMMwlLutSmall values still fit the small table, and one more
  // moves up to the medium one.
  if (n <= kMMwlLutSmall) return kMMwlLutSmall;
  if (n > kMMwlLutMedium) return kMMwlLutLarge;
  return kMMwlLutMedium;
}

}  // namespace

// Results beyond the 32-bit range are held at INT32_MIN or INT32_MAX instead of wrapping.
int32_t MMtrunc(double v) { return clamp32(GPtruncToInt64(v)); }
// Adds a half before truncating, so 2.5 becomes 3.0 and yields 3.
int32_t MMrnd(double v) { return clamp32(GPtruncToInt64(v + 0.5)); }

// Both conditions must hold: the photometric value lies outside the palette and colour range, and
// the elements are of a C or S type. InitLuts builds tables only for frames that pass.
bool MMframeIsGreyscale(CMMframe *frame) {
  if (!frame) return false;
  const int32_t p = frame->GetPhotometric();
  if (p >= MM_PHOTOMETRIC_PALETTE && p <= MM_PHOTOMETRIC_LAST_COLOUR) return false;
  const char t = frame->GetElementType();
  return t == 'C' || t == 'c' || t == 'S' || t == 's';
}

// ---- shared parts ------------------------------------------------------------

CMMdisplaySettings::~CMMdisplaySettings() {
  // Goes through the setter instead of just dropping the reference, so that the pixel buffers
  // retained for the source are released too.
  SetLocalizerSource(nullptr);
  SetLocalizerState(nullptr);
}

int32_t CMMdisplaySettings::Release() { return MMreleaseRef(this, m_refCount); }

namespace {

// The image node of the source tile's frame, whose pixels the inset needs.
MMimageNodeLink *sourceNode(CIrc *source) {
  // Null as soon as one link is missing, in which case no pixel buffers are retained or released.
  MMseriesFrameLink *frame = source ? MMgetSeriesFrameLink(source->GetFrame()) : nullptr;
  return frame ? MMgetImageNodeLink(frame->GetFrameNode()) : nullptr;
}

}  // namespace

void CMMdisplaySettings::SetLocalizerSource(CIrc *source) {
  if (source == m_localizerSource) return;
  // The scout's pixels stay while an inset may draw them, whatever the
  // scout's own series window does meanwhile; the new source's are kept
  // before the old one's go (both may be of one node).
  if (MMimageNodeLink *node = sourceNode(source)) node->RetainPixelBuffers();
  if (MMimageNodeLink *node = sourceNode(m_localizerSource)) node->ReleasePixelBuffers();
  // Last, because the old source must still exist while its node is looked up above.
  replaceRef(m_localizerSource, source);
}

void CMMdisplaySettings::SetLocalizerState(CMMlocalizerState *state) {
  replaceRef(m_localizerState, state);
}

int32_t CMMviewGeometry::Release() { return MMreleaseRef(this, m_refCount); }

// Copies the view values only; the reference count stays the target's own.
void CMMviewGeometry::CopyFrom(const CMMviewGeometry &o) {
  m_orientation = o.m_orientation;
  m_interpolation = o.m_interpolation;
  m_zoomMode = o.m_zoomMode;
  m_zoom = o.m_zoom;
  m_panX = o.m_panX;
  m_panY = o.m_panY;
  m_visible = o.m_visible;
}

CMMwlLutCache::~CMMwlLutCache() {
  forget();
  if (m_lut) GPfreeObject(m_lut);
}

int32_t CMMwlLutCache::Release() { return MMreleaseRef(this, m_refCount); }

// Drops what the table was built from but keeps the table's memory, so the next Build fills it
// again without allocating.
void CMMwlLutCache::forget() {
  dropRef(m_window);
  dropRef(m_correction);
  dropRef(m_modality);
  m_valid = false;
}

// The new table is complete before the old one is freed, so a failure leaves the cache usable. On
// success a pointer from an earlier Build is no longer valid, and the contents count as unbuilt
// until the next Build.
bool CMMwlLutCache::Allocate(int32_t length) {
  GPobject *lut = GPnewObject(GP_KIND_VECTOR, "LUT");
  if (!lut) return false;
  if (GPallocObject(lut, length, 0, 0, 1, 'C', 0.0) != 0 || !GPgetData(lut)) {
    GPfreeObject(lut);
    return false;
  }
  if (m_lut) GPfreeObject(m_lut);
  m_lut = lut;
  m_valid = false;
  m_serial = nextSerial();
  return true;
}

int32_t CMMwlLutCache::GetLength() const { return m_lut ? GPgetWidth(m_lut) : 0; }

// Returns the table that maps stored values, counted from minStored, to 8-bit levels, and fills it
// only when its inputs differ from those of the last build. The cache keeps ownership of the
// result; null means there is no window, no table or a failed build.
GPobject *CMMwlLutCache::Build(CMMwindowLevel *window, CMMlutCorrection *correction,
                               CMMmodalityLut *modality, int32_t minStored, int32_t maxStored,
                               bool share, double valueMin, double valueMax) {
  if (!window) return nullptr;
  const int32_t length = GetLength();
  const float oldMin = window->GetWindowMin(), oldMax = window->GetWindowMax();
  // Written as a negated comparison so that a NaN bound counts as degenerate as well.
  const bool degenerate = !(oldMax > oldMin);
  // Contents and change counts must both match; without a modality the table is rebuilt on each
  // call. With share, a table that starts lower also serves: one built from -1024 with 4096
  // entries ends at 3071, so a request for 0..3000 reuses it, while one reaching 3072 does not.
  if (MMrenderCachesOn() && m_valid && m_window && m_window->IsSame(window) &&
      window->GetChangeCount() == m_windowChanges &&
      (correction ? m_correction && m_correction->Equals(correction) : !m_correction) && modality &&
      m_modality && m_modality->IsSame(*modality) &&
      modality->GetChangeCount() == m_modalityChanges &&
      (share ? minStored >= m_minStored : minStored == m_minStored) &&
      int64_t(maxStored) < int64_t(m_minStored) + length &&
      (!degenerate || (valueMin == m_valueMin && valueMax == m_valueMax)))
    return m_lut;
  uint8_t *data = m_lut ? static_cast<uint8_t *>(GPgetData(m_lut)) : nullptr;
  if (!data || length <= 0) return nullptr;
  // A degenerate window shows the frame's value range, whatever the table's
  // length: the table's own ends would wash the picture out.
  if (degenerate) window->SetWindowRaw(float(valueMin), float(valueMax));
  const bool ok = window->Build8BitLut(data, length, minStored, modality, correction);
  // The window belongs to the caller and may be shared between tiles, so its own bounds return
  // whether or not the build succeeded.
  if (degenerate) window->SetWindowRaw(oldMin, oldMax);
  // Advanced before the result is checked, since a failed build may already have overwritten part
  // of the table.
  m_serial = nextSerial();
  if (!ok) {
    m_valid = false;
    return nullptr;
  }
  forget();
  // Window and correction are kept as copies: with a mere reference, a later edit would change the
  // remembered input as well and the comparison above would find no difference. The modality is
  // kept by reference together with its change count.
  CMMwindowLevel *copy = window->Create(CMMwindowLevel::CopyDataRange);
  CMMlutCorrection *corr = correction ? correction->Clone() : nullptr;
  m_window = copy;
  m_correction = corr;
  replaceRef(m_modality, modality);
  m_modalityChanges = modality ? modality->GetChangeCount() : 0;
  m_windowChanges = window->GetChangeCount();
  m_minStored = minStored;
  m_valueMin = valueMin;
  m_valueMax = valueMax;
  // If a copy could not be made, the table just built is still returned, but the next call builds
  // it again.
  m_valid = copy && (corr || !correction);
  return m_lut;
}

CMMlutSet::~CMMlutSet() {
  if (m_composed) GPfreeObject(m_composed);
  if (m_displayLut) GPfreeObject(m_displayLut);
  dropRef(m_correction);
  dropRef(m_cache);
}

int32_t CMMlutSet::Release() { return MMreleaseRef(this, m_refCount); }

bool CMMlutSet::CreateDisplayLut() {
  if (m_displayLut) GPfreeObject(m_displayLut);
  m_displayLut = GPnewObject(GP_KIND_VECTOR, "LUT_DISP");
  if (!m_displayLut) return false;
  // One byte per level for a palette index, or 32 bits for a colour, in line with the two depths
  // the layout's bitmap uses.
  const char type = MMisPaletteDevice() ? 'C' : 'L';
  if (GPallocObject(m_displayLut, kMMdisplayLevels, 0, 0, 1, type, 0.0) != 0 ||
      !GPgetData(m_displayLut)) {
    // After a failure the pointer is null, so FillDisplayLut tries to create the table again next
    // time.
    GPfreeObject(m_displayLut);
    m_displayLut = nullptr;
    return false;
  }
  return true;
}

bool CMMlutSet::FillDisplayLut() {
  if (!m_displayLut && !CreateDisplayLut()) return false;
  void *data = GPgetData(m_displayLut);
  if (GPgetElementType(m_displayLut) == 'C') {
    const MMpaletteLayout &l = MMdisplayPaletteLayout;
    const int32_t first = m_lutIndex ? l.colorStart : l.grayStart;
    const int32_t count = m_lutIndex ? l.colorCount : l.grayCount;
    uint8_t *out = static_cast<uint8_t *>(data);
    // Spreads the levels evenly over the reserved palette entries: with first 10 and count 64,
    // level 0 gives entry 10 and the top level gives 10 + 63 = 73.
    for (int32_t i = 0; i < kMMdisplayLevels; ++i)
      out[i] = uint8_t(MMtrunc(first + double(count - 1) * i / kMMtopDisplayLevel));
    return true;
  }
  CPalette *palette = MMgetLutPalette(m_lutIndex);
  if (!palette) return false;
  PALETTEENTRY entries[kMMdisplayLevels];
  // Fewer entries than levels counts as failure; otherwise the rest of the table would come from
  // uninitialised memory.
  if (palette->GetPaletteEntries(0, kMMdisplayLevels, entries) != UINT(kMMdisplayLevels))
    return false;
  uint32_t *out = static_cast<uint32_t *>(data);
  // Packs red into bits 16 to 23, green into 8 to 15 and blue into the lowest byte, as a 32-bit
  // DIB stores them: red 0x12, green 0x34, blue 0x56 gives 0x123456.
  for (int32_t i = 0; i < kMMdisplayLevels; ++i)
    out[i] =
        uint32_t(entries[i].peRed) << 16 | uint32_t(entries[i].peGreen) << 8 | entries[i].peBlue;
  return true;
}

// Takes over the caller's reference without adding one, unlike SetCache, after which the caller
// still has its own to release.
void CMMlutSet::SetCorrection(CMMlutCorrection *correction) {
  dropRef(m_correction);
  m_correction = correction;
}

// Makes the correction on first use, so null means only that the allocation failed.
CMMlutCorrection *CMMlutSet::GetCorrection() {
  if (!m_correction) m_correction = new (std::nothrow) CMMlutCorrection;
  return m_correction;
}

void CMMlutSet::SetCache(CMMwlLutCache *cache) { replaceRef(m_cache, cache); }

// The copy gets a table of the same length but not its contents, so it builds its own, and the two
// sets can then show different windows.
CMMlutSet *CMMlutSet::Copy() const {
  CMMlutSet *copy = new (std::nothrow) CMMlutSet;
  if (!copy) return nullptr;
  copy->m_lutIndex = m_lutIndex;
  copy->m_suvMode = m_suvMode;
  if (m_correction) copy->m_correction = m_correction->Clone();
  if (m_cache) {
    copy->m_cache = new (std::nothrow) CMMwlLutCache;
    if (copy->m_cache && m_cache->GetLength() > 0) copy->m_cache->Allocate(m_cache->GetLength());
  }
  // A part that the original has and the copy could not get makes the whole copy fail, so no
  // half-equipped set is handed out.
  if ((m_correction && !copy->m_correction) || (m_cache && !copy->m_cache)) {
    copy->Release();
    return nullptr;
  }
  copy->FillDisplayLut();
  return copy;
}

namespace {
// Null until the text information installs its functions; while it is null, holders accept no
// configuration and none is looked up.
const MMtileTextInfoCalls *g_textInfoCalls = nullptr;
}  // namespace

void MMsetTileTextInfoCalls(const MMtileTextInfoCalls *calls) { g_textInfoCalls = calls; }

// A pair can only have been made where the text information installed its
// calls; without them the holder holds none.
CMMtextInfoHolder::~CMMtextInfoHolder() { SetConfig(nullptr); }
int32_t CMMtextInfoHolder::Release() { return MMreleaseRef(this, m_refCount); }

// Without the installed functions the call does nothing, because the references could not be
// counted.
void CMMtextInfoHolder::SetConfig(CMMtextInfoConfigPair *config) {
  if (config == m_config || !g_textInfoCalls) return;
  if (config) g_textInfoCalls->addRef(config);
  if (m_config) g_textInfoCalls->release(m_config);
  m_config = config;
}

// Null only when the holder itself cannot be made; if copying the configuration fails, the caller
// gets a holder without one.
CMMtextInfoHolder *CMMtextInfoHolder::Copy() const {
  auto *h = new (std::nothrow) CMMtextInfoHolder;
  if (!h || !m_config || !g_textInfoCalls) return h;
  if (CMMtextInfoConfigPair *copy = g_textInfoCalls->copy(m_config)) {
    h->SetConfig(copy);
    // SetConfig took its own reference, so the one that came with the copy is given back.
    g_textInfoCalls->release(copy);
  }
  return h;
}

CMMpresentationStateRef::CMMpresentationStateRef(DCODpresentationState *state) { SetState(state); }
CMMpresentationStateRef::~CMMpresentationStateRef() { SetState(nullptr); }
int32_t CMMpresentationStateRef::Release() { return MMreleaseRef(this, m_refCount); }
void CMMpresentationStateRef::SetState(DCODpresentationState *state) {
  if (state == m_state) return;
  RefObjectAddRef(state);
  RefObjectRelease(m_state);
  m_state = state;
}

int32_t CMMircAttachment::Release() { return MMreleaseRef(this, m_refCount); }

// ---- the tile ----------------------------------------------------------------

namespace {
MMtileGoneHook g_tileGone = nullptr;
}  // namespace

void MMsetTileGoneHook(MMtileGoneHook hook) { g_tileGone = hook; }

// Setting a frame also raises the modified flag, so a tile made with a frame starts out modified.
CIrc::CIrc(CMMframe *frame) { SetFrame(frame); }

CIrc::~CIrc() {
  // The hook runs first, while the tile still has its frame and parts.
  if (g_tileGone) g_tileGone(this);
  if (m_frame) m_frame->Release();
  dropRef(m_graphics);
  dropRef(m_textInfo);
  dropRef(m_settings);
  dropRef(m_geometry);
  dropRef(m_lutSet);
  dropRef(m_window);
  dropRef(m_stateRef);
  setDisplayedArea(nullptr);
  dropRef(m_attachment);
  MMfreeMaskCache(m_masks);
}

int32_t CIrc::Release() { return MMreleaseRef(this, m_refCount); }

CIrc *CIrc::CreateForFrame(CMMframe *frame) { return new (std::nothrow) CIrc(frame); }

CMMtextInfoHolder *CIrc::GetTextInfoHolder() {
  if (!m_textInfo) m_textInfo = new (std::nothrow) CMMtextInfoHolder;
  return m_textInfo;
}

void CIrc::refreshPixelAspect() {
  if (!m_settings || !m_frame) return;
  // Without a displayed area the frame's own ratio decides.
  DCODdisplayedArea *area = m_area;
  m_area = nullptr;
  GetPixelAspect(m_settings->m_aspectX, m_settings->m_aspectY);
  // The pointer was only set aside for the call above, so the area's reference count did not
  // change and needs no correction.
  m_area = area;
}

// Refreshes the pixel aspect even when the settings already exist.
void CIrc::EnsureDisplaySettings() {
  if (!m_settings) m_settings = new (std::nothrow) CMMdisplaySettings;
  refreshPixelAspect();
}

CMMviewGeometry *CIrc::GetGeometry() {
  if (!m_geometry) m_geometry = new (std::nothrow) CMMviewGeometry;
  return m_geometry;
}

// Each part is made only if it is missing, so repeated calls are cheap and keep the user's window.
// Colour frames return 0 and get no lookup tables.
int32_t CIrc::InitLuts() {
  if (!m_frame || !MMframeIsGreyscale(m_frame)) return 0;
  if (!m_lutSet) m_lutSet = new (std::nothrow) CMMlutSet;
  if (!m_lutSet || !m_lutSet->GetCorrection()) return 0;
  if (!m_lutSet->GetCache()) {
    CMMwlLutCache *cache = new (std::nothrow) CMMwlLutCache;
    if (!cache) return 0;
    m_lutSet->SetCache(cache);
    // SetCache holds its own reference, so the one from creation is dropped.
    cache->Release();
  }
  // Runs on each call, not just the first, so a tile that has been given a frame with a wider
  // range gets a longer table.
  coverStoredRange();
  if (!m_window) {
    CMMwindowLevel *w = new (std::nothrow) CMMwindowLevel;
    if (!w) return 0;
    w->SetDataRange(float(m_frame->GetMinValue()), float(m_frame->GetMaxValue()));
    w->SetType(CMMwindowLevel::TypeFullRange);
    SetWindowLevel(w, nullptr, 1);
    w->Release();
  }
  return 1;
}

bool CIrc::coverStoredRange() {
  CMMwlLutCache *cache = m_lutSet ? m_lutSet->GetCache() : nullptr;
  if (!cache || !m_frame) return false;
  const int64_t n = int64_t(m_frame->GetStoredMax()) - m_frame->GetStoredMin() + 1;
  const int32_t length = cache->GetLength();
  if (length >= n && length > 0) return true;
  // Never shorter than before: a table grown for a wider frame stays.
  if (!cache->Allocate(std::max(wlLutLengthFor(n), length))) return false;
  if (m_window) m_window->MarkChanged();
  return true;
}

void CIrc::SetTextInfoHolder(CMMtextInfoHolder *holder) { replaceRef(m_textInfo, holder); }

// The settings' aspect is recomputed from this tile's frame, also when the settings are shared
// with other tiles.
void CIrc::SetDisplaySettings(CMMdisplaySettings *settings) {
  replaceRef(m_settings, settings);
  refreshPixelAspect();
}

void CIrc::SetGeometry(CMMviewGeometry *geometry) { replaceRef(m_geometry, geometry); }

void CIrc::SetLutSet(CMMlutSet *lutSet) { replaceRef(m_lutSet, lutSet); }

// An empty rectangle is ignored and the tile keeps its last usable one.
void CIrc::SetRect(const RECT &rect) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  m_rect = rect;
}

void CIrc::SetOrientation(int32_t state) {
  if (!m_settings) return;
  const int32_t old = m_settings->m_orientation.Get();
  m_settings->m_orientation.Set(state);
  // State 8 stands for a reset, not an orientation to keep. The comparison comes after it, so the
  // tile is marked modified only if the final value differs.
  if (state == 8) m_settings->m_orientation.Reset();
  if (m_settings->m_orientation.Get() != old) SetModified(1);
}

// Works like SetOrientation, but the value lives in the geometry, so it follows whoever shares the
// geometry and not the display settings.
void CIrc::SetFlipFlags(int32_t state) {
  if (!m_geometry) return;
  const int32_t old = m_geometry->m_orientation.Get();
  m_geometry->m_orientation.Set(state);
  if (state == 8) m_geometry->m_orientation.Reset();
  if (m_geometry->m_orientation.Get() != old) SetModified(1);
}

int32_t CIrc::Render(GPobject *destination, RECT &region, int32_t x, int32_t y, int32_t fast,
                     int32_t flags) {
  // The presence of a LUT set alone decides the path; InitLuts creates one only for greyscale
  // frames.
  if (m_lutSet) return RenderWithLut(destination, region, x, y, fast, flags);
  return RenderNoLut(destination, region, x, y, fast, flags);
}

CPalette *CIrc::GetPalette() { return MMgetLutPalette(GetLutIndex()); }

int32_t CIrc::GetLutIndex() {
  // The value for a tile without tables has bit 0x8000 set, which SetLutIndex refuses, so handing
  // it back changes nothing.
  if (!m_lutSet) return 0xFFFF;
  const int32_t index = m_lutSet->GetLutIndex();
  // Palette displays show one colour table at a time, so a tile in colour reports the catalogue's
  // current table instead of its own stored index.
  if (MMisPaletteDevice() && index) return MMlutCatalog.GetCurrent() + 1;
  return index;
}

int32_t CIrc::SetLutIndex(int32_t index) {
  if ((index & 0x8000) || !m_lutSet) return 0;
  const int32_t old = m_lutSet->GetLutIndex();
  if (old == index) return 1;
  m_lutSet->SetLutIndex(index);
  const bool palette = MMisPaletteDevice();
  if (palette && index) MMsetCurrentLut(index);
  // On a palette display the table holds positions within the grey or the colour entries, so going
  // from one colour table to another leaves it valid. Switching between grey and colour, or any
  // switch on a true-colour display, needs a refill.
  if (!(palette && old && index)) m_lutSet->FillDisplayLut();
  return 1;
}

int32_t CIrc::GetLutOption() const { return m_lutSet ? m_lutSet->m_suvMode : 0; }
void CIrc::SetLutOption(int32_t mode) {
  if (m_lutSet) m_lutSet->m_suvMode = mode;
}

CMMlutCorrection *CIrc::GetLutCorrection() {
  return m_lutSet ? m_lutSet->GetCorrection() : nullptr;
}

GPobject *CIrc::GetDisplayLut() const { return m_lutSet ? m_lutSet->GetDisplayLut() : nullptr; }

int32_t CIrc::GetInverseVideo() {
  CMMlutCorrection *c = GetLutCorrection();
  return c && c->GetInverse() ? 1 : 0;
}

// Returns 1 only when the setting really changes, so a repeated request neither marks the window
// changed nor the tile modified.
int32_t CIrc::SetInverseVideo(int32_t on) {
  CMMlutCorrection *c = GetLutCorrection();
  if (!c || c->GetInverse() == (on != 0)) return 0;
  c->SetInverse(on != 0);
  if (m_window) m_window->MarkChanged();
  SetModified(1);
  return 1;
}

// Grows only a table of medium length; others are left alone. The window is marked changed only
// when the longer table was really allocated.
void CIrc::ExtendLutTo16Bit() {
  CMMwlLutCache *cache = m_lutSet ? m_lutSet->GetCache() : nullptr;
  if (!cache || !m_frame || cache->GetLength() != kMMwlLutMedium) return;
  if (m_frame->GetStoredMax() < kMMwlLutMedium + 1) return;
  if (cache->Allocate(kMMwlLutLarge) && m_window) m_window->MarkChanged();
}

void CIrc::SetAttachment(CMMircAttachment *attachment) { replaceRef(m_attachment, attachment); }

// Null also when the frame's owner is not a CMMimage.
CMMimage *CIrc::GetImage() const {
  return m_frame ? dynamic_cast<CMMimage *>(m_frame->GetOwner()) : nullptr;
}

// Updates the pixel aspect but neither the table length nor the window's data range; InitLuts
// extends the table for the new frame.
void CIrc::SetFrame(CMMframe *frame) {
  if (frame == m_frame) return;
  if (frame) frame->AddRef();
  if (m_frame) m_frame->Release();
  m_frame = frame;
  refreshPixelAspect();
  SetModified(1);
}

// Without a geometry the getters answer with defaults: zoom 1, fit mode, no interpolation, no
// flips and an empty visible rectangle.
float CIrc::GetZoom() const { return m_geometry ? m_geometry->m_zoom : 1.0f; }
int32_t CIrc::GetZoomMode() const { return m_geometry ? m_geometry->m_zoomMode : MM_ZOOM_FIT; }
void CIrc::SetZoomMode(int32_t mode) {
  if (m_geometry) m_geometry->m_zoomMode = mode;
}
uint8_t CIrc::GetInterpolation() const { return m_geometry ? m_geometry->m_interpolation : 0; }
int32_t CIrc::GetFlipFlags() const { return m_geometry ? m_geometry->m_orientation.Get() : 0; }
RECT CIrc::GetVisibleRect() const { return m_geometry ? m_geometry->m_visible : RECT{0, 0, 0, 0}; }
// Null asks for the visible rectangle to be computed afresh. Without a geometry the call has no
// effect.
void CIrc::SetVisibleRect(const RECT *rect) {
  if (!m_geometry) return;
  if (rect)
    m_geometry->m_visible = *rect;
  else
    ComputeVisibleRect(m_geometry->m_visible);
}

int32_t CIrc::SetInterpolation(int32_t mode, int32_t variant) {
  if (mode < 0 || mode >= kMMinterpolationModes || !GetGeometry()) return 0;
  // Mode and variant share one byte: mode 2 with a variant is stored as 2 +
  // kMMinterpolationVariant.
  const uint8_t byte = uint8_t(mode + (variant ? kMMinterpolationVariant : 0));
  if (byte != m_geometry->m_interpolation) {
    m_geometry->m_interpolation = byte;
    SetModified(1);
  }
  return 1;
}

CMMwindowLevel *CIrc::GetWindowLevelModified() {
  // The object is handed out for editing, so its change count moves even if the caller then alters
  // nothing, and the cached table is built again.
  if (m_window) m_window->MarkChanged();
  return m_window;
}

void CIrc::SetWindowLevel(CMMwindowLevel *state, CIrc *, int32_t check) {
  replaceRef(m_window, state);
  if (!m_window) return;
  if (check && m_frame) {
    float dmin, dmax;
    m_window->GetDataRange(dmin, dmax);
    const float fmin = float(m_frame->GetMinValue()), fmax = float(m_frame->GetMaxValue());
    // The data range only ever widens: a window range of 0..1000 and a frame range of -50..800
    // give -50..1000. A shared window widens for each tile that holds it.
    const float nmin = std::min(dmin, fmin), nmax = std::max(dmax, fmax);
    if (nmin != dmin || nmax != dmax) m_window->SetDataRange(nmin, nmax);
  }
  m_window->MarkChanged();
}

void CIrc::SetModified(int32_t on) {
  m_flags = on ? uint8_t(m_flags | FlagModified) : uint8_t(m_flags & ~FlagModified);
}

void CIrc::SetViewFlag(int32_t on) {
  if (!m_settings) return;
  m_settings->m_viewFlags =
      on ? uint8_t(m_settings->m_viewFlags | 1) : uint8_t(m_settings->m_viewFlags & ~1);
}

void CIrc::SetOwnGraphics(int32_t on) {
  m_flags = on ? uint8_t(m_flags | FlagOwnGraphics) : uint8_t(m_flags & ~FlagOwnGraphics);
}

void CIrc::SetGraphics(CGRmanager *manager) {
  if (manager == m_graphics) return;
  if (manager) manager->AddRef();
  if (m_graphics) m_graphics->Release();
  m_graphics = manager;
}

int32_t CIrc::EnsureGraphics() {
  if (!m_graphics) m_graphics = new (std::nothrow) CGRmanager;
  return m_graphics ? 1 : 0;
}

CMMtextInfoConfigPair *CIrc::GetTextInfoConfig() {
  return m_textInfo ? m_textInfo->GetConfig() : nullptr;
}

void CIrc::SetTextInfoConfig(CMMtextInfoConfigPair *config) {
  if (CMMtextInfoHolder *h = GetTextInfoHolder()) h->SetConfig(config);
}

void CIrc::SelectTextInfoConfig(const std::string &name) {
  CMMtextInfoConfigPair *chosen = nullptr;
  if (name != MMloadText(kMMstrNoTextInfo) && g_textInfoCalls)
    chosen = g_textInfoCalls->find(name, MMloadText(kMMstrDefaultPreset));
  // Only a real change of configuration clears the localizer settings; choosing the current one
  // again keeps them.
  if (chosen != GetTextInfoConfig()) {
    SetTextInfoConfig(chosen);
    SetLocalizerSettings(nullptr);
  }
}

DCODpresentationState *CIrc::GetPresentationState() const {
  return m_stateRef ? m_stateRef->GetState() : nullptr;
}

void CIrc::setDisplayedArea(DCODdisplayedArea *area) {
  if (area != m_area) {
    RefObjectAddRef(area);
    RefObjectRelease(m_area);
    m_area = area;
  }
  // The aspect is cleared even when the area stays the same, so anyone who wants to keep one has
  // to set it after this call.
  m_areaAspectX = m_areaAspectY = 0.0f;
}

// A new record drops the displayed area, so an area that goes with the record must be set
// afterwards.
void CIrc::SetPresentationStateRef(CMMpresentationStateRef *record) {
  replaceRef(m_stateRef, record);
  setDisplayedArea(nullptr);
}

void CIrc::SetPresentationState(DCODpresentationState *state) {
  // The state goes into the record, so all tiles sharing that record see it. A tile without a
  // record ignores the call.
  if (m_stateRef) m_stateRef->SetState(state);
}

CIrc *CIrc::GetLocalizerSource() const {
  return m_settings ? m_settings->GetLocalizerSource() : nullptr;
}

void CIrc::SetLocalizerSource(CIrc *source) {
  EnsureDisplaySettings();
  if (m_settings) m_settings->SetLocalizerSource(source);
}

int32_t CIrc::CopyFrom(CIrc *source, CMMframe *frame, int32_t graphicsMode,
                       const CIrcCopyOptions &options) {
  // Each part is either shared by reference or duplicated, as the options say; a part the source
  // lacks is cleared here too, except for the tables and the window, which stay when the source
  // has no LUT set.
  if (!source) return 0;
  // Flags are only added: one that this tile already has stays set even if the source lacks it.
  m_flags |= uint8_t(source->m_flags & (FlagOwnGraphics | FlagHideOverlays));
  m_imageNumber = source->m_imageNumber;
  m_columnNumber = source->m_columnNumber;
  SetFrame(frame ? frame : source->m_frame);
  dropRef(m_graphics);
  // The copy has no place on the bitmap yet; the next SetRect with a rectangle that is not empty
  // provides it.
  m_rect = RECT{0, 0, 0, 0};

  if (options.shareTextInfo || !source->m_textInfo) {
    SetTextInfoHolder(source->m_textInfo);
  } else if (CMMtextInfoHolder *h = source->m_textInfo->Copy()) {
    SetTextInfoHolder(h);
    h->Release();
  }

  if (options.shareDisplaySettings || !source->m_settings) {
    SetDisplaySettings(source->m_settings);
  } else if (CMMdisplaySettings *s = new (std::nothrow) CMMdisplaySettings) {
    const CMMdisplaySettings &o = *source->m_settings;
    s->m_aspectX = o.m_aspectX;
    s->m_aspectY = o.m_aspectY;
    s->m_orientation = o.m_orientation;
    s->m_viewFlags = o.m_viewFlags;
    if (!options.noLocalizer && o.GetLocalizerSource()) {
      CIrcCopyOptions none;
      // The cloned scout leaves out its own localizer, so cloning stops after one level even if
      // scouts refer to each other.
      none.noLocalizer = 1;
      CIrc *clone = o.GetLocalizerSource()->Clone(nullptr, graphicsMode, none);
      s->SetLocalizerSource(clone);
      if (clone) clone->Release();
    }
    if (!options.noLocalizer && o.GetLocalizerState()) {
      CMMlocalizerState *state = o.GetLocalizerState()->Clone();
      s->SetLocalizerState(state);
      if (state) state->Release();
    }
    // Runs after the values are filled in and recomputes the aspect from this tile's frame, which
    // may differ from the source's.
    SetDisplaySettings(s);
    s->Release();
  }

  if (options.shareGeometry || !source->m_geometry) {
    SetGeometry(source->m_geometry);
  } else if (CMMviewGeometry *g = new (std::nothrow) CMMviewGeometry) {
    g->CopyFrom(*source->m_geometry);
    SetGeometry(g);
    g->Release();
  }

  if (source->m_lutSet) {
    const bool shareLuts = options.shareLutSet != 0;
    // A window can be shared only along with the LUT set; asking for the window alone still yields
    // a copy.
    const bool shareWindow = shareLuts && options.shareWindowLevel;
    if (shareLuts) {
      SetLutSet(source->m_lutSet);
    } else if (CMMlutSet *copy = source->m_lutSet->Copy()) {
      SetLutSet(copy);
      copy->Release();
    }
    const int32_t check = options.skipRangeCheck ? 0 : 1;
    if (shareWindow || !source->m_window) {
      SetWindowLevel(source->m_window, source, check);
    } else if (CMMwindowLevel *w = source->m_window->Create(CMMwindowLevel::CopyDataRange)) {
      SetWindowLevel(w, source, check);
      w->Release();
    }
  }

  // The order matters: setting the record clears the area, and setting the area clears the aspect,
  // so the aspect values come last.
  SetPresentationStateRef(source->m_stateRef);
  setDisplayedArea(source->m_area);
  m_areaAspectX = source->m_areaAspectX;
  m_areaAspectY = source->m_areaAspectY;

  // Graphics are copied only from a source flagged as having its own; otherwise this tile is left
  // without a manager, since the earlier one was dropped above.
  if (source->HasOwnGraphics() && source->m_graphics && EnsureGraphics()) {
    GRviewKey key;
    key.Set(this);
    m_graphics->CloneForView(source->m_graphics, key, nullptr);
  }
  return 1;
}

// The caller receives the tile with one reference to release. A null frame means that the clone
// shows the source's frame.
CIrc *CIrc::Clone(CMMframe *frame, int32_t graphicsMode, const CIrcCopyOptions &options) {
  CIrc *tile = CreateForFrame(frame);
  if (!tile) return nullptr;
  if (!tile->CopyFrom(this, frame, graphicsMode, options)) {
    tile->Release();
    return nullptr;
  }
  return tile;
}

// ---- tile lists --------------------------------------------------------------

int32_t CMMircList::Release() { return MMreleaseRef(this, m_refCount); }

// A null tile is allowed and makes an empty entry, so code walking the list has to test each item.
POSITION CMMircList::AddHeadRef(CIrc *tile) {
  if (tile) tile->AddRef();
  return AddHead(tile);
}

POSITION CMMircList::AddTailRef(CIrc *tile) {
  if (tile) tile->AddRef();
  return AddTail(tile);
}

namespace {
// Per thread: the render workers walk their own lists.
thread_local int64_t t_tileSteps = 0;
}  // namespace

int64_t MMtileSteps() { return t_tileSteps; }

// Counts each step, null entries included, so MMtileSteps can tell how far the current thread has
// walked through lists.
CIrc *CMMircList::GetNextIrc(POSITION &position) const {
  ++t_tileSteps;
  return static_cast<CIrc *>(GetNext(position));
}

CIrc *CMMircList::GetFirstNonNull() const {
  for (POSITION p = GetHeadPosition(); p;)
    if (CIrc *t = GetNextIrc(p)) return t;
  return nullptr;
}

// Counts from 0, unlike the layout's tile indices, and gives -1 for a null position or one that is
// not in this list.
int32_t CMMircList::IndexOfPosition(POSITION position) const {
  if (!position) return -1;
  int32_t i = 0;
  for (POSITION p = GetHeadPosition(); p; ++i) {
    if (p == position) return i;
    GetNextIrc(p);
  }
  return -1;
}

void CMMircList::SetAtRef(POSITION position, CIrc *tile) {
  if (!position) return;
  CIrc *old = static_cast<CIrc *>(GetAt(position));
  // The new reference comes before the old tile's release, so putting the same tile back does not
  // destroy it.
  if (tile) tile->AddRef();
  SetAt(position, tile);
  if (old) old->Release();
}

void CMMircList::RemoveAllRef() {
  for (POSITION p = GetHeadPosition(); p;)
    if (CIrc *t = GetNextIrc(p)) t->Release();
  RemoveAll();
}

POSITION CMMircList::InsertSorted(CIrc *tile, int32_t key, int32_t *index) {
  if (index) *index = 0;
  if (!tile) return nullptr;
  CMMframe *f = tile->GetFrame();
  auto frameOf = [](void *p) { return p ? static_cast<CIrc *>(p)->GetFrame() : nullptr; };
  // Only the same tile or frame is refused; a frame that compares equal
  // goes after its equals, and one that fits nowhere (positions equal within
  // a tolerance are not transitive) goes last, so no frame is lost.
  POSITION place = nullptr;
  int32_t i = 0, at = -1;
  // The walk goes on after the place is found, because the same tile or frame may still turn up
  // further back. Adding 3 to 1, 3, 3, 5 stops at 5, so the new tile gets index 3.
  for (POSITION p = GetHeadPosition(); p; ++i) {
    POSITION here = p;
    void *item = GetNextIrc(p);
    if (item == tile || (f && frameOf(item) == f)) return nullptr;
    if (!place && MMcompareFrames(f, frameOf(item), key) < 0) {
      place = here;
      at = i;
    }
  }
  if (!place) {
    // No entry sorts after the tile, so i has reached the list's length, which is the index of the
    // new last entry.
    if (index) *index = i;
    return AddTailRef(tile);
  }
  if (index) *index = at;
  tile->AddRef();
  return InsertBefore(place, tile);
}

// For callers who know that neither the tile nor its frame is in the list: nothing is checked for
// duplicates. The search runs from the tail, so adding tiles already in order costs one comparison
// each.
POSITION CMMircList::InsertSortedAbsent(CIrc *tile, int32_t key, int32_t *index) {
  // Positions equal within a tolerance are no strict order: the whole list
  // decides, as InsertSorted does.
  if (!tile || key == MM_SORT_SLICE_POSITION || key == MM_SORT_SLICE_POSITION_DESC)
    return InsertSorted(tile, key, index);
  CMMframe *f = tile->GetFrame();
  // Behind the last tile that does not sort after it: the first that does.
  int32_t at = int32_t(GetCount());
  POSITION last = GetTailPosition();
  while (last) {
    POSITION here = last;
    ++t_tileSteps;
    auto *item = static_cast<CIrc *>(GetPrev(last));
    // Adding 3 to 1, 3, 3, 5 starts with at = 4, passes 5, which lowers it to 3, and stops at the
    // second 3; the tile goes behind it.
    if (MMcompareFrames(f, item ? item->GetFrame() : nullptr, key) >= 0) {
      last = here;
      break;
    }
    --at;
  }
  if (index) *index = at;
  tile->AddRef();
  // A null last means that every entry sorts after the tile, so it becomes the head with index 0.
  return last ? InsertAfter(last, tile) : AddHead(tile);
}

// A bubble sort that ends after the first pass without a swap, so a list already in order takes
// one pass. Only strictly greater neighbours change places, which keeps equal frames in their
// order.
void CMMircList::Sort(int32_t key) {
  int64_t n = GetCount();
  if (n < 2) return;
  auto frameOf = [](void *p) { return p ? static_cast<CIrc *>(p)->GetFrame() : nullptr; };
  for (bool swapped = true; swapped && n > 1; --n) {
    swapped = false;
    POSITION p = GetHeadPosition();
    for (int64_t i = 0; i + 1 < n && p; ++i) {
      POSITION here = p;
      GetNext(p);
      if (!p) break;
      if (MMcompareFrames(frameOf(GetAt(here)), frameOf(GetAt(p)), key) > 0) {
        // The pointers are exchanged, not the nodes, so reference counts stay right and positions
        // remain valid, but a position held elsewhere may now lead to another tile.
        void *a = GetAt(here);
        SetAt(here, GetAt(p));
        SetAt(p, a);
        swapped = true;
      }
    }
  }
}
