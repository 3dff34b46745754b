/*
 * Shows patients in an upper pane and their studies, series, images, texts and key image notes in
 * a lower one, as one tree of nodes over database records. A node's children are fetched from its
 * connection when it is loaded: the load functions get a list of records, cache each one, match it
 * against the nodes already shown and insert the rest. Tree-list events arrive through dispatch
 * and end in the same load, reload and expand functions. Fetches and event handlers can take nodes
 * out of the tree, so the code holds nodes by reference and asks inTree again before it goes on.
 * Nodes are deleted children first, because a record points to its parent's record without
 * counting it.
 */
#include "Sl/SLdesktop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcache.h"
#include "Sl/SLconnection.h"
#include "Sl/SLconnectionRegistry.h"
#include "Sl/SLdesktopScopes.h"
#include "Sl/SLdesktopSettings.h"
#include "Sl/SLfields.h"
#include "Sl/SLmanager.h"
#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "Sl/SLwindowIds.h"
#include "base/BAappConfig.h"
#include "platform/win/controls/commctrl.h"
#include "ui/QyUITreeList.h"

using namespace sldesktop;

namespace {

// AppConfig "SortedDesktop" of the section "MISC".
constexpr int kSortedDesktopEntry = 45;
// After the first read this is 0 or 1 and the configuration is not asked again; the setting
// decides the upper pane's control, the header style and whether header clicks are handled.
int gSortedDesktop = -1;  // -1: not read yet

constexpr int kRowSpacing = 2;
// The splitter: the gap between the panes and how near the panes' far
// edges a drag may go.
constexpr int kSplitterGap = 4;
constexpr int kSplitterHalf = kSplitterGap / 2;
constexpr int kSplitterMargin = 10;
// The source module and lines that error -15 names for ExpandSeries.
constexpr const char *kDesktopModule = "Sl\\SLdesktop";
constexpr int kNullSeriesLine = 923;
constexpr int kNotSeriesLine = 924;
constexpr const char *kKeyImageNoteModality = "KO";

// A record fetched from a connection: cached by its kind so that a record a
// node already shows comes back as that very record; null when it cannot
// be cached (the record is then gone).
DBobject *cacheRecord(DBobject *record) {
  // The caller's record is used up either way: it must go on with the returned one, which may be a
  // different object. Patients have no case here and give null.
  switch (record->objectType) {
    case DB_Study:
      return SLcacheStudy(static_cast<studyOB *>(record));
    case DB_Series:
      return SLcacheSeries(static_cast<seriesOB *>(record));
    case DB_Image:
      return SLcacheImage(static_cast<imageOB *>(record));
    case DB_Text:
      return SLcacheText(static_cast<textOB *>(record));
    case DB_KeyImageNote:
      return SLcacheKeyImageNote(static_cast<keyImageNoteOB *>(record));
  }
  return nullptr;
}

// Detaches the head of a delivered list.
DBobject *takeHead(DBobject *&list) {
  DBobject *r = list;
  if (!r) return nullptr;
  // The new head loses its link back and the record both of its links, so it can be cached or
  // freed without touching the rest of the list.
  list = r->next;
  if (list) list->previous = nullptr;
  r->next = r->previous = nullptr;
  return r;
}

// The child of parent (or of one of its type's siblings when siblings is
// set) that shows record.
SLnode *childShowing(SLnode *parent, DBobject *record) {
  // Compares record addresses, which works for cached records because equal ones are one object;
  // findApart serves the others.
  for (BAcomposite *c = parent->GetFirstChild(); c; c = c->GetNextSibling())
    if (inTree(asNode(c)) && asNode(c)->GetRecord() == record) return asNode(c);
  return nullptr;
}

// The children of some parents by the record each shows, for matching a
// fetched list against what the tree shows: one look-up a record instead of
// a walk over every child (a series may hold thousands of images). Each
// node is held while listed; a node taken out of the tree meanwhile is
// looked for again among the parents' children.
class ShownRecords {
 public:
  ShownRecords() = default;
  ~ShownRecords() {
    // One reference for each table entry. A node that also stands in m_apart was referenced twice
    // and is released twice.
    for (auto &entry : m_nodes) entry.second->Release();
    for (SLnode *node : m_apart) node->Release();
  }
  ShownRecords(const ShownRecords &) = delete;
  ShownRecords &operator=(const ShownRecords &) = delete;

  void AddChildren(SLnode *parent) {
    // Parents are kept as plain pointers, unlike their children: the caller keeps them alive as
    // long as this object is used.
    m_parents.push_back(parent);
    for (BAcomposite *c = parent->GetFirstChild(); c; c = c->GetNextSibling()) Add(asNode(c));
  }
  // A child of one of the parents placed since.
  void Add(SLnode *node) {
    if (!inTree(node)) return;
    // emplace keeps the first node when two show the same record, and the reference is taken just
    // for a node that was really entered.
    if (m_nodes.emplace(node->GetRecord(), node).second) node->AddReference();
    // An uncached record is entered here as well, since a later fetch brings an equal record at
    // another address that the table cannot match.
    if (node->GetRecord() && !DBisCachedRecord(node->GetRecord())) {
      node->AddReference();
      m_apart.push_back(node);
    }
  }
  // The child of one of the parents that shows record, or null.
  SLnode *Find(DBobject *record) {
    const auto it = m_nodes.find(record);
    if (it == m_nodes.end()) return findApart(record);
    // The listed node may have left the tree since it was entered; another child may show the
    // record by now.
    if (inTree(it->second)) return it->second;
    for (SLnode *parent : m_parents)
      if (SLnode *found = inTree(parent) ? childShowing(parent, record) : nullptr) {
        // The table's reference moves from the old node to the new one, so the destructor's one
        // release for each entry stays right.
        it->second->Release();
        found->AddReference();
        it->second = found;
        return found;
      }
    return nullptr;
  }

 private:
  // A record kept outside the cache (its equal stands under another parent)
  // comes back as a new record each fetch: it is found by its key.
  SLnode *findApart(DBobject *record) {
    // A linear walk, but over the uncached records alone; for the others the table has answered
    // already.
    for (SLnode *node : m_apart)
      if (inTree(node) && node->IsSameRecord(record)) return node;
    return nullptr;
  }

  std::vector<SLnode *> m_parents;
  std::unordered_map<const DBobject *, SLnode *> m_nodes;
  std::vector<SLnode *> m_apart;
};

// The data word is the desktop that registerEvents passed in. Expand and collapse requests share a
// handler, which tells them apart by the event code, and the selection event goes to
// OnExpandChanged. A code without a case returns 0.
int dispatch(CQyUITreeList *, DWORD_PTR data, CQyUITreeListEvent *event) {
  auto *desktop = reinterpret_cast<SLdesktop *>(data);
  switch (event->code) {
    case CQyUITreeList::kEventDeleting:
      return desktop->OnNodeDeleted(event);
    case CQyUITreeList::kEventDoubleClick:
      return desktop->OnDoubleClickTree(event);
    case CQyUITreeList::kEventContextMenu:
      return desktop->OnItemContextMenu(event);
    case CQyUITreeList::kEventExpandRequest:
    case CQyUITreeList::kEventCollapseRequest:
      return desktop->OnExpandRequest(event);
    case CQyUITreeList::kEventSelection:
      return desktop->OnExpandChanged(event);
    case CQyUITreeList::kEventRefreshKey:
      return desktop->OnRefresh(event);
    case CQyUITreeList::kEventPropertiesKey:
      return desktop->OnProperties(event);
    case CQyUITreeList::kEventHeaderRightClick:
      return desktop->OnHeaderMenu(event);
    case CQyUITreeList::kEventHeaderClick:
      return desktop->OnHeaderClick(event);
    case CQyUITreeList::kEventDividerDblClick:
      return desktop->OnDividerDoubleClick(event);
  }
  return 0;
}

}  // namespace

