// Print targets: where the print command sends a page once a DICOM print
// target exists. The list always holds a printer target (kind 0, the
// platform's printer device contexts) and an image-file target (kind 2,
// BMP, PNG or JPEG files); the current one is kept in the user settings.
// A print job carries one page's bitmap, margins, centring, fit or zoom and
// the page range from the print dialog to the target.
//
// Ownership: the list owns its targets; a job owns its bitmap and its
// print information, and borrows its target. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "ui/QyUIdibSection.h"
#include "viewer/interact/MMimageFiles.h"

class CComboBox;

// Printer kinds, and their type texts "WINDOWS", "DICOM", "BMP", "UNKNOWN".
enum MMprinterKind : int32_t {
  kMMprinterWindows = 0,
  kMMprinterDicom = 1,
  kMMprinterImageFile = 2,
  kMMprinterUnknown = 3
};
const char *MMprinterTypeText(int32_t kind);
// Exact comparison; anything else is kMMprinterUnknown.
int32_t MMprinterKindFromName(const char *text);

// The media the targets offer (index order of the printer target's table).
enum MMprintMedium : int32_t { kMMmediumA4 = 0, kMMmediumA3, kMMmediumLetter, kMMmediumLegal };
enum MMprintOrientation : int32_t { kMMportrait = 0, kMMlandscape = 1 };

// A job's bitmap, whose pixels the image-file writers read.
class CMMprintDib : public CQyUIdibSection {
 public:
  // False when empty or at a depth the writers do not take.
  bool GetPixels(MMdibPixels *out) const;
  // Header and rows for a device transfer; null when empty.
  const BITMAPINFO *GetHeader() const { return m_header; }
  const BYTE *GetBits() const { return m_bits; }
};

class CMMprintTarget;

class CMMprintJob {
 public:
  static constexpr int32_t kDefaultMargin = 20;  // millimetres
  // The page-range flag when the user chose a range in the print dialog.
  static constexpr int32_t kPageRangeChosen = 2;

  explicit CMMprintJob(CMMprintTarget *target);
  virtual ~CMMprintJob();
  CMMprintJob(const CMMprintJob &) = delete;
  CMMprintJob &operator=(const CMMprintJob &) = delete;

  // Margins 20, centring and fit on, zoom 1, no header, no second title.
  virtual void Reset();
  // The first title, else the second, else "No title".
  virtual CString GetTitle() const;
  virtual void SetFirstPage(int32_t page) { m_firstPage = page; }
  // Clamped into the print dialog's minimum..maximum.
  virtual int32_t GetFirstPage() const;
  virtual void SetLastPage(int32_t page) { m_lastPage = page; }
  virtual int32_t GetLastPage() const;
  virtual void SetSpare(int32_t value) { m_spare = value; }
  virtual int32_t GetSpare() const { return m_spare; }
  virtual void SetMonochrome(int32_t on) { m_monochrome = on; }
  virtual int32_t GetMonochrome() const { return m_monochrome; }
  virtual void SetPageRangeFlag(int32_t flag) { m_pageRange = flag; }
  virtual int32_t GetPageRangeFlag() const { return m_pageRange; }
  virtual void SetCopies(int32_t copies) { m_copies = copies; }
  virtual int32_t GetCopies() const { return m_copies; }
  virtual void SetTarget(CMMprintTarget *target) { m_target = target; }
  virtual CMMprintTarget *GetTarget() const { return m_target; }

  CPrintInfo m_printInfo;  // its dialog's page range; current page, drawing rectangle
  CString m_title;
  CMMprintDib m_dib;
  int32_t m_marginLeft = kDefaultMargin;
  int32_t m_marginTop = kDefaultMargin;
  int32_t m_marginRight = kDefaultMargin;
  int32_t m_marginBottom = kDefaultMargin;
  int32_t m_centerHorizontally = 1;
  int32_t m_centerVertically = 1;
  int32_t m_fitToPage = 1;
  int32_t m_zoom = 1;  // percent
  int32_t m_printHeader = 0;
  CString m_headerText;  // the second title

