/*
 * Carries a print job to a Windows printer or into image files, and keeps the settings both start
 * from. BeginDoc settles the device or file path and the page range, PrintPage outputs the job's
 * bitmap for the current page, and EndDoc closes a printer document. MMlayoutPage does the placing
 * arithmetic without touching a device, and the printer target turns its result into a mapping
 * mode. The list builds both targets from stored media and orientation, finds the current one
 * again by type and name, and writes the choice back. File format, JPEG quality and folder are
 * static, so they last for the run.
 */
#include "viewer/interact/MMprintTarget.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/BAappConfig.h"
#include "base/MMfolders.h"
#include "base/BAsettingsManager.h"
#include "platform/mfc/afxdlgs.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/display/metrics.h"
#include "platform/win/kernel/muldiv.h"
#include "ui/QyUIValueSliderDialog.h"
#include "ui/QyUIWaitDialog.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMtexts.h"
#include "viewer/textinfo/MMtextInfoPairs.h"

const char kMMprinterHorizontalMargins[] = "HorizontalMargins";
const char kMMprinterVerticalMargins[] = "VerticalMargins";
const char kMMprinterCenteringAndZoom[] = "CenteringAndZoom";
const char kMMprinterZoom[] = "Zoom";
const char kMMprinterComment[] = "Comment";
const char kMMprinterCurrentName[] = "CurrentPrinterName";
const char kMMprinterCurrentType[] = "CurrentPrinterType";

int32_t CMMimageFilePrintTarget::s_format = kMMfileBmp;
int32_t CMMimageFilePrintTarget::s_quality = CMMimageFilePrintTarget::kDefaultQuality;
CString CMMimageFilePrintTarget::s_folder;

namespace {

// Indexed by target kind, so the order must follow the kind constants. The same words are stored
// as the current printer's type; changing one makes settings already stored read as unknown.
const char *const kTypeTexts[] = {"WINDOWS", "DICOM", "BMP", "UNKNOWN"};

const char kWindowsMedia[] = "WindowsPrinterMedia";
const char kWindowsOrientation[] = "WindowsPrinterOrientation";
const char kFileMediaValue[] = "BMPPrinterMedia";
const char kFileOrientationValue[] = "BMPPrinterOrientation";

// AppConfig entries of [PRINTING].
constexpr int kWindowsMaxWidthEntry = 14;
constexpr int kWindowsMaxHeightEntry = 15;
constexpr int kFileMaxWidthEntry = 16;
constexpr int kFileMaxHeightEntry = 17;
constexpr int32_t kWindowsMaxDefault = 4096;
constexpr int32_t kFileMaxDefault = 2048;
constexpr int32_t kPageSideMin = 16, kPageSideMax = 16384;

// The media (width, height): A sizes in half-millimetres, the others in
// fiftieths of an inch, and their device-mode paper codes.
struct Medium {
  const char *name;
  int32_t width, height;
  SHORT paper;
};
// The row index is what SetMedia takes, what the combo box selects and what the settings store, so
// moving a row changes the meaning of stored values.
const Medium kPrinterMedia[] = {{"A4", 420, 594, DMPAPER_A4},
                                {"A3", 594, 840, DMPAPER_A3},
                                {"Letter", 425, 550, DMPAPER_LETTER},
                                {"Legal", 425, 700, DMPAPER_LEGAL}};
// The image-file target offers A4, Letter and Legal.
const Medium kFileMedia[] = {kPrinterMedia[0], kPrinterMedia[2], kPrinterMedia[3]};
const char *const kOrientationTexts[] = {"PORTRAIT", "LANDSCAPE"};
constexpr int32_t kOrientations = 2;

// Device pixels of one unit of the media table when a printer reports no
// resolution.
constexpr int32_t kMediaToDevice = 10;

// Millimetres to device pixels: hundredths of a millimetre over 2540 a inch.
constexpr int32_t kHundredthsPerMm = 100;
constexpr int32_t kHundredthsMmPerInch = 2540;
constexpr int32_t kHeaderHundredthsMm = 1000;  // 10 mm
constexpr int32_t kHeaderPoints = 12;
constexpr int32_t kPointsPerInch = 72;
constexpr int32_t kPercent = 100;
constexpr int32_t kTwoColours = 2;

// Taking the table by reference lets N bound the index for either table. An index outside it gives
// 0.0. A4 gives 420 / 594, about 0.707, in portrait and about 1.414 in landscape.
template <size_t N>
double ratioOf(const Medium (&media)[N], int32_t medium, int32_t orientation) {
  if (medium < 0 || size_t(medium) >= N) return 0.0;
  const double w = media[medium].width, h = media[medium].height;
  return orientation == kMMlandscape ? h / w : w / h;
}

// Brings a configured side into 16 to 16384: an entry of 0 becomes 16 and one of 100000 becomes
// 16384, so page scaling never gets a zero or negative limit.
int32_t clampSide(int32_t v) { return std::clamp(v, kPageSideMin, kPageSideMax); }

CString loadString(UINT id) { return CString(MMloadText(id).c_str()); }

void openUser(CSettingsKeyPtr &user) { GetSettingsManager()->OpenUserRoot(user); }

bool readDword(CSettingsKeyPtr &user, const char *name, DWORD &value) {
  return user->GetDWORD(kMMprinterConfigPath, name, value);
}

// The progress window of a page: "page (position of count)".
std::unique_ptr<CQyUIWaitDialog> pageProgress(CMMprintJob *job) {
  const int32_t page = int32_t(job->m_printInfo.m_nCurPage);
  // The position counts from the first page printed, not from page 1: page 5 of a run from 3 to 7
  // is number 3 of 5.
  const int32_t first = job->GetFirstPage(), last = job->GetLastPage();
  const std::string text =
      MMsubstituteTexts(MMsubstituteTexts(MMloadText(IDS_MM_WRITING_PAGE), std::to_string(page),
                                          std::to_string(page - first + 1)),
                        std::to_string(last - first + 1), "");
  return std::make_unique<CQyUIWaitDialog>(CWnd::GetActiveWindow(), text.c_str(), TRUE);
}

}  // namespace

