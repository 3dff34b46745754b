// The desktop's open operations: how a double click, Enter, a drop or the
// restore message turn study-list nodes into viewer windows. Images not yet
// read go to the connection as a selection list; each comes back through
// OnEntryDone, and the viewer's nodes open their windows through the hooks.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Sl/SLconnection.h"
#include "Sl/SLdesktop.h"
#include "Sl/SLdesktopScopes.h"
#include "Sl/SLdragSource.h"
#include "Sl/SLfields.h"
#include "Sl/SLmanager.h"
#include "Sl/SLnodeSelectionEntry.h"
#include "Sl/SLpopupMenus.h"
#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "Sl/SLselectionList.h"
#include "base/BAtraceTimes.h"
#include "dicom/DCODtree.h"
#include "imagefile/IFimageInfo.h"
#include "objects/OBhub.h"

using namespace sldesktop;

namespace {

constexpr uint32_t kPixelDataTag = 0x7FE00010;
// Status flags above this mean the record is not read from its file.
constexpr int32_t kStatusReadLimit = 1024;
// No option of this system lets a tagged-only series open go on.
constexpr bool kTaggedOpensAllowed = false;

// A list of nodes, each held for the scope (hooks may take them out).
class HeldNodes {
 public:
  explicit HeldNodes(const CPtrList &list) {
    for (POSITION p = list.GetHeadPosition(); p;) add(static_cast<SLnode *>(list.GetNext(p)));
  }
  ~HeldNodes() {
    for (SLnode *n : m_nodes) n->Release();
  }
  HeldNodes(const HeldNodes &) = delete;
  HeldNodes &operator=(const HeldNodes &) = delete;
  void add(SLnode *node) {
    node->AddReference();
    m_nodes.push_back(node);
  }
  const std::vector<SLnode *> &nodes() const { return m_nodes; }
  bool empty() const { return m_nodes.empty(); }

 private:
  std::vector<SLnode *> m_nodes;
};

// Whether the image was read and its file is not known to have changed: a
// file changed since its header was noted (rewritten in place with its time
// put back, or another file under its name) is read again through its
// connection, which makes the identity check again. One not noted (more
// files than the notes hold) is checked by the image reader alone.
bool stillRead(SLnode *image) {
  if (image->GetObjectType() != DB_Image) return true;
  imageOB *record = static_cast<imageOB *>(image->GetRecord());
  if (!record || IFisSeriesLevelImage(record)) return true;
  const CString path = SLgetObjectKeyText(record);
  if (path.IsEmpty()) return true;
  const IFnoted noted = IFfindNotedHeader(record, path, -1);
  return noted != IF_NOTED_CHANGED && noted != IF_NOTED_OTHER_FILE;
}

bool isRead(SLnode *image) { return image->HasChildren(); }

// A refusal holds for the file refused, not for the image: one whose file
// changed since its read failed (another patient's file put back by the
// listed one, a copy that was cut short completed, a file gone at the read
// and put back) is read again when the user opens it.
void readAgainIfChanged(SLnode *image) {
  if (image->GetObjectType() != DB_Image || !image->IsFailed()) return;
  imageOB *record = static_cast<imageOB *>(image->GetRecord());
  if (!record || IFisSeriesLevelImage(record)) return;
  const CString path = SLgetObjectKeyText(record);
  if (path.IsEmpty() || !IFfileChangedSinceNoted(record, path)) return;
  // The failed read gave nothing to hand over: the file goes to the
  // connection again, with its checks.
  image->SetFailed(false);
  image->SetDetailed(false);
}

// Its file was read: what the read found is kept only for a refused one.
void forgetRead(SLnode *image) {
  if (image->GetObjectType() != DB_Image) return;
  imageOB *record = static_cast<imageOB *>(image->GetRecord());
  if (!record || IFisSeriesLevelImage(record)) return;
  const CString path = SLgetObjectKeyText(record);
  if (!path.IsEmpty()) IFforgetFileRead(path);
}

// Read, and nothing to read again before it is shown.
bool readAsIs(SLnode *image) { return isRead(image) && stillRead(image); }

// Whether a double click (or Enter) on a shown node of the type opens it at
// the window's image level. Enter opens no texts or key image notes.
bool opensAtLevel(CSLmanager *window, int32_t type, bool enter) {
  const bool level1 = window->IsLevel1(), level2 = window->IsLevel2(), level4 = window->IsLevel4();
  switch (type) {
    case DB_Study:
      return level4;
    case DB_Series:
      return level1 || level4;
    case DB_Text:
    case DB_KeyImageNote:
      return !enter && (level1 || level2 || level4);
    case DB_Image:
      return level1 || level2 || level4;
  }
  return false;
}

}  // namespace

