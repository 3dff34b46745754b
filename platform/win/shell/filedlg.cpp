// The open and save dialogs.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/win/controls/commctrl.h"
#include "platform/win/shell/commdlg.h"
#include "platform/win/shell/shelldlg.h"
#include "platform/win/shell/shellpath.h"
#include "platform/win/user/winuser.h"

namespace {

// Cleared on entry to CommDlgFileDialog, so a cancel leaves 0. fillCaller can still set it after
// the dialog itself has succeeded.
thread_local DWORD t_lastError = 0;

// Dialog units of the layout.
constexpr SHORT kWidth = 280, kHeight = 220, kMargin = shell::kDialogMargin;
constexpr SHORT kLabelWidth = 50, kRowHeight = 12, kGap = 4;
constexpr char kUp[] = "..";

// An empty pattern list means no restriction: FileDialog::matches then accepts every file name.
struct Filter {
  std::string label;
  std::vector<std::string> patterns;
};

// Walks the NUL-separated pairs: for "Bitmaps\0*.bmp;*.dib\0\0" the label is 7 characters, so text
// moves on 8 to the patterns, and after those it stands on the second NUL and the loop ends. The
// list must carry that second NUL, since nothing else bounds the reading.
std::vector<Filter> parseFilters(LPCSTR text) {
  std::vector<Filter> out;
  if (!text) return out;
  while (*text) {
    Filter f;
    f.label = text;
    text += f.label.size() + 1;
    if (!*text) {  // a label without patterns ends the list
      out.push_back(std::move(f));
      break;
    }
    std::string patterns = text;
    text += patterns.size() + 1;
    size_t at = 0;
    // For "*.bmp;*.dib" (11 characters) the pieces start at 0 and 6; the last one ends at 11,
    // which moves at to 12 and ends the loop. Empty pieces, as after a trailing semicolon, are
    // dropped below.
    while (at <= patterns.size()) {
      size_t end = patterns.find(';', at);
      if (end == std::string::npos) end = patterns.size();
      std::string p = patterns.substr(at, end - at);
      // For a piece of blanks only, find_first_not_of gives npos and everything is erased; the
      // next line then computes npos + 1 = 0, which is harmless on the empty string.
      p.erase(0, p.find_first_not_of(' '));
      p.erase(p.find_last_not_of(' ') + 1);
      if (!p.empty()) f.patterns.push_back(p);
      at = end + 1;
    }
    out.push_back(std::move(f));
  }
  return out;
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // UTF-8 bytes are where char is signed.
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The extension of a name (after its last dot, not a leading one); empty
// without.
std::string extensionOf(const std::string &name) {
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// State of one running dialog. It lives on the stack of CommDlgFileDialog, and the window only
// holds a pointer to it. filter is a 0-based index into filters and may be used only when filters
// is not empty.
struct FileDialog {
  OPENFILENAMEA *ofn = nullptr;
  bool save = false;
  std::vector<Filter> filters;
  size_t filter = 0;
  std::string folder;
  std::string chosen;

  bool matches(const std::string &name) const {
    if (filters.empty() || filters[filter].patterns.empty()) return true;
    std::string n = lower(name);
    // "*.*" is compared literally as well, so that it also takes names without a dot, such as
    // "Makefile".
    for (const std::string &p : filters[filter].patterns)
      if (shell::wildcardMatch(lower(p).c_str(), n.c_str()) || p == "*.*") return true;
    return false;
  }

  // The extension a typed name without one gets; empty for none.
  std::string defaultExtension() const {
    // Without lpstrDefExt nothing is ever added, not even the extension of the chosen filter.
    if (!ofn->lpstrDefExt) return {};
    std::string given = ofn->lpstrDefExt;
    if (!filters.empty() && !filters[filter].patterns.empty()) {
      const std::string &p = filters[filter].patterns[0];
      // "*.bmp" gives "bmp". "*.*" gives "*" and "*.tar.gz" gives "tar.gz"; both fail the plain
      // test below, and the caller's extension is used instead.
      std::string ext = p.size() > 2 && p.compare(0, 2, "*.") == 0 ? p.substr(2) : std::string();
      bool plain = !ext.empty() && ext.find_first_of("*?.") == std::string::npos;
      // When the two differ only in case the caller's spelling wins: "*.BMP" with "bmp" given adds
      // "bmp".
      if (plain && lower(ext) != lower(given)) return ext;
    }
    return given;
  }
};

// Null until WM_INITDIALOG has set the property, and again after WM_DESTROY has removed it.
FileDialog *dialogOf(HWND dlg) { return static_cast<FileDialog *>(GetPropA(dlg, "file dialog")); }

void listFolder(HWND dlg, FileDialog *d, const std::string &folder) {
  // The type box handler passes d->folder itself as folder, so this can be a self-assignment,
  // which std::string allows.
  d->folder = folder;
  SetDlgItemTextA(dlg, FILEDLG_FOLDER, folder.c_str());
  HWND list = GetDlgItem(dlg, FILEDLG_LIST);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  if (folder != "/") SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kUp));
  shell::FolderEntries entries;
  shell::readFolder(folder, &entries);
  // The trailing slash is what marks a row as a folder for confirm and fileProc; a file name
  // cannot contain one. Folders skip the filter so that they stay reachable under every file type.
  for (const std::string &name : entries.folders)
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((name + "/").c_str()));
  for (const std::string &name : entries.files)
    if (d->matches(name))
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

std::string text(HWND wnd) {
  // The length is clamped at 0 because a negative value would turn into a huge size_t.
  std::string t(static_cast<size_t>(std::max(0, GetWindowTextLengthA(wnd))), '\0');
  // The size passed counts the terminating NUL, which lands on the string's own terminator.
  GetWindowTextA(wnd, t.data(), static_cast<INT>(t.size() + 1));
  return t;
}

bool warn(HWND dlg, const std::string &text) {
  MessageBoxA(dlg, text.c_str(), dialogOf(dlg)->save ? "Save As" : "Open", MB_OK | MB_ICONWARNING);
  return false;
}

// OK with the typed name: opens a folder, or checks and takes a file.
void confirm(HWND dlg, FileDialog *d) {
  HWND edit = GetDlgItem(dlg, FILEDLG_NAME);
  std::string typed = text(edit);
  if (typed.empty()) {  // Enter on a folder's row opens it
    HWND list = GetDlgItem(dlg, FILEDLG_LIST);
    LRESULT row = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (row >= 0) typed = shell::listRowText(list, row);
    // Only ".." or a folder row goes on from here; a file row or no selection does nothing. It
    // also ensures typed is not empty when its first character is read below.
    if (typed != kUp && (typed.empty() || typed.back() != '/')) return;
  }
  std::string path = typed[0] == '/' ? typed : shell::joinPath(d->folder, typed);
  if (shell::isFolder(path)) {
    // Resolves ".." and links, so going up from "/home/u" shows "/home" and not "/home/u/..".
    // realpath allocates the result, which must be freed; when it fails, the unresolved path is
    // listed.
    char *real = realpath(path.c_str(), nullptr);
    listFolder(dlg, d, real ? real : path);
    std::free(real);
    // Emptied so that the next OK does not apply the same folder name again, relative to the new
    // folder.
    SetWindowTextA(edit, "");
    return;
  }
  if (!path.empty() && path.back() == '/') {
    warn(dlg, typed + "\nPath does not exist.\nCheck the path and try again.");
    return;
  }
  std::string name = shell::lastName(path);
  std::string ext = d->defaultExtension();
  // Done before the checks below so that they test the final name: "photo" with "bmp" is looked
  // up, and asked about, as "photo.bmp".
  if (extensionOf(name).empty() && !ext.empty()) path += "." + ext;
  std::string parent = shell::parentOf(path);
  if (!shell::isFolder(parent)) {
    warn(dlg, parent + "\nPath does not exist.\nCheck the path and try again.");
    return;
  }
  bool there = shell::exists(path);
  if (!d->save && (d->ofn->Flags & OFN_FILEMUSTEXIST) && !there) {
    warn(dlg, shell::lastName(path) + "\nFile not found.\nCheck the file name and try again.");
    return;
  }
  if (d->save && there && (d->ofn->Flags & OFN_OVERWRITEPROMPT) &&
      !CommDlgAskReplace(dlg, path.c_str()))
    return;
  // Must be set before the dialog ends, as CommDlgFileDialog reads it once IDOK comes back. The
  // returns above leave the dialog open for another try.
  d->chosen = path;
  EndDialog(dlg, IDOK);
}

}  // namespace

