// A folder browser around the shell's folder selection, returning a
// file-system path; an optional root folder, an optional initially selected
// folder and a title ("Open" when empty). The caller sets the fields before
// DoModal and reads them after it. Paths are held whole, as long as the
// file system allows.
#pragma once

#include "platform/mfc/afxwin.h"

class CQyUIFolderDialog {
 public:
  CQyUIFolderDialog() = default;
  CQyUIFolderDialog(const CQyUIFolderDialog &) = delete;
  CQyUIFolderDialog &operator=(const CQyUIFolderDialog &) = delete;
  virtual ~CQyUIFolderDialog() = default;

  // 0: a folder was chosen (its path in m_path); 1: cancelled (m_path
  // unchanged); -1: no shell allocator, a root that cannot be parsed, or a
  // choice without a file-system path (m_path then holds its display name).
  int DoModal(CWnd *owner, UINT flags);

  CString m_path;           // the chosen folder's full path
  CString m_rootFolder;     // the top of the tree; used when longer than one character
  CString m_initialFolder;  // selected when the browser opens; none when empty
  CString m_title;          // above the tree; "Open" when empty
  int m_imageIndex = 0;     // the chosen folder's system image index

 private:
  static int BrowseCallback(HWND dialog, UINT msg, LPARAM lParam, LPARAM data);
};