// Any kind outside the table's range gets the last text, so the index cannot run past the array.
const char *MMprinterTypeText(int32_t kind) {
  return kind >= kMMprinterWindows && kind < kMMprinterUnknown ? kTypeTexts[kind]
                                                               : kTypeTexts[kMMprinterUnknown];
}

// The match is exact and case-sensitive. Null, an empty setting or an unlisted word gives
// kMMprinterUnknown, for which the target list finds nothing.
int32_t MMprinterKindFromName(const char *text) {
  for (int32_t k = kMMprinterWindows; k < kMMprinterUnknown; ++k)
    if (text && std::strcmp(text, kTypeTexts[k]) == 0) return k;
  return kMMprinterUnknown;
}

// --- the job's bitmap ---------------------------------------------------------------

bool CMMprintDib::GetPixels(MMdibPixels *out) const {
  // Describes the bitmap without copying its pixels: the result points into this object's memory
  // and must not be used after it changes or goes away. out is written only on success.
  if (!m_header || !m_bits || !out) return false;
  const BITMAPINFOHEADER &h = m_header->bmiHeader;
  if (h.biWidth <= 0 || h.biHeight == 0) return false;
  MMdibPixels d;
  d.width = h.biWidth;
  // A negative biHeight means the rows are stored from the top down. The sign moves into topDown
  // and the height becomes positive: -600 gives 600 with topDown set.
  d.topDown = h.biHeight < 0;
  d.height = d.topDown ? -h.biHeight : h.biHeight;
  d.bitCount = h.biBitCount;
  // DIB rows are padded to whole 32-bit words. A row of 101 pixels at 24 bits has 2424 bits, which
  // rounds up to 76 words or 304 bytes.
  d.stride = ((size_t(d.width) * d.bitCount + 31) / 32) * 4;
  d.bits = m_bits;
  d.xPelsPerMeter = h.biXPelsPerMeter;
  d.yPelsPerMeter = h.biYPelsPerMeter;
  if (d.bitCount == 8) {
    d.colors = reinterpret_cast<const uint8_t *>(m_header->bmiColors);
    // The colour count comes from the room the 8-bit header block reserves after the info header,
    // not from biClrUsed.
    d.colorCount = (kHeaderBytes8 - sizeof(BITMAPINFOHEADER)) / sizeof(RGBQUAD);
  } else if (d.bitCount == 24 || (d.bitCount == 32 && h.biCompression == BI_RGB)) {
    // Uncompressed 24 and 32 bit pixels hold blue in the lowest byte, hence red in the third. A 32
    // bit bitmap with bit fields may order its channels otherwise, so it is refused along with the
    // remaining depths.
    d.masks[0] = 0xFF0000u;
    d.masks[1] = 0xFF00u;
    d.masks[2] = 0xFFu;
  } else {
    return false;
  }
  *out = d;
  return true;
}

// --- the job ----------------------------------------------------------------------

CMMprintJob::CMMprintJob(CMMprintTarget *target) : m_target(target) {
  m_printInfo.SetMinPage(1);
  m_printInfo.SetMaxPage(1);
}

CMMprintJob::~CMMprintJob() = default;

// Restores the page set-up only. The title, page range and copies stay as they were.
void CMMprintJob::Reset() {
  m_marginLeft = m_marginTop = m_marginRight = m_marginBottom = kDefaultMargin;
  m_centerHorizontally = m_centerVertically = 1;
  m_fitToPage = 1;
  m_zoom = 1;
  m_printHeader = 0;
  m_headerText.Empty();
}

// Falls back from the title to the header text to a fixed text, so StartDocOn has a non-empty
// document name to pass on.
CString CMMprintJob::GetTitle() const {
  if (!m_title.IsEmpty()) return m_title;
  if (!m_headerText.IsEmpty()) return m_headerText;
  return CString("No title");
}

