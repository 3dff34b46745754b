// Printer device contexts: a raster page per sheet, and the document it
// becomes (PNG pages, a PDF of image pages, or a PDF handed to `lp`).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/display/png.h"
#include "platform/win/gdi/dc.h"
#include "platform/win/kernel/error.h"
#include "platform/win/kernel/filewrite.h"

// Handed to lp in runLp, so that it runs with this process's environment.
extern char **environ;

namespace gdi {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kDpiChoices[] = {150, 300, 600};
// The weights add up to 1000, so white stays 255 after the division in samples.
constexpr int kLuminanceRed = 299, kLuminanceGreen = 587, kLuminanceBlue = 114;
constexpr int kLuminanceScale = 1000;
constexpr double kPointsPerInch = 72.0;
constexpr size_t kMaxQueueName = 127;

// Sizes are for the upright sheet; CreateDCA swaps the pixel sizes for landscape.
struct Paper {
  SHORT code;
  double widthMm, heightMm;
};
constexpr Paper kPapers[] = {
    {DMPAPER_A4, 210, 297},
    {DMPAPER_A3, 297, 420},
    {DMPAPER_LETTER, 8.5 * kMmPerInch, 11 * kMmPerInch},
    {DMPAPER_LEGAL, 8.5 * kMmPerInch, 14 * kMmPerInch},
};

const Paper *paperOf(SHORT code) {
  for (const Paper &p : kPapers)
    if (p.code == code) return &p;
  return nullptr;
}

// A print-system queue name: no spaces, separators or quotes, nothing an
// option parser could take for an option.
bool queueName(const std::string &n) {
  if (n.empty() || n.size() > kMaxQueueName || n[0] == '-') return false;
  for (unsigned char c : n)
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.' && c != '@') return false;
  return true;
}

// Case doesn't matter, so "A.PNG" counts too. StartDocA chooses between PNG pages and a PDF by
// this.
bool endsWithPng(const std::string &path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png";
}

// "<name>-<n><ext>" for PNG pages after the first.
std::string pagePath(const std::string &path, int page) {
  if (page == 1) return path;
  // Takes the last four characters as the extension, so the path must have passed endsWithPng:
  // page 3 of "out.PNG" becomes "out-3.PNG".
  const std::string stem = path.substr(0, path.size() - 4);
  return stem + "-" + std::to_string(page) + path.substr(path.size() - 4);
}

// A new private file in the temporary folder for the print queue to read;
// its path, or empty.
std::string makeSpool() {
  const char *dir = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkostemp replaces the X's in this string, which then is the
  // real path.
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/print-XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return {};
  // Only the file's existence is needed here; StartDocA opens it again by its path.
  close(fd);
  return pattern;
}

}  // namespace

// Everything one printer device context knows: its device and page, fixed by CreateDCA, and the
// document, begun anew by each StartDocA. The state goes from Idle to InDoc, then to InPage and
// back for each page; discard returns it to Idle from anywhere.
struct PrintJob {
  // The device and its choices.
  std::string device;
  // Used when StartDocA is given no output; if this is empty as well, the document goes to the
  // queue.
  std::string defaultOutput;
  SHORT paper = DMPAPER_A4;
  SHORT orientation = DMORIENT_PORTRAIT;
  int dpi = PRINTER_DPI_DEFAULT;
  bool grey = false;
  int copies = 1;
  int width = 0, height = 0;  // the page in pixels
  // Keeps the bitmap alive, and with it the memory that bits points into.
  std::shared_ptr<BitmapObject> page;
  uint8_t *bits = nullptr;  // the page's 32-bit rows, top-down

