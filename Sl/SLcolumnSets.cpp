// The desktop's column sets and the sorting of its patient pane.
#include <strings.h>

#include <vector>

#include "Sl/SLcolumns.h"
#include "Sl/SLdesktop.h"
#include "Sl/SLdesktopSettings.h"
#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "ui/QyUITreeList.h"
#include "ui/QyUITreeListColumn.h"

namespace {

// Width of the status column when none is stored.
constexpr int32_t kStatusColumnWidth = 16;

const char *const kWidthNames[SL_LAYOUT_COUNT] = {"PaColW", "StColW", "SeColW",
                                                  "ImColW", "TeColW", "KinColW"};

// The status images as an image list for the status columns; the settings
// own the images.
CImageList *statusImageList() {
  // Never deleted: deleting would destroy the settings' images.
  static CImageList *list = new CImageList;
  SLdesktopSettings *settings = GetDesktopSettings();
  HIMAGELIST images = settings ? settings->GetStatusImages() : nullptr;
  if (list->GetSafeHandle() != images) {
    list->Detach();
    if (images) list->Attach(images);
  }
  ReleaseDesktopSettings(settings);
  return list;
}

bool buildColumns(CQyUITreeListColumnSet *set, int layoutIndex, bool statusColumn) {
  if (!set) return false;
  SLloadColumnLayouts();
  std::vector<int32_t> widths;
  SLloadColumnWidths(widths, kWidthNames[layoutIndex]);
  if (statusColumn) {
    if (widths.empty()) widths.push_back(kStatusColumnWidth);
    if (widths[0] == SL_WIDTH_DEFAULT) widths[0] = kStatusColumnWidth;
    CQyUITreeListColumn *status = set->InsertColumn(statusImageList(), widths[0]);
    if (!status) return false;
    status->m_kind = CQyUITreeListColumn::kImage;
  }
  return SLfillColumnSet(&SLgetLayout(layoutIndex), set, widths.data(),
                         static_cast<int>(widths.size()), statusColumn ? 1 : 0);
}

// The item's record: its user value (set in the sorted desktop only).
DBobject *itemRecord(CQyUITreeListItem *item) {
  return item ? reinterpret_cast<DBobject *>(item->m_userValue) : nullptr;
}

bool isBirthDateColumn(int32_t id) { return id == SLCOL_PATIENT_DOB || id == SLCOL_PATIENT_AGE; }

bool isCounterColumn(int32_t id) {
  return id == SLCOL_PATIENT_NB_STUDIES || id == SLCOL_PATIENT_NB_SERIES ||
         id == SLCOL_PATIENT_NB_IMAGES;
}

// The cell text of the patient layout's slot with that column id.
CString cellTextOf(DBobject *record, int32_t columnId) {
  const SLcolumnLayout &layout = SLgetLayout(SL_LAYOUT_PATIENT);
  CString text;
  for (int k = 0; k < layout.count; ++k)
    if (layout.slots[k].GetId() == columnId) {
      SLgetCellText(record, k, text);
      break;
    }
  return text;
}

}  // namespace

bool SLfillColumnSet(const SLcolumnLayout *layout, CQyUITreeListColumnSet *set,
                     const int32_t *widths, int widthCount, int first) {
  if (!layout || !set) return false;
  for (int k = 0; k < layout->count; ++k) {
    SLcolumn slot;
    slot.CopyFrom(layout->slots[k]);
    const int w = first + k;
    slot.SetWidth(widths && w >= 0 && w < widthCount ? widths[w] : SL_WIDTH_DEFAULT);
    CQyUITreeListColumn *column = set->AddColumn(SLloadString(slot.GetTitleId()), slot.GetWidth());
    if (!column) return false;
    column->m_format = slot.GetAlignment();
    const int32_t direction = layout->sortKey.direction;
    if ((direction == SL_SORT_ASCENDING || direction == SL_SORT_DESCENDING) &&
        slot.GetId() == layout->sortKey.column)
      column->m_sortState = direction;
  }
  return true;
}

bool SLbuildPatientColumns(CQyUITreeListColumnSet *set) {
  return buildColumns(set, SL_LAYOUT_PATIENT, false);
}
bool SLbuildStudyColumns(CQyUITreeListColumnSet *set) {
  return buildColumns(set, SL_LAYOUT_STUDY, true);
}
bool SLbuildSeriesColumns(CQyUITreeListColumnSet *set) {
  return buildColumns(set, SL_LAYOUT_SERIES, true);
}
bool SLbuildImageColumns(CQyUITreeListColumnSet *set) {
  return buildColumns(set, SL_LAYOUT_IMAGE, true);
}
bool SLbuildTextColumns(CQyUITreeListColumnSet *set) {
  return buildColumns(set, SL_LAYOUT_TEXT, true);
}
bool SLbuildKeyImageNoteColumns(CQyUITreeListColumnSet *set) {
  return buildColumns(set, SL_LAYOUT_KEY_IMAGE_NOTE, true);
}

