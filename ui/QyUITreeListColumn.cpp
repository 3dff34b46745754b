/*
 * Keeps ordered sets of image and text columns for a list control and makes the sets agree in
 * width, so that their columns line up. The layout owns its sets and each set owns its columns;
 * one set is current, and its columns are the ones put into the list's header. Widths flow in two
 * steps: the maxima are gathered from the sets, then imposed on each of them, so the gathering has
 * to come before ApplyWidths. After a change in the header, the current set alone supplies the
 * maxima and the other sets follow it.
 */
#include "ui/QyUITreeListColumn.h"

#include <algorithm>
#include <new>

namespace {

CQyUITreeListColumn *columnAt(const CPtrList &list, POSITION pos) {
  return static_cast<CQyUITreeListColumn *>(list.GetAt(pos));
}

}  // namespace

// --- column --------------------------------------------------------------------

CQyUITreeListColumn &CQyUITreeListColumn::CopyFrom(const CQyUITreeListColumn &other) {
  m_kind = other.m_kind;
  m_format = other.m_format;
  m_width = other.m_width;
  m_title = other.m_title;
  m_sortState = other.m_sortState;
  // The pointer itself is copied, so both columns then refer to the same image list.
  m_data = other.m_data;
  return *this;
}

// --- column set ------------------------------------------------------------------

CQyUITreeListColumnSet::CQyUITreeListColumnSet(int32_t paneIndex) : m_paneIndex(paneIndex) {}

CQyUITreeListColumnSet::~CQyUITreeListColumnSet() { RemoveAll(); }

// The list holds untyped pointers, so the columns are deleted one by one before the list is
// emptied. The cursor is reset because its position would otherwise point into a freed node.
void CQyUITreeListColumnSet::RemoveAll() {
  for (POSITION pos = m_columns.GetHeadPosition(); pos;)
    delete static_cast<CQyUITreeListColumn *>(m_columns.GetNext(pos));
  m_columns.RemoveAll();
  m_cursor = nullptr;
}

// Replaces the columns with copies and leaves the pane index as it was. If memory runs out, the
// set keeps the columns copied up to then.
CQyUITreeListColumnSet &CQyUITreeListColumnSet::CopyFrom(const CQyUITreeListColumnSet &other) {
  // Without this test, RemoveAll would delete the very columns that are about to be copied.
  if (&other == this) return *this;
  RemoveAll();
  for (POSITION pos = other.m_columns.GetHeadPosition(); pos;) {
    auto *copy = new (std::nothrow) CQyUITreeListColumn;
    if (!copy) break;
    copy->CopyFrom(*other.GetNextAt(pos));
    m_columns.AddTail(copy);
  }
  m_cursor = nullptr;
  return *this;
}

// Adds a column next to its own kind: after the first run of that kind, or, when there is none, at
// the head for images and at the tail for the others. With image, text, image in the list, a new
// image column goes to index 1. Returns null when memory runs out.
CQyUITreeListColumn *CQyUITreeListColumnSet::placeColumn(int32_t kind) {
  auto *column = new (std::nothrow) CQyUITreeListColumn;
  if (!column) return nullptr;
  column->m_kind = kind;
  // The last column of the first run of that kind.
  POSITION runEnd = nullptr;
  for (POSITION pos = m_columns.GetHeadPosition(); pos; m_columns.GetNext(pos)) {
    if (columnAt(m_columns, pos)->m_kind == kind)
      runEnd = pos;
    else if (runEnd)
      break;
  }
  if (runEnd)
    m_columns.InsertAfter(runEnd, column);
  else if (kind == CQyUITreeListColumn::kImage)
    m_columns.AddHead(column);
  else
    m_columns.AddTail(column);
  return column;
}

// Goes to the very front, whereas InsertColumn puts an image column behind the first run of them.
CQyUITreeListColumn *CQyUITreeListColumnSet::PrependColumn(CImageList *data, int width) {
  auto *column = new (std::nothrow) CQyUITreeListColumn;
  if (!column) return nullptr;
  column->m_kind = CQyUITreeListColumn::kImage;
  column->m_width = width;
  column->m_data = data;
  m_columns.AddHead(column);
  return column;
}

