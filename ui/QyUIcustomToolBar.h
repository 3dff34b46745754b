// The customisable toolbar: the user adds, removes and reorders buttons in
// the customise dialog, shows text labels under the icons, floats the bar
// and docks it again; the layout, the labels switch and the layout version
// are kept in the settings store under the bar's sub-key and value name
// ("<name>", "<name>-txt", "<name>-ver") and restored when the version
// matches. A read-only store keeps all three as they are.
//
// The bar keeps a record of every button its toolbar resource defines, with
// its label (the tooltip part of the command's string), and offers them in
// the customise dialog; the layout file's entry chooses which are on the bar.
#pragma once

#include <vector>

#include "ui/QyUItoolBarExt.h"
#include "ui/QyUItoolbarLayout.h"

class CCustomToolBar : public CToolBarExt {
  DECLARE_DYNAMIC(CCustomToolBar)
 public:
  // Context-menu commands of the bar's own items.
  enum { kCustomizeCommand = 10, kTextLabelsCommand = 11, kFloatCommand = 12 };

  struct ButtonRecord {
    TBBUTTON button{};
    CString label;
  };

  CCustomToolBar();
  ~CCustomToolBar() override;

  // Loads the toolbar resource, records its buttons and sizes; restores the
  // saved layout when asked. FALSE when the resource cannot be loaded.
  BOOL LoadFromResource(UINT nIDResource, BOOL bRestore);
  // Rebuilds the bar's buttons from the entry's names (looked up in the
  // table); FALSE without entry or table, or out of memory.
  BOOL ApplyLayout(const CToolbarLayoutEntry *entry, const QYUI_TOOLBAR_NAME *names);
  void SetDropDownButton(UINT nID) override;

  void ShowTextLabels();
  void HideTextLabels();
  BOOL TextLabelsShown() const { return m_sizeLabelButton.cx != -1; }

  void SaveState();
  void RestoreState();

  // Fills an empty menu object with the bar's context menu and returns it.
  CMenu *BuildContextMenu(CMenu *menu);
  // Runs one context-menu choice; FALSE only for an ordinary command
  // without bPost.
  BOOL ExecuteContextCommand(UINT nChoice, BOOL bPost);

  BOOL PreTranslateMessage(MSG *pMsg) override;

  std::vector<ButtonRecord> m_buttons;  // every button of the resource, in order
  CSize m_sizePlainButton{0, 0};
  CSize m_sizeResourceImage{0, 0};
  CSize m_sizeLabelButton{-1, -1};  // cx -1 while the labels are hidden
  CString m_strSubKey;              // empty: nothing saved or restored
  CString m_strValueName;
  int m_bCustomizable = 1;
  int m_bKeepState = 1;
  BYTE m_nLayoutVersion = 0;

 protected:
  // The button record of the customise dialog's index, or null.
  const ButtonRecord *Record(int index) const;
  void DropStringMap();
  void LayOutAgain();
  // The menu opened by the keyboard at the bar's corner.
  void OpenContextMenuAtCorner();

  afx_msg void OnContextMenu(CWnd *pWnd, CPoint point);
  afx_msg void OnDestroy();
  afx_msg void OnGetButtonInfo(NMHDR *pNMHDR, LRESULT *pResult);
  afx_msg void OnEndAdjust(NMHDR *pNMHDR, LRESULT *pResult);
  afx_msg void OnReset(NMHDR *pNMHDR, LRESULT *pResult);
  afx_msg void OnQueryInsertDelete(NMHDR *pNMHDR, LRESULT *pResult);
  afx_msg void OnToolBarChange(NMHDR *pNMHDR, LRESULT *pResult);
  afx_msg void OnNothing(NMHDR *pNMHDR, LRESULT *pResult);
  DECLARE_MESSAGE_MAP()
};

// Creates the bar in the frame from its resource and layout entry, ready for
// docking. FALSE when the control, the resource or the layout fails.
BOOL CreateCustomToolBar(CCustomToolBar *bar, CFrameWnd *parent, UINT nBarID, UINT nIDResource,
                         LPCTSTR subKey, LPCTSTR valueName, const CToolbarLayoutEntry *entry,
                         const QYUI_TOOLBAR_NAME *names);
// The command of the first entry named exactly so; 0 when none.
UINT FindCodeByName(const char *name, const QYUI_TOOLBAR_NAME *names);
// Where the context menus copy commands from: the frame's menu bar's
// submenu at index (one further when the bar has grown past normalCount
// items, as with a maximised child's system menu), its first dropCount
// items left out and nothing after position lastKept.
void SetToolbarMenuSource(CFrameWnd *frame, int submenuIndex, int dropCount, int lastKept,
                          int normalCount);
// The values SetToolbarMenuSource last set (any pointer may be null).
void GetToolbarMenuSource(CFrameWnd **frame, int *submenuIndex, int *dropCount, int *lastKept,
                          int *normalCount);

class CSettingsKey;
// Deletes the sub-keys "<base>\tbs-Bar<n>" from 0 up to the first missing
// one (at most 998) and "<base>\tbs-Summary"; nothing without a key.
void DeleteToolbarStateKeys(const char *base, CSettingsKey *key);
// Copies those keys from source to target, outside registry mode only.
void CopyToolbarState(const char *base, CSettingsKey *target, CSettingsKey *source);
// CopyToolbarState from the local user root to the user root.
void CopyToolbarStateToUser(const char *base);

// The small frame a floating customisable toolbar sits in: a trimmed system
// menu, and a context menu that joins it with the bar's.
class CQyUIMenuMiniDockFrameWnd : public CMiniDockFrameWnd {
  DECLARE_DYNCREATE(CQyUIMenuMiniDockFrameWnd)
 public:
  BOOL Create(CWnd *pParent, DWORD dwBarStyle) override;
  // Fills an empty menu object with the system menu, a separator and the
  // floating bar's context menu; the bar, or null (the menu left empty)
  // when no customisable bar floats here or a menu cannot be made.
  CCustomToolBar *BuildMenu(CMenu *joined);

 protected:
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnContextMenu(CWnd *pWnd, CPoint point);
  DECLARE_MESSAGE_MAP()
};