// --- double click and Enter ---------------------------------------------------------------

int SLdesktop::OnDoubleClickTree(CQyUITreeListEvent *event) {
  char stamp[16] = "";
  const time_t now = time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local)) strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  std::printf("OnDoubleClickTree at: %s\n", stamp);
  std::fflush(stdout);

  SLnode *node = event ? asNode(event->item) : nullptr;
  if (!inTree(node) || !node->GetRecord() || !m_owner) return 0;
  CQyUITreeListItemHold hold(node);
  if (TakePick(node)) return 0;
  const int32_t type = node->GetObjectType();
  if (type == DB_Patient) return 0;  // the tree-list expands it
  const bool previous = m_autoLoad;
  if (type == DB_Study && m_owner->IsLevel4()) m_autoLoad = true;
  if (ShowOrLoad(node) && inTree(node) && opensAtLevel(m_owner, type, false)) OpenNode(node, false);
  m_autoLoad = previous;
  return 0;
}

void SLdesktop::OnOK() {
  if (!m_treeList || !m_owner) return;
  SLnode *node = asNode(m_treeList->GetFocusItem());
  if (!inTree(node) || !node->GetRecord() || node->GetObjectType() == DB_Patient) return;
  CQyUITreeListItemHold hold(node);
  if (TakePick(node) || !ShowOrLoad(node) || !inTree(node)) return;
  if (opensAtLevel(m_owner, node->GetObjectType(), true)) OpenNode(node, false);
}

// --- opening nodes ------------------------------------------------------------------------

bool SLdesktop::OpenNode(SLnode *node, bool taggedOnly) {
  if (!node) return false;
  switch (node->GetObjectType()) {
    case DB_Series: {
      if (!m_lastSeriesLoaded.IsEmpty() && m_lastSeriesLoaded.Find(node)) {
        CPtrList list;
        list.AddTail(&m_lastSeriesLoaded);
        HeldNodes held(list);
        clearLastSeriesLoaded();
        return OpenSeriesList(list, taggedOnly);
      }
      clearLastSeriesLoaded();
      return OpenSeries(node, taggedOnly);
    }
    case DB_Text:
      return OpenText(node);
    case DB_Study:
      return OpenStudy(node, taggedOnly);
    case DB_Image:
      return OpenImage(node, taggedOnly);
    case DB_KeyImageNote:
      return OpenKeyImageNote(node);
  }
  return true;
}

bool SLdesktop::OpenNodes(CPtrList &nodes, bool taggedOnly) {
  HeldNodes held(nodes);
  for (SLnode *n : held.nodes()) {
    if (!inTree(n) || n->GetObjectType() != DB_Image) continue;
    readAgainIfChanged(n);
    if (!n->IsFailed() && !readAsIs(n) && n->GetConnection() && !isPicking())
      n->SetReadPending(true);
  }
  bool ok = true;
  for (SLnode *n : held.nodes())
    if (inTree(n) && !OpenNode(n, taggedOnly)) ok = false;
  return ok;
}

bool SLdesktop::OpenSelected(int32_t type, int32_t position, int32_t screen) {
  if (!m_treeList) return false;
  CPtrList list;
  GetSelectedNodes(list, type, type == DB_Patient ? kUpperPane : kLowerPane);
  HeldNodes held(list);
  bool result = true;
  for (SLnode *node : held.nodes()) {
    if (!result) break;
    if (!inTree(node)) continue;
    if (!node->GetRecord() || node->GetObjectType() == DB_Patient) {
      result = false;
      break;
    }
    if (TakePick(node)) {
      result = false;
      break;
    }
    {
      PaneLock lock(m_treeList);
      if (node->IsExpanded()) {
        node->ShowChildren();
        result = true;
      } else {
        result = LoadNode(node, false, nullptr);
      }
    }
    const int32_t t = node->GetObjectType();
    if (result && inTree(node) && (t == DB_Study || t == DB_Series || t == DB_Image)) {
      node->SetDisplayScreen(screen);
      node->SetDisplayPosition(position);
      result = OpenNode(node, false);
    }
  }
  return result;
}

