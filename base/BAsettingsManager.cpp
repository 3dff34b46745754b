/*
 * Hands out settings roots, each a newly created registry key layered over an XML key that
 * supplies its defaults. The XML keys are created on first request and kept by the manager, so
 * roots opened later for the same hive share one. The constructor points the machine hive at its
 * file before a root can be opened through the manager.
 */
#include "base/BAsettingsManager.h"

#include <cstdlib>

#include "base/BAregistrySettingsKey.h"
#include "base/BAxmlSettingsKey.h"
#include "base/MMfolders.h"

CSettingsManager::CSettingsManager() : readOnly(0), userXml(nullptr), machineXml(nullptr) {
  // The machine hive lives with the installation's configuration files.
  if (char *folder = MMgetConfigFolder()) {
    if (char *path = MMjoinPath(folder, "HKEY_LOCAL_MACHINE.reg")) {
      RegSetHiveFileA(HKEY_LOCAL_MACHINE, path);
      std::free(path);
    }
    std::free(folder);
  }
}

// Gives back only the manager's own references; a key that was never requested is still null and
// is skipped.
CSettingsManager::~CSettingsManager() {
  if (userXml) userXml->Release();
  if (machineXml) machineXml->Release();
}

CSettingsKey *CSettingsManager::GetUserXmlKey() noexcept {
  if (!userXml) userXml = new CXmlSettingsKey("HKEY_CURRENT_USER.reg.xml");
  return userXml;
}

CSettingsKey *CSettingsManager::GetMachineXmlKey() noexcept {
  if (!machineXml) machineXml = new CXmlSettingsKey("HKEY_LOCAL_MACHINE.reg.xml");
  return machineXml;
}

void CSettingsManager::OpenUserRoot(CSettingsKeyPtr &key) noexcept {
  // Attach takes over the new key's reference, so no Release follows here.
  key.Attach(new CRegistrySettingsKey(HKEY_CURRENT_USER, GetUserXmlKey()));
}

void CSettingsManager::OpenConnectionUserRoot(CSettingsKeyPtr &key) noexcept { OpenUserRoot(key); }
void CSettingsManager::OpenLocalUserRoot(CSettingsKeyPtr &key) noexcept { OpenUserRoot(key); }

void CSettingsManager::OpenMachineRoot(CSettingsKeyPtr &key) noexcept {
  key.Attach(new CRegistrySettingsKey(HKEY_LOCAL_MACHINE, GetMachineXmlKey()));
}

CSettingsManager *GetSettingsManager() {
  static CSettingsManager manager;
  return &manager;
}