  // The document.
  enum class State { Idle, InDoc, InPage } state = State::Idle;
  // With both flags false the document is a PDF written to a named file. toQueue rules out png.
  bool png = false;
  bool toQueue = false;
  std::string output;  // the final file (empty for a queue)
  std::string title;
  int pages = 0;
  int jobId = 0;
  // The files named, written but not yet in place: the PDF, or a PNG a page.
  std::vector<std::unique_ptr<kernel::FileWrite>> files;
  // Open from startPdf until finishPdf or discard, and null otherwise.
  FILE *pdf = nullptr;
  std::string spool;          // the queue's PDF
  // Entry i belongs to object i + 1.
  std::vector<long> offsets;  // of objects 1.. (0 while not written)
  // Stays set once a page fails, so EndDoc puts nothing in place even if later pages succeed.
  bool failed = false;
  // Outlives discard, so GdiPrintFailure can still report it after EndDoc; the next StartDocA
  // clears it.
  std::string why;  // the last failure's cause, for the user

  // A document still open when the last reference goes is dropped with its files.
  ~PrintJob() { discard(); }

  // Keeps the first cause of a document's failure; false.
  bool fail(const std::string &cause) {
    if (why.empty()) why = cause;
    return false;
  }
  // Reads errno, so it must follow the failed call before anything else can change it.
  bool failErrno(const char *what) { return fail(std::string(what) + ": " + std::strerror(errno)); }
  // what: "made", "written", "put in place".
  bool failWrite(const std::string &file, const char *what) {
    return fail("the file " + file + " cannot be " + what + ": " + kernel::LastWriteFailure());
  }
  // A named file opened for writing, kept until the document ends; false
  // with the cause kept.
  kernel::FileWrite *openFile(const std::string &file) {
    auto w = std::make_unique<kernel::FileWrite>();
    if (!w->Open(file.c_str())) {
      failWrite(file, "made");
      return nullptr;
    }
    files.push_back(std::move(w));
    // The pointer stays good while more files are added, since the vector moves only the owning
    // pointers. discard ends it.
    return files.back().get();
  }

  // Four bytes a pixel, so rows need no padding.
  size_t stride() const { return static_cast<size_t>(width) * 4; }

  // White in all channels.
  void clearPage() { std::memset(bits, 0xFF, stride() * static_cast<size_t>(height)); }

  // Can be called in any state and repeatedly, as each resource is cleared once released. It keeps
  // why, so the cause of a failure isn't lost.
  void discard() {
    if (pdf) std::fclose(pdf);
    pdf = nullptr;
    files.clear();  // each drops what it wrote
    if (!spool.empty()) unlink(spool.c_str());
    spool.clear();
    offsets.clear();
    state = State::Idle;
  }

