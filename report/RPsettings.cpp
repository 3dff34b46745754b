/*
 * Holds the report settings in memory and moves them to and from the user's settings store. Load
 * builds the format table in layers: the built-in formats, then those of the application
 * configuration, then the user's stored viewers and extensions on top. A format's place in
 * m_formats is its index for the accessors, while the store knows it by name. Setters change
 * memory only, and Save or SaveImportSettings writes the values out; the template path is the
 * exception and is written as soon as it changes.
 */
#include <cstring>

#include "base/BAappConfig.h"
#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "base/MMfolders.h"
#include "report/RPmanager.h"

namespace {

constexpr char kGeneralKey[] = "Software\\KORVENT\\Report\\General";
constexpr char kViewerKey[] = "Software\\KORVENT\\Report\\Text Viewer";
constexpr char kExtensionKey[] = "Software\\KORVENT\\Report\\Text Extension";
constexpr char kTmpFolderValue[] = "Tmp Folder";
constexpr char kImpFolderValue[] = "Imp Folder";
constexpr char kImpFilterValue[] = "Imp Filter Fmt";
constexpr char kTemplatePathValue[] = "TemplatePath";
constexpr char kDefaultTmpFolder[] = "QyReport";

// AppConfig entries of the configured formats.
constexpr int kNbDocumentFormatsEntry = 8;
constexpr int kDocumentFormatEntry = 9;
constexpr int kDocumentExtensionsEntry = 10;
constexpr int kDocumentViewerEntry = 11;
// A larger count reads as this: at most ten formats are taken anyway, and
// the loop stops here however many entries are empty.
constexpr int kMaxConfiguredEntries = 100;

constexpr uint32_t kPathSize = 260;

struct BuiltIn {
  int32_t index;
  const char *name;
  const char *extensions;
};
// Load puts each entry at its own index, so the indices must be distinct and below RP_MAX_FORMATS.
constexpr BuiltIn kBuiltIns[] = {
    {0, "ASCII", "txt"},
    {1, "POSTSCRIPT", "ps eps"},
    {2, "PDF", "pdf"},
    {3, "APPLIX", "aw"},
    {4, "RTF", "rtf"},
    {5, "MSWORD", "doc"},
    {6, "MSPOWERPOINT", "ppt"},
    {7, "WAVE", "wav"},
    {RP_FORMAT_DEFAULT, "DEFAULT", "txt"},
    {RP_FORMAT_UNKNOWN, "UNKNOWN", "txt"},
};

bool validIndex(int32_t i) { return i >= 0 && i < RP_MAX_FORMATS; }

CSettingsKeyPtr userRoot() {
  CSettingsKeyPtr root;
  GetSettingsManager()->OpenUserRoot(root);
  return root;
}

}  // namespace

CRPformat::CRPformat(const char *name, const char *extensions, const char *viewer)
    : m_name(name ? name : ""), m_viewer(viewer ? viewer : "") {
  SetExtensionText(extensions);
}

void CRPformat::SetExtensionText(const char *text) {
  m_extensionText = text ? text : "";
  SplitExtensions();
}

// Cuts the text at spaces, the only separator, and drops empty parts: " ps  eps " is trimmed,
// gives "ps", then " eps" is trimmed on the left and gives "eps". Parts beyond RP_MAX_EXTENSIONS
// are left out of the list but remain in m_extensionText, which is what gets saved.
void CRPformat::SplitExtensions() {
  for (CString &e : m_extensions) e.Empty();
  m_extensionCount = 0;
  CString rest = m_extensionText;
  rest.Trim();
  while (!rest.IsEmpty() && m_extensionCount < RP_MAX_EXTENSIONS) {
    const int blank = rest.Find(' ');
    if (blank < 0) {
      m_extensions[m_extensionCount++] = rest;
      break;
    }
    CString part = rest.Left(blank);
    part.Trim();
    if (!part.IsEmpty()) m_extensions[m_extensionCount++] = part;
    rest = rest.Mid(blank + 1);
    rest.TrimLeft();
  }
}

CString CRPformat::GetExtension(int32_t j) const {
  return j >= 0 && j < m_extensionCount ? m_extensions[j] : CString();
}

CRPsettings::~CRPsettings() { FreeFormats(); }

void CRPsettings::FreeFormats() {
  for (CRPformat *&f : m_formats) {
    delete f;
    f = nullptr;
  }
}

