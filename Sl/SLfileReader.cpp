// DICOM file reader and text file access.
#include "Sl/SLfileReader.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "base/BAnetFile.h"
#include "base/BAstream.h"
#include "base/MMfolders.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "imagefile/IFimageInfo.h"
#include "objects/OBhub.h"
#include "objects/OBimport.h"

namespace {

const char kNullPath[] = "<NULL>";
const char kEmptyPath[] = "<EMPTY>";
const char kReadMode[] = "rb";
const char kWriteMode[] = "wb";
const char kDictionaryName[] = "dcodDefSOP.dic";
constexpr int kOption27 = 1;

// The configuration folder, fetched once by the first worker.
std::string &etcFolder() {
  static std::string *folder = new std::string;
  return *folder;
}

std::string &dictionaryPath() {
  static std::string *path = new std::string;
  return *path;
}

std::once_flag gFoldersOnce;

void closeStream(BAstream *&s) {
  if (s) s->close(s);
  s = nullptr;
}

// Opens path or reports why not: -6 with the path, "<NULL>" or "<EMPTY>".
BAstream *openOrReport(SLfileWorker &w, const char *path, const char *mode, HWND window,
                       int *code) {
  *code = 0;
  if (!path) {
    *code = w.ReportError(window, SL_ERR_OPEN, {kNullPath});
    return nullptr;
  }
  if (!*path) {
    *code = w.ReportError(window, SL_ERR_OPEN, {kEmptyPath});
    return nullptr;
  }
  BAstream *s = netfopenStream(path, mode);
  if (!s) {
    const CString why = SLopenFailureReason(errno);
    *code = w.ReportText(window, SL_ERR_OPEN, SLformatString(IDS_SL_FILE_NOT_OPENED, {path, why}));
  }
  return s;
}

// The dictionary's name of a uid, or "unknown".
const char *uidName(const char *uid) {
  const char *name = DCODuidName(uid);
  return name && std::strncmp(name, "<<", 2) != 0 ? name : "unknown";
}

// The fault "its transfer syntax ... is not decoded" of a syntax uid.
CString syntaxFault(const std::string &uid) {
  return SLformatString(IDS_SL_LAYOUT_SYNTAX, {uid.c_str(), uidName(uid.c_str())});
}

// Why a dataset that is no image this program reads is not shown: a
// syntax it does not decode (deflated, unknown, bytes that are no UID), or
// an object without pixel data (an RT Plan, a dose of histograms only),
// named by its class; empty when neither.
CString notShownFault(DCdata *data, int32_t readStatus) {
  if (!data) return CString();
  DCelement *ts = DCODfindElement(data, nullptr, DCM_TransferSyntaxUID, 0);
  if (const char *text = ts ? DCODgetElementText(ts) : nullptr) {
    std::string uid = text;
    // Bytes that are no UID are shown as marks, not as they are.
    for (char &c : uid)
      if (!isprint(static_cast<unsigned char>(c))) c = '?';
    if (IFcompressionFromSyntax(uid.c_str()) == IF_COMPRESSION_UNDECODED) return syntaxFault(uid);
  }
  const char *cls = DCODgetText(data, DCM_SOPClassUID);
  // A file that ends inside a value or a sequence lost what came after:
  // that, not the missing pixels, is what is wrong with it.
  const bool whole = readStatus == DCOD_OK && !data->cutShort;
  if (cls && !whole) return SLloadString(IDS_SL_REASON_CUT_SHORT);
  if (cls && !DCODfindElement(data, nullptr, DCM_PixelData, 0))
    return SLformatString(IDS_SL_NO_IMAGE_IN_OBJECT, {uidName(cls)});
  if (cls && !DCODisImageStorageClass(cls))
    return SLformatString(IDS_SL_NOT_IMAGE_CLASS, {uidName(cls)});
  return CString();
}

// What keeps the pixels of a file's image from being shown; empty when none.
CString layoutFault(const imageOB *image, const IFlayout &l) {
  switch (l.fault) {
    case IF_LAYOUT_SOUND:
      return CString();
    case IF_LAYOUT_SYNTAX: {
      const importInfoOB *ii = image->importInfo;
      const std::string uid =
          ii ? std::string(ii->transferSyntax,
                           strnlen(ii->transferSyntax, sizeof ii->transferSyntax))
             : std::string();
      return syntaxFault(uid);
    }
    case IF_LAYOUT_NO_PIXEL_DATA:
      return SLloadString(IDS_SL_LAYOUT_NO_PIXEL_DATA);
    case IF_LAYOUT_NO_SIZE:
      return SLloadString(IDS_SL_LAYOUT_NO_SIZE);
    case IF_LAYOUT_BITS:
      return SLformatString(IDS_SL_LAYOUT_BITS, {int{image->bitsAllocated}, int{image->bitsStored},
                                                 int{image->highBit}});
    case IF_LAYOUT_SAMPLES:
      return SLformatString(IDS_SL_LAYOUT_SAMPLES, {int{image->samplesPerPixel}});
    case IF_LAYOUT_TOO_LARGE:
      return SLformatString(IDS_SL_LAYOUT_TOO_LARGE, {int{image->columns}, int{image->lines}});
    default:
      return SLloadString(IDS_SL_LAYOUT_FRAMES);
  }
}

// The frame count the file claims, as written: a count beyond 32 bits is
// told as it is, not as the largest that fits.
long long claimedFrames(DCdata *data) {
  const char *text = data ? DCODgetText(data, DCM_NumberOfFrames) : nullptr;
  if (!text) return data ? DCODgetLong(data, DCM_NumberOfFrames) : 0;
  errno = 0;
  char *end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text) return DCODgetLong(data, DCM_NumberOfFrames);
  return n;
}

