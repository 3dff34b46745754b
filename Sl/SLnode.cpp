/*
 * Implements the nodes of the study list's tree, each tying a tree-list item to a record, and the
 * factory that creates them. A node holds a reference on its record and may own a text, a dataset
 * and a chain of file records, which its destructor gives up in a fixed order because records are
 * also linked into their parents' child lists. Loading progress is kept in flag bits, and a series
 * derives its icon and usually its status from its child nodes. Two process-wide maps are shared:
 * live nodes by serial, and owners by tree-list.
 */
#include "Sl/SLnode.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <new>
#include <vector>
#include <algorithm>

#include "Ob_db/Db/BAsourceStream.h"
#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcache.h"
#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLcolumns.h"
#include "Sl/SLconnection.h"
#include "Sl/SLconnectionRegistry.h"
#include "Sl/SLdesktopSettings.h"
#include "Sl/SLfields.h"
#include "Sl/SLnodeSelectionEntry.h"
#include "Sl/SLrecords.h"
#include "Sl/SLselectionList.h"
#include "base/BAappConfig.h"
#include "base/BAstream.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtree.h"
#include "imagefile/IFmediumFile.h"
#include "objects/OBhub.h"
#include "objects/OBlut.h"
#include "ui/QyUITreeList.h"

namespace {

// Serial numbers: the first node of the run has 1.
int32_t g_lastSerial = 0;

// Every live node by its serial: a pixel notice names its node by serial,
// and a search of the whole tree per notice made a long read quadratic.
std::unordered_map<int32_t, SLnode *> &liveNodes() {
  // The constructor adds the entry and the destructor removes it, so a serial found here names a
  // node that still exists.
  static std::unordered_map<int32_t, SLnode *> map;
  return map;
}

// Nodes and links visited by the look-ups by serial.
int64_t g_serialSteps = 0;

std::map<CQyUITreeList *, SLtreeListOwner *> &owners() {
  static std::map<CQyUITreeList *, SLtreeListOwner *> map;
  return map;
}

// The series rule's icons (indices of the desktop's icon list).
enum SeriesIcon : int {
  kSeriesBusy = 24,
  kSeriesAllRead = 17,
  kSeriesSomeRead = 18,
  kSeriesFailed = 19,
  kSeriesClosed = 10,
  kSeriesOpen = 11,
};

// Study status values that stand for the study alone.
constexpr int32_t kStudyOwnStatus[] = {128, 256, 8192};
// A series status bit that stands for the series alone.
constexpr int32_t kSeriesOwnStatus = 0x40;

// "SplitSeries" of the section "DISPLAY".
constexpr int kSplitSeriesEntry = 21;
// Where the type-pixel key sits in the image's type text (0-based).
constexpr size_t kTypePixelKeyAt = 4;
// With offset 4 and length 2 the key is the fifth and sixth characters of the text.
constexpr size_t kTypePixelKeyLength = 2;

// The smallest buffer FindImageByKeyText uses; longer key texts get a larger one.
constexpr size_t kKeyTextSize = 260;

// Compares pointers, not keys: another record object with the same key does not count as listed.
bool inList(DBobject *head, DBobject *record) {
  for (DBobject *r = head; r; r = r->next)
    if (r == record) return true;
  return false;
}

// Takes the record out of a plain child list (the list's reference goes).
template <typename T>
void takeOutOf(T *&head, DBobject *record) {
  // A record can name a parent without being in its list. Without this test the unlinking below
  // would drop a reference the list never held.
  if (!inList(head, record)) return;
  if (record->previous) record->previous->next = record->next;
  if (record->next) record->next->previous = record->previous;
  if (head == record) head = static_cast<T *>(record->next);
  record->next = record->previous = nullptr;
  OBobjectFree(record);
}

// The parent's head is cleared before the records are freed, so it never points at a list that is
// partly gone.
template <typename T>
void emptyList(T *&head) {
  DBobject *list = head;
  head = nullptr;
  SLfreeRecordList(&list);
}

// An image that gives 0 samples per pixel counts as having 1, so the two compare as equal in
// IsCompatibleImage.
int32_t samples(const imageOB *image) {
  return image->samplesPerPixel == 0 ? 1 : image->samplesPerPixel;
}

// An empty key stands for "no distinction": two images that both get one are not separated by it.
CString typePixelKey(const imageOB *image, bool keyed) {
  if (!keyed) return CString();
  // The length is bounded by the array size, because the text may fill the field without a
  // terminating null. A text shorter than 6 characters has no key.
  const size_t length = strnlen(image->imageTypePixel, sizeof image->imageTypePixel);
  if (length < kTypePixelKeyAt + kTypePixelKeyLength) return CString();
  return CString(image->imageTypePixel + kTypePixelKeyAt, kTypePixelKeyLength);
}

}  // namespace

