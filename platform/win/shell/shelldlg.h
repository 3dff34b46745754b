// Internal: what the layer's file and folder dialogs share: their templates
// and the folders they list.
#pragma once

#include <string>
#include <vector>

#include "platform/win/kernel/restemplate.h"

namespace shell {

// The layer's dialogs, in dialog units.
constexpr SHORT kDialogMargin = 7;
constexpr SHORT kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 4;
DIALOG_TEMPLATE dialogFrame(const std::string &caption, SHORT cx, SHORT cy);
void addItem(DIALOG_TEMPLATE &t, const char *cls, const std::string &text, INT id, DWORD style,
             SHORT x, SHORT y, SHORT cx, SHORT cy);
// The top of the button row at the bottom of a dialog this high.
inline SHORT buttonRowTop(SHORT dialogHeight) {
  return static_cast<SHORT>(dialogHeight - kDialogMargin - kButtonHeight);
}
// OK (the default push button, showing okText) and Cancel in the bottom
// right corner, last in tab order.
void addOkCancel(DIALOG_TEMPLATE &t, const std::string &okText);
// The text of a list box's row; empty for a wild row.
std::string listRowText(HWND list, LRESULT row);

// A folder's entries, each list sorted bytewise; names starting with '.'
// are left out (hidden), as are entries that vanish while being read.
struct FolderEntries {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};
bool readFolder(const std::string &path, FolderEntries *out);

// Absolute paths without a trailing separator ("/" for the root).
std::string parentOf(const std::string &path);
std::string joinPath(const std::string &folder, const std::string &name);
std::string lastName(const std::string &path);
bool isFolder(const std::string &path);
bool exists(const std::string &path);

// A path into a caller's buffer of `size` bytes: FALSE, the buffer emptied
// where it has room, when the text and its terminator do not fit.
bool copyWhole(const std::string &text, char *buffer, size_t size);

}  // namespace shell
