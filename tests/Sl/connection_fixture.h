// A connection with scripted do-operations, and a checker of reference
// counts that must end where they began.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLconnection.h"
#include "Sl/SLrecords.h"
#include "Sl/SLselectionList.h"
#include "base/BAcomposite.h"
#include "platform/mfc/afxwin.h"
#include "sl_fixture.h"
#include "ui/QyUIWaitDialog.h"

namespace sltest {

// Remembers counts and expects them unchanged when checked (or destroyed).
class RefCheck {
 public:
  // The watches hold plain pointers, so this must run while the watched objects still exist:
  // declare the checker so that it is destroyed before they are released, or call check() first.
  ~RefCheck() { check(); }
  // Takes an untyped pointer so that every record type fits without a cast. The record must begin
  // with its DBobject part, since the type and the count are read through it.
  void add(const void *record) {
    auto *r = static_cast<const DBobject *>(record);
    watch("record " + std::to_string(r->objectType), [r] { return DBgetReferenceCount(r); });
  }
  void add(SLselectionList *list) {
    // The count is read as what Release returns after a matching AddRef, which leaves it
    // unchanged. The caller must hold a reference, or that Release would be the last one.
    watch("list", [list] {
      list->AddRef();
      return list->Release();
    });
  }
  void add(SLselectionEntry *entry) {
    watch("entry", [entry] {
      entry->AddRef();
      return entry->Release();
    });
  }
  void add(const BAcomposite *node) {
    watch("node", [node] { return node->GetRefCount(); });
  }
  // Every record of an image's chain.
  void addChain(imageOB *image) {
    // The image itself must not be null. The walk stops at the first missing link, so an image
    // without a series is watched alone.
    add(image);
    if (!image->series) return;
    add(image->series);
    if (!image->series->study) return;
    add(image->series->study);
    if (image->series->study->patient) add(image->series->study->patient);
  }
  void check() {
    for (Watch &w : watches_) EXPECT_EQ(w.read(), w.start) << w.label;
    // Emptying the list lets the destructor run after an explicit check without reporting the same
    // difference twice, and lets the checker be used again.
    watches_.clear();
  }

 private:
  struct Watch {
    std::string label;
    std::function<int()> read;
    int start;
  };
  void watch(std::string label, std::function<int()> read) {
    // The starting count must be taken before read is moved into the list; afterwards the function
    // object could no longer be relied on.
    int start = read();
    watches_.push_back({std::move(label), std::move(read), start});
  }
  std::vector<Watch> watches_;
};

// What a do-operation saw.
struct Call {
  std::string name;
  // Taken at the moment of the call, so a test can tell whether the database was switched and the
  // busy window opened around the operation.
  int16_t database;  // the thread's current database inside
  bool busy;         // a busy window was open
};

// Every do-operation and capability query is logged; do-operations answer
// the scripted code (default 0) and deliver the scripted lists.
class FakeConnection : public SLconnection {
 public:
  explicit FakeConnection(int32_t sourceId = kSource, int32_t kind = 2)
      : SLconnection(kind, sourceId) {}
  ~FakeConnection() override {
    // The count goes to an int of the test's own, because the connection's members are gone by the
    // time the test looks. That int must outlive the connection.
    if (closed) *closed += 1;
  }

  std::vector<Call> calls;
  // The key is the method's name, such as "DoInsertImage". A name without an entry answers 0.
  std::map<std::string, int> codes;   // do-operation -> result
  // One table serves all five capability queries: allowing a type for CanInsert also allows it for
  // CanDelete. The log still tells the queries apart by name.
  std::map<int32_t, bool> allowed;    // capability by record type
  // Used up by the next list operation, whichever it is; fill it again before each one that should
  // deliver records.
  std::vector<DBobject *> delivered;  // records a list do-operation hands out
  std::map<const DBobject *, int32_t> statusFlags;
  // A read of the listed image's file: the file's own records and dataset.
  std::function<int(imageOB *, imageOB **, DCdata **)> readImage;
  int *closed = nullptr;      // counts destruction
  int *closeCalls = nullptr;  // counts Close
  int openCode = 0;
  bool keepsOrder = false;

