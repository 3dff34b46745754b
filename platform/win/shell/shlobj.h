// The shell's folder names and the folder browser. Item id lists are of
// this layer's own form: one item per component of an absolute UTF-8 path
// (no separators, no terminator), the empty list naming the file system's
// root "/", so a path of any length has a list. Lists come from the task
// allocator (SHGetMalloc, CoTaskMemAlloc); the caller frees them.
#pragma once

#include "platform/win/com/objbase.h"
#include "platform/win/types.h"

#pragma pack(push, 1)
typedef struct _SHITEMID {
  USHORT cb;  // this item's size, the count itself included; 0 ends the list
  BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
  SHITEMID mkid;
} ITEMIDLIST;
#pragma pack(pop)
typedef ITEMIDLIST *LPITEMIDLIST;
typedef const ITEMIDLIST *LPCITEMIDLIST;
typedef ITEMIDLIST *PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST *PCIDLIST_ABSOLUTE;

// S_OK with the task allocator (one reference for the caller).
HRESULT SHGetMalloc(LPMALLOC *out);

struct IBindCtx;
typedef IBindCtx *LPBC;

extern const IID IID_IShellFolder;
// A folder of the name space. Only the desktop (the root) is offered.
struct IShellFolder : IUnknown {
  // An absolute path ('/' separated, UTF-8, any length) to a new item id
  // list. Empty and "." components are dropped; ".." is kept as a name. The
  // path must name something that exists: else HRESULT_FROM_WIN32 of
  // ERROR_FILE_NOT_FOUND (list null). A relative path or a component longer
  // than an item can hold: E_INVALIDARG. eaten (optional) gets the length
  // read; attributes (optional) is set to 0 (none are reported).
  STDMETHOD(ParseDisplayName)
  (HWND owner, LPBC bindContext, LPOLESTR name, ULONG *eaten, LPITEMIDLIST *list,
   ULONG *attributes) = 0;

 protected:
  ~IShellFolder() = default;
};
typedef IShellFolder *LPSHELLFOLDER;

// The desktop folder (one reference for the caller).
HRESULT SHGetDesktopFolder(IShellFolder **out);

// The path of a list into a MAX_PATH buffer. FALSE (the buffer emptied)
// for a null or malformed list or a path that does not fit: never cut.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);
#define SHGetPathFromIDList SHGetPathFromIDListA
// The sized form: FALSE with ERROR_INSUFFICIENT_BUFFER when the path and
// its terminator need more than `size` bytes (the buffer emptied when it
// has room for one).
#define GPFIDL_DEFAULT 0
BOOL SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE list, LPSTR path, DWORD size, INT flags);

// --- the folder browser ------------------------------------------------------

typedef INT (*BFFCALLBACK)(HWND dialog, UINT msg, LPARAM lParam, LPARAM data);

typedef struct _browseinfoA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;  // null: the whole file system
  LPSTR pszDisplayName;    // MAX_PATH bytes: the chosen folder's own name
  LPCSTR lpszTitle;        // shown above the folders
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  INT iImage;  // out: the chosen folder's image in the system image list
} BROWSEINFOA, *LPBROWSEINFOA;
typedef BROWSEINFOA BROWSEINFO;
typedef LPBROWSEINFOA LPBROWSEINFO;

// Every folder of this layer is a file-system folder: these are accepted and
// change nothing.
#define BIF_RETURNONLYFSDIRS 0x0001u
#define BIF_DONTGOBELOWDOMAIN 0x0002u
#define BIF_RETURNFSANCESTORS 0x0008u

// To the callback: the dialog is ready (lParam 0).
#define BFFM_INITIALIZED 1
// To the dialog: select a folder, by path (wParam TRUE, lParam the path) or
// by list (wParam FALSE). A folder outside the root, or none, is ignored.
#define BFFM_SETSELECTIONA (0x0400 + 102)  // WM_USER + 102
#define BFFM_SETSELECTION BFFM_SETSELECTIONA

// The image of a closed folder in the system image list.
#define SHELL_FOLDER_IMAGE 3

// A modal dialog over the owner: the root's folders as a list ("..", then
// the sub-folders; a click selects one, a double click opens it). OK gives
// the selected folder as a new absolute list (the caller frees it), its own
// name in pszDisplayName and SHELL_FOLDER_IMAGE in iImage; Cancel, a
// missing root or a null record give null.
LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info);
#define SHBrowseForFolder SHBrowseForFolderA

// The layer's own: the browser's controls, for tests and scripts.
#define SHELL_BROWSE_TITLE 0x3742     // static: the caller's title
#define SHELL_BROWSE_SELECTED 0x3743  // static: the selected folder's path
#define SHELL_BROWSE_FOLDERS 0x3741   // list box: the folders
