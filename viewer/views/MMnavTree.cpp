// The navigation tree: the series shown in viewer windows with their
// patients and studies, the series and studies around them that could be
// opened, as menu items of kinds 1 and 5.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "Sl/SLentry.h"
#include "Sl/SLfields.h"
#include "Sl/SLnode.h"
#include "Sl/SLdate.h"
#include "dicom/MMdisplayText.h"
#include "objects/OBhub.h"
#include "objects/OBstatus.h"
#include "platform/win/user/winuser.h"
#include "viewer/views/MMcontextMenu.h"
#include "viewer/views/MMpopupMenu.h"
#include "viewer/interact/MMcontextMenuIds.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMshell.h"
#include "viewer/views/MMview.h"

namespace {

// Icons of bitmap 6414.
enum : int {
  // The values are image positions in the bitmap, so they must follow its layout.
  kIconSeries = 0,
  kIconClosedSeries = 1,
  kIconTree = 2,
  kIconClosedStudy = 6,
  kIconStudy = 7,
  kIconPatient = 8,
};

// One node of the gathered tree. The root has no SLnode; below it come patients, studies and
// series. Children are held by pointer, so what Find and Add return stays valid while the vector
// grows.
struct Entry {
  CWnd *view = nullptr;
  int32_t serial = 0;  // the view's, 0 without view
  int32_t number = 0;
  SLnode *node = nullptr;
  bool current = false;
  std::vector<std::unique_ptr<Entry>> children;