  // Names in order of call, with capability queries among them, so a test can compare the whole
  // sequence.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Call &c : calls) out.push_back(c.name);
    return out;
  }
  bool called(const std::string &name) const {
    for (const Call &c : calls)
      if (c.name == name) return true;
    return false;
  }

  int Close() override {
    if (closeCalls) *closeCalls += 1;
    return SLconnection::Close();
  }
  // The base's Open is not called. A scripted code goes through ReportError with the caller's
  // window, and its answer is the result.
  int Open(int, HWND window) override { return openCode ? ReportError(window, openCode) : 0; }
  bool CanInsert(int32_t type) override { return query("CanInsert", type); }
  bool CanUpdate(int32_t type) override { return query("CanUpdate", type); }
  bool CanDelete(int32_t type) override { return query("CanDelete", type); }
  bool CanChangeStatus(int32_t type) override { return query("CanChangeStatus", type); }
  bool CanTag(int32_t type) override { return query("CanTag", type); }
  bool KeepsOrder() override { return keepsOrder; }
  int32_t GetStatusFlags(DBobject *record) override {
    auto it = statusFlags.find(record);
    // Records without a scripted value get the base's flags, so a test sets only the ones it cares
    // about.
    return it == statusFlags.end() ? SLconnection::GetStatusFlags(record) : it->second;
  }