// Set once the desktop exists; never a message until then.
static UINT gRestoreMessage = 0xFFFFFFFFu;

BEGIN_MESSAGE_MAP(SLdesktop, CDialog)
ON_REGISTERED_MESSAGE(gRestoreMessage, &SLdesktop::OnRestoreAndDisplaySeries)
ON_WM_SETFOCUS()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

bool SLdesktop::IsSortedDesktop() {
  // Whatever non-zero number the configuration holds is stored as 1, so the comparison below is
  // enough.
  if (gSortedDesktop < 0) gSortedDesktop = GetAppConfig()->GetInt(kSortedDesktopEntry, 0) != 0;
  return gSortedDesktop == 1;
}

void SLdesktop::SetSortedDesktopForTest(int value) { gSortedDesktop = value; }

SLdesktop::SLdesktop(CWnd *parent) : CDialog(IDD_SL_DESKTOP, parent) { IsSortedDesktop(); }

// The order matters. FinishRemovals ends the postponing, so nodes that Clear deletes are dealt
// with at once instead of joining a list that nothing would empty. The nodes go before the
// settings and the registry, whose release may close and delete the connections.
SLdesktop::~SLdesktop() {
  FinishRemovals();
  clearLastSeriesLoaded();
  if (m_treeList) {
    Clear();
    SLsetTreeListOwner(m_treeList, nullptr);
    // Focus moves while the panes go: nothing may reach the tree-list then.
    CQyUITreeList *treeList = m_treeList;
    // The member is cleared before the delete, because handlers such as OnSetFocus and OnNotify
    // test it while the windows are going.
    m_treeList = nullptr;
    delete treeList;
  }
  if (m_iconImages) {
    m_iconImages->Detach();  // the settings' list
    delete m_iconImages;
  }
  ReleaseDesktopSettings(m_settings);
  if (m_registry) m_registry->Release();
}

// On false the parts made so far stay in the members, and the destructor clears them away. The
// settings and the tree-list must exist before the panes are created, and the column sets before
// the first insertNode, which picks one by record type.
bool SLdesktop::Initialize(CSLmanager *owner) {
  m_owner = owner;
  gRestoreMessage = SLgetRestoreAndDisplayMessage();
  m_splitCursor = LoadCursorA(nullptr, IDC_SIZENS);
  if (!m_registry) {
    m_registry = SLgetConnectionRegistry();
    // Balanced by the Release in the destructor; a second Initialize finds m_registry set and does
    // not count again.
    if (m_registry) m_registry->AddUser();
  }
  m_treeList = new (std::nothrow) CQyUITreeList;
  if (!m_treeList) return false;
  SLsetTreeListOwner(m_treeList, this);
  m_settings = GetDesktopSettings();
  if (!m_settings) return false;

  // The dialog has two controls for the upper pane. The tree-list takes over the one that fits the
  // setting and the other is hidden.
  const bool sorted = IsSortedDesktop();
  m_treeList->SetRowMargin(kRowSpacing);
  const UINT upper = sorted ? IDC_SL_UPPER_PANE_SORTED : IDC_SL_UPPER_PANE;
  if (!m_treeList->Create(upper, this, IDC_SL_LOWER_PANE, this)) return false;
  if (CWnd *unused = GetDlgItem(sorted ? IDC_SL_UPPER_PANE : IDC_SL_UPPER_PANE_SORTED))
    unused->ShowWindow(SW_HIDE);
  // Taken while the panes still have the sizes of the dialog layout; MoveTo derives the patient
  // pane's height from this share.
  rememberUpperShare();

  m_treeList->SetDetailPane(1);
  if (m_settings->GetIconImages()) {
    m_iconImages = new CImageList;
    // The image list is borrowed from the settings, so the destructor detaches it before deleting
    // the wrapper.
    m_iconImages->Attach(m_settings->GetIconImages());
    m_treeList->SetImageList(m_iconImages);
  }
  m_treeList->SetMultiSelect(0, 0);
  m_treeList->SetCompareFunction(&SLdesktop::compareRecords, 0);
  m_treeList->SetFont(m_settings->GetListFont() ? m_settings->GetListFont() : GetFont());
  // insertNode counts on this factory to make the nodes: it hands over the record through the
  // factory's pending slot.
  m_treeList->SetItemFactory(m_activeFactory);

  // The set chosen for a node also decides its pane: patients go to the upper one, the other five
  // kinds to the lower one.
  m_patientColumns = m_treeList->AddColumnSet(kUpperPane);
  m_studyColumns = m_treeList->AddColumnSet(kLowerPane);
  m_seriesColumns = m_treeList->AddColumnSet(kLowerPane);
  m_imageColumns = m_treeList->AddColumnSet(kLowerPane);
  m_textColumns = m_treeList->AddColumnSet(kLowerPane);
  m_keyImageNoteColumns = m_treeList->AddColumnSet(kLowerPane);
  if (!SLbuildPatientColumns(m_patientColumns) || !SLbuildStudyColumns(m_studyColumns) ||
      !SLbuildSeriesColumns(m_seriesColumns) || !SLbuildImageColumns(m_imageColumns) ||
      !SLbuildTextColumns(m_textColumns) || !SLbuildKeyImageNoteColumns(m_keyImageNoteColumns))
    return false;

  m_treeList->RefreshPanes();
  m_treeList->SetHeaderStyle(m_settings->GetColHeadDesktop() ? 1 : 0, sorted ? 1 : 0);
  m_treeList->SetPaneGlyphs(1, kLowerPane);
  registerEvents();
  return true;
}

void SLdesktop::registerEvents() {
  const DWORD_PTR self = reinterpret_cast<DWORD_PTR>(this);
  for (uint32_t code :
       {CQyUITreeList::kEventDeleting, CQyUITreeList::kEventDoubleClick,
        CQyUITreeList::kEventContextMenu, CQyUITreeList::kEventExpandRequest,
        CQyUITreeList::kEventCollapseRequest, CQyUITreeList::kEventSelection,
        CQyUITreeList::kEventRefreshKey, CQyUITreeList::kEventPropertiesKey,
        CQyUITreeList::kEventHeaderRightClick, CQyUITreeList::kEventDividerDblClick})
    m_treeList->SetEventHandler(static_cast<int>(code), &dispatch, self);
  // Header clicks are registered for the sorted desktop alone, so the matching case in dispatch
  // stays idle otherwise.
  if (IsSortedDesktop())
    m_treeList->SetEventHandler(CQyUITreeList::kEventHeaderClick, &dispatch, self);
}

void SLdesktop::SetNodeFactory(SLnodeFactory *factory) {
  // Null brings back the desktop's own factory. A factory passed in is not deleted by the desktop
  // and must stay alive while it is set.
  m_activeFactory = factory ? factory : &m_nodeFactory;
  if (m_treeList) m_treeList->SetItemFactory(m_activeFactory);
}

// Gives the place of nodes inserted with kSortedAscending. SLcompareRecords takes the addresses of
// the record pointers, hence the two locals.
int SLdesktop::compareRecords(CQyUITreeListItem *existing, CQyUITreeListItem *added, DWORD_PTR) {
  DBobject *a = asNode(existing)->GetRecord();
  DBobject *b = asNode(added)->GetRecord();
  return SLcompareRecords(&a, &b);
}