int SLcomparePatients(CQyUITreeListItem *a, CQyUITreeListItem *b, const SLsortKey &key) {
  DBobject *ra = itemRecord(a);
  DBobject *rb = itemRecord(b);
  if (!ra || !rb) return 0;
  int result = 0;
  if (isBirthDateColumn(key.column)) {
    result = strcasecmp(SLformatDicomDate(SLgetTextField(ra, IoNpatientBirthDate)),
                        SLformatDicomDate(SLgetTextField(rb, IoNpatientBirthDate)));
  } else if (isCounterColumn(key.column)) {
    result = 0;  // the records of this system carry no counters
  } else {
    result = strcasecmp(cellTextOf(ra, key.column), cellTextOf(rb, key.column));
  }
  if (key.direction == SL_SORT_DESCENDING) result = -result;
  return result;
}

// --- the desktop's sorting ---------------------------------------------------------------

int CALLBACK SLdesktop::comparePatientRows(LPARAM a, LPARAM b, LPARAM key) {
  return SLcomparePatients(reinterpret_cast<CQyUITreeListItem *>(a),
                           reinterpret_cast<CQyUITreeListItem *>(b),
                           *reinterpret_cast<const SLsortKey *>(key));
}

void SLdesktop::SortPatients() {
  if (!m_treeList) return;
  SLsortKey key;
  const SLcolumnLayout &layout = SLgetLayout(SL_LAYOUT_PATIENT);
  if (!m_patientColumns) {
    key = layout.sortKey;
  } else {
    int k = 0;
    for (POSITION p = m_patientColumns->GetHeadPosition(); p && k < layout.count; ++k) {
      CQyUITreeListColumn *column = m_patientColumns->GetNextAt(p);
      if (column->m_sortState == SL_SORT_ASCENDING || column->m_sortState == SL_SORT_DESCENDING) {
        key.direction = column->m_sortState;
        key.column = layout.slots[k].GetId();
        break;
      }
    }
  }
  m_treeList->SortPane(&SLdesktop::comparePatientRows, reinterpret_cast<DWORD_PTR>(&key), 0);
}

void SLdesktop::EnsureSortColumn() {
  if (!IsSortedDesktop() || !m_patientColumns || !m_treeList) return;
  bool any = false;
  for (POSITION p = m_patientColumns->GetHeadPosition(); p;)
    if (m_patientColumns->GetNextAt(p)->m_sortState != SL_SORT_NONE) any = true;
  if (!any)
    if (CQyUITreeListColumn *first = m_patientColumns->GetAt(0))
      first->m_sortState = SL_SORT_ASCENDING;
  m_treeList->RefreshPanes();
  SortPatients();
}

void SLdesktop::SetSortColumn(CQyUITreeListColumnSet *set, int index, int direction) {
  if (!set || !m_treeList) return;
  CQyUITreeListColumn *target = set->GetAt(index);
  if (!target || target->m_kind == CQyUITreeListColumn::kImage) return;
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  for (POSITION p = set->GetHeadPosition(); p;) set->GetNextAt(p)->m_sortState = SL_SORT_NONE;
  target->m_sortState = direction;
  m_treeList->RefreshPanes();
  SortPatients();
  SetCursor(previous);
}

int SLdesktop::OnHeaderClick(CQyUITreeListEvent *event) {
  CQyUITreeListColumnSet *set = event->columnSet;
  // A click beside the header's items names no column.
  if (!IsSortedDesktop() || !set || event->columnIndex < 0) return 0;
  CQyUITreeListColumn *column = set->GetAt(event->columnIndex);
  if (!column) return 0;
  int direction;
  if (column->m_sortState == SL_SORT_ASCENDING) {
    direction = SL_SORT_DESCENDING;
  } else if (column->m_sortState == SL_SORT_DESCENDING) {
    direction = SL_SORT_ASCENDING;
  } else {
    direction = SL_SORT_ASCENDING;
    for (POSITION p = set->GetHeadPosition(); p;)
      if (int32_t state = set->GetNextAt(p)->m_sortState) direction = state;
  }
  SetSortColumn(set, event->columnIndex, direction);
  return 0;
}
