// The desktop: the selection window's child dialog that shows what the
// connections deliver in a two-pane tree-list of study-list nodes. The upper
// pane lists one patient per row; the lower pane shows the selected
// patient's studies with their series, texts, key image notes and images.
// The desktop decides when each level is fetched, how fetched records become
// nodes (cached records, found-again and new marks, appended or sorted
// insertion) and how a refresh keeps the nodes that stayed.
//
// Ownership: the desktop owns its tree-list (and through it the nodes), holds
// one user on the connection registry, one reference on the desktop settings
// and one reference on each node of its lists (the last series loaded).
// Nodes walked while hooks and connections run are held for the walk; a
// node that left the tree meanwhile is skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include <unordered_map>

#include "Sl/SLconnection.h"
#include "Sl/SLnode.h"
#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxdlg.h"

class CImageList;
class CQyUITreeList;
class CQyUITreeListColumnSet;
struct CQyUITreeListEvent;
class CSLmanager;
class SLconnection;
class SLconnectionRegistry;
class SLdesktopSettings;
struct SLsortKey;

class SLdesktop : public CDialog, public SLtreeListOwner, public SLlistCallback {
 public:
  explicit SLdesktop(CWnd *parent);
  ~SLdesktop() override;

  // Creates the tree-list over the dialog's list controls, its column sets
  // and event handlers. False when a part cannot be made.
  bool Initialize(CSLmanager *owner);
  void SetNodeFactory(SLnodeFactory *factory);
  SLnodeFactory *GetNodeFactory() const { return m_activeFactory; }
  CQyUITreeList *GetTreeList() const { return m_treeList; }

  // --- patients and loads ---
  // A patient the selection window adds (the record's reference stays the
  // caller's). True when it was shown.
  bool ShowPatientRecord(DBobject *record, bool autoLoad, bool noLoad);
  bool LoadNode(SLnode *node, bool force, bool *stop);
  bool LoadNodes(CPtrList &nodes, bool force, bool *stop);
  bool LoadSubtree(SLnode *node, bool force, bool *stop);
  bool ReloadPatient(SLnode *node);
  bool ReloadStudy(SLnode *node, bool skipReopen);
  bool ReloadSeries(SLnode *node, bool skipReopen);
  void ExpandSeries(SLnode *node);
  bool ShowOrLoad(SLnode *node);
  void MarkFailed(SLnode *node, bool repaint);
  bool RemoveNode(SLnode *node);
  void UpdateExpandGlyph(SLnode *node);

  // --- finding ---
  SLnode *FindNode(int32_t serial);
  bool ShowNode(int32_t serial);
  // Source id kAnySource searches every connection.
  SLnode *ShowImageByKeyText(const char *keyText, int32_t sourceId);
  static constexpr int32_t kAnySource = 30000;

  // --- the window's calls ---
  void HideConnectionPatients(SLconnection *connection);
  void SetShowTexts(bool on) { m_showTexts = on; }
  void SetReportingEnabled(bool on) { m_reporting = on; }
  bool IsReportingEnabled() const { return m_reporting; }
  int32_t GetDraggedType() const { return m_draggedType; }
  void ShowLevel(int32_t objectType);
  void Activate();
  void Deactivate();
  bool PrepareShow() { return true; }
  void Clear();
  // Until FinishRemovals, nodes deleted from the tree keep what their
  // removal frees (an open series' window and frames) and stay alive: a
  // new list shows before the old one's series are closed.
  void PostponeRemovals() { m_postponing = true; }
  void FinishRemovals();
  void MoveTo(const RECT &rect);
  SLnode *GetPickedNode() const { return m_pickedNode; }
  // In pick mode, a selected node of the type asked for ends the pick
  // successfully; false otherwise (nothing changes).
  bool TakePick(SLnode *node);
  // The node the user chose: the picked node, else the focused one.
  SLnode *GetCurrentNode();
  // Selected row items of a pane whose record has the type, in row order;
  // the pane's row count.
  int GetSelectedNodes(CPtrList &list, int32_t objectType, int pane);
  void OnOK() override;

  // --- sorting of the patient pane (sorted desktop only) ---
  void SortPatients();
  void EnsureSortColumn();
  void SetSortColumn(CQyUITreeListColumnSet *set, int column, int direction);
  CQyUITreeListColumnSet *GetPatientColumns() const { return m_patientColumns; }
  // AppConfig "SortedDesktop", read once per process.
  static bool IsSortedDesktop();
  static void SetSortedDesktopForTest(int value);  // -1: read again

  // --- the tree-list's events ---
  virtual int OnNodeDeleted(CQyUITreeListEvent *event);
  virtual int OnDoubleClickTree(CQyUITreeListEvent *event);
  virtual int OnItemContextMenu(CQyUITreeListEvent *event);
  virtual int OnExpandRequest(CQyUITreeListEvent *event);
  virtual int OnExpandChanged(CQyUITreeListEvent *event);
  virtual int OnRefresh(CQyUITreeListEvent *event);
  virtual int OnProperties(CQyUITreeListEvent *event);
  virtual int OnHeaderMenu(CQyUITreeListEvent *event);
  virtual int OnHeaderClick(CQyUITreeListEvent *event);
  virtual int OnDividerDoubleClick(CQyUITreeListEvent *event);