// A null owner removes the entry, so a tree-list that goes away must be unregistered this way
// before its address can be used again.
void SLsetTreeListOwner(CQyUITreeList *treeList, SLtreeListOwner *owner) {
  if (owner)
    owners()[treeList] = owner;
  else
    owners().erase(treeList);
}

SLtreeListOwner *SLgetTreeListOwner(CQyUITreeList *treeList) {
  auto it = owners().find(treeList);
  return it == owners().end() ? nullptr : it->second;
}

// --- construction and records ------------------------------------------------------

SLnode::SLnode() : m_serial(++g_lastSerial) {
  // A new node starts with both flags on; SetDirectLoad and SetFrameItems change them.
  m_extensionFlags = kDirectLoad | kFrameItems;
  liveNodes()[m_serial] = this;
}

SLnode::~SLnode() {
  // Taken out of the map first, so a look-up by serial during the teardown below no longer finds
  // this node.
  liveNodes().erase(m_serial);
  // Must come while the record is still held: SetSelectionList asks for the object type to know
  // whether a series' count of pending images has to go down.
  SetSelectionList(nullptr);
  // Plain child lists must not point at records freed with this node: the
  // record leaves its parent's list alone (other nodes' records stay), and
  // its own lists are emptied before it goes.
  if (m_record) {
    switch (m_record->objectType) {
      case DB_Image: {
        auto *image = static_cast<imageOB *>(m_record);
        if (image->series) takeOutOf(image->series->images, image);
        break;
      }
      case DB_Series: {
        auto *series = static_cast<seriesOB *>(m_record);
        if (series->study) takeOutOf(series->study->series, series);
        emptyList(series->images);
        break;
      }
      case DB_Text: {
        auto *text = static_cast<textOB *>(m_record);
        // A text is unlinked only from a study; with a parent of another type no list is touched.
        if (text->parent && text->parent->objectType == DB_Study)
          takeOutOf(static_cast<studyOB *>(text->parent)->texts, text);
        break;
      }
      case DB_Study: {
        auto *study = static_cast<studyOB *>(m_record);
        if (study->patient) takeOutOf(study->patient->studies, study);
        emptyList(study->series);
        emptyList(study->texts);
        break;
      }
      case DB_Patient:
        emptyList(static_cast<patientOB *>(m_record)->studies);
        break;
    }
  }
  // Gives up the node's own reference last, after the list references: the switch above still
  // reads the record's type and parent.
  releaseRecord();
  std::free(m_text);
  m_text = nullptr;
  if (m_dataset) DCODdeleteData(&m_dataset);
  SetFileRecords(nullptr);
}

// The member is cleared before anything is freed, so the node never shows a record that is going
// away. A key image note also gives back the series reference SetRecord took; the series is read
// from the note before the note is freed, and its pointer must not change while the node holds it,
// or the two counts would no longer match.
void SLnode::releaseRecord() {
  DBobject *record = m_record;
  m_record = nullptr;
  if (!record) return;
  if (record->objectType == DB_KeyImageNote) {
    if (seriesOB *series = static_cast<keyImageNoteOB *>(record)->series) OBobjectFree(series);
  }
  OBobjectFree(record);
}

