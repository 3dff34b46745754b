// The shell's Internet-shortcut object: an address set (with its protocol
// guessed when it has none) and opened with the desktop's program for it,
// as ShellExecute opens it. Made by CoCreateInstance in process.
#pragma once

#include "platform/win/com/objbase.h"

extern const CLSID CLSID_InternetShortcut;
extern const IID IID_IUniformResourceLocatorA;
#define IID_IUniformResourceLocator IID_IUniformResourceLocatorA

#define IURL_SETURL_FL_GUESS_PROTOCOL 0x0001u
#define IURL_SETURL_FL_USE_DEFAULT_PROTOCOL 0x0002u
#define IURL_INVOKECOMMAND_FL_ALLOW_UI 0x0001u
#define IURL_INVOKECOMMAND_FL_USE_DEFAULT_VERB 0x0002u

#define URL_E_INVALID_SYNTAX ((HRESULT)0x80041001u)
#define URL_E_UNREGISTERED_PROTOCOL ((HRESULT)0x80041002u)

typedef struct urlinvokecommandinfoA {
  DWORD dwcbSize;
  DWORD dwFlags;
  HWND hwndParent;
  LPCSTR pcszVerb;
} URLINVOKECOMMANDINFOA, *PURLINVOKECOMMANDINFOA;
typedef URLINVOKECOMMANDINFOA URLINVOKECOMMANDINFO;

struct IUniformResourceLocatorA : IUnknown {
  // An address without a protocol takes "http://" with either flag (and
  // "ftp://" for a host starting "ftp." when guessing); without a flag it
  // is URL_E_INVALID_SYNTAX.
  STDMETHOD(SetURL)(LPCSTR url, DWORD flags) = 0;
  // A copy from CoTaskMemAlloc (null without an address); S_FALSE then.
  STDMETHOD(GetURL)(LPSTR *url) = 0;
  // Verb "open" (or the default verb): ShellExecute's verdict, S_OK when
  // the program started, URL_E_UNREGISTERED_PROTOCOL when none opens it.
  STDMETHOD(InvokeCommand)(PURLINVOKECOMMANDINFOA info) = 0;

 protected:
  ~IUniformResourceLocatorA() = default;
};
typedef IUniformResourceLocatorA IUniformResourceLocator;