  // --- SLtreeListOwner ---
  bool IsImageLevel2() override;
  void OnNodeUnloaded(SLnode *node) override;
  void OnSeriesUnloaded(SLnode *) {}

  // --- opening in the viewer (SLdesktopOpen.cpp) ---
  // taggedOnly limits a read to tagged images; such series opens end at
  // once (no option lets them go on).
  bool OpenNode(SLnode *node, bool taggedOnly);
  bool OpenNodes(CPtrList &nodes, bool taggedOnly);
  // The selected rows of the type, opened with the display target.
  bool OpenSelected(int32_t objectType, int32_t position, int32_t screen);
  bool OpenStudy(SLnode *study, bool taggedOnly);
  bool OpenSeries(SLnode *series, bool taggedOnly);
  // keys: instance UIDs of the images wanted (empty: all, or the tagged).
  bool OpenSeriesWithKeys(SLnode *series, bool taggedOnly, const std::set<std::string> &keys);
  bool OpenSeriesList(CPtrList &series, bool taggedOnly);
  bool OpenImage(SLnode *image, bool taggedOnly);
  bool OpenText(SLnode *text);
  bool OpenKeyImageNote(SLnode *note);
  // Marks an unread image read pending; false when it cannot be read now.
  bool RequestRead(SLnode *image);
  void AfterImageRead(SLnode *image, bool askChildren);
  void AfterImagesLoaded(SLnode *series);
  // The series node that holds the image after grouping; null when a new
  // group could not be inserted.
  SLnode *PlaceImage(SLnode *image);
  void MoveImageToSeries(SLnode *series, SLnode *image);
  // Hands the images to the connection for completion, without callback.
  bool CompleteNode(SLnode *node);
  // LVN_BEGINDRAG on a pane's row: a selected row's type becomes the
  // dragged type and the rows are offered as drag data (format 525).
  void OnBeginDrag(int pane, int row);
  // SLlistCallback: one image of an open came back.
  void OnEntryDone(SLselectionEntry *entry) override;
  void OnListPause(bool paused) override;
  // Whether the images of a series are being read (in steps that answer
  // the user).
  bool IsReadingSeries() const { return !m_seriesReading.empty(); }
  // "WM_SL_RESTORE_AND_DISPLAY_SERIES": wParam not 0 opens tagged images
  // only, lParam is the series node's serial. Answers 0.
  afx_msg LRESULT OnRestoreAndDisplaySeries(WPARAM wParam, LPARAM lParam);

  // The splitter is being dragged.
  bool IsSplitting() const { return m_splitting; }
  // The series whose images were fetched last (held).
  const CPtrList &GetLastSeriesLoaded() const { return m_lastSeriesLoaded; }

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  void DoDataExchange(CDataExchange *) override {}
  afx_msg void OnSetFocus(CWnd *oldWnd);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  SLnode *insertNode(SLnode *parent, DBobject *record, bool append, bool redraw);
  // Places the fetched records under parent: each cached; one a child shows
  // marks that child found again; others become nodes (the expand glyph
  // hidden with noGlyph). special may take a record first (true: taken).
  // A failed insertion ends the walk. The list is consumed.
  void placeFetched(SLnode *parent, DBobject *list, bool append, bool noGlyph,
                    const std::function<bool(DBobject *)> &special);
  bool loadStudies(SLnode *patient, bool append);
  bool loadSeries(SLnode *study, bool append);
  bool loadKeyImageNotes(SLconnection *connection, SLnode *study, DBobject *koSeries, bool append);
  bool loadTexts(SLnode *study, bool append);
  bool loadImages(SLnode *series, bool append);
  bool loadPatientNode(SLnode *node, bool force);
  bool loadStudyNode(SLnode *node, bool force);
  bool loadSeriesNode(SLnode *node, bool force);
  bool loadSubtree(SLnode *node, bool force, bool *stop);
  // Expands the node and selects it (events 0 and 1 come from the select).
  void expand(SLnode *node);
  bool isPicking() const;
  HWND messageWindow() const;
  void setLastSeriesLoaded(SLnode *series);
  void clearLastSeriesLoaded();
  void clearRefreshMarks(SLnode *parent);
  bool onSplitter(CPoint point) const;
  void paneRects(RECT &upper, RECT &lower) const;
  void rememberUpperShare();
  static int compareRecords(CQyUITreeListItem *existing, CQyUITreeListItem *added, DWORD_PTR);
  static int CALLBACK comparePatientRows(LPARAM a, LPARAM b, LPARAM key);
  void registerEvents();
  // Runs the chooser of one of the desktop's column sets; true when the
  // columns changed.
  bool chooseColumns(CQyUITreeListColumnSet *set);
  void deleteSubtree(SLnode *node);