// The inner max keeps the upper bound from dropping below the lower one, for which std::clamp is
// undefined. With a minimum of 2 and a maximum of 1, the result is 2.
int32_t CMMprintJob::GetFirstPage() const {
  return std::clamp(m_firstPage, int32_t(m_printInfo.GetMinPage()),
                    std::max(int32_t(m_printInfo.GetMinPage()), int32_t(m_printInfo.GetMaxPage())));
}

int32_t CMMprintJob::GetLastPage() const {
  return std::clamp(m_lastPage, int32_t(m_printInfo.GetMinPage()),
                    std::max(int32_t(m_printInfo.GetMinPage()), int32_t(m_printInfo.GetMaxPage())));
}

// --- the target base ----------------------------------------------------------------

int32_t CMMprintTarget::GetMaxWidth() const {
  return clampSide(GetAppConfig()->GetInt(kWindowsMaxWidthEntry, kWindowsMaxDefault));
}

int32_t CMMprintTarget::GetMaxHeight() const {
  return clampSide(GetAppConfig()->GetInt(kWindowsMaxHeightEntry, kWindowsMaxDefault));
}

BOOL CMMprintTarget::CopyPageRange(CMMprintJob *job) {
  job->SetFirstPage(int32_t(job->m_printInfo.GetMinPage()));
  job->SetLastPage(int32_t(job->m_printInfo.GetMaxPage()));
  return 1;
}

// --- page layout ------------------------------------------------------------------

bool MMlayoutPage(const MMpageCaps &caps, const CMMprintJob &job, int32_t dibWidth,
                  int32_t dibHeight, MMpageLayout *out) {
  // The bitmap's sides and the resolutions are divisors further down, so zero and negative values
  // are turned away first. out is left alone on every failure.
  if (dibWidth <= 0 || dibHeight <= 0 || caps.logPixelsX <= 0 || caps.logPixelsY <= 0) return false;
  MMpageLayout l{};
  const int32_t mm[4] = {job.m_marginLeft, job.m_marginTop, job.m_marginRight, job.m_marginBottom};
  // With four zero margins the offsets stay at their initial 0 and the whole printable area is
  // used.
  if (mm[0] || mm[1] || mm[2] || mm[3]) {
    auto toDevice = [](int32_t millimetres, int32_t dpi) {
      // MulDiv rounds to the nearest pixel: 25 mm at 600 dpi is 2500 * 600 / 2540, or 591.
      return int64_t(MulDiv(millimetres * kHundredthsPerMm, dpi, kHundredthsMmPerInch));
    };
    // Margins are measured from the paper's edge, while device coordinates start at the corner of
    // the printable area. The border the printer cannot reach is therefore taken off: 591 with an
    // offset of 100 leaves 491.
    const int64_t left = toDevice(mm[0], caps.logPixelsX) - caps.physicalOffsetX;
    const int64_t top = toDevice(mm[1], caps.logPixelsY) - caps.physicalOffsetY;
    // The border on the far side is physicalWidth - physicalOffsetX - horzRes, and the sum
    // subtracts it. For a paper width of 4960, a printable width of 4760 and an offset of 100 that
    // border is 100, so a margin of 591 again leaves 491.
    const int64_t right =
        toDevice(mm[2], caps.logPixelsX) + caps.physicalOffsetX + caps.horzRes - caps.physicalWidth;
    const int64_t bottom = toDevice(mm[3], caps.logPixelsY) + caps.physicalOffsetY + caps.vertRes -
                           caps.physicalHeight;
    // A margin narrower than the printer's own border comes out negative; it counts as 0, since
    // nothing can be drawn beyond the printable area.
    l.left = int32_t(std::max<int64_t>(left, 0));
    l.top = int32_t(std::max<int64_t>(top, 0));
    l.right = int32_t(std::max<int64_t>(right, 0));
    l.bottom = int32_t(std::max<int64_t>(bottom, 0));
  }
  const int64_t W = int64_t(caps.horzRes) - l.left - l.right;
  int64_t H = int64_t(caps.vertRes) - l.top - l.bottom;
  if (job.m_printHeader) {
    // The header takes a band 10 mm high, 236 pixels at 600 dpi, off the top of the image area.
    // The image is placed and centred in what remains.
    l.headerHeight = MulDiv(kHeaderHundredthsMm, caps.logPixelsY, kHundredthsMmPerInch);
    H -= l.headerHeight;
  }
  if (W <= 0 || H <= 0) return false;

  const int64_t w = dibWidth, h = dibHeight;
  int64_t width = 0, height = 0;
  bool fit = job.m_fitToPage != 0;
  if (!fit) {
    // The zoom is a percentage of the bitmap's pixels, counted as device pixels: 1000 pixels at
    // 150 become 1500. A result that exceeds the area or rounds to nothing switches to fitting
    // instead.
    width = int64_t(job.m_zoom) * w / kPercent;
    height = int64_t(job.m_zoom) * h / kPercent;
    if (width > W || height > H || width <= 0 || height <= 0) fit = true;
  }
  if (fit) {
    // Keep the bitmap's physical proportions on a device whose two
    // resolutions may differ.
    // 128 bits: a huge bitmap on a fine printer overflows even 64.
    using Wide = __int128;
    // hFit is the height that goes with the full width, and wFit the width that goes with the full
    // height. A square bitmap 4000 pixels wide on a printer of 600 by 300 dpi gets a height of
    // 2000, the same length on paper. The cap keeps both within the 32-bit layout fields.
    const int64_t hFit = int64_t(
        std::min<Wide>(Wide(W) * h * caps.logPixelsY / (Wide(w) * caps.logPixelsX), INT32_MAX));
    const int64_t wFit = int64_t(
        std::min<Wide>(Wide(H) * w * caps.logPixelsX / (Wide(h) * caps.logPixelsY), INT32_MAX));
    // Of the two candidates the one with the smaller area is the one that stays inside the page.
    // For an area of 4000 by 6000 and a bitmap of 1000 by 2000 at equal resolutions, hFit is 8000
    // and wFit is 3000, so the image becomes 3000 by 6000.
    if (Wide(H) * wFit < Wide(hFit) * W) {
      width = wFit;
      height = H;
    } else {
      width = W;
      height = hFit;
    }
  }
  // Fitting can still round a side to zero: a bitmap of 10000 by 1 across 4000 pixels has no
  // height left.
  if (width <= 0 || height <= 0) return false;
  l.width = int32_t(width);
  l.height = int32_t(height);
  // Centring works within the margins: an image 3000 wide in an area of 4000 starts 500 past the
  // left margin. Without it the image sits in the top left corner, below any header.
  l.x = l.left + (job.m_centerHorizontally ? int32_t(W / 2 - width / 2) : 0);
  l.y = l.top + l.headerHeight + (job.m_centerVertically ? int32_t(H / 2 - height / 2) : 0);
  *out = l;
  return true;
}

