// The print dialog and the print system's queues.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/controls/commctrl.h"
#include "platform/win/controls/dlgctl.h"
#include "platform/win/kernel/globalmem.h"
#include "platform/win/kernel/restemplate.h"
#include "platform/win/shell/commdlg.h"
#include "platform/win/shell/shelldlg.h"
#include "platform/win/user/dialog.h"
#include "platform/win/user/winuser.h"

extern char **environ;

namespace {

constexpr size_t kMaxListing = 64 * 1024;  // more than any real list of queues
// The queue's name follows this text directly in the output of "lpstat -d".
constexpr char kDefaultPrefix[] = "system default destination: ";

struct PaperChoice {
  SHORT code;
  const char *label;
};
// The order is that of the paper combo box's rows, and printProc uses a row number as an index
// here. The first entry is also the row shown when the mode's size is not listed.
constexpr PaperChoice kPapers[] = {
    {DMPAPER_A4, "A4"}, {DMPAPER_A3, "A3"}, {DMPAPER_LETTER, "Letter"}, {DMPAPER_LEGAL, "Legal"}};

// The standard output of a print-system tool, run without a shell; empty
// when it is missing or fails.
std::string capture(std::vector<std::string> args) {
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the tool; the copy dup2 makes as its
  // standard output does not inherit that flag and stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  // The pointers lead into args, which is taken by value so that the strings are writable and
  // outlive the spawn.
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must give up its write end, or the read loop would never see the end of the output.
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // Output beyond the limit is still read but dropped, since a tool facing a full pipe would
      // block and never exit. The size is checked before appending, so the result can pass the
      // limit by less than one buffer.
      if (out.size() < kMaxListing) out.append(buf, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (rc != 0) return {};
  int status = 0;
  // Waiting reaps the child even if its output is not used; only an interrupted wait is repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Output from a tool that failed or was killed is discarded, even if some had arrived.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

// A queue with the same name as the print-to-file entry is refused, because PrintDlgA tells the
// two apart by name alone. The mode filled in here is thrown away; only the verdict counts.
bool usableQueue(const std::string &name) {
  DEVMODEA d{};
  return name != PRINTER_FILE_NAME && PrinterDefaultDevMode(name.c_str(), &d);
}

std::string defaultDestination() {
  const std::string out = capture({"lpstat", "-d"});
  const size_t at = out.find(kDefaultPrefix);
  if (at != std::string::npos) {
    std::string name = out.substr(at + sizeof kDefaultPrefix - 1);
    // Cuts at the end of the line; without a newline, find gives npos and the whole rest is kept.
    name = name.substr(0, name.find('\n'));
    if (usableQueue(name)) return name;
  }
  return PRINTER_FILE_NAME;
}

// Passed between PrintDlgA, which fills it, and printProc, which shows it and writes it back on
// OK. `destination` must stay a valid index, and the order of `destinations` is that of the combo
// box's rows.
struct Choice {
  std::vector<std::string> destinations;  // File first
  size_t destination = 0;
  DEVMODEA mode{};
};

// The dialog's layout in dialog units: labels on the left, the choices in
// a column beside them, the second radio button of a pair further right.
constexpr short kDialogWidth = 220, kDialogHeight = 100;
constexpr short kLabelX = 7, kLabelWidth = 50, kLabelHeight = 8, kLabelDrop = 2;
constexpr short kFieldX = 60, kFieldWidth = 153;
constexpr short kDestinationY = 7, kDestinationListHeight = 80;
constexpr short kPaperY = 25, kPaperListHeight = 60;
constexpr short kOrientationY = 44, kColourY = 58;
constexpr short kRadioHeight = 10, kFirstRadioWidth = 70, kSecondRadioX = 135,
                kSecondRadioWidth = 75;

DIALOG_TEMPLATE printTemplate() {
  DIALOG_TEMPLATE t = shell::dialogFrame("Print", kDialogWidth, kDialogHeight);
  const DWORD combo = WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  const DWORD radio = WS_VISIBLE | BS_AUTORADIOBUTTON;
  // WS_GROUP on the first button of a pair starts a new group, so choosing a colour mode does not
  // clear the orientation.
  const DWORD firstRadio = radio | WS_GROUP | WS_TABSTOP;
  auto labelled = [&](const char *label, INT id, short y, short listHeight) {
    // The label sits 2 units lower than its field to line up with the text in it: the paper label
    // is at 27, its combo box at 25.
    shell::addItem(t, "STATIC", label, -1, WS_VISIBLE, kLabelX, y + kLabelDrop, kLabelWidth,
                   kLabelHeight);
    // The height given for a combo box covers its dropped-down list, not just the closed field.
    shell::addItem(t, "COMBOBOX", "", id, combo, kFieldX, y, kFieldWidth, listHeight);
  };
  auto radioPair = [&](const char *first, INT firstId, const char *second, INT secondId, short y) {
    shell::addItem(t, "BUTTON", first, firstId, firstRadio, kFieldX, y, kFirstRadioWidth,
                   kRadioHeight);
    shell::addItem(t, "BUTTON", second, secondId, radio, kSecondRadioX, y, kSecondRadioWidth,
                   kRadioHeight);
  };
  labelled("&Printer:", PRINTDLG_DESTINATION, kDestinationY, kDestinationListHeight);
  labelled("P&aper:", PRINTDLG_PAPER, kPaperY, kPaperListHeight);
  radioPair("P&ortrait", PRINTDLG_PORTRAIT, "&Landscape", PRINTDLG_LANDSCAPE, kOrientationY);
  radioPair("&Colour", PRINTDLG_COLOR, "&Grey", PRINTDLG_GREY, kColourY);
  shell::addOkCancel(t, "OK");
  return t;
}

INT_PTR CALLBACK printProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG stores the pointer; WM_COMMAND checks for that, as messages can
  // arrive earlier.
  auto *c = reinterpret_cast<Choice *>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      c = reinterpret_cast<Choice *>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      for (const std::string &d : c->destinations)
        SendDlgItemMessageA(dlg, PRINTDLG_DESTINATION, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(d.c_str()));
      SendDlgItemMessageA(dlg, PRINTDLG_DESTINATION, CB_SETCURSEL, c->destination, 0);
      int paper = 0;
      for (size_t i = 0; i < std::size(kPapers); ++i) {
        SendDlgItemMessageA(dlg, PRINTDLG_PAPER, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(kPapers[i].label));
        if (kPapers[i].code == c->mode.dmPaperSize) paper = static_cast<int>(i);
      }
      SendDlgItemMessageA(dlg, PRINTDLG_PAPER, CB_SETCURSEL, static_cast<WPARAM>(paper), 0);
      CheckRadioButton(
          dlg, PRINTDLG_PORTRAIT, PRINTDLG_LANDSCAPE,
          c->mode.dmOrientation == DMORIENT_LANDSCAPE ? PRINTDLG_LANDSCAPE : PRINTDLG_PORTRAIT);
      // Anything other than monochrome shows as colour, just as anything other than landscape
      // shows as portrait above.
      CheckRadioButton(dlg, PRINTDLG_COLOR, PRINTDLG_GREY,
                       c->mode.dmColor == DMCOLOR_MONOCHROME ? PRINTDLG_GREY : PRINTDLG_COLOR);
      return TRUE;
    }
    case WM_COMMAND:
      if (!c) return FALSE;
      if (LOWORD(wp) == IDOK) {
        // The choice is read back only on OK, so Cancel leaves it unchanged. A combo box without a
        // selection returns a negative row, and the earlier value stays.
        const LRESULT d = SendDlgItemMessageA(dlg, PRINTDLG_DESTINATION, CB_GETCURSEL, 0, 0);
        if (d >= 0 && static_cast<size_t>(d) < c->destinations.size())
          c->destination = static_cast<size_t>(d);
        const LRESULT p = SendDlgItemMessageA(dlg, PRINTDLG_PAPER, CB_GETCURSEL, 0, 0);
        if (p >= 0 && static_cast<size_t>(p) < std::size(kPapers))
          c->mode.dmPaperSize = kPapers[p].code;
        c->mode.dmOrientation = IsDlgButtonChecked(dlg, PRINTDLG_LANDSCAPE) == BST_CHECKED
                                    ? DMORIENT_LANDSCAPE
                                    : DMORIENT_PORTRAIT;
        c->mode.dmColor = IsDlgButtonChecked(dlg, PRINTDLG_GREY) == BST_CHECKED ? DMCOLOR_MONOCHROME
                                                                                : DMCOLOR_COLOR;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// A DEVNAMES block: no driver, the device, no output.
HGLOBAL devNamesFor(const std::string &device, bool isDefault) {
  const size_t header = sizeof(DEVNAMES);
  // With the 8-byte header, "Lab" puts the empty driver name at 8, the device at 9 and the empty
  // output name at 13, 14 bytes in all. GHND zeroes the block, which supplies the two empty
  // strings.
  HGLOBAL h = GlobalAlloc(GHND, header + 1 + device.size() + 1 + 1);
  if (!h) return nullptr;
  auto *dn = static_cast<LPDEVNAMES>(GlobalLock(h));
  char *text = reinterpret_cast<char *>(dn);
  dn->wDriverOffset = static_cast<WORD>(header);
  dn->wDeviceOffset = static_cast<WORD>(header + 1);
  dn->wOutputOffset = static_cast<WORD>(header + 1 + device.size() + 1);
  dn->wDefault = isDefault ? DN_DEFAULTPRN : 0;
  std::memcpy(text + dn->wDeviceOffset, device.c_str(), device.size() + 1);
  GlobalUnlock(h);
  return h;
}

// The caller owns the handle; PrintDlgA either hands it on in pd or frees it.
HGLOBAL devModeFor(const DEVMODEA &mode) {
  HGLOBAL h = GlobalAlloc(GHND, sizeof(DEVMODEA));
  if (!h) return nullptr;
  std::memcpy(GlobalLock(h), &mode, sizeof mode);
  GlobalUnlock(h);
  return h;
}

// The device named by a DEVNAMES block, checked against the block's size.
std::string deviceIn(HGLOBAL names) {
  const SIZE_T size = GlobalSize(names);
  // A block no larger than the header has no room for a name. This also covers a size of 0, which
  // GlobalSize gives on failure.
  if (size <= sizeof(DEVNAMES)) return {};
  const auto *dn = static_cast<const DEVNAMES *>(GlobalLock(names));
  std::string device;
  if (dn->wDeviceOffset < size) {
    const char *text = reinterpret_cast<const char *>(dn) + dn->wDeviceOffset;
    // The search for the terminator stops at the end of the block, so an unterminated name is cut
    // there. The text is copied before the block is unlocked.
    device.assign(text, strnlen(text, size - dn->wDeviceOffset));
  }
  GlobalUnlock(names);
  return device;
}

}  // namespace

std::vector<std::string> PrinterQueues(void) {
  std::vector<std::string> queues;
  // One queue is expected per line, and the last line may lack its newline. If lpstat is missing
  // or fails, the text is empty and so is the result.
  const std::string out = capture({"lpstat", "-e"});
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string name = out.substr(at, end - at);
    if (usableQueue(name)) queues.push_back(name);
    at = end + 1;
  }
  return queues;
}

BOOL PrintDlgA(LPPRINTDLGA pd) {
  if (!pd || pd->lStructSize < sizeof(PRINTDLGA)) return FALSE;
  Choice c;
  c.destinations.push_back(PRINTER_FILE_NAME);
  // Needed even when the caller names a device, because the returned DEVNAMES block records
  // whether the chosen one is the default.
  const std::string byDefault = defaultDestination();
  if (pd->Flags & PD_RETURNDEFAULT) {
    // A request for the defaults must come with both handles null; the dialog is not shown for it.
    if (pd->hDevMode || pd->hDevNames) return FALSE;
    PrinterDefaultDevMode(byDefault.c_str(), &c.mode);
    // `destination` is still 0, so the single entry becomes the chosen one.
    c.destinations = {byDefault};
  } else {
    for (std::string &q : PrinterQueues()) c.destinations.push_back(std::move(q));
    std::string wanted = pd->hDevNames ? deviceIn(pd->hDevNames) : byDefault;
    // A wanted device that is no longer among the queues leaves index 0, printing to a file.
    for (size_t i = 0; i < c.destinations.size(); ++i)
      if (c.destinations[i] == wanted) c.destination = i;
    PrinterDefaultDevMode(c.destinations[c.destination].c_str(), &c.mode);
    // The device's own defaults are the base, and the caller's mode is laid over them field by
    // field. A block smaller than the structure is ignored, since the copy would read past it.
    if (pd->hDevMode && GlobalSize(pd->hDevMode) >= sizeof(DEVMODEA)) {
      DEVMODEA given;
      std::memcpy(&given, GlobalLock(pd->hDevMode), sizeof given);
      GlobalUnlock(pd->hDevMode);
      // Only what is set and offered is taken over.
      if (given.dmFields & DM_PAPERSIZE) {
        // A size missing from kPapers could not be shown in the dialog, so the device's default
        // stays.
        for (const PaperChoice &p : kPapers)
          if (p.code == given.dmPaperSize) c.mode.dmPaperSize = given.dmPaperSize;
      }
      if ((given.dmFields & DM_ORIENTATION) && given.dmOrientation == DMORIENT_LANDSCAPE)
        c.mode.dmOrientation = DMORIENT_LANDSCAPE;
      if ((given.dmFields & DM_COLOR) && given.dmColor == DMCOLOR_MONOCHROME)
        c.mode.dmColor = DMCOLOR_MONOCHROME;
      if ((given.dmFields & DM_PRINTQUALITY) && PrinterOffersResolution(given.dmPrintQuality)) {
        // One value serves both directions: 600 here sets 600 across and down.
        c.mode.dmPrintQuality = given.dmPrintQuality;
        c.mode.dmYResolution = given.dmPrintQuality;
      }
      if ((given.dmFields & DM_COPIES) && given.dmCopies >= 1) c.mode.dmCopies = given.dmCopies;
    }
    InitCommonControls();
    DIALOG_TEMPLATE t = printTemplate();
    const INT_PTR answer = DialogBoxIndirectParamA(nullptr, &t, pd->hwndOwner, printProc,
                                                   reinterpret_cast<LPARAM>(&c));
    // Cancel and a dialog that could not open both leave the caller's structure untouched.
    if (answer != IDOK) return FALSE;
  }
  const std::string &device = c.destinations[c.destination];
  // The device mode carries the chosen device's name.
  std::memset(c.mode.dmDeviceName, 0, sizeof c.mode.dmDeviceName);
  // Stopping one byte short of the zeroed field keeps its terminator. A longer name is cut here,
  // while the DEVNAMES block holds it whole.
  std::strncpy(reinterpret_cast<char *>(c.mode.dmDeviceName), device.c_str(),
               sizeof c.mode.dmDeviceName - 1);
  HGLOBAL mode = devModeFor(c.mode);
  HGLOBAL names = devNamesFor(device, device == byDefault);
  // Both new blocks must exist before the old ones are freed, so running out of memory leaves the
  // caller's handles valid.
  if (!mode || !names) {
    if (mode) GlobalFree(mode);
    if (names) GlobalFree(names);
    return FALSE;
  }
  // The caller's old handles die here; any copy of them kept elsewhere must not be used
  // afterwards.
  if (pd->hDevMode) GlobalFree(pd->hDevMode);
  if (pd->hDevNames) GlobalFree(pd->hDevNames);
  pd->hDevMode = mode;
  pd->hDevNames = names;
  // The dialog offers no page range or selection, so those flags are cleared and the range becomes
  // the full minimum to maximum.
  pd->Flags &= ~(PD_PRINTTOFILE | PD_SELECTION | PD_PAGENUMS);
  if (device == PRINTER_FILE_NAME) pd->Flags |= PD_PRINTTOFILE;
  pd->nFromPage = pd->nMinPage;
  pd->nToPage = pd->nMaxPage;
  pd->nCopies = static_cast<WORD>(c.mode.dmCopies);
  pd->hDC = nullptr;
  if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
    pd->hDC = CreateDCA(nullptr, device.c_str(), nullptr, &c.mode);
    // pd already holds the new handles at this point, so the caller has them to free even though
    // the call returns FALSE.
    if (!pd->hDC) return FALSE;
  }
  return TRUE;
}