BOOL CommDlgAskReplace(HWND owner, LPCSTR path) {
  const std::string name = shell::lastName(path ? path : "");
  // Any answer but Yes counts as no, so a message box that could not be shown never permits
  // replacing.
  return MessageBoxA(owner, (name + " already exists.\nDo you want to replace it?").c_str(),
                     "Save As", MB_YESNO | MB_ICONWARNING) == IDYES;
}

namespace {

INT_PTR fileProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  FileDialog *d = dialogOf(dlg);
  switch (msg) {
    case WM_INITDIALOG: {
      d = reinterpret_cast<FileDialog *>(lp);
      SetPropA(dlg, "file dialog", d);
      HWND types = GetDlgItem(dlg, FILEDLG_TYPES);
      for (const Filter &f : d->filters)
        SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.label.c_str()));
      SendMessageA(types, CB_SETCURSEL, d->filter, 0);
      std::string initial = d->ofn->lpstrFile ? d->ofn->lpstrFile : "";
      std::string start = d->ofn->lpstrInitialDir ? d->ofn->lpstrInitialDir : "";
      size_t slash = initial.find_last_of('/');
      // A folder part in the initial name overrides lpstrInitialDir: "/home/u/a.bmp" lists
      // "/home/u" and types "a.bmp". For "/a.bmp" the slash is at 0, where the substring would be
      // empty, hence the special case.
      if (slash != std::string::npos) {
        start = slash == 0 ? "/" : initial.substr(0, slash);
        initial = initial.substr(slash + 1);
      }
      // No folder given (or gone): the user's home, never the program's
      // working folder, which is nothing the user chose.
      const char *home = getenv("HOME");
      if ((start.empty() || !shell::isFolder(start)) && home && shell::isFolder(home)) start = home;
      if (start.empty() || !shell::isFolder(start)) start = '/';
      char *real = realpath(start.c_str(), nullptr);
      listFolder(dlg, d, real ? real : start);
      std::free(real);
      SetDlgItemTextA(dlg, FILEDLG_NAME, initial.c_str());
      SetFocus(GetDlgItem(dlg, FILEDLG_NAME));
      // FALSE tells the dialog manager that the focus has been set here; TRUE would let it move
      // the focus to its default control.
      return FALSE;
    }
    case WM_COMMAND: {
      // Controls can send notifications before WM_INITDIALOG has attached the state.
      if (!d) return FALSE;
      WORD id = LOWORD(wp), code = HIWORD(wp);
      if (id == FILEDLG_LIST && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        HWND list = GetDlgItem(dlg, FILEDLG_LIST);
        LRESULT row = SendMessageA(list, LB_GETCURSEL, 0, 0);
        if (row < 0) return TRUE;
        std::string t = shell::listRowText(list, row);
        bool folder = t == kUp || (!t.empty() && t.back() == '/');
        // Also runs on a double click, so confirm below finds the clicked file in the name box. A
        // folder row leaves the typed name alone.
        if (!folder) SetDlgItemTextA(dlg, FILEDLG_NAME, t.c_str());
        if (code == LBN_DBLCLK) {
          if (folder)
            listFolder(dlg, d,
                       t == kUp ? shell::parentOf(d->folder)
                                : shell::joinPath(d->folder, t.substr(0, t.size() - 1)));
          else
            confirm(dlg, d);
        }
        return TRUE;
      }
      if (id == FILEDLG_TYPES && code == CBN_SELCHANGE) {
        LRESULT sel = SendDlgItemMessageA(dlg, FILEDLG_TYPES, CB_GETCURSEL, 0, 0);
        // Without filters the box has no selection and the index stays 0. The folder is listed
        // again because the filter decides which files show.
        if (sel >= 0) d->filter = static_cast<size_t>(sel);
        listFolder(dlg, d, d->folder);
        return TRUE;
      }
      if (id == IDOK) {
        confirm(dlg, d);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY:
      RemovePropA(dlg, "file dialog");
      return FALSE;
  }
  return FALSE;
}

