// The common dialogs, drawn by the layer as modal dialogs over their owner.
#pragma once

#include <string>
#include <vector>

#include "platform/win/gdi/wingdi.h"
#include "platform/win/types.h"

// --- file dialogs ------------------------------------------------------------------
// Paths are UTF-8 of any length. The open and save dialogs list one folder
// ("..", its sub-folders as "name/", then the files the chosen filter
// matches, hidden names left out); a click on a file takes its name, a
// double click opens a folder or confirms a file. The typed name is taken
// relative to the listed folder; a name that is a folder opens it.

typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  // Pairs of texts, each ended by a NUL, the list by a second NUL: what the
  // type box shows, then patterns ("*.bmp;*.dib", compared without regard
  // to case).
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;  // not kept
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based, in and out; 0 or past the end: the first
  // In: the initial name (a folder part opens that folder); out: the whole
  // chosen path. nMaxFile bytes: a path that does not fit fails the dialog
  // with FNERR_BUFFERTOOSMALL, never cut.
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;  // out (optional): the chosen name without its folder
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;  // used when lpstrFile names no folder
  LPCSTR lpstrTitle;       // the caption; "Open" or "Save As" without
  DWORD Flags;
  WORD nFileOffset;     // out: where the name starts in lpstrFile
  WORD nFileExtension;  // out: where its extension starts (after the dot), 0 without
  // Added (after a dot) to a typed name that has no extension of its own:
  // the chosen filter's own extension when its first pattern is "*.ext",
  // else this one.
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;  // not called
  LPCSTR lpTemplateName;   // not used
} OPENFILENAMEA, *LPOPENFILENAMEA;
typedef OPENFILENAMEA OPENFILENAME;
typedef LPOPENFILENAMEA LPOPENFILENAME;

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u  // save: asks before replacing a file
#define OFN_HIDEREADONLY 0x00000004u     // there is no read-only box anyway
#define OFN_NOCHANGEDIR 0x00000008u      // the working folder never changes anyway
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u  // open: a missing file is refused with a box
#define OFN_EXPLORER 0x00080000u
#define OFN_LONGNAMES 0x00200000u

// TRUE with the choice; FALSE when cancelled (CommDlgExtendedError 0) or on
// failure (its code).
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA

#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define FNERR_BUFFERTOOSMALL 0x3003u
// The failure of the thread's last common dialog; 0 after a success or a
// cancel.
DWORD CommDlgExtendedError(void);

// The layer's own: the dialog with the whole chosen path, whatever
// nMaxFile (lpstrFile is read for the initial name only and not written,
// nor lpstrFileTitle). nFilterIndex is set as by GetOpenFileNameA.
BOOL CommDlgFileDialog(LPOPENFILENAMEA ofn, BOOL save, std::string *path);
// The layer's own: the save dialog's question before a file is replaced,
// naming it; TRUE when the user says replace. For a name the caller changes
// after the dialog (an extension added) as the dialog asks for its own.
BOOL CommDlgAskReplace(HWND owner, LPCSTR path);

// The layer's own: the file dialog's controls, for tests and scripts.
#define FILEDLG_FOLDER 0x3751  // static: the folder listed
#define FILEDLG_LIST 0x3752    // list box: "..", folders, files
#define FILEDLG_NAME 0x3753    // edit: the typed name
#define FILEDLG_TYPES 0x3754   // combo box: the filters
// --- end of file dialogs --------------------------------------------------------

// --- print dialog ------------------------------------------------------------------
// The destinations are the file destination (PRINTER_FILE_NAME, which sets
// PD_PRINTTOFILE) and the print system's queues, as `lpstat -e` lists them
// when the print system is installed. The dialog chooses the destination,
// the paper, the orientation and colour or grey; the resolution and copies
// come from the device mode handed in (else the printer's defaults).

typedef UINT_PTR (*LPPRINTHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR (*LPSETUPHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagPDA {
  DWORD lStructSize;
  HWND hwndOwner;
  // In and out: global blocks of a DEVMODEA and a DEVNAMES. Blocks handed
  // in are freed and replaced; the caller frees what comes out.
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;  // out with PD_RETURNDC: the chosen printer's device context
  DWORD Flags;
  WORD nFromPage;  // out: nMinPage..nMaxPage (every page is printed)
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;  // out: the device mode's copies
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPRINTHOOKPROC lpfnPrintHook;  // not called
  LPSETUPHOOKPROC lpfnSetupHook;  // not called
  LPCSTR lpPrintTemplateName;     // not used
  LPCSTR lpSetupTemplateName;     // not used
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
} PRINTDLGA, *LPPRINTDLGA;
typedef PRINTDLGA PRINTDLG;
typedef LPPRINTDLGA LPPRINTDLG;

// Offsets (in characters from the block's start) of the driver, device and
// output names that follow.
typedef struct tagDEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
} DEVNAMES, *LPDEVNAMES;
#define DN_DEFAULTPRN 0x0001u

#define PD_ALLPAGES 0x00000000u
#define PD_SELECTION 0x00000001u
#define PD_PAGENUMS 0x00000002u
#define PD_NOSELECTION 0x00000004u
#define PD_NOPAGENUMS 0x00000008u
#define PD_COLLATE 0x00000010u
#define PD_PRINTTOFILE 0x00000020u
#define PD_PRINTSETUP 0x00000040u
#define PD_NOWARNING 0x00000080u
#define PD_RETURNDC 0x00000100u
#define PD_RETURNIC 0x00000200u
#define PD_RETURNDEFAULT 0x00000400u
#define PD_USEDEVMODECOPIES 0x00040000u
#define PD_DISABLEPRINTTOFILE 0x00080000u
#define PD_HIDEPRINTTOFILE 0x00100000u

// TRUE with the choice; FALSE when cancelled or on failure. PD_RETURNDEFAULT
// answers the default destination (the print system's default queue, else
// the file destination) without showing anything; it needs both handles
// null.
BOOL PrintDlgA(LPPRINTDLGA pd);
#define PrintDlg PrintDlgA

// The layer's own: the print system's queues in its order, names that are
// not plain queue names left out; empty without the print system.
std::vector<std::string> PrinterQueues(void);

// The layer's own: the print dialog's controls, for tests and scripts.
#define PRINTDLG_DESTINATION 0x3781  // combo box: File, then the queues
#define PRINTDLG_PAPER 0x3782        // combo box: A4, A3, Letter, Legal
#define PRINTDLG_PORTRAIT 0x3783     // radio buttons
#define PRINTDLG_LANDSCAPE 0x3784
#define PRINTDLG_COLOR 0x3785
#define PRINTDLG_GREY 0x3786