bool SLdesktop::OpenStudy(SLnode *study, bool taggedOnly) {
  WaitCursor wait;
  if (!study || study->GetObjectType() != DB_Study || isPicking()) return false;
  CQyUITreeListItemHold hold(study);
  const int32_t screen = study->GetDisplayScreen();
  int32_t position = study->GetDisplayPosition();
  bool result = true;
  HeldChildren children(study);
  children.each(study, [&](SLnode *series) {
    if (series->GetObjectType() != DB_Series) return true;
    LoadNode(series, false, nullptr);
    if (!inTree(series)) return true;
    series->SetDisplayScreen(screen);
    series->SetDisplayPosition(position);
    result = OpenSeries(series, taggedOnly);
    if (position != -1) ++position;
    return true;
  });
  return result;
}

bool SLdesktop::OpenSeriesList(CPtrList &list, bool taggedOnly) {
  HeldNodes held(list);
  if (held.empty()) return true;
  const int32_t screen = held.nodes().front()->GetDisplayScreen();
  int32_t position = held.nodes().front()->GetDisplayPosition();
  bool ok = true;
  for (SLnode *series : held.nodes()) {
    if (!inTree(series)) continue;
    series->SetDisplayScreen(screen);
    series->SetDisplayPosition(position);
    if (!OpenSeries(series, taggedOnly)) ok = false;
    if (position != -1) ++position;
  }
  return ok;
}

bool SLdesktop::OpenSeries(SLnode *series, bool taggedOnly) {
  return OpenSeriesWithKeys(series, taggedOnly, {});
}

