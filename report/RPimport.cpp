// Importing a document file as a report of the selected study.
#include <string>

#include "platform/mfc/afxdlgs.h"
#include "report/RPmanager.h"

namespace {

// With 8 as the first configured index and 10 configured slots this is 17, so the DEFAULT (18) and
// UNKNOWN (19) entries are not offered as import filters.
constexpr int32_t kLastImportFormat = RP_FORMAT_FIRST_CONFIGURED + RP_MAX_CONFIGURED_FORMATS - 1;

}  // namespace

// Empty format slots are skipped, so a filter's position differs from its format index. With
// formats 0, 1 and 8 present the map becomes {0, 1, 8}, and the third filter leads back to format
// 8.
CString RPbuildImportFilter(const CRPsettings &settings, int32_t *formatOfFilter,
                            int32_t filterSlots) {
  CString filter;
  int32_t filters = 0;
  for (int32_t i = 0; i <= kLastImportFormat; ++i) {
    const CRPformat *f = settings.GetFormat(i);
    if (!f) continue;
    CString dotted, patterns;
    for (int32_t j = 0; j < f->GetExtensionCount(); ++j) {
      if (j) {
        dotted += ";";
        patterns += ";";
      }
      dotted += "." + f->GetExtension(j);
      patterns += "*." + f->GetExtension(j);
    }
    filter += f->GetName() + " (" + dotted + ")|" + patterns + "|";
    // The slot count limits the map alone; the filter text still gets the entry.
    if (formatOfFilter && filters < filterSlots) formatOfFilter[filters] = i;
    ++filters;
  }
  return filter;
}

void CRPmanager::ImportDocument() {
  int32_t formatOfFilter[RP_MAX_FORMATS] = {};
  const CString filter = RPbuildImportFilter(m_settings, formatOfFilter, RP_MAX_FORMATS);
  // The added bar gives the double bar that ends an MFC filter string.
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_LONGNAMES, filter + "|",
                     m_owner);
  if (!m_settings.GetImportFilterFormat().IsEmpty()) {
    const int32_t wanted = FindFormat(m_settings.GetImportFilterFormat());
    // Filter numbers start at 1. With formats 0, 1 and 8 present and 8 wanted, two are counted
    // before it and the number is 3.
    int32_t number = 1;
    for (int32_t i = 0; i < wanted && i <= kLastImportFormat; ++i)
      if (m_settings.GetFormat(i)) ++number;
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(number);
  }
  // The dialog structure holds a bare pointer, so this copy must live until DoModal returns.
  const std::string folder = static_cast<const char *>(m_settings.GetImportFolder());
  if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
  if (dialog.DoModal() != IDOK) return;

  int32_t chosen = static_cast<int32_t>(dialog.m_ofn.nFilterIndex) - 1;
  int32_t filters = 0;
  for (int32_t i = 0; i <= kLastImportFormat; ++i) filters += m_settings.GetFormat(i) ? 1 : 0;
  if (chosen < 0) chosen = 0;
  if (chosen >= filters) chosen = filters - 1;
  // With no formats at all, chosen is -1 here and the map is not read.
  const int32_t format = chosen >= 0 ? formatOfFilter[chosen] : RP_FORMAT_ASCII;
  // The chosen filter is kept just to preselect it next time; CreateReportFromFile takes the
  // format from the file's extension.
  m_settings.SetImportFilterFormat(GetFormatName(format));
  m_settings.SetImportFolder(dialog.GetFolderPath());
  m_settings.SaveImportSettings();
  CreateReportFromFile(dialog.GetPathName());
}