  // Matches by node address. A series shown in two views has two entries with the same node, and
  // this returns the first.
  Entry *Find(SLnode *n) {
    for (auto &c : children)
      if (c->node == n) return c.get();
    return nullptr;
  }
  Entry *Add(SLnode *n) {
    children.push_back(std::make_unique<Entry>());
    children.back()->node = n;
    return children.back().get();
  }
};

SLnode *parentNode(SLnode *n) { return n ? static_cast<SLnode *>(n->GetParent()) : nullptr; }

// The first sibling gets 0. The result orders nodes only among children of the same parent.
int32_t siblingIndex(BAcomposite *n) {
  int32_t i = 0;
  for (BAcomposite *s = n->GetPrevSibling(); s; s = s->GetPrevSibling()) ++i;
  return i;
}

// The sort has to be stable: entries for several views of one series compare equal and must keep
// the order in which they were numbered.
void sortLevels(Entry &e) {
  std::stable_sort(e.children.begin(), e.children.end(), [](const auto &a, const auto &b) {
    return siblingIndex(a->node) < siblingIndex(b->node);
  });
  for (auto &c : e.children) sortLevels(*c);
}

// The next sibling is looked up after f returns, so f must leave n linked in the tree.
template <class F>
void forEachChildOfType(SLnode *parent, int32_t type, F f) {
  if (!parent) return;
  for (SLnode *n = parent->FindFirstChildOfType(type); n; n = n->FindNextSiblingOfType(type)) f(n);
}

// A field of a node's record as text ("" when it cannot be read).
CString fieldText(SLnode *node, int32_t field) {
  DBobject *r = node ? node->GetRecord() : nullptr;
  char text[SL_FIELD_BUFFER] = {};
  if (!r) return CString();
  int status = -1;
  switch (r->objectType) {
    case DB_Patient:
      status = OBpatientVaGet(reinterpret_cast<patientOB *>(r), field, text, 0);
      break;
    case DB_Study:
      status = OBstudyVaGet(reinterpret_cast<studyOB *>(r), field, text, 0);
      break;
    case DB_Series:
      status = OBseriesVaGet(reinterpret_cast<seriesOB *>(r), field, text, 0);
      break;
    default:
      break;
  }
  return status == OB_OK ? CString(text) : CString();
}

CString patientText(SLnode *patient) {
  CString text;
  text.Format("%s, %s",
              static_cast<const char *>(MMtextForDisplay(fieldText(patient, IoNfamilyName))),
              static_cast<const char *>(MMtextForDisplay(fieldText(patient, IoNfirstName))));
  return text;
}

// Without a study date the record's creation date stands in. The comma is added only after a
// non-empty date, so a description can stand alone.
CString studyText(SLnode *study) {
  CString date = fieldText(study, IoNstudyDate);
  if (date.IsEmpty() && study->GetRecord()) date = study->GetRecord()->creationDate;
  CString text = SLformatDateText(date, SL_DEFAULT_DATE_FORMAT);
  if (!text.IsEmpty()) text += ", ";
  text += MMtextForDisplay(fieldText(study, IoNprocedureDesc));
  return text;
}

// Takes the first non-empty of description, scanning sequence, time and date.
CString seriesText(SLnode *series) {
  CString text = MMtextForDisplay(fieldText(series, IoNseriesDescription));
  if (text.IsEmpty()) text = MMtextForDisplay(fieldText(series, IoNseriesScanningSequence));
  if (text.IsEmpty()) text = fieldText(series, IoNseriesTime);
  if (text.IsEmpty()) text = fieldText(series, IoNseriesDate);
  return text;
}

CString bracketed(const CString &text) { return "[ " + text + " ]"; }

bool hasSeries(SLnode *study) { return study->FindFirstChildOfType(DB_Series) != nullptr; }

// The series' separator and the item that opens the whole study.
void addOpenStudy(CQyUIMenuItemList &list, SLnode *study) {
  list.Add(new CMMmenuItem(CMMmenuItem::Separator));
  CString text;
  text.LoadString(IDS_MM_OPEN_WHOLE_STUDY);
  list.Add(new CMMmenuItem(text, CMMmenuItem::ActionOpenStudy, nullptr, study));
}

// The item carries the view's serial number as its value; Choose finds the view again through it.
// An entry without a view has 0.
CMMmenuItem *nodeItem(const CString &text, Entry &e, int icon) {
  auto *item = new CMMmenuItem(text, CMMmenuItem::ActionNode, e.view, e.node);
  item->SetValue(e.serial);
  item->m_iconIndex = icon;
  if (e.current) {
    item->m_menuFlags |= MF_CHECKED;
    item->SetBold(TRUE);
  }
  return item;
}

// Declared ahead because addEntry and addLevel call each other down the tree.
void addLevel(CQyUIMenuItemList &list, Entry &level, size_t above);

// One entry as an item (a popup of its children when it has any).
void addEntry(CQyUIMenuItemList &list, Entry &e) {
  // A series becomes a plain item, a study without series a bracketed item that loads it when
  // chosen, and the rest become popups of their children.
  const int32_t type = e.node->GetObjectType();
  if (type == DB_Series) {
    CString text = seriesText(e.node);
    // The number is above 0 only when several views show the series; the second of them gets "
    // :2".
    if (e.view && e.number > 0) text.AppendFormat(" :%d", e.number);
    CMMmenuItem *item =
        nodeItem(e.view ? text : bracketed(text), e, e.view ? kIconSeries : kIconClosedSeries);
    if (!e.view) item->SetItalic(TRUE);
    list.Add(item);
    return;
  }
  if (type == DB_Study && e.children.empty()) {
    CMMmenuItem *item = nodeItem(bracketed(studyText(e.node)), e, kIconClosedStudy);
    item->SetItalic(TRUE);
    // Already loaded and still without series: there is nothing more to fetch, so the item is
    // greyed.
    if (e.node->IsLoaded()) {
      item->m_menuFlags |= MF_GRAYED;
      item->SetValue(0);
    }
    list.Add(item);
    return;
  }
  auto *sub = new CQyUIMenuItemList;
  // Passing 2 stops the collapsing in addLevel: below an entry that has its own popup, a lone
  // child keeps its popup too.
  addLevel(*sub, e, 2);
  auto *item = new CMMmenuItem;
  item->SetPopup(type == DB_Patient ? patientText(e.node) : studyText(e.node), sub);
  item->m_iconIndex = type == DB_Patient ? kIconPatient : kIconStudy;
  if (e.current) {
    item->m_menuFlags |= MF_CHECKED;
    item->SetBold(TRUE);
  }
  list.Add(item);
}

// The children of level; above is how many entries the level above held.
// A lone entry under a lone entry gives way to its own children.
void addLevel(CQyUIMenuItemList &list, Entry &level, size_t above) {
  // One patient with one study of three series: the root and the patient level both give way, and
  // the three series stand directly in the list. An entry without children is never skipped, since
  // nothing would be left to show for it.
  if (level.children.size() == 1 && above <= 1 && !level.children.front()->children.empty()) {
    addLevel(list, *level.children.front(), 1);
    return;
  }
  for (auto &c : level.children) addEntry(list, *c);
  // The root has a null node, so the pointer is tested first. A collapsed study still gets its
  // "open whole study" item here.
  if (level.node && level.node->GetObjectType() == DB_Study) addOpenStudy(list, level.node);
}

// The views of every series document in template, document and view order
// with their series nodes.
struct ViewEntry {
  CView *view;
  SLnode *series;
};
std::vector<ViewEntry> collectViews() {
  std::vector<ViewEntry> views;
  CWinApp *app = AfxGetApp();
  if (!app) return views;
  for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
    CDocTemplate *tmpl = app->GetNextDocTemplate(tp);
    for (POSITION dp = tmpl->GetFirstDocPosition(); dp;) {
      CDocument *doc = tmpl->GetNextDoc(dp);
      for (POSITION vp = doc->GetFirstViewPosition(); vp;) {
        CView *v = doc->GetNextView(vp);
        CMMappViewLink *link = MMgetAppViewLink(v);
        SLnode *series = link ? link->GetSeriesNode() : nullptr;
        // Requires a patient above the study, because gather files each series under both parents.
        if (series && series->GetObjectType() == DB_Series && parentNode(parentNode(series)))
          views.push_back({v, series});
      }
    }
  }
  return views;
}

