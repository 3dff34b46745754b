/*
 * Builds dialog templates in memory and supplies the folder listings and path text that go with
 * them. A dialog starts from dialogFrame, gains its controls through addItem and gets its closing
 * buttons from addOkCancel, which reads the frame's size and so needs it set first. The order of
 * the calls is the order of the items in the template, and with it the tab order. The path helpers
 * work on text alone, except isFolder and exists, which ask the file system.
 */
#include "platform/win/shell/shelldlg.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/win/controls/commctrl.h"
#include "platform/win/user/winuser.h"

namespace shell {

namespace {

// The face and size of the layer's own dialogs (as its message boxes).
constexpr WORD kDialogPointSize = 8;
constexpr char kDialogFace[] = "MS Sans Serif";

}  // namespace

DIALOG_TEMPLATE dialogFrame(const std::string &caption, SHORT cx, SHORT cy) {
  DIALOG_TEMPLATE t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE;
  t.caption = caption;
  t.pointSize = kDialogPointSize;
  t.faceName = kDialogFace;
  t.cx = cx;
  t.cy = cy;
  return t;
}

void addItem(DIALOG_TEMPLATE &t, const char *cls, const std::string &text, INT id, DWORD style,
             SHORT x, SHORT y, SHORT cx, SHORT cy) {
  DIALOG_TEMPLATE_ITEM it;
  it.className.name = cls;
  it.text.name = text;
  it.id = id;
  it.style = style;
  it.x = x;
  it.y = y;
  it.cx = cx;
  it.cy = cy;
  t.items.push_back(it);
}

void addOkCancel(DIALOG_TEMPLATE &t, const std::string &okText) {
  const SHORT y = buttonRowTop(t.cy);
  // Both buttons are placed back from the right edge: for a width of 200, OK starts at 200 - 7 -
  // 100 - 4 = 89 and Cancel at 143, ending at 193, one margin short of the edge.
  const SHORT okX = t.cx - kDialogMargin - 2 * kButtonWidth - kButtonGap;
  addItem(t, "Button", okText, IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, okX, y,
          kButtonWidth, kButtonHeight);
  addItem(t, "Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
          static_cast<SHORT>(okX + kButtonWidth + kButtonGap), y, kButtonWidth, kButtonHeight);
}

std::string listRowText(HWND list, LRESULT row) {
  LRESULT n = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
  // The error result is negative and must be caught before the cast to size_t, which would turn it
  // into a huge length.
  if (n < 0) return {};
  std::string t(static_cast<size_t>(n), '\0');
  // LB_GETTEXT also writes a terminator, which lands on the string's own at t[n].
  SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(t.data()));
  return t;
}

bool readFolder(const std::string &path, FolderEntries *out) {
  out->folders.clear();
  out->files.clear();
  // The handle closes the directory on every return; closedir is not called for a null one.
  std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(path.c_str()), closedir);
  if (!dir) return false;
  while (dirent *e = readdir(dir.get())) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    // Flags of 0 follow symbolic links, so a link to a folder is listed among the folders.
    if (fstatat(dirfd(dir.get()), e->d_name, &st, 0) != 0) continue;  // gone, or a dead link
    (S_ISDIR(st.st_mode) ? out->folders : out->files).push_back(e->d_name);
  }
  std::sort(out->folders.begin(), out->folders.end());
  std::sort(out->files.begin(), out->files.end());
  return true;
}

std::string parentOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  // A slash at position 0 means a direct child of the root, so "/usr" gives "/", and the root is
  // its own parent.
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string joinPath(const std::string &folder, const std::string &name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string lastName(const std::string &path) {
  if (path == "/") return path;
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFolder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool copyWhole(const std::string &text, char *buffer, size_t size) {
  if (!buffer || size == 0) return false;
  // Equality fails too, as the terminator needs a byte: four characters fit a size of 5, five do
  // not.
  if (text.size() >= size) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace shell