  // The page as 8-bit grey or RGB rows.
  std::vector<uint8_t> samples() const {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> out(grey ? n : n * 3);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t *px = bits + i * 4;  // blue, green, red, unused
      if (grey) {
        // Adding half the scale rounds to the nearest value: pure red gives (299 * 255 + 500) /
        // 1000 = 76.
        out[i] = static_cast<uint8_t>((kLuminanceRed * px[2] + kLuminanceGreen * px[1] +
                                       kLuminanceBlue * px[0] + kLuminanceScale / 2) /
                                      kLuminanceScale);
      } else {
        out[i * 3] = px[2];
        out[i * 3 + 1] = px[1];
        out[i * 3 + 2] = px[0];
      }
    }
    return out;
  }

  // --- PDF ------------------------------------------------------------------------
  // Objects: 1 catalog, 2 page tree (both written last), then per page its
  // image, its content stream and the page itself.

  int newObject() {
    // Records the current position as the object's start, so the object must be written right
    // after this call. The first call returns 3, as startPdf reserves 1 and 2.
    offsets.push_back(std::ftell(pdf));
    return static_cast<int>(offsets.size());
  }
  // The document goes to fd, which is then pdf's.
  bool startPdf(int fd) {
    // fd is negative when the caller's open or dup failed; errno then still holds that cause.
    pdf = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!pdf) {
      if (fd >= 0) close(fd);
      return failErrno("the document cannot be written");
    }
    // Room for the catalog and page tree, whose offsets finishPdf fills in once the page count is
    // known.
    offsets.assign(2, 0);
    // The four high bytes in a comment mark the file as binary for programs that would treat it as
    // text.
    std::fputs("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", pdf);
    return true;
  }
  bool pdfPage() {
    std::vector<uint8_t> raw = samples();
    // Room for the worst case. compress2 then sets size to the real length, which is the one
    // written as /Length.
    uLongf size = compressBound(raw.size());
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
      return fail("the page could not be compressed");
    // Pixels to points: A4 at 300 dpi is 2480 x 3508 pixels, giving 595.2 x 841.92.
    const double w = width * kPointsPerInch / dpi, h = height * kPointsPerInch / dpi;
    const int image = newObject();
    std::fprintf(pdf,
                 "%d 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace "
                 "/%s /BitsPerComponent 8 /Filter /FlateDecode /Length %lu >>\nstream\n",
                 image, width, height, grey ? "DeviceGray" : "DeviceRGB",
                 static_cast<unsigned long>(size));
    std::fwrite(packed.data(), 1, size, pdf);
    std::fputs("\nendstream\nendobj\n", pdf);
    char content[128];
    // An image is drawn into a unit square, so the matrix stretches it over the whole page. n is
    // the stream's length in bytes.
    const int n =
        std::snprintf(content, sizeof content, "q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q\n", w, h);
    const int contents = newObject();
    std::fprintf(pdf, "%d 0 obj\n<< /Length %d >>\nstream\n%sendstream\nendobj\n", contents, n,
                 content);
    // Must stay the third object of each page, because finishPdf works out page numbers from that
    // pattern.
    const int pageObj = newObject();
    std::fprintf(pdf,
                 "%d 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.4f %.4f] /Resources << "
                 "/XObject << /Im0 %d 0 R >> >> /Contents %d 0 R >>\nendobj\n",
                 pageObj, w, h, image, contents);
    // The stream's error mark stays set, so this one check covers all writes above.
    return !std::ferror(pdf) || failErrno("the page cannot be written");
  }
  bool finishPdf() {
    offsets[0] = std::ftell(pdf);
    std::fputs("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n", pdf);
    offsets[1] = std::ftell(pdf);
    std::fputs("2 0 obj\n<< /Type /Pages /Kids [", pdf);
    // Every third object from 5 on is a page.
    for (int p = 0; p < pages; ++p) std::fprintf(pdf, " %d 0 R", 5 + 3 * p);
    std::fprintf(pdf, " ] /Count %d >>\nendobj\n", pages);
    const long xref = std::ftell(pdf);
    // Each entry must be exactly 20 bytes, which is why a space precedes the newline. Object 0
    // heads the free list, hence the size of one more than the offsets: one page makes 5 objects
    // and a size of 6.
    std::fprintf(pdf, "xref\n0 %zu\n0000000000 65535 f \n", offsets.size() + 1);
    for (long o : offsets) std::fprintf(pdf, "%010ld 00000 n \n", o);
    std::fprintf(pdf, "trailer\n<< /Size %zu /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n",
                 offsets.size() + 1, xref);
    // Flushing empties the stream's buffer into the file, then fsync brings it to disk, before the
    // file is put in place or lp reads it.
    const bool ok = !std::ferror(pdf) && std::fflush(pdf) == 0 && fsync(fileno(pdf)) == 0;
    if (!ok) failErrno("the document cannot be written");
    // Closing can fail too and counts as a failure. The pointer is cleared either way, so discard
    // doesn't close it twice.
    const bool closed = std::fclose(pdf) == 0;
    if (!closed) failErrno("the document cannot be written");
    pdf = nullptr;
    return ok && closed;
  }

  // Hands the PDF to the print system: `lp` from PATH, no shell, the
  // arguments as they are.
  bool runLp(const std::string &file) {
    std::vector<std::string> args = {"lp", "-d", device, "-n", std::to_string(copies)};
    if (!title.empty()) {
      args.push_back("-t");
      args.push_back(title);
    }
    // Ends the options, so the path can't be read as one.
    args.push_back("--");
    args.push_back(file);
    std::vector<char *> argv;
    // argv points into the strings of args, which must not change from here on.
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns its error code instead of setting errno, so failErrno would not fit
    // here.
    if (const int e = posix_spawnp(&pid, "lp", nullptr, nullptr, argv.data(), environ))
      return fail(std::string("the print command lp cannot be run: ") + std::strerror(e));
    int status = 0;
    // A signal can interrupt the wait; it is then taken up again, so that the exit status isn't
    // lost.
    while (waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return failErrno("the print command lp was lost");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    return fail(WIFEXITED(status) ? "the print system refused the job (lp ended with status " +
                                        std::to_string(WEXITSTATUS(status)) + ")"
                                  : std::string("the print command lp did not end normally"));
  }
};

