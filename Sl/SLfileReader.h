// The study list's DICOM file reader and DICOM text file access: an image
// file read into OB records (filling a listed image's own records when one
// is given), and the document a DICOM text file carries.
//
// Every failure is reported once (ReportError: the code's message stored in
// the worker and shown over the operation's window when there is one) and
// its code returned; files are closed on every way out. Workers are made for
// one operation.
#pragma once

#include <cstdint>
#include <functional>

#include "Ob_db/Db/DBrecords.h"
#include "Sl/SLcolumns.h"
#include "platform/mfc/afxstr.h"
#include "platform/win/types.h"

typedef struct BAstream BAstream;
struct DCdata;

// Codes of this module (the study list's error table).
enum : int {
  SL_ERR_NO_MEMORY = -4,
  SL_ERR_OPEN = -6,
  SL_ERR_NOT_IMAGE_FILE = -56,
  SL_ERR_TEXT_FILE = -70,
};

class SLfileWorker {
 public:
  SLfileWorker();
  virtual ~SLfileWorker() = default;

  // Formats the code's message with the arguments, keeps code and text, and
  // shows the text over the window (none without window). The code.
  int ReportError(HWND window, int code, SLerrorArgs args = {});
  // The same with a text already made.
  int ReportText(HWND window, int code, const CString &text);
  int GetErrorCode() const { return m_errorCode; }
  const CString &GetErrorText() const { return m_errorText; }
  // What a successful read showed wrong with the file (frames or pixel data
  // missing); empty when nothing. Never shown by the worker itself.
  const CString &GetNoticeText() const { return m_noticeText; }

 protected:
  // Opens path for reading ("<NULL>", "<EMPTY>" or the path and why reported
  // with -6 when it cannot), runs read over it with the path set, closes it.
  int ReadFile(const char *path, DBobject **record, HWND window,
               const std::function<int(BAstream *)> &read);
  // The same over a file the caller opened (and closes) as stream, known as
  // path; a null stream is reported as path not opened for openError (errno).
  int ReadOpenFile(BAstream *stream, int openError, const char *path, DBobject **record,
                   HWND window, const std::function<int(BAstream *)> &read);

  int32_t m_errorCode = 0;
  CString m_errorText;
  CString m_noticeText;
  CString m_path;  // the file of the running operation
};

class SLdicomFileReader : public SLfileWorker {
 public:
  ~SLdicomFileReader() override;

  // The image file at path into records. *record: an image to fill (its
  // series, study and patient too) or null for a new chain; on success the
  // image, whose chain is complete, with its file path set and missing UIDs
  // made. 0 or a code; *record null after a failure. Pixels the reader
  // cannot hand out fail with the fault named (-56); a frame count past the
  // data, bounded by the import, and short pixel data leave a notice.
  virtual int ImportFile(const char *path, DBobject **record, HWND window);
  virtual int ImportStream(BAstream *stream, DBobject **record, HWND window);
  // The same over a file the caller opened (and closes) as stream, known as
  // path; a null stream is reported as path not opened for openError (errno).
  int ImportOpenFile(BAstream *stream, int openError, const char *path, DBobject **record,
                     HWND window);
  virtual DCdata *GetDataset() const { return m_dataset; }
  // Forgets the dataset without deleting it (the caller took it).
  virtual void DetachDataset() { m_dataset = nullptr; }
  virtual void DeleteDataset();

 private:
  DCdata *m_dataset = nullptr;
};

class SLdicomTextFile : public SLfileWorker {
 public:
  // The text object of a DICOM file; *record null after a failure.
  int ReadText(const char *path, DBobject **record, HWND window);
  int ReadTextStream(BAstream *stream, DBobject **record, HWND window);
  // The same over a file the caller opened, as ImportOpenFile.
  int ReadOpenText(BAstream *stream, int openError, const char *path, DBobject **record,
                   HWND window);
  // Writes the document the text file carries (source) to destination; with
  // a record the record-aware export.
  int ExtractDocument(textOB *record, const char *source, const char *destination, HWND window);
  int ExtractDocumentStreams(textOB *record, BAstream *source, BAstream *destination, HWND window);

 private:
  CString m_destination;
};

// Fills a listed image's records (its series, study and patient too) from
// its file, read before into records of the file's own (fileImage, whose
// path the listed image takes) with the dataset it gave: called once the
// file is known to be the listed image's, so that nothing of another file
// reaches the listing. Missing UIDs are made. 0, or -4 when the records
// cannot be filled. keepPatient leaves the listed patient as it is: for a
// caller that writes all of it back after the fill.
int SLfillListedImage(imageOB *listed, const imageOB *fileImage, DCdata *dataset,
                      bool keepPatient = false);

// Writes the document of a text record's file to destination (the report
// generator's entry): the text file's ExtractDocument. 0 or a code.
int SLwriteDicomFile(textOB *record, const char *source, const char *destination, HWND window);