void SLnode::SetRecord(DBobject *record) {
  if (record) {
    // Held before the old one goes: the same record may be given again.
    DBaddReference(record);
    if (record->objectType == DB_KeyImageNote) {
      if (seriesOB *series = static_cast<keyImageNoteOB *>(record)->series) DBaddReference(series);
    }
  }
  // The old record goes only after the new one is held. If both are the same object with one
  // reference left, releasing first would destroy it.
  releaseRecord();
  m_record = record;
}

DBobject *SLnode::GetRecord() { return m_record; }

// Without a record the type is -1, which lets callers compare or switch on the type with no null
// test of their own.
int32_t SLnode::GetObjectType() { return m_record ? m_record->objectType : -1; }

SLconnection *SLnode::GetConnection() {
  if (!m_record) return nullptr;
  SLconnectionRegistry *registry = SLfindConnectionRegistry();
  return registry ? registry->FindBySourceId(m_record->sourceId) : nullptr;
}

// The text is copied, so the caller keeps its own. False means that no text is set now, which is
// also the answer to a null argument.
bool SLnode::SetText(const char *text) {
  std::free(m_text);
  m_text = text ? strdup(text) : nullptr;
  return m_text != nullptr;
}

// A text set by SetText wins; without one an image answers with its object key text and other
// types with an empty string. A text that does not fit is cut and still terminated.
char *SLnode::GetText(char *buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  CString text;
  if (m_text)
    text = m_text;
  else if (GetObjectType() == DB_Image)
    text = SLgetObjectKeyText(m_record);
  std::snprintf(buffer, size, "%s", static_cast<const char *>(text));
  return buffer;
}

BOOL SLnode::GetColumnText(int textColumn, CString &text) {
  if (!m_record) return FALSE;
  return SLgetCellText(m_record, textColumn, text) ? TRUE : FALSE;
}

// Types other than series, study and image give an empty string, which FindByUid never takes as a
// match.
CString SLnode::GetUidText() {
  switch (GetObjectType()) {
    case DB_Series:
      return SLgetTextField(m_record, IoNseriesInstanceUID);
    case DB_Study:
      return SLgetTextField(m_record, IoNstudyInstanceUID);
    case DB_Image:
      return SLgetTextField(m_record, IoNimageInstanceUID);
  }
  return CString();
}

void SLnode::CompleteRecord() {
  // The flag makes this run once per node. It is also set for records that need no completing, but
  // not for a node without a record, which can still be completed later.
  if (has(kRecordCompleted) || !m_record) return;
  {
    // The inner braces limit the life of this scope object: it covers the completing calls and
    // ends before the flag is set.
    SLdatabaseScope scope(m_record->sourceId);
    if (m_record->objectType == DB_Image && DBgetSourceKind(m_record->sourceId) == 0) {
      auto *image = static_cast<imageOB *>(m_record);
      OBimageCompleteModSpecific(image);
      if (image->voiLuts) OBvoiLutComplete(image->voiLuts);
    }
  }
  set(kRecordCompleted, true);
}

// --- navigation ---------------------------------------------------------------------

namespace {

bool isType(BAcomposite *node, int32_t type) {
  return node && static_cast<SLnode *>(node)->GetObjectType() == type;
}

}  // namespace

SLnode *SLnode::FindPrevSiblingOfType(int32_t type) {
  // Siblings may be of mixed types, so the search steps over others until one fits or the row of
  // siblings ends.
  for (BAcomposite *s = prevSibling; s; s = s->GetPrevSibling())
    if (isType(s, type)) return static_cast<SLnode *>(s);
  return nullptr;
}

SLnode *SLnode::FindNextSiblingOfType(int32_t type) {
  for (BAcomposite *s = nextSibling; s; s = s->GetNextSibling())
    if (isType(s, type)) return static_cast<SLnode *>(s);
  return nullptr;
}

SLnode *SLnode::FindFirstChildOfType(int32_t type) {
  if (!firstChild) return nullptr;
  auto *first = static_cast<SLnode *>(firstChild);
  // The first child is tested by itself because the sibling search starts behind the node it is
  // called on.
  return isType(first, type) ? first : first->FindNextSiblingOfType(type);
}