// An empty result leaves the answer to the screen's values; 0 is a real answer.
std::optional<INT> printerCaps(const PrintJob &job, INT index) {
  switch (index) {
    case TECHNOLOGY:
      return DT_RASPRINTER;
    case HORZRES:
    case PHYSICALWIDTH:
      return job.width;
    case VERTRES:
    case PHYSICALHEIGHT:
      return job.height;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
      return 0;  // the whole sheet is printable
    case HORZSIZE:
      // Worked out from the rounded pixels: 2480 * 25.4 / 300 = 209.97, which rounds to 210 mm.
      return static_cast<INT>(std::lround(job.width * kMmPerInch / job.dpi));
    case VERTSIZE:
      return static_cast<INT>(std::lround(job.height * kMmPerInch / job.dpi));
    case LOGPIXELSX:
    case LOGPIXELSY:
    case ASPECTX:
    case ASPECTY:
      return job.dpi;
    case ASPECTXY:
      // Pixels along the diagonal of a square inch: 424 at 300 dpi.
      return static_cast<INT>(std::lround(job.dpi * std::sqrt(2.0)));
    case BITSPIXEL:
      // What callers are told, not how the page is stored: the bitmap has 32 bits a pixel in both
      // cases.
      return job.grey ? 1 : 24;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return job.grey ? 2 : -1;
    case SIZEPALETTE:
    case NUMRESERVED:
      return 0;
    case COLORRES:
      return job.grey ? 1 : 24;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case CURVECAPS:
    case LINECAPS:
    case POLYGONALCAPS:
    case TEXTCAPS:
    case CLIPCAPS:
    case DRIVERVERSION:
      return std::nullopt;  // it draws as the screen does
    default:
      return 0;
  }
}

}  // namespace gdi

using namespace gdi;

namespace {

// Null for an invalid handle as well as for a device context without a printer, so the document
// calls treat both as errors.
std::shared_ptr<PrintJob> jobOf(HDC h) {
  auto dc = dcOf(h);
  return dc ? dc->printer : nullptr;
}

void copyName(BYTE (&to)[CCHDEVICENAME], const char *from) {
  // Zeroed first and filled to one byte short, so a long name is cut but still terminated.
  std::memset(to, 0, sizeof to);
  std::strncpy(reinterpret_cast<char *>(to), from, sizeof to - 1);
}

}  // namespace

// Checks only the form of the name, not whether such a queue exists. On success the whole
// structure is overwritten.
BOOL PrinterDefaultDevMode(LPCSTR device, LPDEVMODEA dm) {
  if (!device || !dm) return FALSE;
  const std::string name = device;
  if (name != PRINTER_FILE_NAME && !queueName(name)) return FALSE;
  std::memset(dm, 0, sizeof *dm);
  copyName(dm->dmDeviceName, device);
  dm->dmSize = sizeof *dm;
  dm->dmFields =
      DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION;
  dm->dmOrientation = DMORIENT_PORTRAIT;
  dm->dmPaperSize = DMPAPER_A4;
  dm->dmCopies = 1;
  dm->dmPrintQuality = PRINTER_DPI_DEFAULT;
  dm->dmYResolution = PRINTER_DPI_DEFAULT;
  dm->dmColor = DMCOLOR_COLOR;
  return TRUE;
}