// --- owner ------------------------------------------------------------------------------

bool SLdesktop::IsImageLevel2() { return m_owner && m_owner->IsLevel2(); }

void SLdesktop::OnNodeUnloaded(SLnode *node) { OnSeriesUnloaded(node); }

// While the owner runs modally the user is choosing a node, and expand requests are ignored.
bool SLdesktop::isPicking() const { return m_owner && m_owner->IsModal(); }

HWND SLdesktop::messageWindow() const { return m_owner ? m_owner->GetSafeHwnd() : nullptr; }

bool SLdesktop::TakePick(SLnode *node) {
  // The node must be of the type asked for and selected; otherwise the dialog stays open and
  // nothing is remembered.
  if (!isPicking() || !node || node->GetObjectType() != m_owner->GetPickType() ||
      !node->Has(CQyUITreeListItem::kSelected))
    return false;
  // Stored without a reference, so whatever deletes nodes has to clear it: OnNodeDeleted,
  // RemoveNode and Clear do.
  m_pickedNode = node;
  m_owner->EndModal(1);
  return true;
}

SLnode *SLdesktop::GetCurrentNode() {
  // A node picked in the dialog comes before the one with the focus, as long as it is still in the
  // tree.
  if (m_pickedNode && inTree(m_pickedNode)) return m_pickedNode;
  return m_treeList ? asNode(m_treeList->GetFocusItem()) : nullptr;
}

void SLdesktop::setLastSeriesLoaded(SLnode *series) {
  // The old entry goes first, so the list holds at most one series, with one reference that
  // clearLastSeriesLoaded or OnNodeDeleted gives back.
  clearLastSeriesLoaded();
  series->AddReference();
  m_lastSeriesLoaded.AddTail(series);
}

void SLdesktop::clearLastSeriesLoaded() {
  while (!m_lastSeriesLoaded.IsEmpty())
    static_cast<SLnode *>(m_lastSeriesLoaded.RemoveHead())->Release();
}

// --- inserting and fetching -------------------------------------------------------------

SLnode *SLdesktop::insertNode(SLnode *parent, DBobject *record, bool append, bool redraw) {
  // On success the caller's reference to the record is used up; on null the caller still has it
  // and must free it. The callers below follow this rule.
  CQyUITreeListColumnSet *set = nullptr;
  switch (record->objectType) {
    case DB_Patient:
      set = m_patientColumns;
      break;
    case DB_Study:
      set = m_studyColumns;
      break;
    case DB_Series:
      set = m_seriesColumns;
      break;
    case DB_Image:
      set = m_imageColumns;
      break;
    case DB_Text:
      set = m_textColumns;
      break;
    case DB_KeyImageNote:
      set = m_keyImageNoteColumns;
      break;
  }
  // The record reaches the factory through this slot, which is filled just around InsertItem and
  // emptied afterwards even when no node came back.
  m_activeFactory->SetPendingRecord(record);
  const int icon = SLdesktopSettings::GetIcon(record, false);
  // With the sorted desktop the item data is the record's address; otherwise it is 0.
  const DWORD_PTR data = IsSortedDesktop() ? reinterpret_cast<DWORD_PTR>(record) : 0;
  auto *node = asNode(m_treeList->InsertItem(
      parent, append ? CQyUITreeList::kAppend : CQyUITreeList::kSortedAscending, icon, set, data,
      redraw ? 1 : 0));
  m_activeFactory->SetPendingRecord(nullptr);
  if (!node) return nullptr;
  if (record->objectType == DB_Series) m_treeList->SetItemImage(node, node->GetIconIndex(), TRUE);
  // Marks the node as added by this load, so that the loading of a patient or study can tell it
  // from nodes that were there before; clearRefreshMarks takes the mark off.
  node->SetNew(true);
  DBfreeObject(record);
  return node;
}

void SLdesktop::placeFetched(SLnode *parent, DBobject *list, bool append, bool noGlyph,
                             const std::function<bool(DBobject *)> &special) {
  // Takes over the list. Each record is detached, cached and offered to special; then it is either
  // matched to a shown node, which gets the found-again mark, or inserted. Records left over when
  // the loop breaks are freed at the end.
  ShownRecords shown;
  shown.AddChildren(parent);
  while (DBobject *record = takeHead(list)) {
    DBobject *cached = cacheRecord(record);
    // cacheRecord has disposed of the record already, so there is nothing to free here.
    if (!cached) continue;
    // True from special means that it took the record and its reference.
    if (special && special(cached)) continue;
    if (SLnode *found = shown.Find(cached)) {
      found->SetFoundAgain(true);
      // The node shown already keeps the record; this frees the reference that came with the
      // fetch.
      DBfreeObject(cached);
      continue;
    }
    // The parent may have left the tree since the fetch began. Then nothing more can be placed,
    // and the loop ends.
    SLnode *node = inTree(parent) ? insertNode(parent, cached, append, true) : nullptr;
    if (!node) {
      DBfreeObject(cached);
      break;
    }
    // Entered at once, so the same record delivered twice in one list finds this node instead of
    // getting a second row.
    shown.Add(node);
    if (noGlyph) m_treeList->SetItemExpandable(node, CQyUITreeList::kClear, TRUE);
  }
  SLfreeRecordList(&list);
}

bool SLdesktop::loadStudies(SLnode *patient, bool append) {
  SLconnection *connection = patient->GetConnection();
  // False means that the patient has no connection. A fetch that brings nothing still counts as
  // true.
  if (!connection) return false;
  WaitCursor wait;
  DBobject *list = nullptr;
  int32_t count = 0;
  connection->GetStudies(patient->GetRecord(), &list, &count, messageWindow());
  placeFetched(patient, list, append, false, nullptr);
  return true;
}

// The notes go under the study and not under the series that holds them, since that series gets no
// node of its own. They are leaves, so placeFetched clears their expand glyph.
bool SLdesktop::loadKeyImageNotes(SLconnection *connection, SLnode *study, DBobject *koSeries,
                                  bool append) {
  DBobject *list = nullptr;
  int32_t count = 0;
  connection->GetKeyImageNotes(koSeries, &list, &count, messageWindow());
  placeFetched(study, list, append, true, nullptr);
  return true;
}

bool SLdesktop::loadSeries(SLnode *study, bool append) {
  SLconnection *connection = study->GetConnection();
  if (!connection) return false;
  WaitCursor wait;
  DBobject *list = nullptr;
  int32_t count = 0;
  connection->GetSeries(study->GetRecord(), &list, &count, messageWindow());
  // A "KO" series shows as the key image notes it holds.
  placeFetched(study, list, append, false, [&](DBobject *series) {
    if (SLgetTextField(series, IoNseriesModality) != kKeyImageNoteModality) return false;
    loadKeyImageNotes(connection, study, series, append);
    // The series is not shown, so its reference ends here; true keeps placeFetched from inserting
    // it.
    DBfreeObject(series);
    return true;
  });
  return true;
}

bool SLdesktop::loadTexts(SLnode *study, bool append) {
  // Switched-off texts count as success, because callers join this result to that of loadSeries
  // with &&.
  if (!m_showTexts) return true;
  SLconnection *connection = study->GetConnection();
  if (!connection) return false;
  WaitCursor wait;
  DBobject *list = nullptr;
  int32_t count = 0;
  connection->GetTexts(study->GetRecord(), &list, &count, messageWindow());
  placeFetched(study, list, append, true, nullptr);
  return true;
}