SLnode *SLnode::GetPrevOfSameType() {
  return m_record ? FindPrevSiblingOfType(m_record->objectType) : nullptr;
}

SLnode *SLnode::GetNextOfSameType() {
  return m_record ? FindNextSiblingOfType(m_record->objectType) : nullptr;
}

// Searches this node and then its subtree, depth first, so the cost grows with the tree.
// FindLinkedBySerial goes through the map and climbs the parents instead.
SLnode *SLnode::FindBySerial(int32_t serial) {
  ++g_serialSteps;
  if (m_serial == serial) return this;
  for (BAcomposite *c = firstChild; c; c = c->GetNextSibling())
    if (SLnode *found = static_cast<SLnode *>(c)->FindBySerial(serial)) return found;
  return nullptr;
}

SLnode *SLnode::FindLinkedBySerial(CQyUITreeList *treeList, int32_t serial) {
  // The map says only that the node exists. Whether it belongs to this tree-list is settled by the
  // climb below.
  const auto it = liveNodes().find(serial);
  if (it == liveNodes().end() || !treeList) return nullptr;
  SLnode *node = it->second;
  // Linked means each level is in its parent's child list (an unlinked
  // node has no previous sibling and is not its parent's first child), up
  // to a top item of this tree-list: a node taken out, deleted or moved
  // answers as the links stand now.
  const BAcomposite *n = node;
  for (const BAcomposite *p = n->GetParent(); p; n = p, p = p->GetParent()) {
    ++g_serialSteps;
    if (!n->GetPrevSibling() && p->GetFirstChild() != n) return nullptr;
  }
  ++g_serialSteps;
  const auto *top = static_cast<const CQyUITreeListItem *>(n);
  if (top->m_treeList != treeList) return nullptr;
  // A top item has no parent whose list could be checked, so it must have a previous sibling or be
  // the tree-list's first item to count as linked.
  return top->GetPrevSibling() || treeList->GetFirstItem() == top ? node : nullptr;
}

int64_t SLnodeSerialSteps() { return g_serialSteps; }

// A type of -1 accepts nodes of any type. The node itself is tested before its children, so the
// match nearest the root on a branch is returned.
SLnode *SLnode::FindByUid(const char *uid, int32_t type) {
  if (!uid) return nullptr;
  if (type == -1 || type == GetObjectType()) {
    CString own = GetUidText();
    if (!own.IsEmpty() && own == uid) return this;
  }
  for (BAcomposite *c = firstChild; c; c = c->GetNextSibling())
    if (SLnode *found = static_cast<SLnode *>(c)->FindByUid(uid, type)) return found;
  return nullptr;
}

SLnode *SLnode::FindImageByKeyText(const char *keyText) {
  if (!keyText) return nullptr;
  if (GetObjectType() == DB_Image) {
    if (SLconnection *connection = GetConnection()) {
      // Key texts compare whole: a buffer one longer than the text cannot
      // make a longer key look equal by cutting it.
      std::vector<char> buffer(std::max(kKeyTextSize, std::strlen(keyText) + 2));
      if (std::strcmp(connection->GetObjectKeyText(m_record, buffer.data(), buffer.size()),
                      keyText) == 0)
        return this;
    }
  }
  for (BAcomposite *c = firstChild; c; c = c->GetNextSibling())
    if (SLnode *found = static_cast<SLnode *>(c)->FindImageByKeyText(keyText)) return found;
  return nullptr;
}

// A matching node is added and its children are not searched, so a match nested inside another
// match is not collected. The list receives plain pointers and does not keep the nodes alive.
void SLnode::CollectOfType(int32_t type, CPtrList &list) {
  if (GetObjectType() == type) {
    list.AddTail(this);
    return;
  }
  for (BAcomposite *c = firstChild; c; c = c->GetNextSibling())
    static_cast<SLnode *>(c)->CollectOfType(type, list);
}

