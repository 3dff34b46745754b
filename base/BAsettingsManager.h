// The settings manager: owns the two XML keys and hands out the registry
// roots over them (user: HKEY_CURRENT_USER over "HKEY_CURRENT_USER.reg.xml";
// machine: HKEY_LOCAL_MACHINE over "HKEY_LOCAL_MACHINE.reg.xml").
#pragma once

#include "base/BAsettingsKey.h"

class CXmlSettingsKey;

class CSettingsManager {
 public:
  CSettingsManager();
  ~CSettingsManager();
  CSettingsManager(const CSettingsManager &) = delete;
  CSettingsManager &operator=(const CSettingsManager &) = delete;

  // Read-only: registry writes, deletes and dialog imports report success
  // and change nothing (a program running from a CD).
  void SetReadOnly(BOOL flag) { readOnly = flag; }
  BOOL IsReadOnly() const { return readOnly; }

  // Never null: out of memory ends the program (see BAsettingsKey.h).
  CSettingsKey *GetUserXmlKey() noexcept;
  CSettingsKey *GetMachineXmlKey() noexcept;

  void OpenUserRoot(CSettingsKeyPtr &key) noexcept;
  void OpenConnectionUserRoot(CSettingsKeyPtr &key) noexcept;
  void OpenLocalUserRoot(CSettingsKeyPtr &key) noexcept;
  void OpenMachineRoot(CSettingsKeyPtr &key) noexcept;

  BOOL readOnly;
  CXmlSettingsKey *userXml;
  CXmlSettingsKey *machineXml;
};

// The manager, created on first use (read-only flag 0, no XML keys yet) and
// destroyed at exit.
CSettingsManager *GetSettingsManager();
