// The desktop's column sets and the sorting of its patient pane.
#include <strings.h>

#include <vector>

#include "Sl/SLcolumns.h"
#include "Sl/SLdesktop.h"
#include "Sl/SLdesktopSettings.h"
#include "Sl/SLfields.h"
#include "Sl/SLmenuIds.h"
#include "Sl/SLpopupMenus.h"
#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "ui/QyUICheckListDialog.h"
#include "ui/QyUITreeList.h"
#include "ui/QyUITreeListColumn.h"

namespace {

// Width of the status column when none is stored.
constexpr int32_t kStatusColumnWidth = 16;

// Names under which the column widths are stored, indexed by layout index. An entry out of place
// would give a layout the widths of another, and a missing one would be a null name.
const char *const kWidthNames[SL_LAYOUT_COUNT] = {"PaColW", "StColW", "SeColW",
                                                  "ImColW", "TeColW", "KinColW"};

// The status images as an image list for the status columns; the settings
// own the images.
CImageList *statusImageList() {
  // Never deleted: deleting would destroy the settings' images.
  static CImageList *list = new CImageList;
  SLdesktopSettings *settings = GetDesktopSettings();
  HIMAGELIST images = settings ? settings->GetStatusImages() : nullptr;
  // The list is shared by every status column and follows the settings: when their handle has
  // changed, the old one is detached, which does not destroy it, before the new one is attached.
  // Without settings or images the list stays valid but holds no handle.
  if (list->GetSafeHandle() != images) {
    list->Detach();
    if (images) list->Attach(images);
  }
  ReleaseDesktopSettings(settings);
  return list;
}

bool insertStatusColumn(CQyUITreeListColumnSet *set, CImageList *images, int32_t width) {
  CQyUITreeListColumn *status = set->InsertColumn(images, width);
  if (!status) return false;
  // The kind also keeps the column out of sorting: SetSortColumn refuses an image column.
  status->m_kind = CQyUITreeListColumn::kImage;
  return true;
}

// With a status column, element 0 of the stored widths is its own and the layout's slots start at
// element 1, hence the final argument. Stored widths 16, 100, 80 give the status column 16, slot 0
// 100 and slot 1 80; slot 2 finds no element and gets SL_WIDTH_DEFAULT.
bool buildColumns(CQyUITreeListColumnSet *set, int layoutIndex, bool statusColumn) {
  if (!set) return false;
  SLloadColumnLayouts();
  std::vector<int32_t> widths;
  SLloadColumnWidths(widths, kWidthNames[layoutIndex]);
  if (statusColumn) {
    // The status column has no column definition to take a width from, so both a missing and a
    // default width have to become a real number here. With nothing stored, the list becomes just
    // 16 and the layout's slots get their default widths.
    if (widths.empty()) widths.push_back(kStatusColumnWidth);
    if (widths[0] == SL_WIDTH_DEFAULT) widths[0] = kStatusColumnWidth;
    if (!insertStatusColumn(set, statusImageList(), widths[0])) return false;
  }
  return SLfillColumnSet(&SLgetLayout(layoutIndex), set, widths.data(),
                         static_cast<int>(widths.size()), statusColumn ? 1 : 0);
}

// Appends the layout's columns; with keepWidths each slot's own width,
// otherwise widths[first + k] (the definition's when missing).
bool fillColumns(const SLcolumnLayout *layout, CQyUITreeListColumnSet *set, const int32_t *widths,
                 int widthCount, int first, bool keepWidths) {
  if (!layout || !set) return false;
  for (int k = 0; k < layout->count; ++k) {
    // A working copy: the width set below reaches the new column, while the layout's own slot
    // keeps its width.
    SLcolumn slot;
    slot.CopyFrom(layout->slots[k]);
    const int w = first + k;
    if (!keepWidths)
      slot.SetWidth(widths && w >= 0 && w < widthCount ? widths[w] : SL_WIDTH_DEFAULT);
    CQyUITreeListColumn *column = set->AddColumn(SLloadString(slot.GetTitleId()), slot.GetWidth());
    // Columns appended before a failure stay in the set; the caller gets false and a partly filled
    // set.
    if (!column) return false;
    column->m_format = slot.GetAlignment();
    // Only the slot named by the layout's sort key gets a mark, and only for a real direction.
    // This is the header's starting state; later clicks change the marks and leave the key alone.
    const int32_t direction = layout->sortKey.direction;
    if ((direction == SL_SORT_ASCENDING || direction == SL_SORT_DESCENDING) &&
        slot.GetId() == layout->sortKey.column)
      column->m_sortState = direction;
  }
  return true;
}

// The set's column of the layout's slot k: the set shows slot k behind its
// leading image columns, unless it no longer matches the layout.
CQyUITreeListColumn *shownColumn(const SLcolumnLayout &layout, const CQyUITreeListColumnSet &set,
                                 int k) {
  // A set with one status column and five slots counts 6, and its slot 2 is column 3. A patient
  // set has no image column, so there slot and column agree. When the counts differ, callers get
  // null: shownSort then finds no sort and currentWidth falls back to the slot's width.
  const int first = set.CountImageColumns();
  if (set.GetCount() != first + layout.count) return nullptr;
  return set.GetAt(first + k);
}

// The column and direction the set is sorted by ((SL_NO_COLUMN, 0) when
// none): the header's marks, which clicks change, not the layout's key.
SLsortKey shownSort(const SLcolumnLayout &layout, const CQyUITreeListColumnSet &set) {
  SLsortKey key;
  for (int k = 0; k < layout.count; ++k) {
    const CQyUITreeListColumn *column = shownColumn(layout, set, k);
    if (column &&
        (column->m_sortState == SL_SORT_ASCENDING || column->m_sortState == SL_SORT_DESCENDING)) {
      key.column = layout.slots[k].GetId();
      key.direction = column->m_sortState;
      break;
    }
  }
  return key;
}

// The width the column of that id has now: its shown width, else its
// slot's; SL_WIDTH_DEFAULT for a column the layout does not hold.
int32_t currentWidth(const SLcolumnLayout &layout, const CQyUITreeListColumnSet &set, int32_t id) {
  for (int k = 0; k < layout.count; ++k) {
    if (layout.slots[k].GetId() != id) continue;
    const CQyUITreeListColumn *column = shownColumn(layout, set, k);
    return column ? column->m_width : layout.slots[k].GetWidth();
  }
  return SL_WIDTH_DEFAULT;
}

// Width of the lower pane's status column a chooser puts back when the set
// had none.
constexpr int32_t kChooserStatusWidth = 28;

bool chooseWithStatusColumn(CQyUITreeListColumnSet *set, int layoutIndex, int32_t mask,
                            CWnd *parent) {
  if (!set) return false;
  // Width and image list are copied out first, because SLchooseColumns empties the set, the status
  // column included.
  const CQyUITreeListColumn *status = set->GetAt(0);
  const int32_t width = status ? status->m_width : kChooserStatusWidth;
  CImageList *images = status ? status->m_data : nullptr;
  // Every false answer of SLchooseColumns comes before it touches the set, so after a cancel the
  // status column is still in place and must not be inserted again.
  if (!SLchooseColumns(&SLgetLayout(layoutIndex), set, SLgetLayoutName(layoutIndex), mask, mask,
                       parent))
    return false;
  // Only now may the status column return: SLchooseColumns restores the sort marks by plain
  // position, slot k at column k, which a leading image column would shift by one.
  insertStatusColumn(set, images, width);
  return true;
}

// The item's record: its user value (set in the sorted desktop only).
DBobject *itemRecord(CQyUITreeListItem *item) {
  return item ? reinterpret_cast<DBobject *>(item->m_userValue) : nullptr;
}

// Both columns derive from the same date, so SLcomparePatients orders them by the record's birth
// date instead of by their cell text.
bool isBirthDateColumn(int32_t id) { return id == SLCOL_PATIENT_DOB || id == SLCOL_PATIENT_AGE; }

bool isCounterColumn(int32_t id) {
  return id == SLCOL_PATIENT_NB_STUDIES || id == SLCOL_PATIENT_NB_SERIES ||
         id == SLCOL_PATIENT_NB_IMAGES;
}

// The cell text of the patient layout's slot with that column id.
CString cellTextOf(DBobject *record, int32_t columnId) {
  // SLgetCellText wants the slot's position, not the column id, hence the search. An id the layout
  // does not hold leaves the text empty, so all rows compare equal for it.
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
  return fillColumns(layout, set, widths, widthCount, first, false);
}

// The patient set alone is built without a status column. SortPatients relies on this when it
// takes a column's position as the slot index.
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

// --- column choosers ---------------------------------------------------------------------

bool SLchooseColumns(SLcolumnLayout *layout, CQyUITreeListColumnSet *set, const char *name,
                     int32_t maskA, int32_t maskB, CWnd *parent) {
  if (!layout || !set || !name) return false;
  // The dialog first gets the layout's columns, checked and in their present order, then the
  // remaining columns the masks allow, unchecked.
  const SLcolumnDef *defs = SLgetColumnDefs();
  CQyUICheckListDialog dialog(parent);
  // A stored layout may name a column twice: it is offered once.
  bool offered[SL_NO_COLUMN] = {};
  for (int k = 0; k < layout->count; ++k) {
    const SLcolumn &slot = layout->slots[k];
    const int32_t id = slot.GetId();
    // The range test also guards the index into offered. An id outside it is dropped from the
    // offer and so from the new layout.
    if (id < 0 || id >= SL_NO_COLUMN || offered[id]) continue;
    offered[id] = true;
    if (!dialog.AddEntry(id, SLloadString(slot.GetTitleId()), slot.GetAlignment(), 1)) return false;
  }
  for (int32_t id = 0; id < SL_NO_COLUMN; ++id) {
    if (offered[id] || !(defs[id].mask & (maskA | maskB))) continue;
    if (!dialog.AddEntry(id, SLloadString(defs[id].titleId), defs[id].alignment, 0)) return false;
  }
  if (dialog.DoModal() != IDOK) return false;

  // The new layout is built apart from the old one, because currentWidth needs the old layout and
  // the set still matching to find the widths the user has dragged.
  SLcolumnLayout chosen;
  chosen.sortKey = layout->sortKey;
  uint32_t id = 0;
  int32_t alignment = SL_ALIGN_LEFT;
  // The search starts before the first entry with -1, and a negative index ends it. The order in
  // which the dialog returns the entries becomes the column order.
  for (int32_t i = dialog.GetNextChecked(-1, &id, &alignment); i >= 0;
       i = dialog.GetNextChecked(i, &id, &alignment))
    if (id < static_cast<uint32_t>(SL_NO_COLUMN))
      chosen.Append(
          SLcolumn(&defs[id], currentWidth(*layout, *set, static_cast<int32_t>(id)), alignment));
  // A choice without any column counts as a cancel: layout, set and store stay as they were.
  if (chosen.count == 0) return false;

  // The shown sort has to be read before the next two statements replace the layout and empty the
  // set that it is found in.
  const SLsortKey sorted = shownSort(*layout, *set);
  *layout = chosen;
  set->RemoveAll();
  // No width list is needed: each slot already carries the width currentWidth gave it.
  fillColumns(layout, set, nullptr, 0, 0, true);
  if (sorted.direction != SL_SORT_NONE) {
    // fillColumns marked the column of the stored sort key, which header clicks do not update. If
    // the key says ID ascending but the user had clicked the name to descending, the name gets the
    // descending mark and the ID loses its own. If the sorted column was unchecked, no column
    // keeps a mark.
    for (int k = 0; k < layout->count; ++k)
      if (CQyUITreeListColumn *column = set->GetAt(k))
        column->m_sortState =
            layout->slots[k].GetId() == sorted.column ? sorted.direction : SL_SORT_NONE;
  }
  // A read-only store answers true without keeping it: the choice then
  // lasts until the program ends.
  SLsaveColumnLayout(*layout, name);
  return true;
}

bool SLchoosePatientColumns(CQyUITreeListColumnSet *set, CWnd *parent) {
  return SLchooseColumns(&SLgetLayout(SL_LAYOUT_PATIENT), set, SLgetLayoutName(SL_LAYOUT_PATIENT),
                         SL_MASK_PATIENT, SL_MASK_PATIENT, parent);
}
bool SLchooseStudyColumns(CQyUITreeListColumnSet *set, CWnd *parent) {
  return chooseWithStatusColumn(set, SL_LAYOUT_STUDY, SL_MASK_STUDY, parent);
}
bool SLchooseSeriesColumns(CQyUITreeListColumnSet *set, CWnd *parent) {
  return chooseWithStatusColumn(set, SL_LAYOUT_SERIES, SL_MASK_SERIES, parent);
}
bool SLchooseImageColumns(CQyUITreeListColumnSet *set, CWnd *parent) {
  return chooseWithStatusColumn(set, SL_LAYOUT_IMAGE, SL_MASK_IMAGE, parent);
}
bool SLchooseTextColumns(CQyUITreeListColumnSet *set, CWnd *parent) {
  return chooseWithStatusColumn(set, SL_LAYOUT_TEXT, SL_MASK_TEXT, parent);
}
bool SLchooseKeyImageNoteColumns(CQyUITreeListColumnSet *set, CWnd *parent) {
  return chooseWithStatusColumn(set, SL_LAYOUT_KEY_IMAGE_NOTE, SL_MASK_KEY_IMAGE_NOTE, parent);
}

int SLcomparePatients(CQyUITreeListItem *a, CQyUITreeListItem *b, const SLsortKey &key) {
  DBobject *ra = itemRecord(a);
  DBobject *rb = itemRecord(b);
  // An item without a record ties with every other, whatever the key.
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
  // The comparison is made ascending and then negated: "Adams" against "Baker" is negative and
  // becomes positive when descending. Ties stay 0.
  if (key.direction == SL_SORT_DESCENDING) result = -result;
  return result;
}

// --- the desktop's sorting ---------------------------------------------------------------

int CALLBACK SLdesktop::comparePatientRows(LPARAM a, LPARAM b, LPARAM key) {
  // The row values are the items themselves, and the third is the address of the key in
  // SortPatients.
  return SLcomparePatients(reinterpret_cast<CQyUITreeListItem *>(a),
                           reinterpret_cast<CQyUITreeListItem *>(b),
                           *reinterpret_cast<const SLsortKey *>(key));
}

void SLdesktop::SortPatients() {
  if (!m_treeList) return;
  SLsortKey key;
  const SLcolumnLayout &layout = SLgetLayout(SL_LAYOUT_PATIENT);
  // Without a column set there are no header marks to read, so the layout's stored key decides.
  if (!m_patientColumns) {
    key = layout.sortKey;
  } else {
    int k = 0;
    // Column position and slot index advance together, and the walk ends when either runs out. The
    // first marked column wins; without one the key keeps its initial values.
    for (POSITION p = m_patientColumns->GetHeadPosition(); p && k < layout.count; ++k) {
      CQyUITreeListColumn *column = m_patientColumns->GetNextAt(p);
      if (column->m_sortState == SL_SORT_ASCENDING || column->m_sortState == SL_SORT_DESCENDING) {
        key.direction = column->m_sortState;
        key.column = layout.slots[k].GetId();
        break;
      }
    }
  }
  // The key is passed by address and lives only in this call, so it is good only for comparisons
  // made before SortPane returns.
  m_treeList->SortPane(&SLdesktop::comparePatientRows, reinterpret_cast<DWORD_PTR>(&key), 0);
}

void SLdesktop::EnsureSortColumn() {
  if (!IsSortedDesktop() || !m_patientColumns || !m_treeList) return;
  bool any = false;
  for (POSITION p = m_patientColumns->GetHeadPosition(); p;)
    if (m_patientColumns->GetNextAt(p)->m_sortState != SL_SORT_NONE) any = true;
  // A set can be left without a mark when the chooser drops the sorted column. The first column
  // then takes over, ascending, so that header and row order agree.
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
  // All marks go before the new one is set. SortPatients stops at the first mark it meets, so an
  // old one further left would win over the column just chosen.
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
    // A column not yet sorted takes over the direction in use: with column 0 descending, a click
    // on column 2 sorts column 2 descending. Ascending is only the choice when no column has a
    // mark.
    direction = SL_SORT_ASCENDING;
    for (POSITION p = set->GetHeadPosition(); p;)
      if (int32_t state = set->GetNextAt(p)->m_sortState) direction = state;
  }
  SetSortColumn(set, event->columnIndex, direction);
  return 0;
}