// --- the printer target -------------------------------------------------------------

CMMwindowsPrintTarget::CMMwindowsPrintTarget() : CMMprintTarget(kMMprinterWindows) {
  m_name = loadString(IDS_MM_PRINTER_TARGET);
}

// CDC's destructor deletes a handle that is still attached. Detaching first leaves alone the one
// that came from the print dialog.
CMMwindowsPrintTarget::~CMMwindowsPrintTarget() { m_dc.Detach(); }

BOOL CMMwindowsPrintTarget::BeginDoc(CMMprintJob *job) {
  CPrintDialog *pd = job->m_printInfo.m_pPD;
  pd->m_pd.nFromPage = WORD(job->m_printInfo.GetMinPage());
  pd->m_pd.nToPage = WORD(job->m_printInfo.GetMaxPage());
  // Asks the dialog to return a device context for the chosen printer; GetPrinterDC below relies
  // on it.
  pd->m_pd.Flags |= PD_RETURNDC;
  CWinApp *app = AfxGetApp();
  if (!app || app->DoPrintDialog(pd) != IDOK) return 0;
  HDC dc = pd->GetPrinterDC();
  if (!dc) return 0;
  // The target's own medium and orientation replace those in the dialog's device mode. The driver
  // heeds the two values only when dmFields names them, and an existing context keeps the mode it
  // was created with, so a new one is made. If that fails, the dialog's context is used.
  if (LPDEVMODEA mode = pd->GetDevMode()) {
    mode->dmOrientation =
        SHORT(m_orientation == kMMlandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
    mode->dmPaperSize = kPrinterMedia[m_medium].paper;
    mode->dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
    if (HDC remade = pd->CreatePrinterDC()) dc = remade;
  }
  job->SetFirstPage(pd->GetFromPage());
  job->SetLastPage(pd->GetToPage());
  job->SetPageRangeFlag((pd->m_pd.Flags & PD_PAGENUMS) ? CMMprintJob::kPageRangeChosen : 0);
  job->SetCopies(pd->GetCopies());
  job->m_printInfo.m_strPageDesc = loadString(IDS_MM_PRINT_PAGE_DESC);
  CString output;
  if (pd->PrintToFile()) {
    // The folder last printed to in the run (else the dialog's home).
    static std::string lastFolder;
    CFileDialog save(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr,
                     CWnd::GetActiveWindow());
    if (!lastFolder.empty()) save.m_ofn.lpstrInitialDir = lastFolder.c_str();
    // Cancelling here ends the run before StartDoc, so no document has to be closed.
    if (save.DoModal() != IDOK) return 0;
    output = save.GetPathName();
    const std::string chosen = static_cast<const char *>(output);
    // Keeps the part up to and including the last slash. With no slash, npos + 1 wraps to 0, the
    // folder becomes empty and the next dialog opens at its default place.
    lastFolder = chosen.substr(0, chosen.rfind('/') + 1);
  }
  return StartDocOn(job, dc, output.IsEmpty() ? nullptr : static_cast<const char *>(output));
}

// Attaches the context, starts the document and fills in what the job must know of the device. Any
// earlier handle is detached first, and m_aborted is cleared so that an earlier abort does not
// make EndDoc discard this document.
BOOL CMMwindowsPrintTarget::StartDocOn(CMMprintJob *job, HDC dc, const char *output) {
  m_dc.Detach();
  m_dc.Attach(dc);
  m_aborted = FALSE;
  // A named local because info keeps a bare pointer to its text, which must last until StartDocA
  // returns.
  const CString title = job->GetTitle();
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = title;
  info.lpszOutput = output;
  // Detaching on failure leaves m_dc without a handle, and both PrintPage and EndDoc test for that
  // before touching the device.
  if (StartDocA(dc, &info) <= 0) {
    m_dc.Detach();
    AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT);
    return 0;
  }
  int32_t width = m_dc.GetDeviceCaps(HORZRES), height = m_dc.GetDeviceCaps(VERTRES);
  if (width == 0 || height == 0) {
    // A device that reports no size gets one from the media table: A4 becomes 4200 by 5940 in
    // portrait, and the sides swap in landscape.
    const Medium &m = kPrinterMedia[m_medium];
    width = kMediaToDevice * (m_orientation == kMMlandscape ? m.height : m.width);
    height = kMediaToDevice * (m_orientation == kMMlandscape ? m.width : m.height);
  }
  job->m_printInfo.m_rectDraw.SetRect(0, 0, width, height);
  if (m_dc.GetDeviceCaps(NUMCOLORS) == kTwoColours) job->SetMonochrome(1);
  return 1;
}

