// The desktop shell: opening documents and addresses with the desktop's
// programs (xdg-open, started from an argument vector, never a shell) and
// deleting files. Paths are native; in the names handed to SHFileOperation
// a backslash also separates folders, as Windows callers form them.
#pragma once

#include "platform/win/types.h"

// ShellExecute results of 32 or less are errors.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31
// Above 32: what a successful open answers.
#define SE_OPEN_STARTED 42

// Opens a document or an address with the desktop's program for it (verb
// "open" or none). The file is taken relative to `directory`, in which the
// program starts; parameters are not passed (documents take none). Answers
// above 32 on success; SE_ERR_FNF for a missing file, SE_ERR_PNF for a
// missing folder, SE_ERR_NOASSOC for another verb or no program for it, and
// SE_ERR_ACCESSDENIED for a file that would run rather than open (an
// executable, a desktop launcher). The launcher's verdict is awaited
// briefly; one still running then counts as started.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show);
#define ShellExecute ShellExecuteA

// The layer's own: the launcher ShellExecute runs (found on $PATH), and how
// long its verdict is awaited.
#define SHELL_OPENER "xdg-open"
#define SHELL_OPENER_WAIT_MS 3000

#define FO_MOVE 0x0001u
#define FO_COPY 0x0002u
#define FO_DELETE 0x0003u
#define FO_RENAME 0x0004u
#define FOF_MULTIDESTFILES 0x0001u
#define FOF_SILENT 0x0004u
#define FOF_RENAMEONCOLLISION 0x0008u
#define FOF_NOCONFIRMATION 0x0010u
#define FOF_ALLOWUNDO 0x0040u
#define FOF_FILESONLY 0x0080u
#define FOF_NOCONFIRMMKDIR 0x0200u
#define FOF_NOERRORUI 0x0400u
typedef WORD FILEOP_FLAGS;

typedef struct _SHFILEOPSTRUCTA {
  HWND hwnd;
  UINT wFunc;
  LPCSTR pFrom;  // names, each ended by a zero, the list by a second zero
  LPCSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCSTR lpszProgressTitle;
} SHFILEOPSTRUCTA, *LPSHFILEOPSTRUCTA;
typedef SHFILEOPSTRUCTA SHFILEOPSTRUCT;

// FO_DELETE only: removes each named regular file or link (a link itself,
// never what it points to), never a folder. A name's last part may hold
// the wildcards '*' and '?' ("*.*" matches names without a dot too); a
// wildcard elsewhere is refused. Answers 0 when every name was handled (a
// pattern matching nothing included), else the error of the first failure
// (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_NAME ...);
// ERROR_NOT_SUPPORTED for the other operations. No dialog is ever shown.
INT SHFileOperationA(LPSHFILEOPSTRUCTA operation);
#define SHFileOperation SHFileOperationA