BOOL PrinterOffersResolution(INT dpi) {
  for (int d : kDpiChoices)
    if (d == dpi) return TRUE;
  return FALSE;
}

HDC CreateDCA(LPCSTR, LPCSTR device, LPCSTR output, const DEVMODEA *dm) {
  DEVMODEA d{};
  // Called for its check of the name; the job's defaults come from PrintJob itself.
  if (!PrinterDefaultDevMode(device, &d)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto job = std::make_shared<PrintJob>();
  job->device = device;
  if (output) job->defaultOutput = output;
  // A setting counts only if its field bit is set and its value is supported; otherwise the
  // default stays and no error is raised.
  if (dm) {
    if ((dm->dmFields & DM_PAPERSIZE) && paperOf(dm->dmPaperSize)) job->paper = dm->dmPaperSize;
    if ((dm->dmFields & DM_ORIENTATION) &&
        (dm->dmOrientation == DMORIENT_PORTRAIT || dm->dmOrientation == DMORIENT_LANDSCAPE))
      job->orientation = dm->dmOrientation;
    if ((dm->dmFields & DM_PRINTQUALITY) && PrinterOffersResolution(dm->dmPrintQuality))
      job->dpi = dm->dmPrintQuality;
    if ((dm->dmFields & DM_COLOR) && dm->dmColor == DMCOLOR_MONOCHROME) job->grey = true;
    if ((dm->dmFields & DM_COPIES) && dm->dmCopies >= 1) job->copies = dm->dmCopies;
  }
  // Can't be null: the paper is either the default A4 or one that paperOf has just found.
  const Paper &p = *paperOf(job->paper);
  // A4 at 600 dpi gives 4961 x 7016. Landscape swaps these rounded numbers, so both orientations
  // have the same pixel count.
  int w = static_cast<int>(std::lround(p.widthMm * job->dpi / kMmPerInch));
  int h = static_cast<int>(std::lround(p.heightMm * job->dpi / kMmPerInch));
  if (job->orientation == DMORIENT_LANDSCAPE) std::swap(w, h);
  job->width = w;
  job->height = h;

  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) {
    if (bmp) DeleteObject(bmp);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    DeleteObject(bmp);
    return nullptr;
  }
  // Taken before DeleteObject below, while the handle can still be looked up.
  job->page = lookupAs<BitmapObject>(bmp, Kind::Bitmap);
  job->bits = static_cast<uint8_t *>(bits);
  job->clearPage();
  SelectObject(dc, bmp);
  DeleteObject(bmp);  // the job and the device context keep it
  dcOf(dc)->printer = std::move(job);
  return dc;
}