// Looks at direct children only, so it is meant for a series: images with the has-children flag
// are counted, whether or not child items are linked.
int32_t SLnode::CountFrameItemImages() {
  int32_t count = 0;
  for (BAcomposite *c = firstChild; c; c = c->GetNextSibling()) {
    auto *child = static_cast<SLnode *>(c);
    if (child->GetObjectType() == DB_Image && child->HasChildren()) ++count;
  }
  return count;
}

// --- flags --------------------------------------------------------------------------

void SLnode::RefreshIcon() {
  // A node that is not in a tree-list has no icon to redraw, so flags may be changed before it is
  // inserted.
  if (m_treeList) m_treeList->SetItemImage(this, GetIconIndex(), TRUE);
}

// Switching on also ends the busy state, and either way the pending read is over. The icon is
// redrawn only if one of the two flags it depends on really changed, which spares repeated notices
// a repaint.
void SLnode::SetHasChildren(bool on) {
  const uint32_t before = m_extensionFlags;
  set(kHasChildren, on);
  if (on) set(kBusy, false);
  set(kReadPending, false);
  if ((before ^ m_extensionFlags) & (kHasChildren | kBusy)) RefreshIcon();
}

// Failure ends the busy state. Clearing it changes the flag alone, and the icon follows at the
// next refresh.
void SLnode::SetFailed(bool on) {
  if (!on) {
    set(kFailed, false);
    return;
  }
  const uint32_t before = m_extensionFlags;
  set(kFailed, true);
  set(kBusy, false);
  if (before != m_extensionFlags) RefreshIcon();
}

void SLnode::SetBusy(bool on) {
  if (IsBusy() == on) return;
  set(kBusy, on);
  RefreshIcon();
}

// The former value is returned so that a caller can switch the flag for a while and put it back.
bool SLnode::SetDirectLoad(bool on) {
  const bool old = IsDirectLoad();
  set(kDirectLoad, on);
  return old;
}

bool SLnode::SetFrameItems(bool on) {
  const bool old = HasFrameItems();
  set(kFrameItems, on);
  return old;
}

// --- dataset ------------------------------------------------------------------------

void SLnode::SetDataset(DCdata *dataset) {
  // The node owns its dataset. Without this test, setting the kept one again would free it and
  // then store the dead pointer.
  if (dataset == m_dataset) return;
  ReleaseDataset();
  m_dataset = dataset;
}

DCdata *SLnode::GetKeptDataset() { return m_dataset; }

// Takes over the chain and releases the former one; null just releases, as the destructor does.
void SLnode::SetFileRecords(imageOB *image) {
  SLreleaseImageChain(m_fileRecords);
  m_fileRecords = image;
}

// Gives up ownership without freeing, so the caller must already have the pointer from
// GetKeptDataset or GetDataset and delete it later.
void SLnode::DetachDataset() { m_dataset = nullptr; }

void SLnode::ReleaseDataset() {
  if (m_dataset) DCODdeleteData(&m_dataset);
  m_dataset = nullptr;
}

// Reads the dataset on first demand and keeps it, so later calls cost nothing. The pointer stays
// the node's. A failed read keeps nothing, and the next call tries again.
DCdata *SLnode::GetDataset() {
  if (m_dataset) return m_dataset;
  if (!m_record) return nullptr;
  DCdata *dataset = nullptr;
  if (DCODnewData(&dataset) != DCOD_OK || !dataset) return nullptr;
  CString path = SLgetObjectKeyText(m_record);
  bool ok = false;
  if (!path.IsEmpty()) {
    BAstream *file = IFopenRecordStream(m_record, path);
    BAstream *buffered = file ? BAstreamNewBufferedDefault(file) : nullptr;
    if (buffered && DCODsetStream(dataset, buffered) == DCOD_OK) {
      ok = DCODreadStream(dataset) == 1;
      DCODsetStream(dataset, nullptr);  // the file is not kept open
    }
    // The buffered stream reads through the file, so it is closed first. Both are closed on the
    // failure paths too, as either may exist without a successful read.
    if (buffered) buffered->close(buffered);
    if (file) file->close(file);
  }
  if (!ok) {
    DCODdeleteData(&dataset);
    return nullptr;
  }
  m_dataset = dataset;
  return m_dataset;
}