bool SLdesktop::OpenSeriesWithKeys(SLnode *series, bool taggedOnly,
                                   const std::set<std::string> &keys) {
  BAtraceTime("open series");
  auto wait = std::make_unique<WaitCursor>();
  if (!series || series->GetObjectType() != DB_Series || isPicking()) return false;
  if (taggedOnly && !kTaggedOpensAllowed) return true;
  SLconnection *connection = series->GetConnection();
  if (!connection) return false;
  CQyUITreeListItemHold hold(series);
  const bool noTarget = series->GetDisplayScreen() == -1 && series->GetDisplayPosition() == -1;
  if (series->GetSelectionList()) {
    if (noTarget && m_owner) m_owner->Hide();
    return true;
  }

  auto wanted = [&](SLnode *image) {
    auto *record = static_cast<imageOB *>(image->GetRecord());
    if (!keys.empty())
      return keys.count(SLgetTextField(record, IoNimageInstanceUID).GetString()) > 0;
    return !taggedOnly || OBimageIsTagged(record) != 0;
  };
  HeldChildren images(series);
  bool anyImage = false;
  images.each(series, [&](SLnode *image) {
    anyImage = anyImage || image->GetObjectType() == DB_Image;
    readAgainIfChanged(image);
    if (image->GetObjectType() == DB_Image && !readAsIs(image) && !image->IsFailed() &&
        wanted(image))
      image->SetReadPending(true);
    return true;
  });
  if (!anyImage && series->IsLoaded() && keys.empty() && !taggedOnly) {
    // A series of objects without images (an RT Plan, a dose of histograms
    // only) is listed but shows nothing: the list stays and says so,
    // instead of giving way to an empty view.
    auto *record = series->GetRecord();
    const CString text =
        SLformatString(IDS_SL_SERIES_NO_IMAGE, {SLgetTextField(record, IoNseriesModality)});
    if (HWND window = messageWindow())
      ::MessageBoxA(window, text, SLloadString(IDS_SL_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
    return false;
  }

  // Images read before (a window closed since) go in the list in their
  // place, handed over unread: the series shows in its order, the first
  // image first, and the user is answered between steps as for a first open.
  SLselectionList *list = new SLselectionList(static_cast<seriesOB *>(series->GetRecord()));
  images.each(series, [&](SLnode *image) {
    if (image->GetObjectType() != DB_Image || readAsIs(image) || image->IsFailed() || isPicking() ||
        !wanted(image))
      return true;
    const bool readBefore = image->IsDetailed() && stillRead(image);
    if (readBefore || !image->GetSelectionList()) {
      list->Append(new SLnodeSelectionEntry(image, readBefore));
      image->SetBusy(true);
    }
    return true;
  });

  const bool reading = list->GetCount() > 0;
  const bool prepared = !reading || series->PrepareOpen();
  BAtraceTime("series window made");
  if (!prepared) {
    // Nothing goes to the connection: the images are not busy after all.
    for (int32_t i = 0; i < list->GetCount(); ++i)
      if (SLnode *image = static_cast<SLnodeSelectionEntry *>(list->GetAt(i))->GetNode())
        if (inTree(image)) image->SetBusy(false);
    list->Release();
    return false;
  }
  // What the open does once its images are read. A long read runs it right
  // after its last step, inside whatever loop the user opened meanwhile (a
  // menu, a box): the list gives way, the reader's lock goes back and the
  // window comes forward then, not when that loop ends.
  bool opened = false, begun = false;
  auto afterRead = [&] {
    const std::unique_ptr<WaitCursor> waited = std::move(wait);
    if (begun) {
      m_seriesReading.erase(std::find(m_seriesReading.begin(), m_seriesReading.end(), series));
      BAtraceTime("series images read");
      // Held, so alive even when removed meanwhile: the read it began ends
      // (the viewer's node gives the pixel reader's lock back here).
      series->EndRead();
    }
    // Its window closed during the read: the list stays as it is.
    if (list->IsStopped() || !inTree(series)) return;
    if (!reading) {
      series->SetHasChildren(true);
      AfterImagesLoaded(series);
    }
    // A series shown short says so, at every open: the box that named its
    // failed files came once, at the read that failed.
    int32_t shown = 0, failed = 0;
    if (inTree(series))
      for (BAcomposite *c = series->GetFirstChild(); c; c = c->GetNextSibling()) {
        SLnode *image = asNode(c);
        if (image->GetObjectType() != DB_Image || !wanted(image)) continue;
        if (image->IsFailed())
          ++failed;
        else
          ++shown;
      }
    if (failed > 0)
      SLshowStatus(SLformatString(IDS_SL_SERIES_SHOWN_SHORT, {shown, shown + failed}));
    opened = true;
    if (shown == 0 && failed > 0) {
      // Nothing to show: no empty window, and the list stays where it was,
      // as when the viewer's own reads all fail.
      series->AbandonOpen();
      return;
    }
    if (noTarget && m_owner) m_owner->Hide();
    series->FinishOpen();
  };
  if (reading && inTree(series)) {
    // The connection answers before ApplyToList returns: busy first.
    series->SetBusy(true);
    series->SetSelectionList(list);
    series->BeginRead();
    m_seriesReading.push_back(series);
    begun = true;
    connection->ApplyToList(this, list, messageWindow(), afterRead);
  } else {
    afterRead();
  }
  list->Release();
  return opened;
}

bool SLdesktop::OpenImage(SLnode *image, bool taggedOnly) {
  WaitCursor wait;
  if (!RequestRead(image)) return false;
  CQyUITreeListItemHold hold(image);
  SLnode *series = asNode(image->GetParentItem());
  CQyUITreeListItemHold holdSeries(series);
  if (image->IsDetailed() && stillRead(image) && !image->GetSelectionList()) {
    if (!series || !series->PrepareOpen() || !inTree(image)) return false;
    AfterImageRead(image, true);
  } else if (!image->GetSelectionList()) {
    auto *record = static_cast<imageOB *>(image->GetRecord());
    SLselectionList *list = new SLselectionList(record->series);
    SLnodeSelectionEntry *entry = new SLnodeSelectionEntry(image);
    if (OBimageIsTagged(record) || !taggedOnly) {
      if (!series || !series->PrepareOpen() || !inTree(image)) {
        entry->Release();
        list->Release();
        return false;
      }
      list->Append(entry);
      image->SetBusy(true);
      image->SetSelectionList(list);
      image->GetConnection()->ApplyToList(this, list, messageWindow());
    } else {
      entry->Release();
    }
    list->Release();
  }
  if (m_owner && m_owner->IsVisible()) m_owner->Hide();
  return true;
}

bool SLdesktop::OpenText(SLnode *text) {
  WaitCursor wait;
  if (!text || !text->GetRecord() || text->GetObjectType() != DB_Text || text->IsFailed() ||
      isPicking())
    return false;
  SLconnection *connection = text->GetConnection();
  if (!connection) return false;
  if (text->HasChildren()) return true;
  CQyUITreeListItemHold hold(text);
  if (!text->IsDetailed()) {
    CString path;
    if (connection->GetRecordFile(text->GetRecord(), path, messageWindow()) != 0) {
      text->RefreshIcon();
      MarkFailed(text, false);
      return false;
    }
    text->SetText(path);
    text->SetDetailed(true);
  }
  if (text->GetStatusFlags() > kStatusReadLimit) return false;
  bool handled = true;
  const bool ok = text->PrepareChildren(handled);
  if (!inTree(text)) return ok;
  text->SetHasChildren(true);
  if (!ok)
    text->SetFailed(true);
  else if (!handled)
    text->ShowChildren();
  text->RefreshIcon();
  if (ok && m_owner && m_owner->IsVisible()) m_owner->Hide();
  return ok;
}

bool SLdesktop::OpenKeyImageNote(SLnode *note) {
  WaitCursor wait;
  if (!note || !note->GetRecord() || note->GetObjectType() != DB_KeyImageNote) return false;
  if (note->IsFailed() || isRead(note)) return true;
  SLconnection *connection = note->GetConnection();
  SLnode *study = asNode(note->GetParentItem());
  if (!connection || !study || isPicking()) return false;
  CQyUITreeListItemHold hold(note);
  CQyUITreeListItemHold holdStudy(study);
  if (!note->IsDetailed()) {
    if (connection->LoadKeyImageNote(note->GetRecord(), messageWindow()) != 0) return true;
    note->SetDetailed(true);
  }
  const CString studyUid = study->GetUidText();
  std::map<std::string, std::set<std::string>> keys;  // by series UID
  auto *record = static_cast<keyImageNoteOB *>(note->GetRecord());
  for (referencedSOPOB *r = record->referencedSops; r; r = static_cast<referencedSOPOB *>(r->next))
    if (studyUid == r->studyInstanceUid && r->seriesInstanceUid[0] && r->sopInstanceUid[0])
      keys[r->seriesInstanceUid].insert(r->sopInstanceUid);
  for (const auto &[seriesUid, instances] : keys) {
    if (!inTree(study)) break;
    SLnode *series = study->FindByUid(seriesUid.c_str(), DB_Series);
    if (!series) continue;
    CQyUITreeListItemHold holdSeries(series);
    LoadNode(series, false, nullptr);
    if (!inTree(series)) continue;
    series->SetDisplayScreen(study->GetDisplayScreen());
    series->SetDisplayPosition(study->GetDisplayPosition());
    OpenSeriesWithKeys(series, true, instances);
  }
  return true;
}

// --- reading results ----------------------------------------------------------------------

bool SLdesktop::RequestRead(SLnode *image) {
  if (inTree(image)) readAgainIfChanged(image);
  if (!inTree(image) || image->GetObjectType() != DB_Image || image->IsFailed() ||
      readAsIs(image) || !image->GetConnection() || isPicking())
    return false;
  image->SetReadPending(true);
  return true;
}

void SLdesktop::AfterImageRead(SLnode *image, bool askChildren) {
  if (!image || !image->GetRecord()) return;
  CQyUITreeListItemHold hold(image);
  PlaceImage(image);
  if (!inTree(image)) return;
  bool handled = true;
  const bool ok = askChildren ? image->PrepareChildren(handled) : true;
  if (!inTree(image)) return;
  if (image->HasFrameItems()) image->SetHasChildren(true);
  if (!handled) image->ShowChildren();
  if (ok) {
    image->RefreshIcon();
    forgetRead(image);
  } else {
    MarkFailed(image, false);
  }
}

void SLdesktop::OnListPause(bool paused) {
  // The images listed so far are read from their files meanwhile: the first
  // one shows while the rest of a long series is listed.
  if (m_seriesReading.empty()) return;
  if (paused)
    m_seriesReading.back()->EndRead();
  else
    m_seriesReading.back()->BeginRead();
}

void SLdesktop::AfterImagesLoaded(SLnode *series) {
  if (!inTree(series)) return;
  series->SetBusy(false);
  series->SetSelectionList(nullptr);
  int images = 0, read = 0;
  for (BAcomposite *c = series->GetFirstChild(); c; c = c->GetNextSibling()) {
    SLnode *n = asNode(c);
    if (n->GetObjectType() != DB_Image) continue;
    ++images;
    if (isRead(n) && !n->IsFailed()) ++read;
  }
  if (images > 0 && read > 0) {
    series->SetHasChildren(true);
    series->OnImagesRead();
  } else if (read == 0) {
    series->SetHasChildren(false);
  }
  if (inTree(series)) series->RefreshIcon();
}

void SLdesktop::OnEntryDone(SLselectionEntry *base) {
  auto *entry = dynamic_cast<SLnodeSelectionEntry *>(base);
  if (!entry) return;
  SLnode *node = entry->GetNode();
  if (!node || !node->GetRecord()) {
    entry->ForgetNode();
    return;
  }
  // The entry's reference keeps the node; a node gone from the tree (a
  // message box ran a nested loop meanwhile) is not touched again.
  CQyUITreeListItemHold hold(node);
  entry->ForgetNode();
  if (!inTree(node)) {
    entry->SetDataset(nullptr);
    return;
  }
  SLnode *series = asNode(node->GetParentItem());
  CQyUITreeListItemHold holdSeries(series);
  node->SetBusy(false);
  if (entry->IsReadBefore()) {
    // Its dataset and the records it shows stay from that read.
    AfterImageRead(node, true);
  } else if (!entry->IsComplete()) {
    node->SetDetailed(true);
    if (node->GetStatusFlags() > kStatusReadLimit) return;
    if (DCdata *dataset = entry->GetDataset()) {
      DCODdeleteElement(dataset, kPixelDataTag);
      node->SetDataset(entry->TakeDataset());
    }
    // What the image shows comes from this read of its file: none after a
    // refusal, else the file's own records.
    node->SetFileRecords(entry->TakeFileRecords());
    if (entry->GetResult() != 0) {
      MarkFailed(node, false);
      if (inTree(series)) series->OnImageFailed(node);
    } else {
      AfterImageRead(node, entry->NeedsRead());
    }
  }
  if (inTree(node) && node->GetSelectionList()) {
    node->SetSelectionList(nullptr);
    return;
  }
  // The series that asked for the image, also when grouping moved it.
  if (inTree(series) && series->GetSelectionList() && series->GetSelectionList()->IsAllProcessed())
    AfterImagesLoaded(series);
}

// --- series groups ------------------------------------------------------------------------

SLnode *SLdesktop::PlaceImage(SLnode *image) {
  SLnode *series = asNode(image->GetParentItem());
  if (!series || series->GetObjectType() != DB_Series) return series;
  if (image->IsGrouped() || !image->IsDisplayable()) return series;
  if (!series->GetRepresentative()) {
    series->SetRepresentative(image);
    return series;
  }
  if (series->IsCompatibleImage(image)) {
    MoveImageToSeries(series, image);
    return series;
  }
  SLnode *study = asNode(series->GetParentItem());
  if (!study) return nullptr;
  std::vector<SLnode *> candidates;
  for (BAcomposite *c = series->GetPrevSibling(); c; c = c->GetPrevSibling())
    candidates.push_back(asNode(c));
  for (BAcomposite *c = series->GetNextSibling(); c; c = c->GetNextSibling())
    candidates.push_back(asNode(c));
  for (SLnode *other : candidates)
    if (inTree(other) && other->GetObjectType() == DB_Series && other->IsCompatibleImage(image)) {
      MoveImageToSeries(other, image);
      other->OnImageMoved(series);
      return other;
    }
  DBobject *record = series->GetRecord();
  DBaddReference(record);  // the new node's; insertNode gives the caller's back
  SLnode *group = insertNode(study, record, false, true);
  if (!group) {
    DBfreeObject(record);
    return nullptr;
  }
  CQyUITreeListItemHold hold(group);
  group->SetDisplayScreen(series->GetDisplayScreen());
  group->SetLoaded(true);
  MoveImageToSeries(group, image);
  group->RefreshIcon();
  group->OnImageMoved(series);
  series->OnSeriesSplit(image, group);
  group->PrepareOpen();
  return inTree(group) ? group : nullptr;
}

void SLdesktop::MoveImageToSeries(SLnode *series, SLnode *image) {
  if (!series->GetRepresentative()) series->SetRepresentative(image);
  image->SetGrouped(true);
  series->SetGrouped(true);
  series->SetLoaded(true);
  SLnode *old = asNode(image->GetParentItem());
  if (old == series || !m_treeList) return;
  CQyUITreeListItemHold hold(image);
  const bool selected = image->Has(CQyUITreeListItem::kSelected);
  const bool oldShown = old && old->IsExpanded();
  if (!m_treeList->MoveItem(image, series, CQyUITreeList::kSortedAscending, 1)) return;
  if (old && old->GetRepresentative() == image) old->SetRepresentative(nullptr);
  if (oldShown)
    series->ShowInTree();
  else
    series->ShowChildren();
  if (selected)
    m_treeList->ExpandItem(image);
  else
    m_treeList->CollapseItem(image);
}

// --- completing records -------------------------------------------------------------------

bool SLdesktop::CompleteNode(SLnode *node) {
  WaitCursor wait;
  if (!node) return false;
  const int32_t type = node->GetObjectType();
  if (type != DB_Series && type != DB_Study && type != DB_Image) return true;
  SLconnection *connection = node->GetConnection();
  if (!connection) return false;
  CQyUITreeListItemHold hold(node);
  auto completeImages = [&](seriesOB *record, const std::vector<SLnode *> &images) {
    SLselectionList *list = new SLselectionTextList(record);
    for (SLnode *image : images)
      list->Append(new SLselectionTextEntry(static_cast<imageOB *>(image->GetRecord())));
    connection->ApplyToList(nullptr, list, GetSafeHwnd());
    list->Release();
    return true;
  };
  auto completeSeries = [&](SLnode *series) {
    std::vector<SLnode *> images;
    for (BAcomposite *c = series->GetFirstChild(); c; c = c->GetNextSibling())
      if (asNode(c)->GetObjectType() == DB_Image) images.push_back(asNode(c));
    return completeImages(static_cast<seriesOB *>(series->GetRecord()), images);
  };
  switch (type) {
    case DB_Series:
      return completeSeries(node);
    case DB_Study: {
      bool ok = true;
      HeldChildren children(node);
      children.each(node, [&](SLnode *series) {
        if (series->GetObjectType() == DB_Series) ok = completeSeries(series);
        return ok;
      });
      return ok;
    }
    default:
      return completeImages(static_cast<imageOB *>(node->GetRecord())->series, {node});
  }
}

// --- the restore message ------------------------------------------------------------------

LRESULT SLdesktop::OnRestoreAndDisplaySeries(WPARAM wParam, LPARAM lParam) {
  SLnode *series = FindNode(static_cast<int32_t>(lParam));
  if (!series || series->GetObjectType() != DB_Series) return 0;
  CQyUITreeListItemHold hold(series);
  static_cast<seriesOB *>(series->GetRecord())->fileState = 0;
  SLconnection *connection = series->GetConnection();
  // What follows the read runs at its end, inside whatever loop is open.
  auto restore = [&](int code) {
    if (code == 0 && inTree(series)) {
      emptyChildList(series->GetRecord(), DB_Image);
      loadImages(series, false);
      if (!inTree(series)) return;
      series->SetLoaded(true);
      UpdateExpandGlyph(series);
    }
    if (inTree(series)) OpenSeries(series, wParam != 0);
  };
  if (connection)
    connection->Reopen(messageWindow(), restore);
  else if (inTree(series))
    OpenSeries(series, wParam != 0);
  return 0;
}

// --- dragging rows ------------------------------------------------------------------------

void SLdesktop::OnBeginDrag(int pane, int row) {
  if (!m_treeList) return;
  SLnode *node = asNode(m_treeList->GetPaneItem(row, pane));
  if (!inTree(node) || !node->Has(CQyUITreeListItem::kSelected)) return;
  m_draggedType = node->GetObjectType();
  SLdragSource *source = new SLdragSource(m_owner);
  source->DelayRenderData(SL_FORMAT_OBJECTS);
  RECT start{};
  GetClientRect(&start);
  ClientToScreen(&start);
  source->DoDragDrop(DROPEFFECT_COPY, &start);
  source->InternalRelease();
}

// --- context menus ------------------------------------------------------------------------

int SLdesktop::OnItemContextMenu(CQyUITreeListEvent *event) {
  SLnode *node = event ? asNode(event->item) : nullptr;
  if (!inTree(node) || !node->GetRecord()) return 0;
  CQyUITreeListItemHold hold(node);
  SLpopupMenus menus;
  return menus.ShowForRecord(m_owner, this, node, node->GetRecord(), event);
}
