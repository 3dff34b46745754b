// The selection window: a modeless dialog owned by the main frame that holds
// the desktop under a tab control, lists the patients of the connections it
// opens (the start-up DICOMDIR and every medium the media scan finds) and can
// run modally to let the user pick a study.
//
// Ownership: the window owns its desktop and media entries; it holds one
// user on the connection registry and one reference on the desktop settings.
// The registry owns the connections.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Ob_db/Db/DBrecords.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxctrls.h"
#include "platform/mfc/afxdlg.h"

class CQyUIIconMenu;
class SLconnection;
class SLconnectionRegistry;
class SLdesktop;
class SLdesktopSettings;
class SLnode;
class SLnodeFactory;
struct SLregistryEvent;

// Makes and opens the DICOM connection of a DICOMDIR folder and registers
// it; null when it cannot be opened (the reason already reported over the
// window). Without an opener set (tests set one) the registry's DICOMDIR
// connection answers.
using SLdicomConnectionOpener = std::function<SLconnection *(const char *folder, HWND window)>;
void SLsetDicomConnectionOpener(SLdicomConnectionOpener opener);
SLconnection *SLopenDicomConnection(const char *folder, HWND window);

class CSLmanager;
// Adds (on) or removes a window of the live set; construction and
// destruction only.
void SLtrackLiveWindow(const CSLmanager *window, bool on);

class CSLmanager : public CDialog {
 public:
  // The image levels; read as bits.
  enum : int32_t { kLevel1 = 1, kLevel2 = 2, kLevel4 = 4 };
  // Tab kinds; kTabNone marks an empty position.
  enum : int32_t { kTabSearch = 0, kTabWorklist = 1, kTabDesktop = 2, kTabNone = 3 };

  struct Medium {
    SLconnection *connection = nullptr;
    std::string folder;    // the DICOMDIR's folder
    std::string identity;  // MD5 of its DICOMDIR, hexadecimal
    bool shown = false;    // its patients are listed
  };

  explicit CSLmanager(CWnd *parent = nullptr);
  ~CSLmanager() override;

  BOOL Create(CWnd *parent, bool positioned);
  bool IsVisible() const;
  // A listing of a medium's patients runs (it tells what it cut at its end).
  bool IsListing() const { return m_listing; }
  bool Show();
  bool Hide();
  // The caption of the tab shown; what the list leaves out, while it does,
  // follows it.
  void SetCaption(const CString &text);
  // Lists the current connection's patients again. whenShown: what the
  // caller does once they are listed, run then (see ShowConnectionPatients).
  bool Refresh(bool show, const std::function<void()> &whenShown = {});
  // Opens the folder's DICOMDIR and lists its patients; whenOpened(opened)
  // runs once they are listed and GetOpenMessage has what to tell.
  bool OpenDicomDir(const char *folder, const std::function<void(bool opened)> &whenOpened = {});
  const CString &GetOpenMessage() const { return m_openMessage; }
  bool ScanMedia();
  void SetNodeFactory(SLnodeFactory *factory);
  SLnode *FindNode(int32_t serial);
  bool ShowNode(int32_t serial);
  bool RemoveNode(SLnode *node);
  void MarkNodeFailed(SLnode *node, bool repaint);
  SLnode *ShowImageByKeyText(const char *keyText, int32_t sourceId);
  bool AddPatient(DBobject *patient, bool show);
  // Shows the patients of the list (each consumed; the list is emptied).
  void ShowPatientList(DBobject **list);
  // Reads the connection's source when it must be (a DICOMDIR), searches
  // and lists its patients in steps that answer the user, then tells what
  // the read left out. whenListed: what the caller does once they are
  // listed, run right after the listing's last step inside whatever loop
  // the user opened meanwhile (a menu, a box), so that nothing waits for
  // that loop; at once when nothing is listed. The caller's own code after
  // the call may run only once that loop ends.
  bool ShowConnectionPatients(SLconnection *connection,
                              const std::function<void()> &whenListed = {});
  bool PickNode(int32_t objectType, unsigned captionId);
  // On true: the study with one added reference, its patient too.
  bool SelectStudy(studyOB **study);
  void EndModal(int result);
  void SetReportingEnabled(bool on);

  // --- open operations (SLmanagerOpen.cpp) ---
  // The desktop opens its chosen nodes of the type dragged last with the
  // display target; false without desktop.
  bool OpenSelected(int32_t position, int32_t screen);
  // Load, then open: 0 on success, -1 otherwise.
  int OpenNode(SLnode *node, bool taggedOnly);
  int OpenNodes(CPtrList &nodes, bool taggedOnly);
  int LoadNode(SLnode *node);
  // Loads the subtree and hands its images to the connection for completion.
  int LoadAndComplete(SLnode *node);
  // A window that exists now (drag data names windows by address).
  static bool IsLiveWindow(const CSLmanager *window);

