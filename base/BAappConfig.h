// "AppConfig.ini": installation-wide options read through a fixed table of
// (section, key) entries addressed by index. Each entry (and sub-index) is
// read from the file at most once per process and cached, defaults included.
// Numbers beyond the 32-bit range read as the nearest limit.
//
// Out of memory: the getters have no status to answer; like the settings
// store's operations without one, they end the program when even their
// small allocations fail.
#pragma once

#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxstr.h"

class CAppConfig {
 public:
  enum { EntryCount = 47 };

  CAppConfig();
  CAppConfig(const CAppConfig &) = delete;
  CAppConfig &operator=(const CAppConfig &) = delete;

  int GetInt(int index, int defaultValue) noexcept { return GetIndexedInt(index, 0, defaultValue); }
  void GetString(CString &value, int index, const char *defaultValue) noexcept {
    GetIndexedString(value, index, 0, defaultValue);
  }
  // Numbered keys: the key, "." and the sub-index n (n <= 0: none).
  int GetIndexedInt(int index, int n, int defaultValue) noexcept;
  void GetIndexedString(CString &value, int index, int n, const char *defaultValue) noexcept;
  // Path of "AppConfig.ini", or null when there is none (searched again on
  // the next call).
  const char *GetFilePath() noexcept;

  // "SECTION.Key[.n]"
  CString MakeCacheKey(int index, int n) const;
  // "Key[.n]"
  CString MakeKeyName(int index, int n) const;

  CMapStringToPtr intCache;
  CMapStringToString textCache;
  CString path;
};

// The single reader, created on first use and destroyed at exit.
CAppConfig *GetAppConfig();