// Places the page by setting up the mapping, so that PrintPage can draw in bitmap coordinates. It
// must run between StartPage and the blit.
BOOL CMMwindowsPrintTarget::LayoutPage(CMMprintJob *job) {
  const CSize size = job->m_dib.GetSize();
  MMpageCaps caps{m_dc.GetDeviceCaps(HORZRES),         m_dc.GetDeviceCaps(VERTRES),
                  m_dc.GetDeviceCaps(LOGPIXELSX),      m_dc.GetDeviceCaps(LOGPIXELSY),
                  m_dc.GetDeviceCaps(PHYSICALWIDTH),   m_dc.GetDeviceCaps(PHYSICALHEIGHT),
                  m_dc.GetDeviceCaps(PHYSICALOFFSETX), m_dc.GetDeviceCaps(PHYSICALOFFSETY)};
  MMpageLayout l;
  if (!MMlayoutPage(caps, *job, size.cx, size.cy, &l)) return FALSE;
  // The header is drawn before the mapping changes, while a logical unit is still one device
  // pixel, because l.left and l.top are in device pixels.
  if (job->m_printHeader) {
    LOGFONTA font{};
    SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0);
    // A negative lfHeight asks for a character height rather than a cell height. 12 points at 600
    // dpi give -100.
    font.lfHeight = -MulDiv(kHeaderPoints, caps.logPixelsY, kPointsPerInch);
    font.lfWidth = 0;
    CFont header;
    if (header.CreateFontIndirect(&font)) {
      CFont *old = m_dc.SelectObject(&header);
      m_dc.TextOut(l.left, l.top, job->m_headerText);
      // The header font is destroyed at the end of this block, and GDI cannot delete a font still
      // selected into a context.
      m_dc.SelectObject(old);
    }
  }
  // Maps the bitmap's size onto the computed rectangle. In MM_ISOTROPIC the window extent has to
  // be set before the viewport extent, because GDI adjusts the viewport to the window's
  // proportions.
  m_dc.SetMapMode(MM_ISOTROPIC);
  m_dc.SetWindowExt(size.cx, size.cy);
  m_dc.SetViewportExt(l.width, l.height);
  m_dc.SetViewportOrg(l.x, l.y);
  return TRUE;
}

// Checks the device and bitmap before StartPage, so an early return leaves no page open. Once a
// page has started, each path reaches EndPage, even when the layout or the blit fails.
BOOL CMMwindowsPrintTarget::PrintPage(CMMprintJob *job) {
  const BITMAPINFO *header = job->m_dib.GetHeader();
  if (!m_dc.GetSafeHdc() || !header) return 0;
  auto progress = pageProgress(job);
  if (m_dc.StartPage() <= 0) return 0;
  BOOL ok = LayoutPage(job);
  if (ok) {
    const CSize size = job->m_dib.GetSize();
    // Source and destination have the same size here; the scaling and the position come from the
    // mapping set in LayoutPage.
    ok = StretchDIBits(m_dc.GetSafeHdc(), 0, 0, size.cx, size.cy, 0, 0, size.cx, size.cy,
                       job->m_dib.GetBits(), header, DIB_RGB_COLORS, SRCCOPY) != 0;
  }
  // Puts the mapping back to device pixels, which the next page's header text depends on.
  m_dc.SetMapMode(MM_TEXT);
  m_dc.SetViewportOrg(0, 0);
  if (m_dc.EndPage() <= 0) ok = FALSE;
  return ok;
}