// --- selection list and representative ------------------------------------------------

void SLnode::SetSelectionList(SLselectionList *list) {
  // For an image the parent series counts how many of its images hold a selection list; other
  // types leave the count alone.
  SLnode *series = GetObjectType() == DB_Image ? ParentNode() : nullptr;
  // The new list is held before the old one is released, so setting the same list again cannot
  // destroy it. The series' count then goes down and up again, for example 3, 2, 3.
  if (list) list->AddRef();
  if (SLselectionList *old = m_selectionList) {
    m_selectionList = nullptr;
    if (series && series->m_pendingImages > 0) --series->m_pendingImages;
    old->Release();
  }
  m_selectionList = list;
  if (list && series) ++series->m_pendingImages;
}

// The node is remembered without ownership. For a series with an image as representative, the size
// in the series record follows that image.
void SLnode::SetRepresentative(SLnode *node) {
  m_representative = node;
  if (GetObjectType() != DB_Series || !node || node->GetObjectType() != DB_Image) return;
  auto *series = static_cast<seriesOB *>(m_record);
  const auto *image = static_cast<imageOB *>(node->m_record);
  series->lines = image->lines;
  series->columns = image->columns;
}

// A series needs a representative; an image needs real dimensions, bits and frames. Zero samples
// per pixel pass, since samples() reads them as 1.
bool SLnode::IsDisplayable() {
  switch (GetObjectType()) {
    case DB_Series:
      return m_representative != nullptr;
    case DB_Image: {
      const auto *image = static_cast<imageOB *>(m_record);
      return image->lines > 0 && image->columns > 0 && image->bitsAllocated > 0 &&
             image->numberOfFrames > 0 && image->samplesPerPixel >= 0;
    }
  }
  return false;
}

bool SLnode::IsCompatibleImage(SLnode *imageNode) {
  if (GetObjectType() != DB_Series || !imageNode || imageNode->GetObjectType() != DB_Image)
    return false;
  const auto *other = static_cast<imageOB *>(imageNode->m_record);
  // Both must share the same series record object; an equal key on another object is not enough.
  if (other->series != m_record) return false;
  // With no representative yet, any image of the series fits, and the representative always fits
  // itself.
  if (!m_representative || m_representative->m_record == imageNode->m_record) return true;
  if (m_representative->GetObjectType() != DB_Image) return false;
  const auto *shown = static_cast<imageOB *>(m_representative->m_record);
  const CString modality = SLgetTextField(m_record, IoNseriesModality);
  const bool keyed = modality == "CT" || modality == "MR";
  // An image with more than one frame shares the series with no other, even one of equal size.
  if (shown->numberOfFrames > 1 || other->numberOfFrames > 1) return false;
  if (shown->lines != other->lines || shown->columns != other->columns ||
      shown->bitsAllocated != other->bitsAllocated || samples(shown) != samples(other))
    return false;
  if (std::strncmp(shown->photometricInterpretation, other->photometricInterpretation,
                   sizeof shown->photometricInterpretation) != 0)
    return false;
  // The key separates images in CT and MR series only; elsewhere both keys are empty and equal.
  if (typePixelKey(shown, keyed) != typePixelKey(other, keyed)) return false;
  // With the setting at 1, even an image that matched in everything above is refused, so only the
  // cases accepted earlier remain.
  return GetAppConfig()->GetInt(kSplitSeriesEntry, 0) != 1;
}

// --- tree display -----------------------------------------------------------------------

// Expands the item and gives every shown child a row, also those inserted
// without one (expanding skips an expanded item).
static void showItemChildren(CQyUITreeList *treeList, CQyUITreeListItem *item) {
  treeList->ExpandItem(item);
  // An item that has no row and is no detail source cannot show children, so none are given rows.
  if (item->GetRowIndex(-1, 1) < 0 && !item->IsDetailSource()) return;
  for (BAcomposite *c = item->GetFirstChild(); c; c = c->GetNextSibling())
    treeList->InsertItemRow(static_cast<CQyUITreeListItem *>(c));
}