DIALOG_TEMPLATE fileTemplate(const OPENFILENAMEA &ofn, bool save) {
  std::string caption = ofn.lpstrTitle ? ofn.lpstrTitle : save ? "Save As" : "Open";
  DIALOG_TEMPLATE t = shell::dialogFrame(caption, kWidth, kHeight);
  const SHORT inner = kWidth - 2 * kMargin;
  SHORT y = kMargin;
  shell::addItem(t, "Static", "", FILEDLG_FOLDER, WS_VISIBLE | SS_NOPREFIX, kMargin, y, inner,
                 kRowHeight - 2);
  y += kRowHeight;
  // The rows are placed from the bottom up: buttons, types, then name. The list box gets the
  // height left between the folder line and the name row.
  const SHORT buttonsY = shell::buttonRowTop(kHeight);
  const SHORT typesY = buttonsY - kGap - kRowHeight;
  const SHORT nameY = typesY - kGap - kRowHeight;
  // The name box comes first in tab order: it has the focus.
  const SHORT fieldX = kMargin + kLabelWidth, fieldWidth = inner - kLabelWidth;
  shell::addItem(t, "Static", "File &name:", -1, WS_VISIBLE, kMargin, nameY + 2, kLabelWidth,
                 kRowHeight - 2);
  shell::addItem(t, "Edit", "", FILEDLG_NAME, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
                 fieldX, nameY, fieldWidth, kRowHeight);
  shell::addItem(t, "Static", "Files of &type:", -1, WS_VISIBLE, kMargin, typesY + 2, kLabelWidth,
                 kRowHeight - 2);
  // The height of a drop-down combo box includes its opened list: 8 rows of 12 units, though only
  // one row shows when closed.
  shell::addItem(t, "ComboBox", "", FILEDLG_TYPES,
                 WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, fieldX, typesY,
                 fieldWidth, kRowHeight * 8);
  shell::addItem(
      t, "ListBox", "", FILEDLG_LIST,
      WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, kMargin,
      y, inner, static_cast<SHORT>(nameY - kGap - y));
  shell::addOkCancel(t, save ? "&Save" : "&Open");
  return t;
}