INT StartDocA(HDC dc, const DOCINFOA *info) {
  auto job = jobOf(dc);
  if (!job || job->state != PrintJob::State::Idle) return SP_ERROR;
  // Drops leftovers of an earlier attempt that failed before reaching InDoc.
  job->discard();
  job->why.clear();
  job->title = info && info->lpszDocName ? info->lpszDocName : "";
  // The caller's file comes first, then the one given to CreateDCA; with neither, the job is for
  // the queue.
  std::string out =
      info && info->lpszOutput && *info->lpszOutput ? info->lpszOutput : job->defaultOutput;
  job->toQueue = out.empty();
  if (job->toQueue && job->device == PRINTER_FILE_NAME) {  // nowhere to go
    job->fail("no printer is chosen and no file named");
    return SP_ERROR;
  }
  job->output = out;
  job->png = !job->toQueue && endsWithPng(out);
  job->pages = 0;
  job->failed = false;
  // PNG documents open nothing yet; EndPage opens a file for each page.
  if (!job->png) {
    int fd = -1;
    if (job->toQueue) {
      job->spool = makeSpool();
      if (job->spool.empty()) {
        job->failErrno("the file of the print queue cannot be made");
        return SP_ERROR;
      }
      fd = open(job->spool.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
      kernel::FileWrite *file = job->openFile(out);
      if (!file) return SP_ERROR;
      // A duplicate, because closing the PDF stream closes its descriptor while the FileWrite
      // still needs its own for Commit.
      fd = dup(file->fd());
    }
    if (!job->startPdf(fd)) {
      job->discard();
      return SP_ERROR;
    }
  }
  static int lastJob = 0;
  // Numbers start at 1 and are shared by all printers of the process, so a job number is positive.
  job->jobId = ++lastJob;
  job->state = PrintJob::State::InDoc;
  return job->jobId;
}

INT StartPage(HDC dc) {
  auto job = jobOf(dc);
  if (!job || job->state != PrintJob::State::InDoc) return SP_ERROR;
  // Removes the page before, and also whatever was drawn since StartDocA.
  job->clearPage();
  job->state = PrintJob::State::InPage;
  return 1;
}

INT EndPage(HDC dc) {
  auto job = jobOf(dc);
  if (!job || job->state != PrintJob::State::InPage) return SP_ERROR;
  // Set before the page is written, so after a failed page the document can still be continued,
  // ended or aborted.
  job->state = PrintJob::State::InDoc;
  // Counted first because pagePath numbers pages from 1. A failed page counts as well.
  ++job->pages;
  bool ok = true;
  if (job->png) {
    const std::string file = pagePath(job->output, job->pages);
    std::vector<uint8_t> png;
    if (job->grey) {
      std::vector<uint8_t> g = job->samples();
      std::vector<uint8_t> bgra(g.size() * 4);
      for (size_t i = 0; i < g.size(); ++i) {
        // The encoder takes four channels, so the grey value goes into all three colours with full
        // alpha.
        bgra[i * 4] = bgra[i * 4 + 1] = bgra[i * 4 + 2] = g[i];
        bgra[i * 4 + 3] = 0xFF;
      }
      ok = PngEncodeBgra(bgra.data(), job->width, job->height, job->stride(), png);
    } else {
      ok = PngEncodeBgra(job->bits, job->width, job->height, job->stride(), png);
    }
    if (!ok) job->fail("the page could not be compressed");
    kernel::FileWrite *out = ok ? job->openFile(file) : nullptr;
    ok = out && (out->Write(png.data(), png.size()) || job->failWrite(file, "written"));
  } else {
    ok = job->pdfPage();
  }
  if (!ok) job->failed = true;
  return ok ? 1 : SP_ERROR;
}

INT EndDoc(HDC dc) {
  auto job = jobOf(dc);
  if (!job || job->state == PrintJob::State::Idle) return SP_ERROR;
  // Ends a page the caller left open, so that its content is part of the document.
  if (job->state == PrintJob::State::InPage && EndPage(dc) == SP_ERROR) job->failed = true;
  bool ok = !job->failed && job->pages > 0;
  if (!job->failed && job->pages == 0) job->fail("the document has no page");
  // Must come before lp or Commit: until then the PDF lacks its page tree and trailer, and parts
  // may still be buffered.
  if (ok && !job->png) ok = job->finishPdf();
  if (ok && job->toQueue) {
    ok = job->runLp(job->spool);
  } else if (ok) {
    // Every page (or the PDF) is complete before any is put in place.
    for (size_t i = 0; ok && i < job->files.size(); ++i)
      ok = job->files[i]->Commit() ||
           job->failWrite(job->png ? pagePath(job->output, static_cast<int>(i) + 1) : job->output,
                          "put in place");
  }
  job->discard();  // what is left over (a queue's PDF, a failure's files)
  return ok ? 1 : SP_ERROR;
}

// The text belongs to the job: a later StartDocA on this device context, or its deletion, can make
// the pointer invalid.
const char *GdiPrintFailure(HDC dc) {
  auto job = jobOf(dc);
  return job && !job->why.empty() ? job->why.c_str() : nullptr;
}

INT AbortDoc(HDC dc) {
  auto job = jobOf(dc);
  if (!job || job->state == PrintJob::State::Idle) return SP_ERROR;
  // Nothing was put in place yet, so dropping the files undoes the document. The device context
  // can start another one.
  job->discard();
  return 1;
}