bool SLdesktop::loadImages(SLnode *series, bool append) {
  SLconnection *connection = series->GetConnection();
  if (!connection) return false;
  WaitCursor wait;
  // Remembered before the fetch, so the series counts as the last one loaded even if no image
  // arrives.
  setLastSeriesLoaded(series);
  DBobject *list = nullptr;
  int32_t count = 0;
  connection->GetImages(series->GetRecord(), &list, &count, messageWindow());
  // A series cut by the bound is told at once, unless a listing runs: that
  // tells it with the rest when it ends.
  if (!m_owner || !m_owner->IsListing()) {
    const CString cut = connection->TakeSeriesNotice();
    if (!cut.IsEmpty())
      ::MessageBoxA(messageWindow(), cut, SLloadString(IDS_SL_ERROR_CAPTION),
                    MB_OK | MB_ICONWARNING);
  }
  SLnode *study = asNode(series->GetParentItem());
  // Split series share their record: any sibling over it may hold the image.
  ShownRecords shown;
  shown.AddChildren(series);
  for (BAcomposite *s = study ? study->GetFirstChild() : nullptr; s; s = s->GetNextSibling())
    if (asNode(s) != series && asNode(s)->GetRecord() == series->GetRecord())
      shown.AddChildren(asNode(s));
  // Works like placeFetched, but leaves no found-again mark on a match, as images have no children
  // that would need another load.
  while (DBobject *record = takeHead(list)) {
    DBobject *cached = cacheRecord(record);
    if (!cached) continue;
    if (shown.Find(cached)) {
      DBfreeObject(cached);
      continue;
    }
    // Inserted without a redraw, and the glyph below is cleared without one: a series can bring
    // thousands of rows. The series' own glyph is set once after the loop.
    SLnode *node = inTree(series) ? insertNode(series, cached, append, false) : nullptr;
    if (!node) {
      DBfreeObject(cached);
      break;
    }
    shown.Add(node);
    // Counts nodes over the whole tree towards kImagesListedAtOnce; Clear sets it back to 0.
    ++m_imagesListed;
    m_treeList->SetItemExpandable(node, CQyUITreeList::kClear, FALSE);
  }
  SLfreeRecordList(&list);
  if (inTree(series)) UpdateExpandGlyph(series);
  return true;
}

// Image nodes listed with their series at once; beyond, on demand.
constexpr size_t kImagesListedAtOnce = 100000;

// --- loading nodes ----------------------------------------------------------------------

void SLdesktop::expand(SLnode *node) {
  if (!inTree(node)) return;
  // Keeps the node valid from one call to the next, should the first take it out of the tree.
  CQyUITreeListItemHold hold(node);
  m_treeList->ExpandItem(node);
  m_treeList->SelectItem(node, CQyUITreeList::kSet);
}

// The marks are meant for one load. Left standing, they would make the next load take old children
// for new or found-again ones.
void SLdesktop::clearRefreshMarks(SLnode *parent) {
  for (BAcomposite *c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
    asNode(c)->SetFoundAgain(false);
    asNode(c)->SetNew(false);
  }
}

// Fetches the studies when forced or on a first load, then goes through the children. A study
// found again is loaded once more with the same force; a new one is loaded at once just when
// automatic loading is on or the connection asks for it. The others wait until they are opened.
bool SLdesktop::loadPatientNode(SLnode *node, bool force) {
  CQyUITreeListItemHold hold(node);
  m_treeList->SetItemShown(node, CQyUITreeList::kSet, TRUE);
  if (force || (!node->IsLoaded() && !node->IsFailed())) {
    node->ShowInTree();
    // A first load appends in the order delivered; a forced one inserts in sorted order among the
    // studies already there.
    const bool fetched = loadStudies(node, !force);
    // Set even when the fetch failed, so that simply opening the node again does not repeat it; a
    // forced load still does.
    node->SetLoaded(true);
    if (!fetched) return false;
  }
  expand(node);
  m_treeList->EnsureVisible(node);
  SLconnection *connection = node->GetConnection();
  HeldChildren studies(node);
  studies.each(node, [&](SLnode *study) {
    if (study->IsFoundAgain())
      loadStudyNode(study, force);
    else if (!study->IsLoaded() && study->IsNew() &&
             (m_autoLoad || (connection && connection->LoadsStudiesAtOnce())))
      loadStudyNode(study, false);
    return true;
  });
  // Cleared after the walk, which reads both marks.
  if (inTree(node)) clearRefreshMarks(node);
  return true;
}

// Loads series and texts, then the images of those series that qualify. A study already loaded is
// not fetched again without force, but it is still shown and its marked series are still handled.
bool SLdesktop::loadStudyNode(SLnode *node, bool force) {
  CQyUITreeListItemHold hold(node);
  bool ok = true;
  if (force) {
    // Texts are not asked for when the series could not be loaded.
    ok = loadSeries(node, false) && loadTexts(node, false);
    if (inTree(node)) UpdateExpandGlyph(node);
  } else if (!node->IsLoaded() && !node->IsFailed()) {
    ok = loadSeries(node, true) && loadTexts(node, true);
    if (inTree(node)) UpdateExpandGlyph(node);
  }
  node->SetLoaded(true);
  if (!ok) return false;
  if (!inTree(node)) return true;
  node->ShowInTree();
  SLconnection *connection = node->GetConnection();
  HeldChildren children(node);
  children.each(node, [&](SLnode *series) {
    // Texts and key image notes have nothing below them to load.
    if (series->GetObjectType() != DB_Series) return true;
    bool loaded = false, result = false;
    if (series->IsFoundAgain()) {
      result = loadImages(series, false);
      // The limit is tested before a series and not within it: with 99,999 images listed, a series
      // of 500 still comes whole and the next new one waits for demand. Series found again are
      // reloaded whatever the count is.
      loaded = true;
    } else if (!series->IsLoaded() && series->IsNew() && m_imagesListed < kImagesListedAtOnce &&
               (m_autoLoad || (connection && (connection->LoadsStudiesAtOnce() ||
                                              connection->ListsSeriesImagesAtOnce())))) {
      // A failed series is not fetched, yet it is marked as loaded below; result stays false, so
      // it is not opened.
      if (!series->IsFailed()) result = loadImages(series, true);
      loaded = true;
    }
    if (loaded && inTree(series)) {
      series->SetLoaded(true);
      if (result && IsImageLevel2()) series->ShowInTree();
    }
    return true;
  });
  if (inTree(node)) clearRefreshMarks(node);
  return true;
}

bool SLdesktop::loadSeriesNode(SLnode *node, bool force) {
  CQyUITreeListItemHold hold(node);
  // Stays true when nothing had to be fetched, so a series loaded earlier is still shown.
  bool result = true;
  if (force)
    result = loadImages(node, false);
  else if (!node->IsLoaded() && !node->IsFailed())
    result = loadImages(node, true);
  node->SetLoaded(true);
  if (result && IsImageLevel2() && inTree(node)) node->ShowInTree();
  return result;
}

// Entry point for loading one node by its type; the third argument is not used. Kinds without
// children succeed at once, and an unknown type gives false. The pane lock spans the whole load,
// including that of the children.
bool SLdesktop::LoadNode(SLnode *node, bool force, bool *) {
  if (!node || !m_treeList) return false;
  PaneLock lock(m_treeList);
  switch (node->GetObjectType()) {
    case DB_Patient:
      return loadPatientNode(node, force);
    case DB_Study:
      return loadStudyNode(node, force);
    case DB_Series:
      return loadSeriesNode(node, force);
    case DB_Text:
    case DB_Image:
    case DB_KeyImageNote:
      return true;
  }
  return false;
}