 protected:
  int log(const std::string &name) {
    // Logged before the result is looked up, so operations scripted to fail appear in the log as
    // well.
    calls.push_back({name, DBgetCurrentDatabase(), CQyUIWaitDialog::IsAnyOpen() != FALSE});
    auto it = codes.find(name);
    return it == codes.end() ? 0 : it->second;
  }
  bool query(const char *name, int32_t type) {
    calls.push_back({name, DBgetCurrentDatabase(), CQyUIWaitDialog::IsAnyOpen() != FALSE});
    auto it = allowed.find(type);
    // A type that was not listed is refused; a test must allow each type it wants changed.
    return it != allowed.end() && it->second;
  }
  // Hands out the delivered records as a list (the caller owns it).
  int deliver(const std::string &name, DBobject **list, int32_t *count) {
    int code = log(name);
    // The size is taken first because the vector is cleared below, and the count must still be
    // reported after that.
    const int32_t n = static_cast<int32_t>(delivered.size());
    // The list is made even when the scripted code is an error, so a test can see what the caller
    // does with records that arrive together with a failure.
    SLmakeRecordList(list, delivered.data(), n);
    delivered.clear();
    // The searches by key pass no count.
    if (count) *count = n;
    return code;
  }
  int DoSearchPatients(const void *, DBobject **list, int32_t *count, HWND) override {
    return deliver("DoSearchPatients", list, count);
  }
  int DoSearchStudies(const void *, DBobject **list, int32_t *count, HWND) override {
    return deliver("DoSearchStudies", list, count);
  }
  int DoGetStudies(DBobject *, DBobject **list, int32_t *count, HWND) override {
    return deliver("DoGetStudies", list, count);
  }
  int DoGetSeries(DBobject *, DBobject **list, int32_t *count, HWND) override {
    return deliver("DoGetSeries", list, count);
  }
  int DoGetImages(DBobject *, DBobject **list, int32_t *count, HWND) override {
    return deliver("DoGetImages", list, count);
  }
  int DoGetTexts(DBobject *, DBobject **list, int32_t *count, HWND) override {
    return deliver("DoGetTexts", list, count);
  }
  int DoGetKeyImageNotes(DBobject *, DBobject **list, int32_t *count, HWND) override {
    return deliver("DoGetKeyImageNotes", list, count);
  }
  int DoGetPatientByKey(const char *, DBobject **list, HWND) override {
    return deliver("DoGetPatientByKey", list, nullptr);
  }
  int DoGetStudyByKey(DBobject *, const char *, DBobject **list, HWND) override {
    return deliver("DoGetStudyByKey", list, nullptr);
  }
  int DoGetSeriesByKey(DBobject *, const char *, DBobject **list, HWND) override {
    return deliver("DoGetSeriesByKey", list, nullptr);
  }
  int DoGetImageByKey(DBobject *, const char *, DBobject **list, HWND) override {
    return deliver("DoGetImageByKey", list, nullptr);
  }
  int DoGetTextByKey(DBobject *, const char *, DBobject **list, HWND) override {
    return deliver("DoGetTextByKey", list, nullptr);
  }
  // The change operations: scripted, or the base's answer when scripted 1.
#define FAKE_DO(Name, Type)                                       \
  int Name(Type *record, HWND window) override {                  \
    int code = log(#Name);                                        \
    return code == 1 ? SLconnection::Name(record, window) : code; \
  }
  // Each line defines one override whose log name is the method's own name. The code 1 is
  // reserved: codes["DoInsertImage"] = 1 runs the base's DoInsertImage and returns its answer,
  // while -4 is returned as it stands. The call is logged either way.
  FAKE_DO(DoInsertImage, imageOB)
  FAKE_DO(DoInsertSeries, seriesOB)
  FAKE_DO(DoInsertStudy, studyOB)
  FAKE_DO(DoInsertPatient, patientOB)
  FAKE_DO(DoUpdateText, textOB)
  FAKE_DO(DoUpdateImage, imageOB)
  FAKE_DO(DoUpdateStudy, studyOB)
  FAKE_DO(DoUpdatePatient, patientOB)
  FAKE_DO(DoDeleteText, textOB)
  FAKE_DO(DoDeleteImage, imageOB)
  FAKE_DO(DoDeleteSeries, seriesOB)
  FAKE_DO(DoDeleteStudy, studyOB)
  FAKE_DO(DoDeletePatient, patientOB)
  FAKE_DO(DoChangeReportStatus, textOB)
  FAKE_DO(DoChangeStudyStatus, studyOB)
  FAKE_DO(DoUntagImage, imageOB)
#undef FAKE_DO
  int DoInsertText(textOB *text, const char *path, HWND window) override {
    // Written out because of the extra path argument; the code 1 reaches the base here too.
    int code = log("DoInsertText");
    return code == 1 ? SLconnection::DoInsertText(text, path, window) : code;
  }
  int DoTagImage(int32_t tag, imageOB *image, int32_t a, int32_t b, HWND window) override {
    int code = log("DoTagImage");
    return code == 1 ? SLconnection::DoTagImage(tag, image, a, b, window) : code;
  }
  int DoAddFile(imageOB *image, const char *path, HWND) override {
    int code = log("DoAddFile");
    // The patient ID is copied during the call, so the test can read it later whatever happens to
    // the record. Any gap in the chain from image to patient gives an empty text.
    addedPatient = image && image->series && image->series->study && image->series->study->patient
                       ? SLgetTextField(image->series->study->patient, IoNpatientID).GetString()
                       : "";
    addedPath = path ? path : "";
    // Unlike the change operations above, 1 has no special meaning here and is returned as it is.
    return code;
  }
  int DoReadImageFile(imageOB *image, imageOB **file, DCdata **dataset, HWND) override {
    int code = log("DoReadImageFile");
    if (readImage) {
      // A nonzero answer from the test's reader wins. If it answers 0, the scripted code still
      // decides, so a read can deliver its records and yet report an error.
      int read = readImage(image, file, dataset);
      if (read) return read;
    }
    return code;
  }
  int DoPrepareEntry(imageOB *, bool &complete, bool &needsRead, HWND) override {
    int code = log("DoPrepareEntry");
    // -1 leaves the caller's value alone, 0 sets false and 1 sets true. The two flags are scripted
    // independently of each other.
    if (prepareComplete >= 0) complete = prepareComplete != 0;
    if (prepareNeedsRead >= 0) needsRead = prepareNeedsRead != 0;
    return code;
  }

 public:
  std::string addedPatient, addedPath;
  int prepareComplete = -1, prepareNeedsRead = -1;
};

// The program's main window as far as the status line goes: keeps the last
// message text it was sent.
struct StatusLineWindow : CFrameWnd {
  std::string text;
  int messages = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The text is copied while the message is handled, since the sender's buffer need not last
    // longer. A null lParam counts as a message and empties the text. Nothing is passed on to the
    // frame window, so no status bar is needed.
    if (message == WM_SETMESSAGESTRING) {
      ++messages;
      text = lParam ? reinterpret_cast<const char *>(lParam) : "";
      return 0;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
  }
};

}  // namespace sltest