// Header and configuration of one import, deleted on every way out.
struct Import {
  DCODconfig *config = nullptr;
  DCODheader *header = nullptr;
  ~Import() {
    if (config) {
      if (DCdata *d = DCODgetConfigData(config)) {
        DCODdetachConfigData(config);
        DCODdeleteData(&d);
      }
      DCODdeleteConfig(&config);
    }
    if (header) DCODdeleteHeader(&header);
  }
};

// Releases a record the import made, with the parents made for it.
void releaseImported(DBobject *record) {
  if (!record) return;
  if (record->objectType == DB_Image) {
    SLreleaseImageChain(static_cast<imageOB *>(record));
    return;
  }
  DBobject *parent = nullptr;
  if (record->objectType == DB_Text || record->objectType == DB_Sound)
    parent = static_cast<textOB *>(record)->parent;
  patientOB *patient =
      parent && parent->objectType == DB_Study ? static_cast<studyOB *>(parent)->patient : nullptr;
  OBobjectFree(record);
  if (parent) OBobjectFree(parent);
  if (patient) OBobjectFree(patient);
}

bool imported(int result) { return result == OB_IMPORT_OK || result == OB_IMPORT_PARTIAL; }

}  // namespace

SLfileWorker::SLfileWorker() {
  std::call_once(gFoldersOnce, [] {
    if (char *etc = MMgetEtcFolder()) {
      etcFolder() = etc;
      std::free(etc);
    }
  });
}

int SLfileWorker::ReadFile(const char *path, DBobject **record, HWND window,
                           const std::function<int(BAstream *)> &read) {
  int code;
  BAstream *stream = openOrReport(*this, path, kReadMode, window, &code);
  if (!stream) {
    if (record) *record = nullptr;
    // Nothing is known of the file now: once it opens, it is read again.
    if (path) IFnoteFileRead(path, nullptr);
    return code;
  }
  m_path = path;
  code = read(stream);
  m_path.Empty();
  closeStream(stream);
  return code;
}

int SLfileWorker::ReportError(HWND window, int code, SLerrorArgs args) {
  char text[SL_ERROR_TEXT_SIZE];
  SLformatError(text, code, args);
  return ReportText(window, code, text);
}

int SLfileWorker::ReportText(HWND window, int code, const CString &text) {
  m_errorCode = code;
  m_errorText = text;
  return SLshowError(window, code, text);
}

// --- reader ---------------------------------------------------------------------

SLdicomFileReader::~SLdicomFileReader() { DeleteDataset(); }

void SLdicomFileReader::DeleteDataset() {
  if (m_dataset) DCODdeleteData(&m_dataset);
}

int SLdicomFileReader::ImportFile(const char *path, DBobject **record, HWND window) {
  return ReadFile(path, record, window,
                  [&](BAstream *s) { return ImportStream(s, record, window); });
}

int SLfileWorker::ReadOpenFile(BAstream *stream, int openError, const char *path, DBobject **record,
                               HWND window, const std::function<int(BAstream *)> &read) {
  if (!path || !*path) return ReadFile(path, record, window, read);  // told as a path of nothing
  if (!stream) {
    if (record) *record = nullptr;
    // Nothing is known of the file now: once it opens, it is read again.
    IFnoteFileRead(path, nullptr);
    return ReportText(
        window, SL_ERR_OPEN,
        SLformatString(IDS_SL_FILE_NOT_OPENED, {path, SLopenFailureReason(openError)}));
  }
  m_path = path;
  const int code = read(stream);
  m_path.Empty();
  return code;
}