bool SLdesktop::LoadNodes(CPtrList &nodes, bool force, bool *stop) {
  bool stopped = false;
  if (!stop) stop = &stopped;
  *stop = false;
  bool ok = true;
  // References are taken for the whole list before the first load, because loading one node may
  // take others off the tree. The caller's list is not read again after that.
  std::vector<SLnode *> held;
  for (POSITION p = nodes.GetHeadPosition(); p;) {
    auto *n = static_cast<SLnode *>(nodes.GetNext(p));
    n->AddReference();
    held.push_back(n);
  }
  for (SLnode *n : held) {
    if (*stop) break;
    // A failed node turns the result false but does not keep the rest from loading; a node no
    // longer in the tree is skipped and is no failure.
    if (inTree(n) && !LoadNode(n, force, stop)) ok = false;
  }
  for (SLnode *n : held) n->Release();
  return ok;
}

// Goes depth first, and the first failure or a set stop flag ends the walk at every level. A node
// that is loaded already is not fetched again, even with force; just its children are visited.
bool SLdesktop::loadSubtree(SLnode *node, bool force, bool *stop) {
  bool result = true;
  if (!node->IsLoaded()) result = LoadNode(node, force, stop);
  if (!result || *stop || !inTree(node)) return result;
  HeldChildren children(node);
  children.each(node, [&](SLnode *child) {
    result = loadSubtree(child, force, stop);
    return result && !*stop;
  });
  return result;
}

bool SLdesktop::LoadSubtree(SLnode *node, bool force, bool *stop) {
  if (!node || !m_treeList) return false;
  bool stopped = false;
  // Gives the recursion a flag to read even when the caller passes none.
  if (!stop) stop = &stopped;
  PaneLock lock(m_treeList);
  CQyUITreeListItemHold hold(node);
  return loadSubtree(node, force, stop);
}

bool SLdesktop::ShowPatientRecord(DBobject *record, bool autoLoad, bool noLoad) {
  if (!record || !m_treeList) return false;
  // loadPatientNode and loadStudyNode read m_autoLoad, so it is set for this call and put back at
  // the end. An early return in between would leave the wrong value behind.
  const bool previous = m_autoLoad;
  m_autoLoad = autoLoad;
  bool result = false;
  // The patient's row and those of what it shows come as one batch: a
  // DICOMDIR of many patients lists each this way.
  CQyUITreeListRowBatch batch(*m_treeList);
  // Looked up by record address, which avoids a walk over the patients for each one added.
  SLnode *existing = nullptr;
  auto shown = m_patientNodes.find(record);
  if (shown != m_patientNodes.end()) {
    SLnode *n = shown->second;
    // An entry can be out of date: its node may have left the tree or show another record by now.
    // It is then dropped together with its reference, and the patient gets a new node.
    if (inTree(n) && !n->GetParentItem() && n->GetRecord() == record) {
      existing = n;
    } else {
      m_patientNodes.erase(shown);
      n->Release();
    }
  }
  if (existing) {
    CQyUITreeListItemHold hold(existing);
    // A patient already shown is refreshed by force; noLoad has no effect on this path.
    result = loadPatientNode(existing, true);
    if (result && inTree(existing)) {
      EnsureSortColumn();
      expand(existing);
      TakePick(existing);
    }
  } else {
    // insertNode uses up one reference on success, so one is added for it and the caller keeps its
    // own. When no node is made, the added one is freed here.
    DBaddReference(record);
    SLnode *node = insertNode(nullptr, record, false, true);
    if (!node) {
      DBfreeObject(record);
    } else {
      // The map's own reference, given back by forgetPatientNodes or when the entry proves out of
      // date.
      node->AddReference();
      m_patientNodes.emplace(record, node);
      CQyUITreeListItemHold hold(node);
      if (!noLoad) loadPatientNode(node, false);
      if (inTree(node)) {
        EnsureSortColumn();
        expand(node);
        TakePick(node);
      }
      // The patient has its row, so the call succeeded even if loading its studies did not.
      result = true;
    }
  }
  m_autoLoad = previous;
  return result;
}

// --- refresh and expand -----------------------------------------------------------------

bool SLdesktop::ReloadSeries(SLnode *node, bool skipReopen) {
  SLconnection *connection = node->GetConnection();
  if (!connection) return false;
  // The function below writes to this local through a reference, so Reopen has to call it before
  // returning. If it is not called, or gets a non-zero code, the result stays false.
  bool result = false;
  // Runs when the medium's read ends, inside whatever loop is open then: a
  // row the user's commands took off the list meanwhile is left alone.
  auto reload = [&](int code) {
    if (code != 0 || !inTree(node)) return;
    CQyUITreeListItemHold hold(node);
    emptyChildList(node->GetRecord(), DB_Image);
    result = loadImages(node, false);
    node->SetLoaded(true);
    if (inTree(node)) UpdateExpandGlyph(node);
  };
  // ReloadPatient reopens the medium once and then reloads its studies with skipReopen set; a
  // direct refresh reopens it here.
  if (skipReopen)
    reload(0);
  else
    connection->Reopen(messageWindow(), reload);
  return result;
}

// Refreshes the series and texts of a study and, below them, the images of series that were loaded
// before. A series not opened yet stays unloaded, so a refresh fetches no more than the user had
// already seen.
bool SLdesktop::ReloadStudy(SLnode *node, bool skipReopen) {
  SLconnection *connection = node->GetConnection();
  if (!connection) return false;
  bool result = false;
  auto reload = [&](int code) {
    if (code != 0 || !inTree(node)) return;  // as ReloadSeries
    CQyUITreeListItemHold hold(node);
    emptyChildList(node->GetRecord(), DB_Series);
    emptyChildList(node->GetRecord(), DB_Text);
    // Inserts in sorted order, as rows from the earlier load are still there; records that match
    // them are not inserted twice.
    result = loadSeries(node, false) && loadTexts(node, false);
    node->SetLoaded(true);
    HeldChildren children(node);
    children.each(node, [&](SLnode *series) {
      if (series->GetObjectType() == DB_Series && series->IsLoaded() && series->GetConnection()) {
        emptyChildList(series->GetRecord(), DB_Image);
        loadImages(series, false);
        // The series may have gone while its images were fetched.
        if (inTree(series)) {
          series->SetLoaded(true);
          UpdateExpandGlyph(series);
        }
      }
      return true;
    });
    if (inTree(node)) {
      clearRefreshMarks(node);
      UpdateExpandGlyph(node);
    }
  };
  if (skipReopen)
    reload(0);
  else
    connection->Reopen(messageWindow(), reload);
  return result;
}

bool SLdesktop::ReloadPatient(SLnode *node) {
  SLconnection *connection = node->GetConnection();
  if (!connection) return false;
  bool result = false;
  // One Reopen serves the patient and the studies below it. Studies that were not loaded are left
  // for later.
  connection->Reopen(messageWindow(), [&](int code) {
    if (code != 0 || !inTree(node)) return;  // as ReloadSeries
    CQyUITreeListItemHold hold(node);
    emptyChildList(node->GetRecord(), DB_Study);
    result = loadStudies(node, false);
    node->SetLoaded(true);
    HeldChildren studies(node);
    studies.each(node, [&](SLnode *study) {
      if (study->IsLoaded()) ReloadStudy(study, true);
      return true;
    });
    if (inTree(node)) clearRefreshMarks(node);
  });
  return result;
}