// A job marked m_bDirect gets neither EndDoc nor AbortDoc here. The handle is detached in every
// case, so m_dc is empty for the next document.
void CMMwindowsPrintTarget::EndDoc(CMMprintJob *job) {
  if (!job->m_printInfo.m_bDirect && m_dc.GetSafeHdc()) {
    if (m_aborted)
      m_dc.AbortDoc();
    else
      m_dc.EndDoc();
  }
  m_dc.Detach();
}

BOOL CMMwindowsPrintTarget::FillMediaLists(CComboBox *media, CComboBox *orientations) {
  if (!media || !orientations) return FALSE;
  media->ResetContent();
  for (const Medium &m : kPrinterMedia) media->AddString(m.name);
  // The selection index is the table index, which holds only while the combo box keeps the order
  // of insertion; a sorted one would show another medium.
  media->SetCurSel(m_medium);
  orientations->ResetContent();
  for (const char *o : kOrientationTexts) orientations->AddString(o);
  orientations->SetCurSel(m_orientation);
  return TRUE;
}

double CMMwindowsPrintTarget::GetMediaRatio(int32_t medium, int32_t orientation) const {
  return ratioOf(kPrinterMedia, medium, orientation);
}

void CMMwindowsPrintTarget::SetMedia(int32_t medium, int32_t orientation) {
  // Stored values are outside input: only what the table holds is taken.
  if (medium >= 0 && medium < int32_t(std::size(kPrinterMedia))) m_medium = medium;
  // Each value is checked on its own, so a bad orientation does not stop a good medium from being
  // taken.
  if (orientation >= 0 && orientation < kOrientations) m_orientation = orientation;
}

// --- the image-file target ----------------------------------------------------------

CMMimageFilePrintTarget::CMMimageFilePrintTarget() : CMMprintTarget(kMMprinterImageFile) {
  m_name = loadString(IDS_MM_FILE_TARGET);
}

int32_t CMMimageFilePrintTarget::GetMaxWidth() const {
  return clampSide(GetAppConfig()->GetInt(kFileMaxWidthEntry, kFileMaxDefault));
}

int32_t CMMimageFilePrintTarget::GetMaxHeight() const {
  return clampSide(GetAppConfig()->GetInt(kFileMaxHeightEntry, kFileMaxDefault));
}

double CMMimageFilePrintTarget::GetMediaRatio(int32_t medium, int32_t orientation) const {
  return ratioOf(kFileMedia, medium, orientation);
}

// Indexes kFileMedia, where 1 is Letter; in the printer's table 1 is A3. An index from one target
// must not be passed to the other.
void CMMimageFilePrintTarget::SetMedia(int32_t medium, int32_t orientation) {
  if (medium >= 0 && medium < int32_t(std::size(kFileMedia))) m_medium = medium;
  if (orientation >= 0 && orientation < kOrientations) m_orientation = orientation;
}

BOOL CMMimageFilePrintTarget::BeginDoc(CMMprintJob *job) {
  // Decides whether PagePath numbers the files, so it has to be set before the first page is
  // written.
  m_severalPages = job->m_printInfo.GetMaxPage() != job->m_printInfo.GetMinPage();
  CopyPageRange(job);
  const Medium &m = kFileMedia[m_medium];
  const double w = m_orientation == kMMlandscape ? m.height : m.width;
  const double h = m_orientation == kMMlandscape ? m.width : m.height;
  // The smaller ratio gives the largest page of the medium's shape within both limits. A4 portrait
  // under the default limit of 2048 is scaled by about 3.45, to roughly 1448 by 2048.
  const double s = std::min(GetMaxWidth() / w, GetMaxHeight() / h);
  job->m_printInfo.m_rectDraw.SetRect(0, 0, int(w * s), int(h * s));
  return ChooseFile();
}

BOOL CMMimageFilePrintTarget::ChooseFile() {
  // The filter's position in this list is used directly as the file format, so the order must
  // follow the kMMfile constants.
  static const char kFilter[] = "Bitmap (*.bmp)|*.bmp|PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg||";
  static const char kDefaultExtension[] = "bmp";
  // A bare name gets the chosen filter's extension in the dialog itself, so
  // that it asks before replacing the file that will be written.
  CFileDialog dialog(FALSE, kDefaultExtension, nullptr,
                     OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR, kFilter,
                     CWnd::GetActiveWindow());
  dialog.m_ofn.nFilterIndex = DWORD(s_format);
  if (!s_folder.IsEmpty()) dialog.m_ofn.lpstrInitialDir = s_folder;
  if (dialog.DoModal() != IDOK) return 0;
  std::string path = static_cast<const char *>(dialog.GetPathName());
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos) s_folder = path.substr(0, slash + 1).c_str();
  const int32_t format = int32_t(dialog.m_ofn.nFilterIndex);
  // The format comes from the chosen filter and not from the name. An extension already typed is
  // kept; one is added only where there is none.
  const bool hasExtension = MMfindExtension(path.c_str(), nullptr, 0) >= 0;
  switch (format) {
    case kMMfileBmp:
      if (!hasExtension) path += ".bmp";
      break;
    case kMMfilePng:
      if (!hasExtension) path += ".png";
      break;
    case kMMfileJpeg: {
      const std::string title = MMloadText(IDS_MM_JPEG_QUALITY_TITLE);
      const std::string label = MMloadText(IDS_MM_JPEG_QUALITY_LABEL);
      CQyUIValueSliderDialog slider(title.c_str(), label.c_str(), kMMjpegQualityMin,
                                    kMMjpegQualityMax, s_quality, CWnd::GetActiveWindow());
      // Cancel writes nothing and keeps the quality.
      if (slider.DoModal() != IDOK) return 0;
      s_quality = slider.m_value;
      if (!hasExtension) path += ".jpg";
      break;
    }
    default:
      return 0;
  }
  // Format and path are stored only once no dialog can be cancelled any more, so a cancelled
  // choice leaves the previous ones. The folder has already been remembered by then.
  s_format = format;
  m_path = path.c_str();
  return 1;
}