 private:
  int32_t m_firstPage = 0;
  int32_t m_lastPage = 0;
  int32_t m_spare = 0;  // read by nothing here
  int32_t m_monochrome = 0;
  int32_t m_pageRange = 0;
  int32_t m_copies = 1;
  CMMprintTarget *m_target;
};

class CMMprintTargetList;

class CMMprintTarget {
 public:
  explicit CMMprintTarget(int32_t kind) : m_kind(kind) {}
  virtual int32_t GetKind() const { return m_kind; }
  virtual ~CMMprintTarget() = default;
  CMMprintTarget(const CMMprintTarget &) = delete;
  CMMprintTarget &operator=(const CMMprintTarget &) = delete;

  virtual CString GetName() const = 0;
  // Page range, file or printer chosen, document started; 0 ends the job.
  virtual BOOL BeginDoc(CMMprintJob *) { return 0; }
  // The job's bitmap onto its page; 0 on failure.
  virtual BOOL PrintPage(CMMprintJob *job) = 0;
  virtual void EndDoc(CMMprintJob *) {}
  // AppConfig [PRINTING] WindowsMaxWidth / WindowsMaxHeight (4096),
  // clamped to 16..16384.
  virtual int32_t GetMaxWidth() const;
  virtual int32_t GetMaxHeight() const;
  virtual BOOL FillMediaLists(CComboBox *, CComboBox *) { return FALSE; }
  // Width / height of the medium, inverted in landscape; 0.0 beyond the table.
  virtual double GetMediaRatio(int32_t, int32_t) const { return 0.0; }
  virtual void SetMedia(int32_t, int32_t) {}
  // The job's pages := the print dialog's minimum..maximum.
  virtual BOOL CopyPageRange(CMMprintJob *job);

  CMMprintTargetList *m_owner = nullptr;

 protected:
  int32_t m_kind;
};

// Where a printer page puts the bitmap: device margins, the image's size
// and origin in device pixels, and the header's height.
struct MMpageCaps {
  int32_t horzRes, vertRes;
  int32_t logPixelsX, logPixelsY;
  int32_t physicalWidth, physicalHeight;
  int32_t physicalOffsetX, physicalOffsetY;
};
struct MMpageLayout {
  int32_t left, top, right, bottom;  // margins in device pixels
  int32_t headerHeight;
  int32_t width, height;  // the image on the page
  int32_t x, y;           // its top-left corner
};
// False for margins that leave no width or height, or an empty bitmap.
bool MMlayoutPage(const MMpageCaps &caps, const CMMprintJob &job, int32_t dibWidth,
                  int32_t dibHeight, MMpageLayout *out);

class CMMwindowsPrintTarget : public CMMprintTarget {
 public:
  CMMwindowsPrintTarget();
  ~CMMwindowsPrintTarget() override;

  CString GetName() const override { return m_name; }
  // The platform's print dialog, then the document on the chosen printer.
  BOOL BeginDoc(CMMprintJob *job) override;
  BOOL PrintPage(CMMprintJob *job) override;
  void EndDoc(CMMprintJob *job) override;
  BOOL FillMediaLists(CComboBox *media, CComboBox *orientations) override;
  double GetMediaRatio(int32_t medium, int32_t orientation) const override;
  void SetMedia(int32_t medium, int32_t orientation) override;
  // Maps the page for the job's bitmap and draws the header; FALSE when the
  // page leaves no room.
  virtual BOOL LayoutPage(CMMprintJob *job);

  // The document on a printer device context (the caller's: detached at
  // EndDoc): its pages, StartDoc to `output` (null: the DC's), the drawing
  // rectangle, monochrome on a two-colour device.
  BOOL StartDocOn(CMMprintJob *job, HDC dc, const char *output);

  CString m_name;
  CDC m_dc;
  BOOL m_aborted = FALSE;
  int32_t m_medium = kMMmediumA4;
  int32_t m_orientation = kMMportrait;
};