  SLconnectionRegistry *m_registry = nullptr;
  CSLmanager *m_owner = nullptr;
  CQyUITreeList *m_treeList = nullptr;
  // Top-level nodes by record, each held: a patient shown again is found
  // without walking every patient. An entry counts only while its node is
  // still a top-level node over that record.
  std::unordered_map<DBobject *, SLnode *> m_patientNodes;
  // Image nodes made since the last Clear: past a bound, the images of new
  // series are listed when the series is expanded or opened, not at once
  // (a medium of a million images would otherwise hold them all).
  size_t m_imagesListed = 0;
  void forgetPatientNodes();
  SLnodeFactory m_nodeFactory;
  SLnodeFactory *m_activeFactory = &m_nodeFactory;
  SLdesktopSettings *m_settings = nullptr;
  bool m_autoLoad = false;
  bool m_reporting = false;
  SLnode *m_pickedNode = nullptr;
  bool m_showTexts = false;
  CPtrList m_lastSeriesLoaded;
  // The series whose images are listed now, innermost last (held by their
  // callers).
  std::vector<SLnode *> m_seriesReading;
  // Nodes deleted while removals are postponed, in the order of their
  // deletion (children before their parent), each held once.
  struct Removed {
    SLnode *node;
    bool removing;  // its removal work is still to run
  };
  std::vector<Removed> m_removed;
  bool m_postponing = false;
  int32_t m_draggedType = 0;
  HCURSOR m_splitCursor = nullptr;
  bool m_splitting = false;
  // The patient pane's share of the height below its top, from the layout,
  // kept until the splitter is dragged.
  double m_upperShare = 0;
  bool m_splitterPlaced = false;
  CImageList *m_iconImages = nullptr;
  CQyUITreeListColumnSet *m_patientColumns = nullptr;
  CQyUITreeListColumnSet *m_studyColumns = nullptr;
  CQyUITreeListColumnSet *m_seriesColumns = nullptr;
  CQyUITreeListColumnSet *m_imageColumns = nullptr;
  CQyUITreeListColumnSet *m_textColumns = nullptr;
  CQyUITreeListColumnSet *m_keyImageNoteColumns = nullptr;
};

// --- column sets of the desktop ---------------------------------------------------------

struct SLcolumnLayout;
// Appends one column per used slot of the layout: width from
// widths[first + k] when present, title from the slot's header string,
// alignment from the slot, and the layout's sort direction on its sort
// column. False without layout or set, or when a column cannot be added.
bool SLfillColumnSet(const SLcolumnLayout *layout, CQyUITreeListColumnSet *set,
                     const int32_t *widths, int widthCount, int first);
bool SLbuildPatientColumns(CQyUITreeListColumnSet *set);
// The lower pane's sets: a status column (the status images, the first
// stored width, 16 when missing) in front of the layout's columns.
bool SLbuildStudyColumns(CQyUITreeListColumnSet *set);
bool SLbuildSeriesColumns(CQyUITreeListColumnSet *set);
bool SLbuildImageColumns(CQyUITreeListColumnSet *set);
bool SLbuildTextColumns(CQyUITreeListColumnSet *set);
bool SLbuildKeyImageNoteColumns(CQyUITreeListColumnSet *set);
// Lets the user choose, order and align the layout's columns among the
// definitions of maskA or maskB (each column offered once). On OK the layout
// is replaced (shown columns keep their widths, new ones take the
// definition's), the set rebuilt from it with the sorted column kept, and
// the layout saved under name: true. Cancel or nothing chosen: false and
// nothing changes. The dialog is modal over parent's top window.
bool SLchooseColumns(SLcolumnLayout *layout, CQyUITreeListColumnSet *set, const char *name,
                     int32_t maskA, int32_t maskB, CWnd *parent = nullptr);
// The desktop's choosers; the lower pane's put the status column (its
// width and images) back in front after a choice.
bool SLchoosePatientColumns(CQyUITreeListColumnSet *set, CWnd *parent = nullptr);
bool SLchooseStudyColumns(CQyUITreeListColumnSet *set, CWnd *parent = nullptr);
bool SLchooseSeriesColumns(CQyUITreeListColumnSet *set, CWnd *parent = nullptr);
bool SLchooseImageColumns(CQyUITreeListColumnSet *set, CWnd *parent = nullptr);
bool SLchooseTextColumns(CQyUITreeListColumnSet *set, CWnd *parent = nullptr);
bool SLchooseKeyImageNoteColumns(CQyUITreeListColumnSet *set, CWnd *parent = nullptr);
// The patient pane's order of two items' records under the key; 0 when a
// record is missing; direction 2 reverses.
int SLcomparePatients(CQyUITreeListItem *a, CQyUITreeListItem *b, const SLsortKey &key);
