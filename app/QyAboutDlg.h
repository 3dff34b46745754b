// The About box: the program's icon, its version line, the supplier's texts
// and pictures chosen by a company id, and two links (web address, e-mail)
// that open with the desktop's program. The dialog, texts, pictures and
// the link cursor come from the resource libraries. UI thread only.
#pragma once

#include <cstdint>

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxctrls.h"
#include "platform/mfc/afxdlg.h"
#include "platform/mfc/afxwin.h"

// An edit control that shows its text as an underlined link and opens its
// target when clicked.
class CHyperlinkEdit : public CEdit {
 public:
  CHyperlinkEdit() = default;

  void SetLink(const char *target, const char *text, BOOL autoSize);
  // Shows text (resized to it while m_bAutoSize is set).
  void SetText(const char *text);
  const CString &GetTarget() const { return m_strTarget; }

  CString m_strText;
  CString m_strTarget;
  COLORREF m_crLink = RGB(0, 0, 238);
  int32_t m_bAutoSize = 1;
  int32_t m_bUnderline = 1;

 protected:
  afx_msg BOOL OnSetCursor(CWnd *pWnd, UINT nHitTest, UINT message);
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()
};

class CAboutDialog : public CDialog {
 public:
  enum : UINT { IDD = 10040 };
  // The four strings and the icon the box shows; no parent.
  CAboutDialog(const char *versionLine, const char *titleLine, HICON icon);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *pDX) override;

  CHyperlinkEdit m_mailLink;
  CHyperlinkEdit m_webLink;
  CStatic m_notice, m_icon, m_pictureA, m_pictureB;
  CString m_strVersion, m_strTextA, m_strTextB, m_strTitle, m_strNotice;
  CRichEditCtrl m_noticeEdit, m_titleEdit;
  CBitmap m_bitmapA, m_bitmapB;  // the pictures the statics show
  HICON m_hIcon;
};

// The process-wide company id: 0 until the first About box determines it.
int32_t QyGetCompanyId();
void QySetCompanyId(int32_t id);
// AppConfig "CompanyInfo", else the DWORD "CompanyInfo" of
// "Software\KORVENT\Qyvu" (local machine, then current user), else 1.
void SelectCompanyInfo();

// The executable's file version; false when it carries none. prerelease is
// -1 unless the prerelease flag is set.
bool GetOwnFileVersion(int32_t *major, int32_t *minor, int32_t *build, int32_t *prerelease);
// The About box's version line from string 138 and the version numbers
// (missing: string 138 alone).
CString QyFormatVersionLine(bool known, int32_t major, int32_t minor, int32_t build,
                            int32_t prerelease);

// Shows the About box modally; a second one while it is open does nothing.
void QyShowAboutBox(const char *appTitle);
// Whether an About box is open.
bool QyIsAboutBoxOpen();

// A cursor from the library of the resource chain that holds it.
HCURSOR LoadResourceCursor(UINT id);