class CMMimageFilePrintTarget : public CMMprintTarget {
 public:
  static constexpr int32_t kDefaultQuality = 75;

  CMMimageFilePrintTarget();

  CString GetName() const override { return m_name; }
  // Page range, drawing rectangle from the medium and the maximum size, then
  // ChooseFile.
  BOOL BeginDoc(CMMprintJob *job) override;
  BOOL PrintPage(CMMprintJob *job) override;
  int32_t GetMaxWidth() const override;
  int32_t GetMaxHeight() const override;
  double GetMediaRatio(int32_t medium, int32_t orientation) const override;
  // A medium of 3 or more, or an orientation of 2 or more, is ignored.
  void SetMedia(int32_t medium, int32_t orientation) override;
  // The save dialog (and the JPEG quality); 1 with the path stored, else 0.
  virtual BOOL ChooseFile();
  virtual BOOL WriteBmp(CMMprintJob *job, const char *path);
  virtual BOOL WriteJpeg(CMMprintJob *job, const char *path);
  virtual BOOL WritePng(CMMprintJob *job, const char *path);
  // The file a page goes to: the path, or "<stem>_<page><ext>" with several
  // pages.
  CString PagePath(int32_t page) const;

  // Program-wide: the format (MMimageFileFormat), the JPEG quality and the
  // last output folder (ending at its last "/").
  static int32_t s_format;
  static int32_t s_quality;
  static CString s_folder;

  CString m_name;
  CString m_path;
  BOOL m_severalPages = FALSE;
  int32_t m_medium = kMMmediumA4;
  int32_t m_orientation = kMMportrait;

 private:
  BOOL WritePage(CMMprintJob *job, const char *path);
};

class CMMprintTargetList {
 public:
  CMMprintTargetList() = default;
  ~CMMprintTargetList() { Clear(); }
  CMMprintTargetList(const CMMprintTargetList &) = delete;
  CMMprintTargetList &operator=(const CMMprintTargetList &) = delete;

  // Both targets with their stored media; the stored current one, else the
  // first.
  bool Init();
  // Current name and type, then both targets' media; false without a
  // current target.
  bool SaveCurrent();
  void Clear();
  int32_t CountOfKind(int32_t kind) const;
  // Exact, case-sensitive name.
  CMMprintTarget *Find(int32_t kind, const char *name) const;

  std::vector<CMMprintTarget *> m_targets;  // owned
  CMMprintTarget *m_current = nullptr;
};

// --- the stored page set-up ---------------------------------------------------------
extern const char kMMprinterHorizontalMargins[];
extern const char kMMprinterVerticalMargins[];
extern const char kMMprinterCenteringAndZoom[];
extern const char kMMprinterZoom[];
extern const char kMMprinterComment[];
extern const char kMMprinterCurrentName[];
extern const char kMMprinterCurrentType[];

constexpr int32_t kMMmarginMax = 1000;
constexpr int32_t kMMzoomMin = 10, kMMzoomMax = 10000, kMMzoomDefault = 100;
// "CenteringAndZoom" bits.
constexpr DWORD kMMprintFit = 1u << 0;
constexpr DWORD kMMprintCenterSecond = 1u << 1;  // check 6059
constexpr DWORD kMMprintCenterFirst = 1u << 2;   // check 6056
constexpr DWORD kMMprintComment = 1u << 3;

struct MMprinterMargins {
  int32_t left, top, right, bottom;
};
// Every output with its default when absent or out of range; outputs may
// be null. Returns 1.
int32_t MMreadPrinterConfig(MMprinterMargins *margins, int32_t *centerFirst, int32_t *centerSecond,
                            int32_t *fit, int32_t *comment, int32_t *zoom, CString *commentText);
// The digits before the first other character; false when there are none
// (or they do not fit 32 bits).
bool MMparseLeadingNumber(const char *text, int32_t *value);