CQyUITreeListColumn *CQyUITreeListColumnSet::InsertColumn(CImageList *data, int width) {
  CQyUITreeListColumn *column = placeColumn(CQyUITreeListColumn::kImage);
  if (column) {
    column->m_width = width;
    column->m_data = data;
  }
  return column;
}

CQyUITreeListColumn *CQyUITreeListColumnSet::AddColumn(LPCSTR title, int width) {
  CQyUITreeListColumn *column = placeColumn(CQyUITreeListColumn::kText);
  if (column) {
    column->m_width = width;
    column->m_title = title ? title : "";
  }
  return column;
}

// Restarts the set's single built-in cursor, which GetNext then advances. Two walks of this kind
// over one set would disturb each other; GetNextAt keeps the position with the caller and can be
// nested.
CQyUITreeListColumn *CQyUITreeListColumnSet::GetFirst() {
  m_cursor = m_columns.GetHeadPosition();
  return GetNext();
}

CQyUITreeListColumn *CQyUITreeListColumnSet::GetNext() {
  return m_cursor ? static_cast<CQyUITreeListColumn *>(m_columns.GetNext(m_cursor)) : nullptr;
}

CQyUITreeListColumn *CQyUITreeListColumnSet::GetNextAt(POSITION &pos) const {
  return pos ? static_cast<CQyUITreeListColumn *>(m_columns.GetNext(pos)) : nullptr;
}

// FindIndex walks the list, so the cost grows with the index; an index outside the set gives null.
CQyUITreeListColumn *CQyUITreeListColumnSet::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return columnAt(m_columns, m_columns.FindIndex(index));
}

int CQyUITreeListColumnSet::CountImageColumns() const {
  int n = 0;
  for (POSITION pos = m_columns.GetHeadPosition(); pos;)
    if (GetNextAt(pos)->m_kind == CQyUITreeListColumn::kImage) ++n;
  return n;
}

int CQyUITreeListColumnSet::GetImageColumnsWidth() const {
  int sum = 0;
  for (POSITION pos = m_columns.GetHeadPosition(); pos;) {
    const CQyUITreeListColumn *c = GetNextAt(pos);
    if (c->m_kind == CQyUITreeListColumn::kImage) sum += c->m_width;
  }
  return sum;
}

int CQyUITreeListColumnSet::GetTotalWidth() const {
  int sum = 0;
  for (POSITION pos = m_columns.GetHeadPosition(); pos;) sum += GetNextAt(pos)->m_width;
  return sum;
}

// --- layout ----------------------------------------------------------------------

namespace {

// Calls f(position in the run, column) for the leading run of image columns,
// at most kMaxImageColumns of it.
template <class F>
void forLeadingImageRun(const CQyUITreeListColumnSet &set, F f) {
  // Columns of another kind before the first image are skipped, so the run need not start at index
  // 0. For text, image, image, text, image, f is called with 0 and 1, and the last image is left
  // out.
  int i = 0;
  bool inRun = false;
  for (POSITION pos = set.GetHeadPosition();
       pos && i < CQyUITreeListColumnLayout::kMaxImageColumns;) {
    CQyUITreeListColumn *c = set.GetNextAt(pos);
    if (c->m_kind == CQyUITreeListColumn::kImage) {
      inRun = true;
      f(i++, *c);
    } else if (inRun) {
      break;
    }
  }
}

// The last column of the first run of text columns, or null.
CQyUITreeListColumn *lastOfFirstTextRun(const CQyUITreeListColumnSet &set) {
  CQyUITreeListColumn *last = nullptr;
  for (POSITION pos = set.GetHeadPosition(); pos;) {
    CQyUITreeListColumn *c = set.GetNextAt(pos);
    if (c->m_kind == CQyUITreeListColumn::kText)
      last = c;
    else if (last)
      break;
  }
  return last;
}

}  // namespace

CQyUITreeListColumnLayout::CQyUITreeListColumnLayout() = default;

