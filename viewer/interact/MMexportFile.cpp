#include "viewer/interact/MMexportFile.h"

#include <unistd.h>

#include <cctype>
#include <string>

#include "base/MMfolders.h"
#include "platform/mfc/afxdlgs.h"
#include "platform/mfc/afxwin.h"
#include "ui/QyUIValueSliderDialog.h"
#include "viewer/interact/MMimageFiles.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMtexts.h"

namespace {

const char kMovieFilter[] = "AVI (*.avi)|*.avi||";
const char kDicomFilter[] =
    "Bitmap (*.bmp)|*.bmp|PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg|Dicom (*.dcm)|*.dcm||";
const char kImageFilter[] = "Bitmap (*.bmp)|*.bmp|PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg||";
constexpr int32_t kStartQuality = 75;

// Process-wide, for the run only.
std::string g_folder;
int32_t g_filterIndex = kMMexportBmp;
int32_t g_quality = kStartQuality;

// The offered type a typed extension names (case aside), else 0.
int32_t typeOfExtension(const std::string &path, int32_t last) {
  char ext[16] = {};
  if (MMfindExtension(path.c_str(), ext, sizeof ext) < 0) return 0;
  std::string e = ext;
  for (char &c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char *ext;
    int32_t type;
  } kNamed[] = {{".bmp", kMMexportBmp},
                {".png", kMMexportPng},
                {".jpg", kMMexportJpeg},
                {".jpeg", kMMexportJpeg},
                {".dcm", kMMexportDicom}};
  for (const auto &n : kNamed)
    if (e == n.ext && n.type <= last) return n.type;
  return 0;
}

const char *extensionOf(int32_t movie, int32_t type) {
  if (movie) return ".avi";
  switch (type) {
    case kMMexportPng:
      return ".png";
    case kMMexportJpeg:
      return ".jpg";
    case kMMexportDicom:
      return ".dcm";
    default:
      return ".bmp";
  }
}

}  // namespace

void MMresetExportFileDialog() {
  g_folder.clear();
  g_filterIndex = kMMexportBmp;
  g_quality = kStartQuality;
}

int32_t MMexportFileDialog(CWnd *parent, int32_t movie, int32_t withDicom, CString *path,
                           int32_t *type, int32_t *quality) {
  const char *filter = movie ? kMovieFilter : withDicom ? kDicomFilter : kImageFilter;
  if (!movie && !withDicom && g_filterIndex > kMMexportJpeg) g_filterIndex = kMMexportBmp;
  // A bare name gets the chosen filter's extension in the dialog itself, so
  // that it asks before replacing the file that will be written.
  std::string chosen;
  int32_t named = 0, chosenType = 0;
  const int32_t last = movie ? 1 : withDicom ? kMMexportDicom : kMMexportJpeg;
  for (;;) {
    CFileDialog dialog(FALSE, extensionOf(movie, kMMexportBmp) + 1, nullptr,
                       OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR, filter, parent);
    dialog.m_ofn.nFilterIndex = DWORD(movie ? 1 : g_filterIndex);
    if (!g_folder.empty()) dialog.m_ofn.lpstrInitialDir = g_folder.c_str();
    if (dialog.DoModal() != IDOK) return 0;

    chosen = static_cast<const char *>(dialog.GetPathName());
    int32_t index = int32_t(dialog.m_ofn.nFilterIndex);
    if (index < 1 || index > last) index = 1;
    if (!movie) g_filterIndex = index;
    const size_t slash = chosen.rfind('/');
    g_folder = slash == std::string::npos ? std::string() : chosen.substr(0, slash + 1);

    // A typed extension of an offered format wins over the filter: the
    // file's bytes then match its name.
    named = movie ? 0 : typeOfExtension(chosen, last);
    chosenType = movie ? kMMexportAvi : named ? named : index;
    // Any other name gets the chosen type's extension (a movie's only when
    // it has none): a file of that name is not replaced unasked either.
    if (movie ? MMfindExtension(chosen.c_str(), nullptr, 0) >= 0 : named) break;
    chosen += extensionOf(movie, chosenType);
    if (access(chosen.c_str(), F_OK) != 0 ||
        CommDlgAskReplace(parent ? parent->GetSafeHwnd() : nullptr, chosen.c_str()))
      break;
  }
  if (!movie && chosenType == kMMexportJpeg && quality) {
    const std::string title = MMloadText(IDS_MM_JPEG_QUALITY_TITLE);
    const std::string label = MMloadText(IDS_MM_JPEG_QUALITY_LABEL);
    CQyUIValueSliderDialog slider(title.c_str(), label.c_str(), kMMjpegQualityMin,
                                  kMMjpegQualityMax, g_quality, parent);
    slider.DoModal();  // the value it holds when closed, either way
    g_quality = slider.m_value;
    *quality = g_quality;
  }

  *path = chosen.c_str();
  *type = chosenType;
  return 1;
}