int SLdesktop::OnRefresh(CQyUITreeListEvent *event) {
  SLnode *node = asNode(event->item);
  if (!inTree(node)) return 0;
  // A reload may remove the row the event came from; the hold keeps the node valid for the check
  // after the switch.
  CQyUITreeListItemHold hold(node);
  switch (node->GetObjectType()) {
    case DB_Series:
      ReloadSeries(node, false);
      break;
    case DB_Patient:
      ReloadPatient(node);
      break;
    case DB_Study:
      ReloadStudy(node, false);
      break;
  }
  if (inTree(node))
    if (CQyUITreeListPane *pane = node->GetPane()) pane->SetFocus();
  return 0;
}

bool SLdesktop::ShowOrLoad(SLnode *node) {
  if (!node || !m_treeList) return false;
  PaneLock lock(m_treeList);
  // An expanded node has its children already and just shows them; otherwise the normal load runs,
  // which fetches if nothing was fetched before.
  if (node->IsExpanded()) {
    node->ShowChildren();
    return true;
  }
  return LoadNode(node, false, nullptr);
}

void SLdesktop::ExpandSeries(SLnode *node) {
  if (!node || node->GetObjectType() != DB_Series) {
    // A null node and one of another type give the same error and differ in the line it names: 923
    // for null, 924 for the wrong type.
    SLreportError(nullptr, SL_ERR_FOREIGN_RECORD,
                  {kDesktopModule, node ? kNotSeriesLine : kNullSeriesLine});
    return;
  }
  PaneLock lock(m_treeList);
  CQyUITreeListItemHold hold(node);
  bool result = true;
  if (!node->IsLoaded() && !node->IsFailed()) result = loadImages(node, true);
  // Marked even after a failure, so the next expansion does not fetch again.
  node->SetLoaded(true);
  if (!inTree(node)) return;
  if (result && IsImageLevel2()) node->ShowInTree();
  if (node->IsExpanded())
    node->ShowChildren();
  else
    node->ShowInTree();
}

int SLdesktop::OnExpandRequest(CQyUITreeListEvent *event) {
  SLnode *node = asNode(event->item);
  // Expanding and collapsing have no effect while the window serves to pick a node.
  if (!inTree(node) || isPicking()) return 0;
  CQyUITreeListItemHold hold(node);
  if (event->code == CQyUITreeList::kEventCollapseRequest) {
    // A shown node closes on the minus key or glyph.
    m_treeList->CollapseItem(node);
    return 0;
  }
  // With the second image level a series goes the same way as a patient or study; without it
  // ExpandSeries does the work.
  if (node->GetObjectType() != DB_Series || IsImageLevel2()) {
    if (!ShowOrLoad(node)) return 0;
    // Expand the node that was loaded: its children are what was asked for.
    if (inTree(node) && !node->IsExpanded()) node->ShowChildren();
  } else {
    ExpandSeries(node);
  }
  return 0;
}

void SLdesktop::UpdateExpandGlyph(SLnode *node) {
  if (!node || !m_treeList) return;
  const int32_t type = node->GetObjectType();
  // Patients keep the glyph they have, and leaf kinds had theirs cleared when they were inserted.
  if (type != DB_Study && type != DB_Series) return;
  m_treeList->SetItemExpandable(
      node, node->GetFirstChild() ? CQyUITreeList::kSet : CQyUITreeList::kClear, TRUE);
}

void SLdesktop::MarkFailed(SLnode *node, bool repaint) {
  if (!node) return;
  node->SetFailed(true);
  if (node->GetObjectType() == DB_Image) {
    node->SetReadPending(false);
    SLnode *series = asNode(node->GetParentItem());
    // A series whose read is under way is summed up once at its end
    // (AfterImagesLoaded), not once per image of 100,000.
    if (series && series->GetObjectType() == DB_Series && !series->GetSelectionList()) {
      // One image with the has-children mark and no failure is enough to keep the mark on the
      // series; once the last such image fails, the series loses it and its icon is worked out
      // again.
      bool anyRead = false;
      for (BAcomposite *c = series->GetFirstChild(); c; c = c->GetNextSibling())
        if (asNode(c)->HasChildren() && !asNode(c)->IsFailed()) anyRead = true;
      series->SetHasChildren(anyRead);
      series->RefreshIcon();
    }
  }
  if (repaint && m_treeList) m_treeList->InvalidatePanes();
}

// Both the node and its parent are held, since deletion can free either while it is still needed
// here. The row batch ends with its block, before the parent's glyph is brought up to date.
bool SLdesktop::RemoveNode(SLnode *node) {
  if (!node || !m_treeList || !inTree(node)) return false;
  CQyUITreeListItemHold hold(node);
  SLnode *parent = asNode(node->GetParentItem());
  CQyUITreeListItemHold holdParent(parent);
  if (m_pickedNode == node) m_pickedNode = nullptr;
  {
    CQyUITreeListRowBatch batch(*m_treeList);
    deleteSubtree(node);
  }
  if (parent && inTree(parent)) UpdateExpandGlyph(parent);
  return true;
}

// Children go before their parent: a record keeps an uncounted pointer to
// its parent's record, which the parent's node holds.
void SLdesktop::deleteSubtree(SLnode *node) {
  CQyUITreeListItemHold hold(node);
  // The last child is asked for afresh each time round, as handlers may change the list while a
  // child is deleted.
  while (BAcomposite *c = node->GetLastChild()) {
    // A child outside the tree would not be deleted below and would come back as the last child
    // forever; the loop ends instead.
    if (!inTree(asNode(c))) break;
    deleteSubtree(asNode(c));
  }
  if (inTree(node)) m_treeList->DeleteItem(node, 1);
}

// --- finding ----------------------------------------------------------------------------

SLnode *SLdesktop::FindNode(int32_t serial) {
  return SLnode::FindLinkedBySerial(m_treeList, serial);
}

bool SLdesktop::ShowNode(int32_t serial) {
  if (!m_treeList) return false;
  // Each top-level node searches its own subtree for the serial, and the first that finds it ends
  // the walk.
  for (BAcomposite *c = m_treeList->GetFirstItem(); c; c = c->GetNextSibling()) {
    SLnode *top = asNode(c);
    SLnode *found = top->FindBySerial(serial);
    if (!found) continue;
    CQyUITreeListItemHold hold(found);
    // The lower pane shows what hangs under the patient in use, so another patient is opened
    // first; one that is selected already is left as it is.
    if (!top->Has(CQyUITreeListItem::kSelected)) {
      expand(top);
      m_treeList->EnsureVisible(top);
    }
    // Every level down to the node shows its children, so the node has a row.
    std::vector<SLnode *> path;
    // Collected from the node upwards but put in front, so the path reads from the top down. For
    // an image under patient, study and series it holds study, then series. It is empty when the
    // patient itself was found.
    for (SLnode *a = asNode(found->GetParentItem()); a && a != top; a = asNode(a->GetParentItem()))
      path.insert(path.begin(), a);
    for (SLnode *a : path)
      if (inTree(a)) a->ShowChildren();
    if (inTree(found)) {
      // Selected alone, then its children shown; a series' children are
      // its image rows, which stay as the user left them (the window that
      // asks shows that series already, and rows pushed in under it would
      // take the next double click meant for a series).
      m_treeList->SelectOnly(found, nullptr);
      if (inTree(found) && found->GetObjectType() != DB_Series) m_treeList->ExpandItem(found);
    }
    return true;
  }
  return false;
}