// The base list holds plain pointers, so the sets are deleted here before it is emptied.
CQyUITreeListColumnLayout::~CQyUITreeListColumnLayout() {
  for (POSITION pos = GetHeadPosition(); pos;) delete GetSetAt(pos);
  RemoveAll();
}

CQyUITreeListColumnSet *CQyUITreeListColumnLayout::AddColumnSet(int paneIndex) {
  auto *set = new (std::nothrow) CQyUITreeListColumnSet(paneIndex);
  if (!set) return nullptr;
  AddTail(set);
  // The first set becomes current at once, without touching a list control.
  if (GetCount() == 1) m_currentSet = set;
  return set;
}

CQyUITreeListColumnSet *CQyUITreeListColumnLayout::GetFirstColumnSet() const {
  return IsEmpty() ? nullptr : static_cast<CQyUITreeListColumnSet *>(GetHead());
}

void CQyUITreeListColumnLayout::resetMaxima() {
  m_maxTotalWidth = m_maxColumnCount = m_maxImageColumnCount = 0;
  std::fill(std::begin(m_imageColumnWidths), std::end(m_imageColumnWidths), 0);
}

// Raises the maxima to cover this set. They only grow here, so resetMaxima has to run before a new
// round. Image widths are kept by position in the run, which lets the first image column of one
// set be matched with the first of another.
void CQyUITreeListColumnLayout::accumulate(const CQyUITreeListColumnSet &set) {
  m_maxColumnCount = std::max(m_maxColumnCount, static_cast<int32_t>(set.GetCount()));
  m_maxTotalWidth = std::max(m_maxTotalWidth, static_cast<int32_t>(set.GetTotalWidth()));
  m_maxImageColumnCount =
      std::max(m_maxImageColumnCount, static_cast<int32_t>(set.CountImageColumns()));
  forLeadingImageRun(set, [this](int i, const CQyUITreeListColumn &c) {
    m_imageColumnWidths[i] = std::max(m_imageColumnWidths[i], c.m_width);
  });
}

void CQyUITreeListColumnLayout::ComputeMaxima() {
  resetMaxima();
  for (POSITION pos = GetHeadPosition(); pos;) accumulate(*GetSetAt(pos));
}

// Brings one set to the common image widths and total. Say set A has an image of 20 and a text of
// 100, set B an image of 40 and a text of 50: the maxima are image 40 and total 120. A becomes 40
// + 100 = 140 and its text shrinks to 80 if the minimum allows; B becomes 40 + 50 = 90 and its
// text grows by 30 to 80.
void CQyUITreeListColumnLayout::applyWidths(CQyUITreeListColumnSet &set) {
  forLeadingImageRun(set,
                     [this](int i, CQyUITreeListColumn &c) { c.m_width = m_imageColumnWidths[i]; });
  const int total = set.GetTotalWidth();
  if (total < m_maxTotalWidth) {
    // A set without text columns has nothing to take the slack and stays narrower.
    if (CQyUITreeListColumn *last = lastOfFirstTextRun(set))
      last->m_width += m_maxTotalWidth - total;
    return;
  }
  if (total == m_maxTotalWidth) return;
  // Too wide: shrink from the last column backwards, keeping the minimum
  // widths, until the total fits.
  for (POSITION pos = set.m_columns.GetTailPosition(); pos;) {
    auto *c = static_cast<CQyUITreeListColumn *>(set.m_columns.GetPrev(pos));
    // Measured anew for each column, because a minimum width may have stopped the previous one
    // from giving up all of the excess; the remainder passes to the column before it. If every
    // column reaches its minimum, the set stays too wide.
    const int now = set.GetTotalWidth();
    if (now == m_maxTotalWidth) break;
    int width = std::max(0, c->m_width + (m_maxTotalWidth - now));
    if (c->m_kind == CQyUITreeListColumn::kText)
      width = std::max(width, CQyUITreeListColumn::kMinTextWidth);
    else if (c->m_kind == CQyUITreeListColumn::kImage)
      width = std::max(width, CQyUITreeListColumn::kMinImageWidth);
    c->m_width = width;
  }
}

void CQyUITreeListColumnLayout::ApplyWidths() {
  for (POSITION pos = GetHeadPosition(); pos;) applyWidths(*GetSetAt(pos));
}

