// The study list's tree node: one row of the desktop's tree-list over one OB
// record (patient, study, series, image, text or key image note), with the
// record's kept DICOM dataset, a serial number unique for the run and a word
// of state flags. The viewer's and the report's nodes derive from it and are
// made through the node factory; the hooks below do nothing here.
//
// Ownership: the node holds one reference on its record (a key image note
// also one on its series record) and on each record of its file's own chain,
// owns its dataset and cached text and holds one reference on its selection
// list. The representative is a plain pointer
// to a child. Node lifetime is the composite's reference count.
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"
#include "platform/mfc/afxcoll.h"
#include "ui/QyUITreeListItem.h"

struct DCdata;
class CQyUITreeList;
class SLconnection;
class SLnode;
class SLselectionList;

// What the tree-list's owner (the desktop) answers to the nodes; with no
// owner registered for a tree-list, the owner's parts of Unload are skipped.
class SLtreeListOwner {
 public:
  virtual ~SLtreeListOwner() = default;
  // The study list's image level has bit 1 set.
  virtual bool IsImageLevel2() = 0;
  // The node was unloaded.
  virtual void OnNodeUnloaded(SLnode *node) = 0;
};

// The owner of a tree-list (null removes it).
void SLsetTreeListOwner(CQyUITreeList *treeList, SLtreeListOwner *owner);
SLtreeListOwner *SLgetTreeListOwner(CQyUITreeList *treeList);
// Nodes and links visited by the look-ups by serial so far (for tests).
int64_t SLnodeSerialSteps();

class SLnode : public CQyUITreeListItem {
 public:
  // State bits, kept in the item's extension word.
  enum Flag : uint32_t {
    kLoaded = 0x1,
    kGrouped = 0x2,
    kFailed = 0x4,
    kHasChildren = 0x8,
    kDetailed = 0x10,
    kFoundAgain = 0x20,
    kNew = 0x40,
    kModified = 0x80,
    kBusy = 0x100,
    kRecordCompleted = 0x200,
    kReadPending = 0x400,
    kPendingA = 0x800,  // the viewer's two marks
    kPendingB = 0x1000,
    kDirectLoad = 0x2000,
    kFrameItems = 0x4000,
  };

  SLnode();
  ~SLnode() override;

  // --- overridable operations, in the order derived nodes rely on ---
  BOOL GetColumnText(int textColumn, CString &text) override;
  // The status column's image: GetStatusIndex.
  int GetColumnImage(int column) override;
  virtual int GetStatusIndex();
  // Releases the held record, then holds the given one (null: none).
  virtual void SetRecord(DBobject *record);
  virtual DBobject *GetRecord();
  virtual bool IsSameRecord(DBobject *record);
  virtual bool IsSameNode(SLnode *node);
  virtual int CompareKey(DBobject *record);
  virtual int Compare(SLnode *node);
  // The record's object type; -1 without record.
  virtual int32_t GetObjectType();
  virtual void ShowInTree();
  virtual void ShowChildren();
  virtual void Unload();
  // Asked before the desktop opens the node; false stops the open.
  virtual bool PrepareOpen();
  virtual bool FinishOpen();
  // The open read nothing it can show: what PrepareOpen made for it goes.
  virtual void AbandonOpen();
  // Asked after an image node was read: false marks it failed; true with
  // handled left false lets the desktop show its children.
  virtual bool PrepareChildren(bool &handled);
  virtual void OnImagesRead();
  virtual void OnRemoving();
  virtual void OnExpandChanged(bool expanded, bool pointGiven);
  // The row's icon; -1 without record.
  virtual int GetIconIndex();
  // False when the copy cannot be made (the node then has no text).
  virtual bool SetText(const char *text);
  // The cached text, else an image's key text, else empty; cut to size - 1.
  virtual char *GetText(char *buffer, size_t size);
  // The information sheet's hook; true when the node showed it itself.
  virtual bool ShowInformation(HWND parent);
  virtual void SetDataset(DCdata *dataset);
  virtual DCdata *GetKeptDataset();
  // The kept dataset, else read from the record's file and kept; null on
  // failure (nothing kept; the next call tries again).
  virtual DCdata *GetDataset();
  // Forgets the dataset without deleting it (the caller has it).
  virtual void DetachDataset();
  virtual void ReleaseDataset();
  // The records of an image's own file (a chain from its image up), what
  // the image shows; null: its listed records (a connection that does not
  // keep its listing apart). Takes the caller's references and releases
  // those of a chain held before.
  void SetFileRecords(imageOB *image);
  imageOB *GetFileRecords() const { return m_fileRecords; }
  virtual void OnImageMoved(SLnode *otherSeries);
  virtual void BeginRead();
  virtual void EndRead();
  virtual void OnSeriesSplit(SLnode *image, SLnode *newSeries);
  virtual void OnImageFailed(SLnode *image);