SLnode *SLdesktop::ShowImageByKeyText(const char *keyText, int32_t sourceId) {
  if (!m_treeList || !keyText) return nullptr;
  for (BAcomposite *c = m_treeList->GetFirstItem(); c; c = c->GetNextSibling()) {
    SLnode *top = asNode(c);
    DBobject *record = top->GetRecord();
    // With a definite source id, patients from other sources are passed over, so an equal key text
    // there is not taken for the image wanted.
    if (!record || (sourceId != kAnySource && record->sourceId != sourceId)) continue;
    SLnode *image = top->FindImageByKeyText(keyText);
    if (!image) continue;
    CQyUITreeListItemHold hold(image);
    expand(top);
    m_treeList->EnsureVisible(top);
    if (inTree(image)) expand(image);
    // Opening the nodes may have removed the image, and a pointer to a node outside the tree is
    // not handed out.
    return inTree(image) ? image : nullptr;
  }
  return nullptr;
}

// --- the window's calls -----------------------------------------------------------------

void SLdesktop::HideConnectionPatients(SLconnection *connection) {
  if (!m_treeList || !connection) return;
  // Hides the patients' rows but deletes nothing. The rows change without a repaint, and the panes
  // are repainted once at the end.
  for (BAcomposite *c = m_treeList->GetFirstItem(); c; c = c->GetNextSibling()) {
    DBobject *record = asNode(c)->GetRecord();
    if (record && connection->Owns(record))
      m_treeList->SetItemShown(asNode(c), CQyUITreeList::kClear, FALSE);
  }
  m_treeList->InvalidatePanes();
}

void SLdesktop::ShowLevel(int32_t type) {
  m_pickedNode = nullptr;
  if (!m_treeList) return;
  // The type becomes a number of steps down from the patients: 0, 1 or 2. Other types end here,
  // after the pick has been cleared.
  const int depth = type == DB_Patient                     ? 0
                    : type == DB_Study                     ? 1
                    : type == DB_Series || type == DB_Text ? 2
                                                           : -1;
  if (depth < 0) return;
  std::vector<SLnode *> nodes;
  std::vector<SLnode *> next;
  for (BAcomposite *c = m_treeList->GetFirstItem(); c; c = c->GetNextSibling())
    nodes.push_back(asNode(c));
  // Each round replaces the nodes by all their children. For a study one round turns the patients
  // into their studies; for a series a second round turns those into what lies below them.
  for (int d = 0; d < depth; ++d) {
    next.clear();
    for (SLnode *n : nodes)
      for (BAcomposite *c = n->GetFirstChild(); c; c = c->GetNextSibling())
        next.push_back(asNode(c));
    nodes.swap(next);
  }
  // The whole level is referenced before the first node is shown, because showing one may remove
  // another.
  for (SLnode *n : nodes) n->AddReference();
  for (SLnode *n : nodes) {
    if (inTree(n) && n->IsExpanded()) n->ShowChildren();
    n->Release();
  }
}

void SLdesktop::Activate() {
  if (m_owner) m_owner->SetCaption(SLloadString(IDS_SL_DESKTOP_CAPTION));
  ShowWindow(SW_SHOW);
}

void SLdesktop::Deactivate() { ShowWindow(SW_HIDE); }

void SLdesktop::forgetPatientNodes() {
  // The map's references go before its entries do; otherwise the nodes would never be freed.
  for (auto &entry : m_patientNodes) entry.second->Release();
  m_patientNodes.clear();
}

void SLdesktop::Clear() {
  // The references that the map and the last loaded series hold are dropped first, so the deletion
  // below can free those nodes.
  forgetPatientNodes();
  m_imagesListed = 0;
  clearLastSeriesLoaded();
  m_pickedNode = nullptr;
  if (!m_treeList) return;
  {
    CQyUITreeListRowBatch batch(*m_treeList);
    while (BAcomposite *c = m_treeList->GetFirstItem()) {
      // As in deleteSubtree, an item that deletion would pass over must end the loop, or it would
      // be the first item forever.
      if (!inTree(asNode(c))) break;
      deleteSubtree(asNode(c));
    }
  }
  // Comes after the children-first deletion and takes whatever that loop left behind.
  m_treeList->DeleteAllItems();
}

// Returns the number of rows in the pane and not that of the nodes found, which the caller reads
// from the list. The nodes in the list are not referenced. Selected nodes without a row in this
// pane are not seen.
int SLdesktop::GetSelectedNodes(CPtrList &list, int32_t type, int pane) {
  list.RemoveAll();
  if (!m_treeList) return 0;
  const int count = m_treeList->GetPaneItemCount(pane);
  for (int r = 0; r < count; ++r) {
    SLnode *node = asNode(m_treeList->GetPaneItem(r, pane));
    if (node && node->Has(CQyUITreeListItem::kSelected) && node->GetObjectType() == type)
      list.AddTail(node);
  }
  return count;
}

// --- events that do nothing yet, or pass the change on -----------------------------------

int SLdesktop::OnNodeDeleted(CQyUITreeListEvent *event) {
  SLnode *node = asNode(event->item);
  if (!node) return 0;
  if (m_pickedNode == node) m_pickedNode = nullptr;
  if (m_lastSeriesLoaded.Find(node)) {
    // The node goes: forget it (the list's reference keeps it alive until now).
    POSITION p = m_lastSeriesLoaded.Find(node);
    m_lastSeriesLoaded.RemoveAt(p);
    node->Release();
  }
  // Read now, because a postponed node is handled later and its state at the time of deletion is
  // what counts.
  const bool removing = node->IsExpanded() || node->HasChildren();
  if (m_postponing) {
    // Keeps the node alive until FinishRemovals, which calls OnRemoving where it is due and
    // releases this reference.
    node->AddReference();
    m_removed.push_back(Removed{node, removing});
    return 0;
  }
  if (removing) node->OnRemoving();
  return 0;
}

namespace {

// Where a node's record stands among the levels, lowest first.
int levelRank(SLnode *node) {
  switch (node->GetObjectType()) {
    case DB_Image:
      return 0;
    case DB_Study:
      return 2;
    case DB_Patient:
      return 3;
    default:  // series, texts, key image notes
      return 1;
  }
}

}  // namespace

void SLdesktop::FinishRemovals() {
  // Switched off first, so nodes deleted as a result of the calls below are handled at once.
  m_postponing = false;
  std::vector<Removed> removed;
  // Works on a local list, so m_removed is empty again and cannot change under the loops.
  removed.swap(m_removed);
  // This runs for the whole list before anything is released, so a node can still reach its
  // parent's record in OnRemoving.
  for (const Removed &r : removed)
    if (r.removing) r.node->OnRemoving();
  // A record keeps an uncounted pointer to its parent's, which the parent's
  // node holds: the nodes go lowest level first, whatever the order of
  // deletion was (a study without series, shown in the lower pane, went
  // after its patient and reached into the freed patient).
  std::stable_sort(removed.begin(), removed.end(), [](const Removed &a, const Removed &b) {
    return levelRank(a.node) < levelRank(b.node);
  });
  for (const Removed &r : removed) r.node->Release();
}

int SLdesktop::OnExpandChanged(CQyUITreeListEvent *event) {
  SLnode *node = asNode(event->item);
  if (!inTree(node)) return 0;
  // Called for the selection event, in spite of its name. The second argument tells the node
  // whether the event carries a position inside the pane.
  node->OnExpandChanged(event->selected != 0, event->x > 0 && event->y >= 0);
  return 0;
}