// Pads sets that have fewer image columns with zero-width ones. The maxima are taken first because
// they give the count to pad to; ApplyWidths then widens the padding that lies in the leading run
// to the common widths.
void CQyUITreeListColumnLayout::Align() {
  ComputeMaxima();
  for (POSITION pos = GetHeadPosition(); pos;) {
    CQyUITreeListColumnSet *set = GetSetAt(pos);
    // A failed insertion leaves the count unchanged, so the break is what keeps this loop from
    // running forever.
    while (set->CountImageColumns() < m_maxImageColumnCount)
      if (!set->InsertColumn(nullptr, 0)) break;
  }
  ApplyWidths();
}

// Carries widths from the header back into the current set, then to the other sets. The padding
// done by Align matters here: a leading image column beyond those of the current set would get
// width 0.
void CQyUITreeListColumnLayout::OnHeaderWidthsChanged(CListCtrl *list) {
  // While ShowColumnSet swaps columns, the header doesn't match the current set, and reading it
  // would overwrite stored widths.
  if (m_rebuilding || !m_currentSet || !list || !list->GetSafeHwnd()) return;
  HWND header = reinterpret_cast<HWND>(::SendMessageA(list->GetSafeHwnd(), LVM_GETHEADER, 0, 0));
  if (!header) return;
  int index = 0;
  // Header item n is taken as the set's column n; the walk ends early if the header has fewer
  // items.
  for (POSITION pos = m_currentSet->GetHeadPosition(); pos; ++index) {
    HDITEMA item{};
    item.mask = HDI_WIDTH;
    if (!::SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(&item)))
      break;
    m_currentSet->GetNextAt(pos)->m_width = item.cxy;
  }
  // Starting from zero lets the total shrink as well as grow; with the old maxima kept, a narrowed
  // column would be widened again.
  resetMaxima();
  accumulate(*m_currentSet);
  ApplyWidths();
}

void CQyUITreeListColumn::FillHeaderItem(HDITEMA &item) {
  item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
  item.fmt = m_format | HDF_STRING;
  // Points into the title's own buffer, so the item is good only while the column lives and its
  // title is unchanged.
  item.pszText = const_cast<LPSTR>(static_cast<LPCSTR>(m_title));
  item.cchTextMax = m_title.GetLength();
  item.cxy = m_width;
  if (m_sortState != 0) {
    item.mask |= HDI_IMAGE;
    item.fmt |= HDF_IMAGE;
    // Sort state 1 shows image 0 of the header's image list, other nonzero states image 1; state 0
    // asks for no image.
    item.iImage = m_sortState == 1 ? 0 : 1;
  }
}

void CQyUITreeListColumnLayout::InsertCurrentColumns(CListCtrl *list) {
  // The columns behind a deleted one move down, so index 0 is deleted as often as there are
  // columns.
  for (int n = list->GetHeaderCtrl() ? list->GetHeaderCtrl()->GetItemCount() : 0; n > 0; --n)
    list->DeleteColumn(0);
  if (!m_currentSet) return;
  CHeaderCtrl *header = list->GetHeaderCtrl();
  int index = 0;
  for (POSITION pos = m_currentSet->GetHeadPosition(); pos; ++index) {
    CQyUITreeListColumn *column = m_currentSet->GetNextAt(pos);
    list->InsertColumn(index, column->m_title, column->m_format, column->m_width, -1);
    // A second pass over the same column, since InsertColumn is not given the sort image.
    HDITEMA item{};
    column->FillHeaderItem(item);
    if (header) header->SetItem(index, &item);
  }
}

// Makes the set current and rebuilds the header from it. Showing the set that is already current
// leaves the header as it is, even if its columns have changed since.
void CQyUITreeListColumnLayout::ShowColumnSet(CQyUITreeListColumnSet *set, CListCtrl *list) {
  if (!set || !list || !list->GetSafeHwnd()) return;
  m_rebuilding = true;
  if (set != m_currentSet) {
    m_currentSet = set;
    InsertCurrentColumns(list);
  }
  m_rebuilding = false;
}