namespace {

// The header menu's marks of its two sort orders.
constexpr int kHeaderOrderGreyed = -1;
constexpr int kHeaderOrderChecked = 1;
constexpr int kHeaderOrderUnmarked = 255;

}  // namespace

bool SLdesktop::chooseColumns(CQyUITreeListColumnSet *set) {
  struct Chooser {
    CQyUITreeListColumnSet *set;
    bool (*choose)(CQyUITreeListColumnSet *, CWnd *);
  };
  // The set's address tells which pane the header belongs to, and so which layout and mask the
  // chooser works with. A set that is none of the six gives false.
  const Chooser choosers[] = {{m_patientColumns, &SLchoosePatientColumns},
                              {m_studyColumns, &SLchooseStudyColumns},
                              {m_seriesColumns, &SLchooseSeriesColumns},
                              {m_imageColumns, &SLchooseImageColumns},
                              {m_textColumns, &SLchooseTextColumns},
                              {m_keyImageNoteColumns, &SLchooseKeyImageNoteColumns}};
  for (const Chooser &c : choosers)
    if (c.set == set) return c.choose(set, this);
  return false;
}

int SLdesktop::OnHeaderMenu(CQyUITreeListEvent *event) {
  CQyUITreeListColumnSet *set = event ? event->columnSet : nullptr;
  if (!set || !m_treeList) return 0;
  const int index = event->columnIndex;
  const CQyUITreeListColumn *column = set->GetAt(index);
  // Only the sorted desktop's patient pane is ordered by its header: other
  // headers would show an order their rows do not have.
  const bool sortable = IsSortedDesktop() && set == m_patientColumns && column;
  // Both orders start alike, greyed or unmarked, and at most one is then checked, from the
  // column's own mark.
  int ascending = sortable ? kHeaderOrderUnmarked : kHeaderOrderGreyed;
  int descending = ascending;
  if (sortable && column->m_sortState == SL_SORT_ASCENDING) ascending = kHeaderOrderChecked;
  if (sortable && column->m_sortState == SL_SORT_DESCENDING) descending = kHeaderOrderChecked;
  SLpopupMenus menus;
  const int command = menus.ShowHeaderMenu(this, event, ascending, descending);
  switch (command) {
    case ID_SL_HEADER_COLUMNS:
      // False means a cancel or an empty choice; the set is unchanged and needs no refresh.
      if (!chooseColumns(set)) break;
      if (IsSortedDesktop() && set == m_patientColumns)
        EnsureSortColumn();  // refreshes and sorts, also when the sorted column went
      else
        m_treeList->RefreshPanes();
      break;
    case ID_SL_HEADER_ASCENDING:
    case ID_SL_HEADER_DESCENDING: {
      const int direction =
          command == ID_SL_HEADER_ASCENDING ? SL_SORT_ASCENDING : SL_SORT_DESCENDING;
      // The column is looked up afresh instead of reusing the pointer from before the menu was
      // shown. Choosing the order already in force does nothing, which spares a refresh and a
      // sort.
      const CQyUITreeListColumn *chosen = set->GetAt(index);
      if (sortable && chosen && chosen->m_sortState != direction)
        SetSortColumn(set, index, direction);
      break;
    }
  }
  return 0;
}