// Children already shown are left as they are; the icon is redrawn in both cases.
void SLnode::ShowInTree() {
  if (!m_treeList) return;
  if (!ShowsChildren()) showItemChildren(m_treeList, this);
  RefreshIcon();
}

void SLnode::ShowChildren() {
  if (!m_record) return;
  // A series keeps its flags here. Other types lose has-children and read-pending before their
  // items are shown.
  if (m_record->objectType != DB_Series) {
    const bool had = HasChildren();
    set(kHasChildren | kReadPending, false);
    if (had) RefreshIcon();
  }
  if (m_treeList) showItemChildren(m_treeList, this);
  RefreshIcon();
}

void SLnode::Unload() {
  if (SLselectionList *list = m_selectionList) {
    // The connection is told while the node still has its list; the list is let go only at the end
    // of this block.
    if (SLconnection *connection = GetConnection()) connection->ReleaseNodeObject(this);
    // The read this node's window waits for stops with it: the images it
    // has not reached are not being read any more, and a new open lists
    // them again.
    list->Stop();
    // Entries before GetProcessed are done and keep their state. With 10 entries and 4 processed,
    // the images at 4 to 9 are set back.
    for (int32_t i = list->GetProcessed(); i < list->GetCount(); ++i)
      if (auto *entry = dynamic_cast<SLnodeSelectionEntry *>(list->GetAt(i)))
        if (SLnode *image = entry->GetNode()) {
          image->SetBusy(false);
          image->SetReadPending(false);
        }
    // This may drop the last reference, so the local list pointer must not be used afterwards.
    SetSelectionList(nullptr);
  }
  // What follows concerns the displayed series: other types, and a series without a tree-list or a
  // registered owner, stop here.
  if (GetObjectType() != DB_Series || !m_treeList) return;
  SLtreeListOwner *owner = SLgetTreeListOwner(m_treeList);
  if (!owner) return;
  SetBusy(false);
  // The rows stay as the user left them: image rows pushed in under a
  // closed series would take the next double click meant for a series.
  if (HasChildren()) set(kHasChildren | kReadPending, false);
  RefreshIcon();
  owner->OnNodeUnloaded(this);
}

// --- status and sorting -----------------------------------------------------------------

int32_t SLnode::GetStatusFlags() {
  // Starts with the record's own flags and, where children exist, usually replaces them by the
  // children's flags joined with OR. Series with 1 and 4 give their study 5.
  SLconnection *connection = GetConnection();
  int32_t flags = connection ? connection->GetStatusFlags(m_record) : 0;
  const int32_t type = GetObjectType();
  SLnode *child = type == DB_Series  ? FindFirstChildOfType(DB_Image)
                  : type == DB_Study ? FindFirstChildOfType(DB_Series)
                                     : nullptr;
  // A node without children of the expected type has nothing to join and answers for itself.
  if (!child) return flags;
  if (type == DB_Study)
    for (int32_t own : kStudyOwnStatus)
      if (flags == own) return flags;
  // The study test above needs the whole value to be equal, so 128 stands but 129 does not; for a
  // series one bit is enough, whatever else is set.
  if (type == DB_Series && (flags & kSeriesOwnStatus)) return flags;
  int32_t result = 0;
  const int32_t childType = child->GetObjectType();
  for (SLnode *c = child; c; c = c->FindNextSiblingOfType(childType)) result |= c->GetStatusFlags();
  return result;
}

int SLnode::GetColumnImage(int) { return GetStatusIndex(); }

int SLnode::GetStatusIndex() {
  return SLdesktopSettings::GetStatusImage(static_cast<uint32_t>(GetStatusFlags()));
}

