// The common dialogs, drawn by the layer as modal dialogs over their owner.
#pragma once

#include <string>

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

// The layer's own: the file dialog's controls, for tests and scripts.
#define FILEDLG_FOLDER 0x3751  // static: the folder listed
#define FILEDLG_LIST 0x3752    // list box: "..", folders, files
#define FILEDLG_NAME 0x3753    // edit: the typed name
#define FILEDLG_TYPES 0x3754   // combo box: the filters
// --- end of file dialogs --------------------------------------------------------