void CRPsettings::Load() {
  FreeFormats();
  for (const BuiltIn &b : kBuiltIns) m_formats[b.index] = new CRPformat(b.name, b.extensions, "");

  CAppConfig *config = GetAppConfig();
  int count = config->GetInt(kNbDocumentFormatsEntry, 0);
  if (count > kMaxConfiguredEntries) count = kMaxConfiguredEntries;
  int32_t next = RP_FORMAT_FIRST_CONFIGURED;
  // Two counters: n walks the configuration entries from 1, next the free slots. If entry 2 of
  // three lacks its extensions, entries 1 and 3 take the first two configured slots with no gap. A
  // zero or negative count adds nothing.
  for (int n = 1; n <= count && next < RP_FORMAT_FIRST_CONFIGURED + RP_MAX_CONFIGURED_FORMATS;
       ++n) {
    CString name, extensions, viewer;
    config->GetIndexedString(name, kDocumentFormatEntry, n, "");
    config->GetIndexedString(extensions, kDocumentExtensionsEntry, n, "");
    config->GetIndexedString(viewer, kDocumentViewerEntry, n, "");
    if (name.IsEmpty() || extensions.IsEmpty()) continue;
    m_formats[next++] = new CRPformat(name, extensions, viewer);
  }

  char home[kPathSize] = {};
  MMgetHomeFolder(home, sizeof home, kDefaultTmpFolder);
  // The default folder, kept when the user has none stored or the store can't be opened.
  m_tmpFolder = home;
  m_importFolder.Empty();
  m_importFilter.Empty();
  m_templatePath.Empty();
  CSettingsKeyPtr root = userRoot();
  if (!root) return;
  CString value;
  if (root->GetString(kGeneralKey, kTmpFolderValue, value)) m_tmpFolder = value;
  if (root->GetString(kGeneralKey, kImpFolderValue, value)) m_importFolder = value;
  if (root->GetString(kGeneralKey, kImpFilterValue, value)) m_importFilter = value;
  if (root->GetString(kGeneralKey, kTemplatePathValue, value)) m_templatePath = value;
  for (CRPformat *f : m_formats) {
    if (!f) continue;
    // Keyed by format name, not index, so a configured format finds its viewer again after its
    // slot has changed. This has to follow the building of the table.
    if (root->GetString(kViewerKey, f->GetName(), value)) f->SetViewer(value);
    if (root->GetString(kExtensionKey, f->GetName(), value)) f->SetExtensionText(value);
  }
}

// Leaves out the import values and the template path, which have their own writers. Without a
// store it returns silently and the values last only as long as the object.
void CRPsettings::Save() {
  CSettingsKeyPtr root = userRoot();
  if (!root) return;
  root->SetString(kGeneralKey, kTmpFolderValue, m_tmpFolder);
  for (CRPformat *f : m_formats) {
    if (!f) continue;
    root->SetString(kViewerKey, f->GetName(), f->GetViewer());
    root->SetString(kExtensionKey, f->GetName(), f->GetExtensionText());
  }
}

void CRPsettings::SaveImportSettings() {
  CSettingsKeyPtr root = userRoot();
  if (!root) return;
  root->SetString(kGeneralKey, kImpFolderValue, m_importFolder);
  root->SetString(kGeneralKey, kImpFilterValue, m_importFilter);
}

void CRPsettings::SaveAll() {
  Save();
  SaveImportSettings();
}

CRPformat *CRPsettings::GetFormat(int32_t i) const {
  return validIndex(i) ? m_formats[i] : nullptr;
}

CString CRPsettings::GetViewer(int32_t i) const {
  CRPformat *f = GetFormat(i);
  return f ? f->GetViewer() : CString();
}

void CRPsettings::SetViewer(int32_t i, const char *viewer) {
  if (CRPformat *f = GetFormat(i)) f->SetViewer(viewer);
}

int32_t CRPsettings::GetExtensionCount(int32_t i) const {
  CRPformat *f = GetFormat(i);
  return f ? f->GetExtensionCount() : 0;
}

CString CRPsettings::GetExtension(int32_t i, int32_t j) const {
  CRPformat *f = GetFormat(i);
  return f ? f->GetExtension(j) : CString();
}

CString CRPsettings::GetExtensionText(int32_t i) const {
  CRPformat *f = GetFormat(i);
  return f ? f->GetExtensionText() : CString();
}

void CRPsettings::SetExtensionText(int32_t i, const char *text) {
  if (CRPformat *f = GetFormat(i)) f->SetExtensionText(text);
}

// Compares without regard to case and takes the lowest index that matches. With the built-in
// extensions "TXT" gives 0 (ASCII), although DEFAULT also lists "txt". The extension comes without
// its dot: ".txt" would not equal "txt".
int32_t CRPsettings::FindFormatByExtension(const char *ext) const {
  if (ext && *ext) {
    for (int32_t i = 0; i <= RP_FORMAT_DEFAULT; ++i) {
      const CRPformat *f = m_formats[i];
      if (!f) continue;
      for (int32_t j = 0; j < f->GetExtensionCount(); ++j)
        if (f->GetExtension(j).CompareNoCase(ext) == 0) return i;
    }
  }
  return RP_FORMAT_UNKNOWN;
}

void CRPsettings::SetTemplatePath(const char *path) {
  CString trimmed = path ? path : "";
  trimmed.Trim();
  // Spares the store a write when nothing changed, since each save of a generated report hands in
  // the path again. The comparison is case-sensitive.
  if (trimmed == m_templatePath) return;
  m_templatePath = trimmed;
  if (CSettingsKeyPtr root = userRoot()) root->SetString(kGeneralKey, kTemplatePathValue, trimmed);
}