BOOL fillCaller(LPOPENFILENAMEA ofn, BOOL save) {
  std::string path;
  if (!CommDlgFileDialog(ofn, save, &path)) return FALSE;
  // By now nFilterIndex has already been updated, even if the path does not fit.
  if (!shell::copyWhole(path, ofn->lpstrFile, ofn->nMaxFile)) {
    t_lastError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  // For "/home/u/a.bmp" (13 characters) the name starts at 8 and the extension at 13 - 3 = 10.
  // Both offsets are capped at 0xFFFF because a WORD would wrap on a longer path.
  size_t nameAt = path.find_last_of('/') + 1;
  std::string ext = extensionOf(path.substr(nameAt));
  ofn->nFileOffset = static_cast<WORD>(std::min<size_t>(nameAt, 0xFFFF));
  ofn->nFileExtension =
      ext.empty() ? 0 : static_cast<WORD>(std::min<size_t>(path.size() - ext.size(), 0xFFFF));
  // A title that does not fit is no failure: the result is ignored and the call still succeeds.
  if (ofn->lpstrFileTitle)
    shell::copyWhole(path.substr(nameAt), ofn->lpstrFileTitle, ofn->nMaxFileTitle);
  return TRUE;
}

}  // namespace

BOOL CommDlgFileDialog(LPOPENFILENAMEA ofn, BOOL save, std::string *path) {
  t_lastError = 0;
  if (!ofn || !path) {
    t_lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  // Only a smaller structure is refused, since fields past its end would be read; a larger one is
  // accepted.
  if (ofn->lStructSize < sizeof(OPENFILENAMEA)) {
    t_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  FileDialog d;
  d.ofn = ofn;
  d.save = save;
  d.filters = parseFilters(ofn->lpstrFilter);
  // With three filters, index 2 selects filters[1]; 0 or 4 keeps the first.
  if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= d.filters.size())
    d.filter = ofn->nFilterIndex - 1;
  InitCommonControls();
  DIALOG_TEMPLATE t = fileTemplate(*ofn, save);
  // The call is modal, so d and t outlive the window that uses them. The pointer to d reaches
  // fileProc as the lParam of WM_INITDIALOG.
  INT_PTR answer =
      DialogBoxIndirectParamA(nullptr, &t, ofn->hwndOwner, fileProc, reinterpret_cast<LPARAM>(&d));
  if (answer == -1) {
    t_lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  if (answer != IDOK) return FALSE;
  // Written only after OK, so a cancel leaves the caller's index as it was, even if the type box
  // was changed.
  if (!d.filters.empty()) ofn->nFilterIndex = static_cast<DWORD>(d.filter + 1);
  *path = d.chosen;
  return TRUE;
}

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return fillCaller(ofn, FALSE); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return fillCaller(ofn, TRUE); }
DWORD CommDlgExtendedError(void) { return t_lastError; }