  // --- information sheets (SLmanagerInfo.cpp) ---
  // The node's own information, else the record's sheet in view mode over
  // the parent (this window when none); the window is repainted when the
  // node showed it or the sheet ended with OK. Always true. A record of
  // another type opens the sheet without record.
  bool ShowPatientInfo(SLnode *node, DBobject *record, CWnd *parent);
  bool ShowStudyInfo(SLnode *node, DBobject *record, CWnd *parent);
  // True when a record was given; nothing else.
  bool DeleteSeries(DBobject *record);

  int32_t GetImageLevel() const { return m_imageLevel; }
  bool IsLevel1() const { return (m_imageLevel & kLevel1) != 0; }
  bool IsLevel2() const { return (m_imageLevel & kLevel2) != 0; }
  bool IsLevel4() const { return (m_imageLevel & kLevel4) != 0; }
  bool IsModal() const { return m_modal; }
  int32_t GetPickType() const { return m_pickType; }
  bool IsPositioned() const { return m_positioned; }
  SLdesktop *GetDesktop() const { return m_desktop; }
  CTabCtrl &GetTabControl() { return m_tab; }
  SLconnection *GetCurrentConnection() const { return m_currentConnection; }
  const std::vector<Medium> &GetMedia() const { return m_media; }
  int32_t GetTabKind(int position) const;
  // The DICOMDIR folder of a medium, and the MD5 of its DICOMDIR (empty when
  // it cannot be read).
  static std::string GetMediumIdentity(const std::string &folder);

  // "Image Level": 1, 2 or 4; any other stored value reads 1.
  static int32_t ReadImageLevel();
  // "Dialog Size" ("height^width"), clamped between kMinSize and the work
  // area; the default when missing, 350 by 450 when the text is not two
  // numbers.
  static SIZE ReadDialogSize(const RECT &workArea);
  static constexpr int kMinSize = 200;

 protected:
  using CDialog::Create;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  // Escape, the close box and Alt+F4: hidden, as by the close command.
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();
  afx_msg void OnInitMenuPopup(CMenu *popup, UINT index, BOOL system);
  afx_msg void OnTabChange(NMHDR *nm, LRESULT *result);
  DECLARE_MESSAGE_MAP()

 private:
  void layout();
  void placeWindow();
  void showDesktopTab();
  void showNormally();
  // What a listing's read left out and what the listing cut, in one box
  // (or in the open message for OpenDicomDir's caller).
  void tellListed(SLconnection *connection, int32_t count, bool outOfMemory);
  // The window's caption, with what the list leaves out while it does.
  CString caption() const;
  // The connection's patients leave the list (null: every medium's).
  void forgetCut(SLconnection *connection);
  void setLevel(int32_t level);
  void checkLevelItems(CMenu *levels);
  CMenu *findLevelMenu();
  static void onRegistryEvent(void *context, SLconnectionRegistry *registry,
                              SLregistryEvent *event);

  CTabCtrl m_tab;
  CImageList m_tabImages;
  SLdesktop *m_desktop = nullptr;
  SLconnectionRegistry *m_registry = nullptr;
  SLdesktopSettings *m_settings = nullptr;
  SLconnection *m_currentConnection = nullptr;
  int m_lastListCode = 0;  // what the last patient listing answered
  // What the last OpenDicomDir has for its caller to tell (see
  // SLmanagerGetOpenMessage); while it lists, the listing's notice goes there.
  CString m_openMessage;
  // Each medium of which the list holds fewer patients than it has: what
  // the title adds to say so, while its patients are listed (Scan Media
  // lists several media at once).
  std::vector<std::pair<SLconnection *, CString>> m_cutNotes;
  CString m_caption;  // the shown tab's (empty: the window's own)
  bool m_openingForCaller = false;
  bool m_positioned = false;
  bool m_modal = false;
  bool m_closing = false;
  bool m_listing = false;  // ShowConnectionPatients runs
  int32_t m_pickType = 0;
  int m_modalResult = 0;
  int32_t m_imageLevel = kLevel1;
  bool m_reporting = false;
  int32_t m_tabKinds[3] = {kTabNone, kTabNone, kTabNone};
  std::vector<Medium> m_media;
  CQyUIIconMenu *m_iconMenu = nullptr;
  HICON m_icon = nullptr;
};