int SLdicomFileReader::ImportOpenFile(BAstream *stream, int openError, const char *path,
                                      DBobject **record, HWND window) {
  if (!path || !*path) return ImportFile(path, record, window);  // told as a path of nothing
  return ReadOpenFile(stream, openError, path, record, window,
                      [&](BAstream *s) { return ImportStream(s, record, window); });
}

int SLdicomFileReader::ImportStream(BAstream *stream, DBobject **record, HWND window) {
  if (!record) return ReportError(window, SL_ERR_NO_MEMORY);
  m_noticeText.Empty();
  // A file refused before its header is noted is read again once it changes.
  IFnoteFileRead(m_path, stream);
  DBobject *const given = *record;
  if (dictionaryPath().empty()) {
    std::string folder = etcFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    dictionaryPath() = folder + kDictionaryName;
  }
  BAstream *buffered = stream ? BAstreamNewBufferedDefault(stream) : nullptr;
  if (!buffered) {
    *record = nullptr;
    return ReportError(window, SL_ERR_OPEN, {m_path});
  }
  int code = 0;
  // A file that is no image this program reads says why, when it can.
  auto reportNotShown = [&](HWND owner, DCODconfig *config) {
    const CString why = notShownFault(DCODgetConfigData(config), config->readStatus);
    return why.IsEmpty() ? ReportError(owner, SL_ERR_NOT_IMAGE_FILE, {m_path})
                         : ReportText(owner, SL_ERR_NOT_IMAGE_FILE,
                                      SLformatString(IDS_SL_FILE_NOT_SHOWN, {m_path, why}));
  };
  {
    Import im;
    DCODnewConfig(&im.config, DCOD_CFG_OPTION27, kOption27, DCOD_CFG_DICTIONARY_PATH,
                  dictionaryPath().c_str(), DCOD_CFG_STREAM, buffered, DCOD_CFG_END);
    DCODnewHeader(&im.header, DCOD_HDR_END);
    if (!im.config || !im.header) {
      code = ReportError(window, SL_ERR_NO_MEMORY);
      *record = nullptr;
    } else {
      int result = OB_IMPORT_FAILED;
      try {
        result = DCODimportFile(im.config, im.header, record);
      } catch (...) {
        result = OB_IMPORT_FAILED;
      }
      if (!imported(result) || !*record) {
        // A failed import released what it made; a given record stays the caller's.
        if (*record && *record != given) releaseImported(*record);
        *record = nullptr;
        code = reportNotShown(window, im.config);
      } else if ((*record)->objectType != DB_Image) {
        if (*record != given) releaseImported(*record);
        *record = nullptr;
        code = reportNotShown(window, im.config);
      } else {
        DeleteDataset();
        m_dataset = DCODgetConfigData(im.config);
        DCODdetachConfigData(im.config);
        if (m_dataset && m_dataset->stream) {
          // The dataset must not keep the file open.
          BAstream *input = m_dataset->stream;
          m_dataset->stream = nullptr;
          closeStream(input);
        }
      }
    }
  }
  closeStream(buffered);
  if (code) return code;
  imageOB *image = SLdropIncompleteImage(static_cast<imageOB *>(*record));
  if (!image) {
    *record = nullptr;
    return ReportError(window, SL_ERR_NOT_IMAGE_FILE, {m_path});
  }
  // An image file without pixel data is listed as it is; a read for the
  // viewer says it shows nothing.
  const bool pixels = m_dataset && DCODfindElement(m_dataset, nullptr, DCM_PixelData, 0);
  if (!IFisSeriesLevelImage(image) && !pixels)
    m_noticeText = SLformatString(IDS_SL_NO_IMAGE, {m_path});
  if (!IFisSeriesLevelImage(image) && pixels) {
    // The file is named here: its faults are told here, not when the pixels fail.
    const IFlayout layout = IFcheckImageLayout(image);
    const CString fault = layoutFault(image, layout);
    if (!fault.IsEmpty()) {
      if (image != given) releaseImported(image);
      *record = nullptr;
      return ReportText(window, SL_ERR_NOT_IMAGE_FILE,
                        SLformatString(IDS_SL_FILE_NOT_SHOWN, {m_path, fault}));
    }
    const long long claimed = claimedFrames(m_dataset);
    if (claimed > image->numberOfFrames)
      m_noticeText = SLformatString(IDS_SL_FRAMES_BOUNDED, {m_path, std::to_string(claimed).c_str(),
                                                            int{image->numberOfFrames}});
    else if (layout.shortData)
      m_noticeText = SLformatString(IDS_SL_PIXEL_DATA_SHORT, {m_path});
  }
  if (SLsetImageFilePath(image, m_path) != 0) {
    if (image != given) releaseImported(image);
    *record = nullptr;
    return ReportError(window, SL_ERR_NO_MEMORY);
  }
  SLensureUids(image);
  // Its header is read: the image reader takes it from here.
  IFnoteFileHeader(image, m_path, stream);
  return 0;
}

