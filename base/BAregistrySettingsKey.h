// The settings key over one registry root (HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE), with the matching XML key as its parent. The only key
// that writes, deletes and exchanges settings with .reg files.
#pragma once

#include "base/BAsettingsKey.h"
#include "platform/win/registry/registry.h"

#include "platform/win/shell/commdlg.h"

// What the import and export dialogs ask of the user interface.
struct SettingsFileDialogRequest {
  bool open;                  // file-open dialog; else file-save
  const char *defaultExt;     // "reg"
  const char *filter;         // "...|*.REG||" filter text
  DWORD flags;                // OFN_ flags
  const char *initialFolder;  // null when there is none
};

// How the import and export ask for their file: the platform's open and save
// dialogs over the active window, with the application's wait cursor during
// the import or export (SetSettingsFileDialog(nullptr)), or, in tests, a
// scripted one. Without one installed no file is chosen: a program that
// only reads its settings (the start's hand-over) links no dialogs.
class ISettingsFileDialog {
 public:
  virtual ~ISettingsFileDialog();
  // True with the chosen path when the user confirmed.
  virtual bool Ask(const SettingsFileDialogRequest &request, CString &chosenPath) = 0;
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
};

// Installs the dialog implementation (not owned); null: the platform's
// dialogs (base/BAsettingsFileDialog.cpp).
void SetSettingsFileDialog(ISettingsFileDialog *dialog);
// Installs exactly this one (null: none).
void InstallSettingsFileDialog(ISettingsFileDialog *dialog);

class CRegistrySettingsKey : public CSettingsKey {
 public:
  CRegistrySettingsKey(HKEY root, CSettingsKey *parent);

  void MakeUniqueName(CString &name) noexcept override;
  bool SetMultiString(const char *path, const char *name, const CStringList &strings) override;
  bool SetMultiString(const char *path, const char *name,
                      const std::list<std::string> &strings) override;
  bool SetMultiString(const char *path, const char *name,
                      const std::vector<std::string> &strings) override;
  using CSettingsKey::SetString;
  bool SetString(const char *path, const char *name, const char *value) override;
  bool SetBinary(const char *path, const char *name, const void *data, DWORD size) override;
  bool SetDWORD(const char *path, const char *name, DWORD value) override;
  bool SetValue(const char *path, const char *name, const CSettingsValue &value) override;
  bool Delete(const char *path, const char *name) override;
  bool Enumerate(CSettingsVisitor &visitor, const char *path, int flags) override;
  bool EnumerateDepth(CSettingsVisitor &visitor, const char *path, int maxDepth,
                      int flags) override;
  bool ImportWithDialog(const char *path, const char *filter) override;
  bool ExportWithDialog(const char *path, const char *filter) override;
  bool ImportFile(const char *fileName, const char *path) override;
  bool ExportFile(const char *fileName, const char *path) override;

  bool OwnHasContent(const char *path, int &subKeys, int &values) override;
  bool OwnGetMultiString(const char *path, const char *name, CStringList &strings) override;
  bool OwnGetMultiString(const char *path, const char *name,
                         std::list<std::string> &strings) override;
  bool OwnGetMultiString(const char *path, const char *name,
                         std::vector<std::string> &strings) override;
  bool OwnGetString(const char *path, const char *name, CString &value) override;
  bool OwnGetString(const char *path, const char *name, std::string &value) override;
  bool OwnGetBinary(const char *path, const char *name, void *buffer, DWORD size) override;
  bool OwnGetDWORD(const char *path, const char *name, DWORD &value) override;
  bool OwnGetValue(const char *path, const char *name, CSettingsValue &value) override;

  HKEY root;

 private:
  bool walk(HKEY key, const std::string &path, int maxDepth, int flags, CSettingsVisitor &visitor);
  bool knownRoot() const;
};