// A single page keeps the chosen path. With several, the page number goes before the extension, so
// scan.bmp becomes scan_3.bmp for page 3; without an extension it goes at the end.
CString CMMimageFilePrintTarget::PagePath(int32_t page) const {
  if (!m_severalPages) return m_path;
  const std::string path = static_cast<const char *>(m_path);
  const int32_t dot = MMfindExtension(path.c_str(), nullptr, 0);
  const std::string number = '_' + std::to_string(page);
  if (dot < 0) return CString((path + number).c_str());
  const size_t at = size_t(dot);
  return CString((path.substr(0, at) + number + path.substr(at)).c_str());
}

BOOL CMMimageFilePrintTarget::PrintPage(CMMprintJob *job) {
  const CString path = PagePath(int32_t(job->m_printInfo.m_nCurPage));
  return WritePage(job, path);
}

BOOL CMMimageFilePrintTarget::WritePage(CMMprintJob *job, const char *path) {
  switch (s_format) {
    case kMMfileBmp:
      return WriteBmp(job, path);
    case kMMfilePng:
      return WritePng(job, path);
    case kMMfileJpeg:
      return WriteJpeg(job, path);
    default:
      return 0;
  }
}

BOOL CMMimageFilePrintTarget::WriteBmp(CMMprintJob *job, const char *path) {
  // Held in a local so that the progress window lasts until the file has been written and the
  // function returns.
  auto progress = pageProgress(job);
  MMdibPixels px;
  return job->m_dib.GetPixels(&px) && MMwriteBmpFile(path, px);
}

BOOL CMMimageFilePrintTarget::WriteJpeg(CMMprintJob *job, const char *path) {
  auto progress = pageProgress(job);
  MMdibPixels px;
  return job->m_dib.GetPixels(&px) && MMwriteJpegFile(path, px, s_quality);
}

BOOL CMMimageFilePrintTarget::WritePng(CMMprintJob *job, const char *path) {
  auto progress = pageProgress(job);
  MMdibPixels px;
  return job->m_dib.GetPixels(&px) && MMwritePngFile(path, px);
}

// --- the list ---------------------------------------------------------------------

bool CMMprintTargetList::Init() {
  // Starting from an empty list lets Init run again without doubling the targets.
  Clear();
  CSettingsKeyPtr user;
  openUser(user);
  DWORD medium = 0, orientation = 0;
  auto make = [&](CMMprintTarget *t, const char *mediumName, const char *orientationName) {
    if (!t) return false;
    // Both values are shared by the two calls; zeroing them keeps the printer's numbers from
    // reaching the file target when its own are not stored. Zero stands for A4 portrait in both
    // tables.
    medium = orientation = 0;
    readDword(user, mediumName, medium);
    readDword(user, orientationName, orientation);
    // A stored DWORD above INT32_MAX would not fit the signed index. It is capped, and SetMedia
    // then ignores it as outside the table.
    t->SetMedia(int32_t(std::min<DWORD>(medium, INT32_MAX)),
                int32_t(std::min<DWORD>(orientation, INT32_MAX)));
    t->m_owner = this;
    m_targets.push_back(t);
    return true;
  };
  if (!make(new CMMwindowsPrintTarget, kWindowsMedia, kWindowsOrientation)) return false;
  if (!make(new CMMimageFilePrintTarget, kFileMediaValue, kFileOrientationValue)) return false;
  CString name, type;
  user->GetString(kMMprinterConfigPath, kMMprinterCurrentName, name);
  user->GetString(kMMprinterConfigPath, kMMprinterCurrentType, type);
  m_current = Find(MMprinterKindFromName(type), name);
  // When the stored type and name match no target, as on a first run, the printer target becomes
  // current because it was added first.
  if (!m_current) m_current = m_targets.front();
  return true;
}

