// Item id lists over absolute paths, the desktop folder that parses them,
// and the folder browser.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/controls/commctrl.h"
#include "platform/win/kernel/error.h"
#include "platform/win/shell/shelldlg.h"
#include "platform/win/shell/shlobj.h"
#include "platform/win/user/winuser.h"

const IID IID_IShellFolder = {0x000214E6, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// An item holds its count (2 bytes) and the component's bytes.
constexpr size_t kItemHeader = sizeof(USHORT);
// The count is a USHORT that includes its own two bytes, which leaves 65533 for the name.
constexpr size_t kLongestComponent = 0xFFFF - kItemHeader;

// The components of a path; false when it is not absolute or a component
// does not fit in an item.
bool splitPath(const std::string &path, std::vector<std::string> *parts) {
  // Empty and "." components are dropped, so "/a//b/./c/" gives a, b, c; ".." is kept as it
  // stands. The path "/" is valid and gives no components.
  parts->clear();
  if (path.empty() || path[0] != '/') return false;
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    if (part.size() > kLongestComponent) return false;
    if (!part.empty() && part != ".") parts->push_back(std::move(part));
    at = end + 1;
  }
  return true;
}

// Undoes splitPath: {"a", "b"} becomes "/a/b" and no components become "/". The result has no
// trailing slash except for the root, which the browser's path comparisons rely on.
std::string joinParts(const std::vector<std::string> &parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (const std::string &p : parts) path += "/" + p;
  return path;
}

// For "/usr/lib" this allocates 2 + (2 + 3) + (2 + 3) = 12 bytes. The components must have passed
// splitPath's length check, or the count would be cut to 16 bits. The caller owns the block and
// frees it with CoTaskMemFree.
LPITEMIDLIST makeList(const std::vector<std::string> &parts) {
  size_t bytes = sizeof(USHORT);  // the terminator
  for (const std::string &p : parts) bytes += kItemHeader + p.size();
  auto *list = static_cast<BYTE *>(CoTaskMemAlloc(bytes));
  if (!list) return nullptr;
  BYTE *at = list;
  for (const std::string &p : parts) {
    USHORT cb = static_cast<USHORT>(kItemHeader + p.size());
    // Items are packed without padding, so a count can fall on an odd address ("usr" makes a
    // 5-byte item); hence memcpy instead of a USHORT store.
    std::memcpy(at, &cb, sizeof cb);
    std::memcpy(at + kItemHeader, p.data(), p.size());
    at += cb;
  }
  std::memset(at, 0, sizeof(USHORT));
  return reinterpret_cast<LPITEMIDLIST>(list);
}

// The path a list names; false for a null list or an item that names
// nothing (a count below its header, an empty component or one holding a
// separator or a terminator).
bool listPath(LPCITEMIDLIST list, std::string *path) {
  if (!list) return false;
  std::vector<std::string> parts;
  const BYTE *at = reinterpret_cast<const BYTE *>(list);
  // Each count gives the step to the next item and a zero count ends the walk. The list carries no
  // total size, so it must be properly terminated.
  for (;;) {
    USHORT cb;
    std::memcpy(&cb, at, sizeof cb);
    if (cb == 0) break;
    // A count of 2 would be a header with no name after it; a smaller one would make the length
    // below wrap around.
    if (cb <= kItemHeader) return false;
    std::string part(reinterpret_cast<const char *>(at + kItemHeader), cb - kItemHeader);
    if (part.find('/') != std::string::npos || part.find('\0') != std::string::npos || part == ".")
      return false;
    parts.push_back(std::move(part));
    at += cb;
  }
  *path = joinParts(parts);
  // A list holding just the terminator names "/". On failure *path is left as it was, so a
  // caller's preset value survives.
  return true;
}

// Stateless, so one object can serve every caller: ParseDisplayName works from its arguments
// alone, and the list it returns belongs to the caller.
struct DesktopFolder final : IShellFolder {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IShellFolder))
      return E_NOINTERFACE;
    *out = static_cast<IShellFolder *>(this);
    return S_OK;
  }
  // One object for the process, never freed.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  // The counts are fixed because the object is a static in SHGetDesktopFolder; an extra Release
  // from a caller changes nothing.
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, LPBC, LPOLESTR name, ULONG *eaten,
                                             LPITEMIDLIST *list, ULONG *attributes) override {
    if (!list) return E_POINTER;
    *list = nullptr;
    // The outputs are zeroed before any check on the name, so a failed call leaves no stale values
    // in them.
    if (eaten) *eaten = 0;
    if (attributes) *attributes = 0;
    if (!name) return E_INVALIDARG;
    std::vector<std::string> parts;
    if (!splitPath(name, &parts)) return E_INVALIDARG;
    if (!shell::exists(name)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *list = makeList(parts);
    if (!*list) return E_OUTOFMEMORY;
    // Parsing is all or nothing: success consumes the whole name, with its length capped to what a
    // ULONG holds.
    if (eaten) *eaten = static_cast<ULONG>(std::min<size_t>(std::strlen(name), 0xFFFFFFFFu));
    return S_OK;
  }
};

}  // namespace

