/*
 * Shows the shell's folder tree and stores the pick in m_path. DoModal turns the optional root
 * into an item list and passes itself through lParam to BrowseCallback, which preselects the
 * initial folder. Both item lists belong to the shell's allocator, so it is held until they are
 * freed and then released on each later way out.
 */
#include "ui/QyUIFolderDialog.h"

#include <linux/limits.h>

#include <algorithm>
#include <vector>

#include "platform/win/shell/shlobj.h"

namespace {

const char kDefaultTitle[] = "Open";
// A root of one character ("/", "\", a drive letter's remains) means none.
constexpr int kShortestRoot = 2;

}  // namespace

int CQyUIFolderDialog::BrowseCallback(HWND dialog, UINT msg, LPARAM, LPARAM data) {
  auto *self = reinterpret_cast<CQyUIFolderDialog *>(data);
  // TRUE in wParam says that lParam is a path string and not an item list. The tree can take a
  // selection only once it is initialized.
  if (msg == BFFM_INITIALIZED && self && !self->m_initialFolder.IsEmpty())
    ::SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE,
                   reinterpret_cast<LPARAM>(static_cast<const char *>(self->m_initialFolder)));
  return 0;
}

int CQyUIFolderDialog::DoModal(CWnd *owner, UINT flags) {
  IMalloc *allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator)) || !allocator) return -1;
  HWND ownerWnd = owner ? owner->m_hWnd : nullptr;

  LPITEMIDLIST root = nullptr;
  if (m_rootFolder.GetLength() >= kShortestRoot) {
    IShellFolder *desktop = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop)) && desktop) {
      // One more than the length, so the copy takes the terminating zero along: "/home" gives 6
      // elements.
      std::vector<OLECHAR> name(m_rootFolder.GetLength() + 1);
      std::copy_n(static_cast<const char *>(m_rootFolder), name.size(), name.begin());
      ULONG eaten = 0;
      HRESULT hr =
          desktop->ParseDisplayName(ownerWnd, nullptr, name.data(), &eaten, &root, nullptr);
      desktop->Release();
      if (FAILED(hr)) {
        if (root) allocator->Free(root);
        allocator->Release();
        return -1;
      }
    }
  }

  char displayName[MAX_PATH] = "";
  BROWSEINFOA info{};
  info.hwndOwner = ownerWnd;
  // Null lets the tree start at the desktop.
  info.pidlRoot = root;
  info.pszDisplayName = displayName;
  info.lpszTitle = m_title.IsEmpty() ? kDefaultTitle : static_cast<const char *>(m_title);
  info.ulFlags = flags | BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(this);
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  if (root) allocator->Free(root);
  if (!chosen) {
    allocator->Release();
    return 1;
  }

  m_imageIndex = info.iImage;
  m_path = displayName;
  std::vector<char> path(PATH_MAX);
  BOOL found =
      SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
  allocator->Free(chosen);
  allocator->Release();
  if (!found) return -1;
  m_path = path.data();
  return 0;
}