// Gathers the tree below root (one entry per patient); false when empty.
bool gather(CWnd *owner, Entry &root) {
  // Works in passes: an entry per view, then the unopened series beside them, then the grouping by
  // patient and study, then the other studies of those patients, and the sorting at the end.
  std::vector<ViewEntry> views = collectViews();
  if (views.empty()) return false;
  std::vector<std::unique_ptr<Entry>> series;
  for (const ViewEntry &v : views) {
    auto e = std::make_unique<Entry>();
    e->view = v.view;
    // A view of another class keeps serial 0, so viewOf will not find it.
    if (auto *image = dynamic_cast<CMMview *>(v.view)) e->serial = image->GetViewSerial();
    e->node = v.series;
    e->current = owner && v.view == owner;
    int32_t same = 0;
    for (const ViewEntry &w : views) same += w.series == v.series;
    // Three views of one series are numbered 1, 2 and 3 by counting the entries already made for
    // it; a single view keeps 0.
    if (same > 1) {
      int32_t before = 0;
      for (auto &s : series) before += s->node == v.series;
      e->number = before + 1;
    }
    series.push_back(std::move(e));
  }
  // Sibling series without a window.
  const size_t shown = series.size();
  // The loop appends to the vector it reads, so its bound is fixed beforehand. The search in the
  // lambda keeps a study with several windows from adding its series twice.
  for (size_t i = 0; i < shown; ++i) {
    forEachChildOfType(parentNode(series[i]->node), DB_Series, [&](SLnode *n) {
      for (auto &s : series)
        if (s->node == n) return;
      series.push_back(std::make_unique<Entry>());
      series.back()->node = n;
    });
  }
  // Patients > studies > series.
  for (auto &s : series) {
    // Both parents exist: collectViews dropped views without them, and the added siblings share
    // the parent of a shown series.
    SLnode *study = parentNode(s->node), *patient = parentNode(study);
    Entry *p = root.Find(patient);
    if (!p) p = root.Add(patient);
    Entry *st = p->Find(study);
    if (!st) st = p->Add(study);
    // Marks the whole path to the owner's series, so addEntry checks and emboldens the popups
    // above it as well.
    if (s->current) p->current = st->current = true;
    // The entry moves into the tree and s is null afterwards.
    st->children.push_back(std::move(s));
  }
  for (auto &p : root.children) {
    // The studies are copied first because Add grows p->children, which would invalidate an
    // iteration over it.
    std::vector<SLnode *> studies;
    for (auto &st : p->children) studies.push_back(st->node);
    for (SLnode *study : studies)
      forEachChildOfType(parentNode(study), DB_Study, [&](SLnode *n) {
        if (!p->Find(n)) p->Add(n);
      });
    // Studies that came from a view already have their series from the sibling pass; this fills
    // those just added. One that stays empty becomes the item that loads it.
    for (auto &st : p->children)
      if (st->children.empty())
        forEachChildOfType(st->node, DB_Series, [&](SLnode *n) { st->Add(n); });
  }
  sortLevels(root);
  return true;
}

// The view of an item found again by serial number; null when gone.
CMMview *viewOf(CMMmenuItem *item) {
  // The number is looked up afresh rather than trusting the item's window pointer, since the view
  // may be destroyed while the menu is open.
  if (item->GetValue() <= 0) return nullptr;
  MMshell *shell = MMgetShell();
  if (shell) return shell->FindView(item->GetValue());
  return nullptr;
}

CSLmanager *studyList() {
  MMshell *shell = MMgetShell();
  return shell ? shell->GetStudyListManager() : nullptr;
}