HRESULT SHGetMalloc(LPMALLOC *out) { return CoGetMalloc(MEMCTX_TASK, out); }

HRESULT SHGetDesktopFolder(IShellFolder **out) {
  if (!out) return E_POINTER;
  static DesktopFolder desktop;
  *out = &desktop;
  return S_OK;
}

// The last argument is ignored. A bad list also empties the caller's buffer, if there is one, and
// the two failures are told apart by the last error.
BOOL SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE list, LPSTR path, DWORD size, INT) {
  std::string p;
  if (!listPath(list, &p)) {
    if (path && size) path[0] = '\0';
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!shell::copyWhole(p, path, size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

// No size is passed in, so the caller's buffer must hold MAX_PATH bytes.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  return SHGetPathFromIDListEx(list, path, MAX_PATH, GPFIDL_DEFAULT);
}

// --- the folder browser ----------------------------------------------------------

namespace {

// Dialog units of the browser's layout.
constexpr SHORT kWidth = 240, kHeight = 210, kMargin = shell::kDialogMargin;
constexpr SHORT kTitleHeight = 16, kSelectedHeight = 10;
constexpr char kUp[] = "..";

// Lives on the stack of SHBrowseForFolderA while the modal dialog runs; the window only borrows a
// pointer to it. `selected` can be a row inside `current` or `current` itself.
struct Browser {
  BROWSEINFOA *info = nullptr;
  std::string root;      // the highest folder shown
  std::string current;   // the folder listed
  std::string selected;  // the folder OK gives
  // The added slash keeps "/home/abc" from counting as inside "/home/ab". The root "/" is handled
  // apart, as adding a slash to it would give "//".
  bool insideRoot(const std::string &path) const {
    return root == "/" || path == root || path.rfind(root + "/", 0) == 0;
  }
};

// Null before WM_INITDIALOG has set the property, so the handlers that use it check first.
Browser *browserOf(HWND dlg) { return static_cast<Browser *>(GetPropA(dlg, "browser")); }

void showSelected(HWND dlg, Browser *b) {
  SetDlgItemTextA(dlg, SHELL_BROWSE_SELECTED, b->selected.c_str());
}

// Lists `folder` (".." first below the root) and selects `row` by name.
void listFolder(HWND dlg, Browser *b, const std::string &folder, const std::string &row) {
  // Set before the rows are filled, because rowFolder resolves a row's text against it.
  b->current = folder;
  HWND list = GetDlgItem(dlg, SHELL_BROWSE_FOLDERS);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // Left out at the root, so the rows offer no way above it.
  if (folder != b->root) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kUp));
  shell::FolderEntries entries;
  shell::readFolder(folder, &entries);
  for (const std::string &name : entries.folders)
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  if (!row.empty()) {
    // Rows are compared exactly (the list box's searches ignore case).
    for (LRESULT i = 0, n = SendMessageA(list, LB_GETCOUNT, 0, 0); i < n; ++i)
      if (shell::listRowText(list, i) == row)
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  }
  showSelected(dlg, b);
}

// The folder a row stands for.
std::string rowFolder(Browser *b, const std::string &text) {
  return text == kUp ? shell::parentOf(b->current) : shell::joinPath(b->current, text);
}

// Shows a path the way a click would: for "/a/b" it lists "/a" with row "b" selected. The root is
// listed itself, since its parent must not be shown. A path that is relative, not a folder or
// outside the root leaves everything as it was.
void selectPath(HWND dlg, Browser *b, const std::string &path) {
  std::vector<std::string> parts;
  if (!splitPath(path, &parts)) return;
  // Rebuilding the path drops trailing and doubled slashes, so "/a/b/" compares equal to "/a/b" in
  // the checks below.
  std::string p = joinParts(parts);
  if (!shell::isFolder(p) || !b->insideRoot(p)) return;
  b->selected = p;
  if (p == b->root)
    listFolder(dlg, b, p, {});
  else
    listFolder(dlg, b, shell::parentOf(p), shell::lastName(p));
}

INT_PTR browserProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  Browser *b = browserOf(dlg);
  switch (msg) {
    case WM_INITDIALOG: {
      b = reinterpret_cast<Browser *>(lp);
      // The property must be in place before the callback runs: a callback may answer
      // BFFM_INITIALIZED by sending BFFM_SETSELECTIONA, which looks the browser up again.
      SetPropA(dlg, "browser", b);
      listFolder(dlg, b, b->root, {});
      if (b->info->lpfn) b->info->lpfn(dlg, BFFM_INITIALIZED, 0, b->info->lParam);
      return TRUE;
    }
    case BFFM_SETSELECTIONA: {
      if (!b) return FALSE;
      std::string path;
      // A nonzero wp means lp is a path string, zero means it is an item list. A null string
      // leaves the path empty, which selectPath refuses.
      if (wp) {
        if (lp) path = reinterpret_cast<const char *>(lp);
      } else if (!listPath(reinterpret_cast<LPCITEMIDLIST>(lp), &path)) {
        return TRUE;
      }
      selectPath(dlg, b, path);
      return TRUE;
    }
    case WM_COMMAND: {
      if (!b) return FALSE;
      WORD id = LOWORD(wp);
      if (id == SHELL_BROWSE_FOLDERS) {
        HWND list = GetDlgItem(dlg, SHELL_BROWSE_FOLDERS);
        LRESULT row = SendMessageA(list, LB_GETCURSEL, 0, 0);
        // LB_GETCURSEL gives a negative value when no row is selected.
        if (row < 0) return TRUE;
        std::string folder = rowFolder(b, shell::listRowText(list, row));
        // A single click only changes what OK would give; a double click also opens the folder.
        // After the latter no row is selected and the folder itself is the choice.
        if (HIWORD(wp) == LBN_SELCHANGE) {
          b->selected = folder;
          showSelected(dlg, b);
        } else if (HIWORD(wp) == LBN_DBLCLK) {
          b->selected = folder;
          listFolder(dlg, b, folder, {});
        }
        return TRUE;
      }
      if (id == IDOK || id == IDCANCEL) {
        EndDialog(dlg, id);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY:
      // Only the property goes; the Browser belongs to the caller's stack.
      RemovePropA(dlg, "browser");
      return FALSE;
  }
  return FALSE;
}

}  // namespace

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info) {
  if (!info) return nullptr;
  Browser b;
  b.info = info;
  b.root = "/";
  // Without pidlRoot the browser starts at "/". A root list that is malformed or names no folder
  // ends the call before a dialog appears.
  if (info->pidlRoot && (!listPath(info->pidlRoot, &b.root) || !shell::isFolder(b.root)))
    return nullptr;
  // OK without any click therefore returns the root.
  b.selected = b.root;
  InitCommonControls();
  DIALOG_TEMPLATE t = shell::dialogFrame("Browse for Folder", kWidth, kHeight);
  const SHORT inner = kWidth - 2 * kMargin;
  SHORT y = kMargin;
  shell::addItem(t, "Static", info->lpszTitle ? info->lpszTitle : "", SHELL_BROWSE_TITLE,
                 WS_VISIBLE | SS_NOPREFIX, kMargin, y, inner, kTitleHeight);
  y += kTitleHeight + 2;
  shell::addItem(t, "Static", "", SHELL_BROWSE_SELECTED, WS_VISIBLE | SS_NOPREFIX, kMargin, y,
                 inner, kSelectedHeight);
  y += kSelectedHeight + 2;
  // The list box takes the height left over: it starts 30 units below the top margin (16 + 2 for
  // the title, 10 + 2 for the selected path) and stops one margin above the buttons.
  const SHORT buttonsY = shell::buttonRowTop(kHeight);
  shell::addItem(
      t, "ListBox", "", SHELL_BROWSE_FOLDERS,
      WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, kMargin,
      y, inner, static_cast<SHORT>(buttonsY - kMargin - y));
  shell::addOkCancel(t, "OK");
  INT_PTR answer = DialogBoxIndirectParamA(nullptr, &t, info->hwndOwner, browserProc,
                                           reinterpret_cast<LPARAM>(&b));
  // Covers a cancelled dialog as well as one that could not be opened.
  if (answer != IDOK) return nullptr;
  std::vector<std::string> parts;
  if (!splitPath(b.selected, &parts)) return nullptr;
  LPITEMIDLIST chosen = makeList(parts);
  if (!chosen) return nullptr;
  // The caller's fields are written only once the list exists, so a failed call leaves them alone.
  // The name buffer must hold MAX_PATH bytes.
  if (info->pszDisplayName)
    shell::copyWhole(shell::lastName(b.selected), info->pszDisplayName, MAX_PATH);
  info->iImage = SHELL_FOLDER_IMAGE;
  return chosen;
}