int SLfillListedImage(imageOB *listed, const imageOB *fileImage, DCdata *dataset,
                      bool keepPatient) {
  if (!listed || !fileImage || !dataset) return SL_ERR_NO_MEMORY;
  DBobject *record = listed;
  int result = OB_IMPORT_FAILED;
  try {
    result = DCODimportDataKeeping(
        dataset, &record, keepPatient ? DCOD_IMPORT_KEEP_PATIENT : DCOD_IMPORT_EVERY_LEVEL);
  } catch (...) {
    result = OB_IMPORT_FAILED;
  }
  if (!imported(result) ||
      SLsetImageFilePath(listed, SLgetImportInfoPath(fileImage->importInfo)) != 0)
    return SL_ERR_NO_MEMORY;
  SLensureUids(listed);
  return 0;
}

// --- text file ------------------------------------------------------------------

int SLdicomTextFile::ReadText(const char *path, DBobject **record, HWND window) {
  return ReadFile(path, record, window,
                  [&](BAstream *s) { return ReadTextStream(s, record, window); });
}

int SLdicomTextFile::ReadOpenText(BAstream *stream, int openError, const char *path,
                                  DBobject **record, HWND window) {
  return ReadOpenFile(stream, openError, path, record, window,
                      [&](BAstream *s) { return ReadTextStream(s, record, window); });
}

int SLdicomTextFile::ReadTextStream(BAstream *stream, DBobject **record, HWND window) {
  if (!record) return ReportError(window, SL_ERR_NO_MEMORY);
  Import im;
  DCODnewConfig(&im.config, DCOD_CFG_OPTION27, kOption27, DCOD_CFG_STREAM, stream,
                DCOD_CFG_PRIVATE_DICTIONARY, 1, DCOD_CFG_END);
  DCODnewHeader(&im.header, DCOD_HDR_END);
  if (!im.config || !im.header) {
    *record = nullptr;
    return ReportError(window, SL_ERR_NO_MEMORY);
  }
  DBobject *given = *record;
  int result = OB_IMPORT_FAILED;
  try {
    result = DCODimportFile(im.config, im.header, record);
  } catch (...) {
    result = OB_IMPORT_FAILED;
  }
  if (!imported(result) || !*record || (*record)->objectType != DB_Text) {
    if (*record && *record != given) releaseImported(*record);
    *record = nullptr;
    return ReportError(window, SL_ERR_TEXT_FILE, {m_path});
  }
  return 0;
}

int SLdicomTextFile::ExtractDocument(textOB *record, const char *source, const char *destination,
                                     HWND window) {
  int code;
  BAstream *in = openOrReport(*this, source, kReadMode, window, &code);
  if (!in) return code;
  BAstream *out = openOrReport(*this, destination, kWriteMode, window, &code);
  if (!out) {
    closeStream(in);
    return code;
  }
  m_path = source;
  m_destination = destination;
  code = ExtractDocumentStreams(record, in, out, window);
  m_path.Empty();
  m_destination.Empty();
  closeStream(in);
  int closed = out->close(out);
  if (!code && closed != 0) code = ReportError(window, SL_ERR_OPEN, {destination});
  return code;
}

int SLdicomTextFile::ExtractDocumentStreams(textOB *record, BAstream *source, BAstream *destination,
                                            HWND window) {
  int result = record ? DCODextractTextDocument(record, source, destination)
                      : DCODextractEmbeddedDocument(source, destination);
  if (result != 0) return ReportError(window, SL_ERR_TEXT_FILE, {m_path});
  return 0;
}

int SLwriteDicomFile(textOB *record, const char *source, const char *destination, HWND window) {
  SLdicomTextFile file;
  return file.ExtractDocument(record, source, destination, window);
}
