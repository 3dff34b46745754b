// Modules: LoadLibrary/GetProcAddress/FreeLibrary over dlopen, with a table of
// built-in modules so that the Windows library names the program loads
// ("kernel32.dll", and others as they register) resolve to our own code.
#pragma once

#include "platform/win/types.h"

typedef struct KERNEL_EXPORT {
  LPCSTR name;
  FARPROC proc;
} KERNEL_EXPORT;

// An export table entry's procedure; the cast through void(*)(void) is the
// warning-free way between unrelated function types.
#define KERNEL_PROC(f) reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(&(f)))

// Registers (or replaces) a built-in module. name is the Windows file name
// ("kernel32.dll"); names are compared without regard to case, with any
// folder part and a missing ".dll" ignored. The table must outlive the
// process's use of the module. FALSE on a bad argument or out of memory.
BOOL KernelRegisterModule(LPCSTR name, const KERNEL_EXPORT *exports, UINT count);
// Withdraws a built-in module: later loads fail, and handles given out
// before stop resolving names. FALSE when no such module is registered.
BOOL KernelUnregisterModule(LPCSTR name);

// A built-in module by name, else the shared object at that path (dlopen).
// Null with ERROR_MOD_NOT_FOUND when neither exists; a resource bundle that
// cannot be read gives ERROR_ACCESS_DENIED, a damaged one ERROR_BAD_EXE_FORMAT.
HMODULE LoadLibraryA(LPCSTR fileName);
#define LoadLibrary LoadLibraryA
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// Null name: the program itself. Otherwise a module already loaded.
HMODULE GetModuleHandleA(LPCSTR moduleName);
#define GetModuleHandle GetModuleHandleA
// Full path of the module's file; for the program and built-in modules the
// program's own path. Cut to size - 1 characters and terminated when it does
// not fit (result size, ERROR_INSUFFICIENT_BUFFER); else its length.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
#define GetModuleFileName GetModuleFileNameA
// Whether the handle names a loaded module (the program, a built-in module,
// a resource library or a shared object).
BOOL KernelIsModule(HMODULE module);
// Stand-in for where the program was started from (tests); null restores it.
void KernelSetModuleFileName(LPCSTR path);
