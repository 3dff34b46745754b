/*
 * Runs the dialog bar that shows and edits the window/level of the attached view. OnUpdateCmdUI
 * asks the command target for view, frame and state, then refills the preset list and the fields
 * when something changed. Typing in a field edits m_pending, a copy, and Apply writes that copy
 * into m_state and tells the view; choosing a preset writes m_state at once. The combo's items
 * point at presets kept alive by m_items, so both are emptied together. m_programmatic and
 * m_inEdit keep the bar's own writes to the fields from being taken for typing.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/mfc/afxdlg.h"
#include "viewer/interact/MMbarRecords.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMtexts.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/sync/MMbarHold.h"
#include "viewer/sync/MMbarIds.h"
#include "viewer/sync/MMcontrastBars.h"

namespace {

// The pictures of bitmap 6295, by preset type.
constexpr int kPictureWidth = 10;
constexpr COLORREF kPictureMask = RGB(255, 255, 255);
int presetPicture(int32_t type) {
  switch (type) {
    case CMMwindowLevel::TypeFullRange:
      return 0;
    case CMMwindowLevel::TypeCustom:
      return 1;
    case CMMwindowLevel::TypeStored:
      return 3;
    default:
      return 2;
  }
}

const int kSpareIds[3] = {ID_MM_WL_SPARE_1, ID_MM_WL_SPARE_2, ID_MM_WL_SPARE_3};
const int kSpareIcons[3] = {IDI_MM_SPARE_A, IDI_MM_SPARE_B, IDI_MM_SPARE_C};
const int kActingIds[] = {ID_MM_FULL_RANGE, ID_MM_WL_APPLY,  ID_MM_WL_SEPARATE, IDC_MM_WL_PRESETS,
                          IDC_MM_WL_CENTER, IDC_MM_WL_WIDTH, IDC_MM_WL_MIN,     IDC_MM_WL_MAX};

}  // namespace

// Reads a field as a number, or as a share of span above base when its first percent sign is the
// last character. With base -1000 and span 4000, "50%" gives -1000 + 50 * 0.01 * 4000 = 1000; with
// a blank after the sign it reads as plain 50. Null, and results that are not finite or exceed
// kMMwlUnbounded, give 0.
double MMparseWLField(const char *text, double base, double span) {
  if (!text) return 0;
  const size_t n = std::strlen(text);
  const char *percent = std::strchr(text, '%');
  const bool isPercent = percent && percent == text + n - 1;
  double v = std::strtod(text, nullptr);
  if (isPercent) v = base + v * 0.01 * span;
  return std::isfinite(v) && std::fabs(v) <= double(kMMwlUnbounded) ? v : 0;
}

bool MMbarTraceOn() {
  static const bool on = std::getenv("QY_BAR_TRACE") != nullptr;
  return on;
}

void MMbarTrace(std::string &last, const std::string &line) {
  // Repeats are dropped because the update handler comes here over and over; the caller keeps the
  // last line, so separate callers compare separately.
  if (!MMbarTraceOn() || line == last) return;
  last = line;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

IMPLEMENT_DYNAMIC(CMMwindowLevelBar, CQyUIDialogBar)

BEGIN_MESSAGE_MAP(CMMwindowLevelBar, CQyUIDialogBar)
ON_COMMAND(ID_MM_WL_APPLY, &CMMwindowLevelBar::OnApply)
ON_COMMAND(ID_MM_WL_SEPARATE, &CMMwindowLevelBar::OnSeparate)
ON_CONTROL(EN_CHANGE, IDC_MM_WL_CENTER, &CMMwindowLevelBar::OnCenterChanged)
ON_CONTROL(EN_CHANGE, IDC_MM_WL_WIDTH, &CMMwindowLevelBar::OnWidthChanged)
ON_CONTROL(EN_CHANGE, IDC_MM_WL_MIN, &CMMwindowLevelBar::OnMinChanged)
ON_CONTROL(EN_CHANGE, IDC_MM_WL_MAX, &CMMwindowLevelBar::OnMaxChanged)
ON_CBN_SELENDOK(IDC_MM_WL_PRESETS, &CMMwindowLevelBar::OnPresetChosen)
END_MESSAGE_MAP()

CMMwindowLevelBar::CMMwindowLevelBar() = default;

CMMwindowLevelBar::~CMMwindowLevelBar() {
  detach();
  clearPresets();
}

void CMMwindowLevelBar::DoDataExchange(CDataExchange *pDX) {
  CQyUIDialogBar::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MM_WL_PRESETS, m_presetsCombo);
  DDX_Control(pDX, ID_MM_WL_APPLY, m_apply);
  DDX_Control(pDX, ID_MM_FULL_RANGE, m_fullRange);
  DDX_Control(pDX, ID_MM_WL_SEPARATE, m_separateButton);
  for (int i = 0; i < 3; ++i) DDX_Control(pDX, kSpareIds[i], m_spare[i]);
}

void CMMwindowLevelBar::OnInitDialogBar() { SetButtonIcons(); }

void CMMwindowLevelBar::SetButtonIcons() {
  m_apply.SetIconIds(IDI_MM_WL_APPLY, 0);
  m_fullRange.SetIconIds(IDI_MM_FULL_RANGE, 0);
  m_separateButton.SetIconIds(IDI_MM_WL_SEPARATE, 0);
  for (int i = 0; i < 3; ++i) m_spare[i].SetIconIds(kSpareIcons[i], 0);
  if (!m_presetImages.GetSafeHandle() &&
      m_presetImages.Create(IDB_MM_PRESET_TYPES, kPictureWidth, 1, kPictureMask))
    m_presetsCombo.SetImageList(&m_presetImages);
}

// Drops the references to frame, state and pending edit. m_view and m_viewWnd are plain copies
// that hold nothing, hence viewAlive is asked before a message is sent.
void CMMwindowLevelBar::detach() {
  m_view = nullptr;
  m_viewWnd = nullptr;
  MMholdRef<CMMframe>(m_frame, nullptr);
  MMholdRef<CMMwindowLevel>(m_state, nullptr);
  MMholdRef<CMMwindowLevel>(m_pending, nullptr);
}

// A null view means whichever view is attached; another view's window is ignored, so a closing
// view cannot detach the bar from its successor.
void CMMwindowLevelBar::LetGoOfView(HWND view) {
  if (view && view != m_viewWnd) return;
  if (!m_viewWnd && !m_state && !m_frame) return;
  detach();
  clearPresets();
}

void CMMwindowLevelBar::OnUpdateCmdUI(CFrameWnd *pTarget, BOOL) {
  // The controls are bound once the bar's initialisation ran.
  if (!m_presetsCombo.m_hWnd) return;
  // The record starts with what the bar already shows, so a handler that changes nothing compares
  // equal below and the list is not rebuilt.
  CMMwlBarRecord record;
  record.m_pOther = this;
  record.m_state = m_state;
  record.m_frame = m_frame;
  record.m_view = m_view;
  record.m_separateStates = m_separate;
  CCmdTarget *target = pTarget ? static_cast<CCmdTarget *>(pTarget) : GetUpdateTarget();
  if (target) record.DoUpdate(target, FALSE);
  if (!record.IsEnabled() || !record.m_view || !record.m_view->m_hWnd || !record.m_state) {
    if (m_viewWnd || m_state) {
      detach();
      clearPresets();
    }
  } else if (record.m_view != m_view || record.m_view->m_hWnd != m_viewWnd ||
             record.m_frame != m_frame || record.m_separateStates != m_separate ||
             record.m_state != m_state || record.m_refresh) {
    // An edit not yet applied is dropped, since it was made against the state shown before.
    MMholdRef<CMMwindowLevel>(m_pending, nullptr);
    m_view = record.m_view;
    m_viewWnd = record.m_view->m_hWnd;
    MMholdRef(m_frame, record.m_frame);
    MMholdRef(m_state, record.m_state);
    m_separate = record.m_separateStates;
    // FillPresets comes before SelectMatchingPreset, which walks the combo's items and treats the
    // last as the current values.
    FillPresets();
    ShowValues();
    SelectMatchingPreset();
  }
  const BOOL attached = m_viewWnd != nullptr;
  for (int id : kActingIds)
    if (CWnd *w = GetDlgItem(id)) w->EnableWindow(attached);
  for (int id : kSpareIds)
    if (CWnd *w = GetDlgItem(id)) w->EnableWindow(FALSE);
  traceFields();
}

// "qyvu-wlbar: CENTRE WIDTH MIN MAX full X Y W H attached A view V": the
// fields' texts as they stand, the full-range button's screen rectangle,
// the view's window (to tell views apart).
void CMMwindowLevelBar::traceFields() {
  if (!MMbarTraceOn() || !m_hWnd) return;
  std::string line = "qyvu-wlbar:";
  for (int id : {IDC_MM_WL_CENTER, IDC_MM_WL_WIDTH, IDC_MM_WL_MIN, IDC_MM_WL_MAX}) {
    CString text;
    GetDlgItemText(id, text);
    line += " ";
    line += text.IsEmpty() ? "-" : static_cast<const char *>(text);
  }
  RECT r{0, 0, 0, 0};
  if (CWnd *button = GetDlgItem(ID_MM_FULL_RANGE)) button->GetWindowRect(&r);
  char tail[128];
  std::snprintf(tail, sizeof tail, " full %d %d %d %d attached %d view %llx\n", int(r.left),
                int(r.top), int(r.right - r.left), int(r.bottom - r.top), m_viewWnd ? 1 : 0,
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_viewWnd)));
  MMbarTrace(m_traced, line + tail);
}

void CMMwindowLevelBar::clearPresets() {
  if (m_presetsCombo.m_hWnd) m_presetsCombo.ResetContent();
  for (CMMwindowLevel *p : m_items) p->Release();
  m_items.clear();
  m_presets.RemoveAll();
}

// Appends a preset with its picture. The item's lParam is a raw pointer, so m_items takes a
// reference that keeps it valid until clearPresets.
void CMMwindowLevelBar::addPreset(CMMwindowLevel *preset, const std::string &text) {
  COMBOBOXEXITEM item{};
  item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
  item.iItem = m_presetsCombo.GetCount();
  item.pszText = const_cast<char *>(text.c_str());
  item.iImage = item.iSelectedImage = presetPicture(preset->GetType());
  item.lParam = reinterpret_cast<LPARAM>(preset);
  preset->AddRef();
  m_items.push_back(preset);
  m_presetsCombo.InsertItem(&item);
}

// Builds the list in a fixed order: the modality's first preset, copies of the frame's own
// windows, the remaining presets, and m_state itself as the last item. SelectMatchingPreset falls
// back on that last place, so nothing may be added after it.
void CMMwindowLevelBar::FillPresets() {
  clearPresets();
  if (!m_state) return;
  CString modality(kMMallConfig);
  if (m_frame)
    if (auto *image = dynamic_cast<CMMimage *>(m_frame->GetOwner())) {
      CString own;
      if (image->GetModality(own) && !own.IsEmpty()) modality = own;
    }
  m_presets.SetName(static_cast<const char *>(modality));
  m_presets.Build();
  if (CMMwindowLevel *dropped = m_presets.RemoveLast()) dropped->Release();
  m_presets.AddDefaultPresetsUnlessAll();
  m_presets.AddPredefined100();
  if (m_presets.GetCount() > 0) addPreset(m_presets.GetAt(0), m_presets.GetAt(0)->GetName());
  // The frame's own windows, as copies: the frame may drop its list.
  if (CMMwlPresetList *own = m_frame ? m_frame->GetWindowPresets() : nullptr)
    for (int i = 0; i < own->GetCount(); ++i)
      if (CMMwindowLevel *copy =
              own->GetAt(i) ? own->GetAt(i)->Create(CMMwindowLevel::CopyDataRange) : nullptr) {
        addPreset(copy, copy->GetName());
        copy->Release();
      }
  for (int i = 1; i < m_presets.GetCount(); ++i)
    addPreset(m_presets.GetAt(i), m_presets.GetAt(i)->GetName());
  addPreset(m_state, MMloadText(IDS_MM_CURRENT_VALUES));
}

void CMMwindowLevelBar::showFields(const CMMwindowLevel *source, bool minMax, bool centerWidth) {
  if (!source) return;
  // Setting a field's text raises EN_CHANGE, which fieldChanged ignores while the flag is up; the
  // former value is put back so nested calls do not lower it early.
  const bool was = m_programmatic;
  m_programmatic = true;
  if (minMax) {
    SetDlgItemText(IDC_MM_WL_MIN, MMformatWLvalue(source->GetWindowMin()).c_str());
    SetDlgItemText(IDC_MM_WL_MAX, MMformatWLvalue(source->GetWindowMax()).c_str());
  }
  if (centerWidth) {
    SetDlgItemText(IDC_MM_WL_CENTER, MMformatWLvalue(source->GetCenter()).c_str());
    SetDlgItemText(IDC_MM_WL_WIDTH, MMformatWLvalue(source->GetWidth()).c_str());
  }
  m_programmatic = was;
}

void CMMwindowLevelBar::ShowValues() {
  showFields(m_state, true, true);
  if (m_separateButton.m_hWnd) m_separateButton.SetHighlight(m_separate, TRUE);
}

// Selects the entry that equals the pending edit or, without one, the state. The scan runs
// downwards from the entry before the last: with 6 entries it tries 4 to 0, and 5, the current
// values, stays chosen if none matches. A VOI LUT matches by type and name; others match by equal
// minimum and maximum, or when both are full range.
void CMMwindowLevelBar::SelectMatchingPreset() {
  const int count = m_presetsCombo.GetCount();
  if (count <= 0 || !m_state) return;
  CMMwindowLevel *state = m_pending ? m_pending : m_state;
  // The type decides how entries are compared, so it is brought up to date first.
  state->UpdateType();
  const auto vl = CMMwindowLevel::TypeVoiLut, full = CMMwindowLevel::TypeFullRange;
  int chosen = count - 1;
  for (int i = count - 2; i >= 0; --i) {
    auto *p = reinterpret_cast<CMMwindowLevel *>(m_presetsCombo.GetItemData(i));
    if (!p) continue;
    bool match;
    if (p->GetType() == vl || state->GetType() == vl)
      match = p->GetType() == vl && state->GetType() == vl && p->GetName() == state->GetName();
    else
      match = (p->GetWindowMin() == state->GetWindowMin() &&
               p->GetWindowMax() == state->GetWindowMax()) ||
              (p->GetType() == full && state->GetType() == full);
    if (match) {
      chosen = i;
      break;
    }
  }
  m_presetsCombo.SetCurSel(chosen);
}

void CMMwindowLevelBar::fieldChanged(Field field) {
  if (m_programmatic || m_inEdit || !m_viewWnd || !m_state) return;
  m_inEdit = true;
  // The first edit makes the copy; m_state keeps its values until Apply.
  if (!m_pending) m_pending = m_state->Create(CMMwindowLevel::KeepDataRange);
  if (m_pending) {
    static const int kIds[] = {IDC_MM_WL_CENTER, IDC_MM_WL_WIDTH, IDC_MM_WL_MIN, IDC_MM_WL_MAX};
    CString text;
    GetDlgItemText(kIds[field], text);
    float lo = 0, hi = 0;
    m_state->GetDataRange(lo, hi);
    const double span = double(hi) - double(lo);
    // A percentage counts from the low end of the data range, except for the width, which has no
    // offset. With a range of -1024 to 3071, span 4095, "50%" gives a centre of 1023.5 and a width
    // of 2047.5.
    const double value =
        MMparseWLField(text, field == kWidth ? 0.0 : double(lo), std::isfinite(span) ? span : 0.0);
    switch (field) {
      case kCenter:
        m_pending->SetCenter(float(value));
        break;
      case kWidth:
        m_pending->SetWidth(float(value));
        break;
      case kMin:
        m_pending->SetWindowMin(float(value));
        break;
      case kMax:
        m_pending->SetWindowMax(float(value));
        break;
    }
    // Just the other pair is rewritten, so the text being typed is left alone.
    const bool centerOrWidth = field == kCenter || field == kWidth;
    showFields(m_pending, centerOrWidth, !centerOrWidth);
    SelectMatchingPreset();
  }
  m_inEdit = false;
}

void CMMwindowLevelBar::OnCenterChanged() { fieldChanged(kCenter); }
void CMMwindowLevelBar::OnWidthChanged() { fieldChanged(kWidth); }
void CMMwindowLevelBar::OnMinChanged() { fieldChanged(kMin); }
void CMMwindowLevelBar::OnMaxChanged() { fieldChanged(kMax); }

// SendMessage returns after the view has handled the message. Neither message carries the values,
// so m_state must be complete before this is called.
void CMMwindowLevelBar::tellView() {
  if (!m_state || !viewAlive()) return;
  if (m_state->GetType() == CMMwindowLevel::TypeFullRange)
    ::SendMessageA(m_viewWnd, WM_COMMAND, ID_MM_FULL_RANGE, 0);
  else
    ::SendMessageA(m_viewWnd, MMgetMessage(kMMmsgViewSetInfo), kMMsetInfoWindowLevel, 0);
}

void CMMwindowLevelBar::Apply() {
  if (m_pending && m_state) {
    m_state->CopyFrom(m_pending, CMMwindowLevel::KeepDataRange);
    m_state->RefreshFullRange();
    // Dropped before the view is told, so an update that runs during the message finds no edit
    // left over.
    MMholdRef<CMMwindowLevel>(m_pending, nullptr);
    tellView();
  }
  SelectMatchingPreset();
}

void CMMwindowLevelBar::OnApply() { Apply(); }

BOOL CMMwindowLevelBar::PreTranslateMessage(MSG *pMsg) {
  // Return applies the edit and goes no further, so the dialog's default handling does not see it.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
    Apply();
    return TRUE;
  }
  return CQyUIDialogBar::PreTranslateMessage(pMsg);
}

void CMMwindowLevelBar::OnPresetChosen() {
  const int sel = m_presetsCombo.GetCurSel();
  if (!m_viewWnd || !m_state || sel < 0) return;
  CString text;
  m_presetsCombo.GetLBText(sel, text);
  if (text == MMloadText(IDS_MM_CURRENT_VALUES).c_str()) return;
  auto *preset = reinterpret_cast<CMMwindowLevel *>(m_presetsCombo.GetItemData(sel));
  if (!preset || preset == m_state) return;
  m_state->CopyFrom(preset, CMMwindowLevel::KeepDataRange);
  // A full-range preset carries no window of its own: it is this state's range.
  m_state->RefreshFullRange();
  MMholdRef<CMMwindowLevel>(m_pending, nullptr);
  showFields(m_state, true, true);
  tellView();
}

// The button asks for the opposite of m_separate but leaves the member alone; OnUpdateCmdUI takes
// over the new value later.
void CMMwindowLevelBar::OnSeparate() {
  if (!viewAlive()) return;
  CMMwaitCursor wait;
  ::SendMessageA(m_viewWnd, MMgetMessage(kMMmsgViewSetInfo), kMMsetInfoLinkedTiles,
                 m_separate ? 0 : 1);
}

// Writes straight into m_state and the fields, without telling the view; a pending edit stays as
// it is.
void CMMwindowLevelBar::SetFromImage(float width, float center) {
  if (!m_state) return;
  m_state->SetCenter(center);
  m_state->SetWidth(width);
  ShowValues();
  traceFields();
}