// Each child counts once, under the first state that applies: failed, busy, read, then shown
// before. A child in none of them adds to the total alone.
int SLnode::seriesIcon() {
  int total = 0, failed = 0, busy = 0, read = 0, shownBefore = 0;
  for (BAcomposite *c = firstChild; c; c = c->GetNextSibling()) {
    auto *child = static_cast<SLnode *>(c);
    ++total;
    if (child->IsFailed())
      ++failed;
    else if (child->IsBusy())
      ++busy;
    else if (child->HasChildren())
      ++read;
    else if (child->IsDetailed())
      ++shownBefore;
  }
  // One busy child outweighs the rest. Without it, 5 children of which 3 are read and 1 failed
  // give the some-read icon, and 5 read out of 5 the all-read icon.
  if (busy) return kSeriesBusy;
  if (read) return read == total ? kSeriesAllRead : kSeriesSomeRead;
  // A closed window unloads its images, but the failures it met stay: the
  // images it did show keep the series from reading as failed through and
  // through.
  if (failed) return shownBefore ? kSeriesSomeRead : kSeriesFailed;
  // A series whose images are not listed yet can show the busy state only through its own flag.
  if (total == 0 && IsBusy()) return kSeriesBusy;
  return ShowsChildren() ? kSeriesOpen : kSeriesClosed;
}

// Failure is tested first and so hides the busy state, also for a series, whose children are then
// not counted.
int SLnode::GetIconIndex() {
  if (!m_record) return -1;
  if (IsFailed()) return SLdesktopSettings::GetFailedIcon(m_record);
  if (m_record->objectType == DB_Series) return seriesIcon();
  if (IsBusy()) return SLdesktopSettings::GetBusyIcon(m_record);
  // A patient never gets the open icon, even while its children are shown.
  const bool open = m_record->objectType != DB_Patient && (ShowsChildren() || HasChildren());
  return SLdesktopSettings::GetIcon(m_record, open);
}

bool SLnode::IsSameRecord(DBobject *record) {
  return m_record && record && SLhaveSameKey(m_record, record);
}

bool SLnode::IsSameNode(SLnode *node) { return node && IsSameRecord(node->m_record); }

// The comparison takes the addresses of record pointers, as a qsort comparator would, hence the
// address of the parameter.
int SLnode::CompareKey(DBobject *record) { return SLcompareRecords(&m_record, &record); }

int SLnode::Compare(SLnode *node) {
  DBobject *other = node ? node->m_record : nullptr;
  return SLcompareRecords(&m_record, &other);
}

// --- hooks ----------------------------------------------------------------------------

bool SLnode::PrepareOpen() { return true; }
// The defaults of the opening steps agree to everything, so a derived node overrides only the
// steps it takes part in.
bool SLnode::FinishOpen() { return true; }
void SLnode::AbandonOpen() {}

// The default reports the children as handled and succeeds.
bool SLnode::PrepareChildren(bool &handled) {
  handled = true;
  return true;
}

void SLnode::OnImagesRead() {}
void SLnode::OnRemoving() {}
void SLnode::OnExpandChanged(bool, bool) {}
// False tells CSLmanager's ShowPatientInfo and ShowStudyInfo to put up their own sheet.
bool SLnode::ShowInformation(HWND) { return false; }
void SLnode::OnImageMoved(SLnode *) {}
void SLnode::BeginRead() {}
void SLnode::EndRead() {}
void SLnode::OnSeriesSplit(SLnode *, SLnode *) {}
void SLnode::OnImageFailed(SLnode *) {}

// --- factory ----------------------------------------------------------------------------

SLnodeFactory::~SLnodeFactory() = default;

// Takes no reference: the record must stay alive until CreateItem, where the node takes its own.
void SLnodeFactory::SetPendingRecord(DBobject *record) { m_pendingRecord = record; }

// Returns null when memory runs out instead of throwing; CreateItem tests for that and passes the
// null on.
SLnode *SLnodeFactory::NewNode() { return new (std::nothrow) SLnode; }

CQyUITreeListItem *SLnodeFactory::CreateItem() {
  SLnode *node = NewNode();
  if (node) node->SetRecord(m_pendingRecord);
  // Cleared even if no node was made, so a pending record serves one item and the next call
  // without a new one makes a node without a record.
  m_pendingRecord = nullptr;
  return node;
}