// Loads the study's children (batch mode off on every path); whether it
// now has series.
bool loadStudy(SLnode *study) {
  // Success is judged by the children present afterwards, not by a result of loadNode.
  const MMstudyListCalls &calls = MMgetStudyListCalls();
  SLconnection *connection = study->GetConnection();
  calls.setBatchMode(connection, 1);
  calls.loadNode(studyList(), study);
  calls.setBatchMode(connection, 0);
  return hasSeries(study);
}

}  // namespace

bool CMMnavTree::Build(CWnd *owner, CQyUIMenuItemList &list) {
  // The entries die with this function; the menu items copied the view, serial and node they need.
  Entry root;
  if (!gather(owner, root)) return false;
  auto *sub = new (std::nothrow) CQyUIMenuItemList;
  if (!sub) return false;
  // Passing 1 lets a lone patient, and then its lone study, collapse.
  addLevel(*sub, root, 1);
  if (sub->m_items.IsEmpty()) {
    delete sub;
    return false;
  }
  auto *item = new CMMmenuItem;
  CString text;
  text.LoadString(IDS_MM_NAVIGATION_TREE);
  item->SetPopup(text, sub);
  item->m_iconIndex = kIconTree;
  list.Add(item);
  return true;
}

// Returns the item's command id on every path except a study that can be loaded, where the result
// of tracking the menu again is returned.
UINT CMMnavTree::Choose(CMMcontextMenu *menu, CMMmenuItem *item, CWnd *owner, POINT click) {
  const UINT id = item->m_commandId;
  auto *node = dynamic_cast<SLnode *>(item->GetNode());
  if (!node) return id;
  CMMview *ownerView = dynamic_cast<CMMview *>(owner);
  // True only with a non-null ownerView, which the code below relies on when it dereferences the
  // view.
  const bool appOwner = ownerView && MMgetAppViewLink(ownerView);
  MMshell *shell = MMgetShell();

  if (node->GetObjectType() == DB_Study) {
    // Loading such a study again would bring nothing, so it counts as a plain choice.
    if (node->IsLoaded() && !hasSeries(node)) return id;
    // Loaded on the spot; its level is tracked again with the study's series.
    const bool any = loadStudy(node);
    return menu->ReplaceAndRetrack(item, any, click);
  }
  if (node->GetObjectType() != DB_Series) return id;
  // Both tests are needed: a view without a serial has value 0 too, but its series is already open
  // and must not be opened again.
  if (item->GetValue() == 0 && !item->GetView()) {
    if (appOwner) {
      // The posted choice carries just the node, so the target screen and cell are stored on the
      // node before posting.
      node->SetDisplayScreen(ownerView->GetFrameTileScreen());
      node->SetDisplayPosition(ownerView->GetFrameTileCell());
    }
    MMpostMenuChoice(owner ? owner : menu->GetOwner(), kMMpostOpenNode, node);
    return id;
  }
  CMMview *chosen = viewOf(item);
  // Nothing to do when the view is gone or is the one the menu was opened on.
  if (!chosen || chosen == owner) return id;
  if (!owner) {
    chosen->ClearFrameTileCell();
    // Without an owner there is no tile to take over, so the node's own stored screen and position
    // are used.
    if (shell) shell->TileChildWindows(node->GetDisplayScreen(), node->GetDisplayPosition());
    return id;
  }
  if (!appOwner) return id;
  chosen->ClearFrameTileCell();
  if (shell)
    shell->TileChildWindows(ownerView->GetFrameTileScreen(), ownerView->GetFrameTileCell());
  // The maximized state passes from the owner's frame to the chosen one: the owner is restored
  // first, then the other maximized.
  if (ownerView->IsFrameScreenMaximized()) {
    ownerView->RestoreFrameFromScreenMaximize();
    if (CMMviewFrameLink *frame = chosen->GetFrameLink()) frame->ScreenMaximize(1);
  } else if (CFrameWnd *frame = chosen->GetParentFrame()) {
    frame->BringWindowToTop();
  }
  return id;
}

void CMMnavTree::OpenStudy(CWnd *anchor, SLnode *study) {
  if (study) MMpostMenuChoice(anchor, kMMpostOpenStudy, study);
}

// The caller receives the list, or null when memory runs out, in which case text is not written.
// The entries have no view, so every series appears in the bracketed form, even one that is open
// in a window.
CQyUIMenuItemList *CMMnavTree::BuildStudySeries(SLnode *study, CString *text) {
  auto *list = new (std::nothrow) CQyUIMenuItemList;
  if (!list) return nullptr;
  if (text) *text = studyText(study);
  forEachChildOfType(study, DB_Series, [&](SLnode *n) {
    Entry e;
    e.node = n;
    addEntry(*list, e);
  });
  addOpenStudy(*list, study);
  return list;
}