  // --- records and texts ---
  // The connection of the record's source id; null without record.
  SLconnection *GetConnection();
  // The instance UID of a series, study or image; empty otherwise.
  CString GetUidText();
  // Completes an image of a database source once (flag bit 9).
  void CompleteRecord();

  // --- navigation ---
  SLnode *FindPrevSiblingOfType(int32_t type);
  SLnode *FindNextSiblingOfType(int32_t type);
  SLnode *FindFirstChildOfType(int32_t type);
  SLnode *GetPrevOfSameType();
  SLnode *GetNextOfSameType();
  SLnode *FindBySerial(int32_t serial);
  // The live node of serial when it is linked into treeList's tree, else
  // null; costs the node's depth, however large the tree.
  static SLnode *FindLinkedBySerial(CQyUITreeList *treeList, int32_t serial);
  // type -1: any.
  SLnode *FindByUid(const char *uid, int32_t type);
  SLnode *FindImageByKeyText(const char *keyText);
  // Appends matching nodes; a matching node's children are not searched.
  void CollectOfType(int32_t type, CPtrList &list);
  int32_t CountFrameItemImages();

  // --- flags ---
  bool IsLoaded() const { return has(kLoaded); }
  void SetLoaded(bool on) { set(kLoaded, on); }
  bool IsGrouped() const { return has(kGrouped); }
  void SetGrouped(bool on) { set(kGrouped, on); }
  bool IsFailed() const { return has(kFailed); }
  void SetFailed(bool on);
  bool HasChildren() const { return has(kHasChildren); }
  void SetHasChildren(bool on);
  bool IsDetailed() const { return has(kDetailed); }
  void SetDetailed(bool on) { set(kDetailed, on); }
  bool IsFoundAgain() const { return has(kFoundAgain); }
  void SetFoundAgain(bool on) { set(kFoundAgain, on); }
  bool IsNew() const { return has(kNew); }
  void SetNew(bool on) { set(kNew, on); }
  bool IsModified() const { return has(kModified); }
  void SetModified(bool on) { set(kModified, on); }
  bool IsBusy() const { return has(kBusy); }
  void SetBusy(bool on);
  bool IsReadPending() const { return has(kReadPending); }
  void SetReadPending(bool on) { set(kReadPending, on); }
  void ClearPendingFlags() { m_extensionFlags &= ~(kPendingA | kPendingB); }
  bool IsDirectLoad() const { return has(kDirectLoad); }
  // The previous value.
  bool SetDirectLoad(bool on);
  bool HasFrameItems() const { return has(kFrameItems); }
  bool SetFrameItems(bool on);

  // --- display target, selection list, representative ---
  void SetDisplayScreen(int32_t index) { m_displayScreen = index; }
  int32_t GetDisplayScreen() const { return m_displayScreen; }
  void SetDisplayPosition(int32_t index) { m_displayPosition = index; }
  int32_t GetDisplayPosition() const { return m_displayPosition; }
  void SetSelectionList(SLselectionList *list);
  SLselectionList *GetSelectionList() const { return m_selectionList; }
  int32_t GetPendingImages() const { return m_pendingImages; }
  void SetRepresentative(SLnode *node);
  SLnode *GetRepresentative() const { return m_representative; }
  bool IsDisplayable();
  // The image can be shown with this series' representative.
  bool IsCompatibleImage(SLnode *imageNode);
  int32_t GetSerial() const { return m_serial; }

  // --- status ---
  int32_t GetStatusFlags();
  // Refreshes the row's icon.
  void RefreshIcon();

 protected:
  bool has(uint32_t bit) const { return (m_extensionFlags & bit) != 0; }
  void set(uint32_t bit, bool on) {
    m_extensionFlags = on ? (m_extensionFlags | bit) : (m_extensionFlags & ~bit);
  }
  // The children's rows are shown.
  bool ShowsChildren() { return IsExpanded() != FALSE; }
  SLnode *ParentNode() const { return static_cast<SLnode *>(parent); }

  DBobject *m_record = nullptr;
  SLnode *m_representative = nullptr;
  DCdata *m_dataset = nullptr;
  imageOB *m_fileRecords = nullptr;
  SLselectionList *m_selectionList = nullptr;
  int32_t m_pendingImages = 0;
  int32_t m_displayScreen = -1;
  int32_t m_displayPosition = -1;
  int32_t m_serial;
  char *m_text = nullptr;

 private:
  void releaseRecord();
  int seriesIcon();
};

// Makes the tree-list's items: the desktop sets the pending record right
// before it inserts an item, and CreateItem attaches it to the new node.
class SLnodeFactory : public CQyUITreeListItemFactory {
 public:
  SLnodeFactory() = default;
  ~SLnodeFactory() override;
  CQyUITreeListItem *CreateItem() override;
  virtual void SetPendingRecord(DBobject *record);
  // A plain node; the viewer's factory chooses its class by the pending
  // record's type.
  virtual SLnode *NewNode();

 protected:
  DBobject *m_pendingRecord = nullptr;
};