bool CMMprintTargetList::SaveCurrent() {
  if (!m_current) return false;
  CSettingsKeyPtr user;
  openUser(user);
  // A read-only store reports success without writing: nothing to check.
  user->SetString(kMMprinterConfigPath, kMMprinterCurrentName, m_current->GetName());
  user->SetString(kMMprinterConfigPath, kMMprinterCurrentType,
                  MMprinterTypeText(m_current->GetKind()));
  // Saves the media of every target in the list, not just the current one. The casts pick the
  // value names, since the two indexes refer to different tables and must stay apart.
  for (CMMprintTarget *t : m_targets) {
    if (auto *w = dynamic_cast<CMMwindowsPrintTarget *>(t)) {
      user->SetDWORD(kMMprinterConfigPath, kWindowsMedia, DWORD(w->m_medium));
      user->SetDWORD(kMMprinterConfigPath, kWindowsOrientation, DWORD(w->m_orientation));
    } else if (auto *f = dynamic_cast<CMMimageFilePrintTarget *>(t)) {
      user->SetDWORD(kMMprinterConfigPath, kFileMediaValue, DWORD(f->m_medium));
      user->SetDWORD(kMMprinterConfigPath, kFileOrientationValue, DWORD(f->m_orientation));
    }
  }
  return true;
}

// The list owns its targets, so pointers obtained from Find or m_current are invalid afterwards.
void CMMprintTargetList::Clear() {
  for (CMMprintTarget *t : m_targets) delete t;
  m_targets.clear();
  m_current = nullptr;
}

int32_t CMMprintTargetList::CountOfKind(int32_t kind) const {
  return int32_t(std::count_if(m_targets.begin(), m_targets.end(),
                               [kind](const CMMprintTarget *t) { return t->GetKind() == kind; }));
}

// Kind and name must both match, and a null name finds nothing. The result still belongs to the
// list.
CMMprintTarget *CMMprintTargetList::Find(int32_t kind, const char *name) const {
  for (CMMprintTarget *t : m_targets)
    if (t->GetKind() == kind && name && std::strcmp(t->GetName(), name) == 0) return t;
  return nullptr;
}

// --- the stored page set-up ---------------------------------------------------------

bool MMparseLeadingNumber(const char *text, int32_t *value) {
  // Reads digits up to the first other character: "150%" gives 150, while "-5", " 7" and empty
  // text are refused. Summing in 64 bits catches 2147483648 before it could overflow, and value is
  // untouched on failure.
  if (!text || *text < '0' || *text > '9') return false;
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + (*text - '0');
    if (v > INT32_MAX) return false;
  }
  *value = int32_t(v);
  return true;
}

int32_t MMreadPrinterConfig(MMprinterMargins *margins, int32_t *centerFirst, int32_t *centerSecond,
                            int32_t *fit, int32_t *comment, int32_t *zoom, CString *commentText) {
  constexpr DWORD kHalf = 16, kLow = 0xFFFF;
  CSettingsKeyPtr user;
  openUser(user);
  auto margin = [](DWORD v) {
    // A margin above the maximum is replaced by the default, not cut down to the maximum.
    return v <= DWORD(kMMmarginMax) ? int32_t(v) : CMMprintJob::kDefaultMargin;
  };
  DWORD v = 0;
  if (margins) {
    // Defaults go in first, so a pair that cannot be read keeps them. A null output pointer is
    // skipped throughout, which lets a caller ask for just some of the values.
    margins->left = margins->right = margins->top = margins->bottom = CMMprintJob::kDefaultMargin;
    if (readDword(user, kMMprinterHorizontalMargins, v)) {
      // One DWORD holds a pair, the left margin in the high half and the right in the low:
      // 0x000A0014 means 10 and 20, if the maximum allows them.
      margins->left = margin(v >> kHalf);
      margins->right = margin(v & kLow);
    }
    if (readDword(user, kMMprinterVerticalMargins, v)) {
      margins->top = margin(v >> kHalf);
      margins->bottom = margin(v & kLow);
    }
  }
  DWORD flags = kMMprintFit | kMMprintCenterFirst;
  // A stored value replaces the default flags as a whole, so a bit missing from it turns that
  // option off.
  if (readDword(user, kMMprinterCenteringAndZoom, v)) flags = v;
  if (fit) *fit = (flags & kMMprintFit) ? 1 : 0;
  if (centerSecond) *centerSecond = (flags & kMMprintCenterSecond) ? 1 : 0;
  if (centerFirst) *centerFirst = (flags & kMMprintCenterFirst) ? 1 : 0;
  if (comment) *comment = (flags & kMMprintComment) ? 1 : 0;
  if (zoom) {
    *zoom = kMMzoomDefault;
    // The bounds are compared unsigned, before the conversion, so a huge stored value cannot turn
    // negative on the way; one out of range leaves the default zoom.
    if (readDword(user, kMMprinterZoom, v) && v >= DWORD(kMMzoomMin) && v <= DWORD(kMMzoomMax))
      *zoom = int32_t(v);
  }
  if (commentText) {
    // Drops the caller's earlier text so that it cannot pass for a stored comment.
    commentText->Empty();
    user->GetString(kMMprinterConfigPath, kMMprinterComment, *commentText);
  }
  return 1;
}
