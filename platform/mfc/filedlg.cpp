// CFileDialog over the shell layer's file dialogs.
#include <algorithm>
#include <cstring>

#include "platform/mfc/afxdlgs.h"

// Fills an OPENFILENAME in the constructor, runs the modal dialog from it, then answers questions
// about the chosen path. The structure points into the object's own strings, so these must not be
// reassigned between construction and DoModal. The path getters cut up m_path, which DoModal sets
// only on success, and they split on '/' alone.
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName,
                         DWORD dwFlags, LPCTSTR lpszFilter, CWnd *pParentWnd, DWORD, BOOL)
    : m_bOpenFileDialog(bOpenFileDialog) {
  m_pParentWnd = pParentWnd;
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.Flags = dwFlags | OFN_EXPLORER;
  if (lpszFilter) {
    m_filter = lpszFilter;
    // "Text|*.txt" becomes NUL-separated strings; the two NULs appended next end the list even
    // without the caller's closing bars.
    std::replace(m_filter.begin(), m_filter.end(), '|', '\0');
    m_filter.append(2, '\0');
    m_ofn.lpstrFilter = m_filter.c_str();
  }
  if (lpszDefExt) {
    m_defExt = lpszDefExt;
    m_ofn.lpstrDefExt = m_defExt.c_str();
  }
  size_t n = lpszFileName ? std::strlen(lpszFileName) : 0;
  // At least MAX_PATH characters, more when the initial name with its NUL is longer.
  m_file.assign(std::max<size_t>(n + 1, MAX_PATH), '\0');
  if (n) std::memcpy(m_file.data(), lpszFileName, n);
  m_ofn.lpstrFile = m_file.data();
  m_ofn.nMaxFile = static_cast<DWORD>(m_file.size());
  m_ofn.nFilterIndex = 1;
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = AfxModalParent(m_pParentWnd);
  std::string path;
  if (!CommDlgFileDialog(&m_ofn, !m_bOpenFileDialog, &path)) return IDCANCEL;
  m_path = path;
  // The caller's buffer gets the choice when it fits; GetPathName has it whole.
  if (m_ofn.lpstrFile && path.size() < m_ofn.nMaxFile)
    std::memcpy(m_ofn.lpstrFile, path.c_str(), path.size() + 1);
  return IDOK;
}

CString CFileDialog::GetPathName() const { return CString(m_path.c_str()); }

CString CFileDialog::GetFileName() const {
  size_t slash = m_path.find_last_of('/');
  return CString(slash == std::string::npos ? m_path.c_str() : m_path.c_str() + slash + 1);
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  // Strictly above 0: ".profile" has no extension, "a.tar.gz" gives "gz".
  return dot > 0 ? name.Mid(dot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot > 0 ? name.Left(dot) : name;
}

CString CFileDialog::GetFolderPath() const {
  size_t slash = m_path.find_last_of('/');
  if (slash == std::string::npos) return CString();
  // A file in the root, as "/a.txt", keeps "/" as its folder.
  return CString(slash == 0 ? "/" : m_path.substr(0, slash).c_str());
}