int SLdesktop::OnProperties(CQyUITreeListEvent *event) {
  SLnode *node = asNode(event->item);
  if (!inTree(node)) return 0;
  // The sheet may run a modal loop: hold the node while it shows.
  node->AddReference();
  // Patients and studies have a sheet; for other kinds just the focus is set back to the pane.
  if (m_owner) {
    if (node->GetObjectType() == SL_PATIENT)
      m_owner->ShowPatientInfo(node, node->GetRecord(), m_owner);
    else if (node->GetObjectType() == SL_STUDY)
      m_owner->ShowStudyInfo(node, node->GetRecord(), m_owner);
  }
  if (inTree(node))
    if (CQyUITreeListPane *pane = node->GetPane()) pane->SetFocus();
  node->Release();
  return 0;
}

int SLdesktop::OnDividerDoubleClick(CQyUITreeListEvent *event) {
  CQyUITreeListColumnSet *set = event->columnSet;
  if (!set || !m_treeList) return 0;
  // The lower pane's first column keeps its width on a double click; the same column of the upper
  // pane is fitted.
  if (set->m_paneIndex == kLowerPane && event->columnIndex == 0) return 0;
  m_treeList->AutoSizeColumn(event->columnIndex, set->m_paneIndex);
  return 0;
}

// --- splitter ---------------------------------------------------------------------------

void SLdesktop::paneRects(RECT &upper, RECT &lower) const {
  // Both rectangles are empty when there is no tree-list, and otherwise come back in the dialog's
  // client coordinates.
  upper = lower = RECT{};
  if (!m_treeList) return;
  m_treeList->GetPaneRect(&upper, kUpperPane);
  m_treeList->GetPaneRect(&lower, kLowerPane);
  ScreenToClient(&upper);
  ScreenToClient(&lower);
}

void SLdesktop::rememberUpperShare() {
  RECT upper, lower, client;
  paneRects(upper, lower);
  GetClientRect(&client);
  // The share is measured from the pane's top to the bottom of the client area. A pane from 100 to
  // 300 in a client area 600 high has 200 / 500 = 0.4. Without a positive height the old share
  // stays.
  const LONG below = client.bottom - upper.top;
  if (below > 0 && upper.bottom > upper.top)
    m_upperShare = double(upper.bottom - upper.top) / double(below);
}

// Sizes the dialog, then lays the panes out again. With a top of 100, a share of 0.4 and a client
// height of 1100 the upper pane ends at 100 + 400 = 500 and the lower one runs from 504 to 1100.
// Once the splitter has been dragged, the upper pane keeps its height instead.
void SLdesktop::MoveTo(const RECT &rect) {
  MoveWindow(&rect);
  if (!m_treeList) return;
  RECT upper, lower, client;
  paneRects(upper, lower);
  GetClientRect(&client);
  // Until the splitter is dragged the patient pane keeps its share of the
  // height the layout gives it, not its height: a few rows in a window
  // sized to the screen would leave most patients to scrolling.
  if (!m_splitterPlaced && m_upperShare > 0 && client.bottom > upper.top)
    upper.bottom = upper.top + LONG(std::lround(double(client.bottom - upper.top) * m_upperShare));
  // Both panes get the full client width, counted from their own left edges.
  upper.right = upper.left + (client.right - client.left);
  lower.right = lower.left + (client.right - client.left);
  lower.top = upper.bottom + kSplitterGap;
  lower.bottom = client.bottom;
  m_treeList->MovePanes(upper, lower);
}

bool SLdesktop::onSplitter(CPoint point) const {
  RECT upper, lower;
  paneRects(upper, lower);
  // The strip is the gap between the panes with both border lines counted in.
  return point.x >= upper.left && point.x <= upper.right && point.y >= upper.bottom &&
         point.y <= lower.top;
}

void SLdesktop::OnLButtonDown(UINT flags, CPoint point) {
  if (m_treeList && onSplitter(point)) {
    // With the capture set, moves and the button's release arrive even when the pointer leaves the
    // dialog.
    SetCapture();
    m_splitting = true;
    SetCursor(m_splitCursor);
    return;
  }
  CDialog::OnLButtonDown(flags, point);
}

void SLdesktop::OnMouseMove(UINT flags, CPoint point) {
  if (m_splitting) {
    RECT upper, lower;
    paneRects(upper, lower);
    int y = point.y;
    // Keeps the splitter at least 10 pixels from the upper pane's top and the lower pane's bottom.
    // With a top of 100, a pointer at 50 counts as 110: the upper pane ends at 108 and the lower
    // starts at 112, which keeps the gap of 4.
    if (y < upper.top + kSplitterMargin) y = upper.top + kSplitterMargin;
    if (y > lower.bottom - kSplitterMargin) y = lower.bottom - kSplitterMargin;
    upper.bottom = y - kSplitterHalf;
    lower.top = y + kSplitterHalf;
    m_treeList->MovePanes(upper, lower);
    m_splitterPlaced = true;  // from now on the pane keeps the height chosen
  }
  // Set on each move, so the arrow returns as soon as the pointer leaves the strip and no drag is
  // under way.
  SetCursor(m_splitting || (m_treeList && onSplitter(point)) ? m_splitCursor
                                                             : LoadCursorA(nullptr, IDC_ARROW));
  CDialog::OnMouseMove(flags, point);
}

void SLdesktop::OnLButtonUp(UINT flags, CPoint point) {
  if (m_splitting) {
    // Gives back the capture taken in OnLButtonDown; without that the dialog would go on receiving
    // the mouse input of other windows.
    ReleaseCapture();
    m_splitting = false;
  }
  CDialog::OnLButtonUp(flags, point);
}

void SLdesktop::OnSetFocus(CWnd *oldWnd) {
  CDialog::OnSetFocus(oldWnd);
  // Passes the focus on to the lower pane. The test matters during destruction, when focus can
  // still move here after the tree-list pointer has been cleared.
  if (m_treeList) m_treeList->SetPaneFocus(kLowerPane);
}

BOOL SLdesktop::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  // Clicks and drag starts of the panes arrive as list-view notifications. Both upper control ids
  // stand for the same pane, since just one of them is in use; anything else goes to the base
  // class.
  const auto *nm = reinterpret_cast<const NMHDR *>(lParam);
  if (m_treeList && nm && nm->code == NM_CLICK &&
      (nm->idFrom == IDC_SL_LOWER_PANE || nm->idFrom == IDC_SL_UPPER_PANE ||
       nm->idFrom == IDC_SL_UPPER_PANE_SORTED)) {
    const auto *a = reinterpret_cast<const NMITEMACTIVATE *>(lParam);
    m_treeList->OnPaneClick(nm->idFrom == IDC_SL_LOWER_PANE ? kLowerPane : kUpperPane, a->uKeyFlags,
                            a->ptAction.x, a->ptAction.y);
    // A result of 0 with TRUE tells the framework that the notification has been handled here.
    if (result) *result = 0;
    return TRUE;
  }
  if (m_treeList && nm && nm->code == LVN_BEGINDRAG &&
      (nm->idFrom == IDC_SL_LOWER_PANE || nm->idFrom == IDC_SL_UPPER_PANE ||
       nm->idFrom == IDC_SL_UPPER_PANE_SORTED)) {
    // For this code the header is the start of an NMLISTVIEW, whose iItem is the row being
    // dragged.
    const auto *lv = reinterpret_cast<const NMLISTVIEW *>(lParam);
    OnBeginDrag(nm->idFrom == IDC_SL_LOWER_PANE ? kLowerPane : kUpperPane, lv->iItem);
    if (result) *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}
