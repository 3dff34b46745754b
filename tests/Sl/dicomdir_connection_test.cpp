// The DICOM connection over the fixture media: lists and children against
// pydicom's reading of the same DICOMDIR, lookups and their errors, inserts
// and deletes checked with dcmdump, pydicom and dciodvfy, the update lock
// against a helper process, reopening after other writers, image and text
// files, and malformed media.
#include <cstdlib>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLconnectionDCD.h"
#include "Sl/SLconnectionRegistry.h"
#include "Sl/SLfields.h"
#include "Sl/SLfileReader.h"
#include "Sl/SLrecords.h"
#include "Sl/SLselectionList.h"
#include "dicom/DCDdicomdir.h"
#include "dicom/DCODtree.h"
#include "dicomdir_lines.h"
#include "imagefile/IFimageInfo.h"
#include "objects/OBdocument.h"
#include "objects/OBhub.h"
#include "platform-user/harness.h"
#include "support/dicomdir_media.h"
#include "support/files.h"
#include "support/hostile_media.h"
#include "support/cpu_seconds.h"

using namespace dcdtest;
using sllines::lineOf;
using testsupport::dicomdirMedia;

namespace {

constexpr const char kMainRoot[] = "1.2.826.0.1.3680043.10.511.48.";

// Lists in directory order, so that they compare with the oracle line by
// line (the base otherwise sorts them).
class OrderedConnection : public SLconnectionDCD {
 public:
  OrderedConnection(int32_t sourceId, const std::string &folder)
      : SLconnectionDCD(SL_CONNECTION_DICOMDIR, sourceId, SL_CONFIG_DICOMDIR_PATH, folder.c_str()) {
  }
  bool KeepsOrder() override { return true; }
};

int32_t newSourceId() {
  int16_t id = 0;
  EXPECT_EQ(DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &id), 0);
  return id;
}

// A record list as a vector; the list stays the caller's.
std::vector<DBobject *> members(DBobject *list) {
  std::vector<DBobject *> out;
  for (DBobject *r = list; r; r = r->next) out.push_back(r);
  return out;
}

// The whole medium through the connection's searches and child queries, in
// the oracle's form.
std::vector<std::string> listing(SLconnection &conn) {
  std::vector<std::string> out;
  DBobject *patients = nullptr;
  int32_t n = 0;
  EXPECT_EQ(conn.SearchPatients(nullptr, &patients, &n, nullptr), 0);
  for (DBobject *p : members(patients)) {
    out.push_back(lineOf(p));
    DBobject *studies = nullptr;
    EXPECT_EQ(conn.GetStudies(p, &studies, &n, nullptr), 0);
    for (DBobject *s : members(studies)) {
      out.push_back(lineOf(s));
      DBobject *series = nullptr;
      EXPECT_EQ(conn.GetSeries(s, &series, &n, nullptr), 0);
      for (DBobject *se : members(series)) {
        out.push_back(lineOf(se));
        DBobject *images = nullptr;
        EXPECT_EQ(conn.GetImages(se, &images, &n, nullptr), 0);
        for (DBobject *im : members(images)) out.push_back(lineOf(im));
        SLfreeRecordList(&images);
      }
      DBobject *texts = nullptr;
      EXPECT_EQ(conn.GetTexts(s, &texts, &n, nullptr), 0);
      std::string lastResults;
      for (DBobject *t : members(texts)) {
        interpretationOB *in = static_cast<textOB *>(t)->interpretation;
        const std::string results = lineOf(in->results);
        if (results != lastResults) out.push_back(results);  // one line per RESULTS record
        lastResults = results;
        out.push_back(lineOf(in));
        out.push_back(lineOf(t));
      }
      SLfreeRecordList(&texts);
      SLfreeRecordList(&series);
    }
    SLfreeRecordList(&studies);
  }
  SLfreeRecordList(&patients);
  return out;
}

std::vector<std::string> fieldsOf(const std::string &line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '|')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// The oracle's lines as the connection lists them: a patient's children
// come from every PATIENT record with its key (anonymous ones only from
// their own), and series of the modalities the study list hides go with
// their images.
std::vector<std::string> expectedListing(const std::vector<std::string> &oracle) {
  struct Block {
    std::string patient, key;
    bool merged;
    std::vector<std::string> body;
  };
  std::vector<Block> blocks;
  bool hidden = false;
  for (const std::string &line : oracle) {
    const std::vector<std::string> f = fieldsOf(line);
    if (f[0] == "PATIENT") {
      blocks.push_back({line, f[9], f[10] == "-1", {}});
      continue;
    }
    if (f[0] == "SERIES") {
      const std::string &modality = f[6];
      hidden = modality == "KO" || modality == "KO_OLD" || modality == "PR" || modality == "SR";
    } else if (f[0] != "IMAGE") {
      hidden = false;
    }
    if (!hidden && !blocks.empty()) blocks.back().body.push_back(line);
  }
  std::vector<std::string> out;
  for (const Block &b : blocks) {
    out.push_back(b.patient);
    for (const Block &other : blocks)
      if (&other == &b || (b.merged && other.merged && other.key == b.key))
        out.insert(out.end(), other.body.begin(), other.body.end());
  }
  return out;
}

// The studies the study search lists: each with its own record's patient.
std::vector<std::string> expectedStudies(const std::vector<std::string> &oracle) {
  std::vector<std::string> out;
  std::string patient;
  for (const std::string &line : oracle) {
    const std::string kind = fieldsOf(line)[0];
    if (kind == "PATIENT") patient = line;
    if (kind == "STUDY") out.push_back(patient + "\n" + line);
  }
  return out;
}

std::vector<std::string> studySearch(SLconnection &conn, HWND window, int *code) {
  DBobject *studies = nullptr;
  int32_t n = 0;
  *code = conn.SearchStudies(nullptr, &studies, &n, window);
  std::vector<std::string> out;
  for (DBobject *s : members(studies)) {
    patientOB *p = static_cast<studyOB *>(s)->patient;
    out.push_back(lineOf(p) + "\n" + lineOf(s));
    static_cast<studyOB *>(s)->patient = nullptr;
    OBobjectFree(p);
  }
  EXPECT_EQ(static_cast<size_t>(n), out.size());
  SLfreeRecordList(&studies);
  return out;
}

// The first listed record of a kind whose line holds text, found along the
// tree, with its ancestors: the caller frees the patient list.
struct Found {
  DBobject *patients = nullptr, *studies = nullptr, *series = nullptr, *images = nullptr,
           *texts = nullptr;
  patientOB *patient = nullptr;
  studyOB *study = nullptr;
  seriesOB *aSeries = nullptr;
  imageOB *image = nullptr;
  textOB *text = nullptr;
  ~Found() {
    for (DBobject **l : {&images, &texts, &series, &studies, &patients}) SLfreeRecordList(l);
  }
};

// Walks to the patient with the ID, its first study, first displayable
// series, first image and first text.
void walkTo(SLconnection &conn, const std::string &patientId, Found &f) {
  int32_t n = 0;
  ASSERT_EQ(conn.SearchPatients(nullptr, &f.patients, &n, nullptr), 0);
  for (DBobject *p : members(f.patients))
    if (!f.patient && sllines::field(p, IoNpatientID) == patientId)
      f.patient = static_cast<patientOB *>(p);
  ASSERT_NE(f.patient, nullptr) << patientId;
  ASSERT_EQ(conn.GetStudies(f.patient, &f.studies, &n, nullptr), 0);
  f.study = static_cast<studyOB *>(f.studies);
  ASSERT_NE(f.study, nullptr);
  ASSERT_EQ(conn.GetSeries(f.study, &f.series, &n, nullptr), 0);
  f.aSeries = static_cast<seriesOB *>(f.series);
  ASSERT_NE(f.aSeries, nullptr);
  ASSERT_EQ(conn.GetImages(f.aSeries, &f.images, &n, nullptr), 0);
  f.image = static_cast<imageOB *>(f.images);
  ASSERT_EQ(conn.GetTexts(f.study, &f.texts, &n, nullptr), 0);
  f.text = static_cast<textOB *>(f.texts);
}

// Reads every image of the series as opening it does (one list); each
// image's result, the records of its file's own it keeps to show (null:
// none, its read failed) and the boxes shown (the first answered OK).
struct SeriesRead {
  std::vector<int> codes;
  std::vector<imageOB *> shown;  // one reference each
  std::vector<USER_PROMPT> boxes;
  SeriesRead() = default;
  SeriesRead(const SeriesRead &) = delete;
  SeriesRead &operator=(const SeriesRead &) = delete;
  SeriesRead(SeriesRead &&other) noexcept
      : codes(std::move(other.codes)),
        shown(std::move(other.shown)),
        boxes(std::move(other.boxes)) {}
  ~SeriesRead() {
    for (imageOB *own : shown) SLreleaseImageChain(own);
  }
};

SeriesRead readSeries(SLconnection &conn, seriesOB *series, DBobject *images, HWND window) {
  auto *list = new SLselectionList(series);
  for (DBobject *im : members(images))
    list->Append(new SLselectionEntry(static_cast<imageOB *>(im)));
  struct Results : SLlistCallback {
    SeriesRead read;
    void OnEntryDone(SLselectionEntry *entry) override {
      read.codes.push_back(entry->GetResult());
      read.shown.push_back(entry->TakeFileRecords());
    }
  } results;
  UserTakePrompts();
  UserScriptMessageBox(IDOK);
  EXPECT_EQ(conn.ApplyToList(&results, list, window), 0);
  list->Release();
  results.read.boxes = UserTakePrompts();
  return std::move(results.read);
}

// The listed patient's values, field by field.
std::vector<std::string> patientValues(patientOB *patient) {
  std::vector<std::string> out;
  for (int32_t field : {IoNfamilyName, IoNfirstName, IoNmiddleName, IoNprefixName, IoNsuffixName,
                        IoNpatientID, IoNpatientBirthDate, IoNsex})
    out.push_back(sllines::field(patient, field));
  return out;
}

std::string keyOf(SLconnection &conn, DBobject *record) {
  char *key = conn.GetRecordKey(record);
  std::string out = key ? key : "";
  free(key);
  return out;
}

std::multiset<std::string> recordsOf(const std::string &dicomdir) {
  RecordDump d = recordDump(dicomdir);
  return std::multiset<std::string>(d.records.begin(), d.records.end());
}

// Records of a in b besides those of both.
std::vector<std::string> added(const std::multiset<std::string> &before,
                               const std::multiset<std::string> &after) {
  std::vector<std::string> out;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(out));
  return out;
}

// dciodvfy's errors, without the offsets that name where in the file.
std::set<std::string> verifierErrors(const std::string &dicomdir) {
  std::set<std::string> out;
  for (std::string line : dciodvfyErrors(dicomdir)) {
    const size_t at = line.find("offset");
    out.insert(at == std::string::npos ? line : line.substr(0, at));
  }
  return out;
}

class DicomdirConnection : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    if (dicomdirMedia().root.empty()) GTEST_SKIP() << dicomdirMedia().reason;
    DBsetDicomDirPatientPK(1);  // the oracle's patient keys: "ID."
    window = harness::make("Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  }
  void TearDown() override {
    if (window) DestroyWindow(window);
    DBsetDicomDirPatientPK(2);
    harness::UserTest::TearDown();
  }
  // A writable copy of a medium.
  std::string copy(const std::string &medium) {
    const std::string folder = tmp.path + "/" + medium + std::to_string(++copies);
    EXPECT_TRUE(testsupport::copyMedium(medium, folder));
    return folder;
  }
  // The connection listed down to FULL1's image: the path of its file
  // (empty when there is none).
  static std::string full1File(SLconnection &conn, Found &f) {
    walkTo(conn, "FULL1", f);
    return f.image ? static_cast<const char *>(SLgetObjectKeyText(f.image)) : "";
  }
  // The first frame of the image's file at path as the viewer reads it;
  // IF_ERR_OTHER_IMAGE when the reader met a file other than the one noted.
  static int32_t firstFrame(imageOB *image, const std::string &path, std::vector<uint8_t> *buf) {
    int32_t status = 0;
    IMAGEINFO *info = IFInitIMAGEINFO(image, path.c_str(), &status);
    if (!info) return status;
    buf->assign(size_t(info->frameSize), 0);
    status = IFreadMultiFrames(info, 1, buf->data());
    IFfreeIMAGEINFO(info);
    return status;
  }
  // The listed image's file read as the study list reads it: the code.
  static int readListed(SLconnection &conn, imageOB *image) {
    SLselectionEntry *entry = new SLselectionEntry(image);
    const int code = conn.Execute(nullptr, entry, nullptr);
    entry->Release();
    return code;
  }
  // An image file's bytes with its last pixels changed (the pixel data ends it).
  static std::string withOtherLastPixels(const std::string &bytes) {
    std::string other = bytes;
    for (size_t i = bytes.size() - 2; i < bytes.size(); ++i) other[i] = char(~bytes[i]);
    return other;
  }
  // An OB record of the connection.
  template <typename T>
  T *owned(SLconnection &conn, T *(*create)()) {
    SLdatabaseScope scope(conn.GetSourceId());
    T *r = create();
    std::snprintf(r->systemId, sizeof r->systemId, "SYS");
    std::snprintf(r->creationDate, sizeof r->creationDate, "01-JAN-2000");
    r->number = ++numbers;
    return r;
  }
  HWND window = nullptr;
  TempDir tmp;
  int copies = 0;
  int numbers = 0;
};

}  // namespace

// --- lists and children ---------------------------------------------------------------

// Patients, their studies, series, images and texts of every medium are
// pydicom's records after the conversions, names in every character set
// included; the study search gives every study with its record's patient.
TEST_F(DicomdirConnection, ListsMatchPydicom) {
  for (const char *medium : {"main", "lower", "readonly", "empty"}) {
    SCOPED_TRACE(medium);
    const std::string folder = dicomdirMedia() / medium;
    const std::vector<std::string> want = sllines::oracle(folder);
    OrderedConnection conn(newSourceId(), folder);
    sllines::expectSameLines(expectedListing(want), listing(conn));
    int code = 0;
    sllines::expectSameLines(expectedStudies(want), studySearch(conn, nullptr, &code));
    EXPECT_EQ(code, 0);
    if (std::string(medium) == "main") {
      EXPECT_GT(want.size(), 60u);
      // Both records sharing a key list the studies of both.
      Found f;
      walkTo(conn, "SHARED", f);
      EXPECT_EQ(members(f.studies).size(), 2u);
    }
  }
  EXPECT_TRUE(UserTakePrompts().empty());
}

// More than 1024 studies: the first 1024, one warning over the window.
TEST_F(DicomdirConnection, StudySearchStopsAt1024) {
  OrderedConnection conn(newSourceId(), dicomdirMedia() / "many");
  UserScriptMessageBox(IDOK);
  int code = -1;
  const std::vector<std::string> got = studySearch(conn, window, &code);
  EXPECT_EQ(code, 0);
  std::vector<std::string> want = expectedStudies(sllines::oracle(dicomdirMedia() / "many"));
  ASSERT_EQ(want.size(), 1100u);
  want.resize(1024);
  sllines::expectSameLines(want, got);
  std::vector<USER_PROMPT> boxes = UserTakePrompts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("1024"), std::string::npos) << boxes[0].text;
}

// The first patients of a medium are the first its whole search lists, in
// the record order or in directory order, and the count is all of them.
TEST_F(DicomdirConnection, FirstPatientsAreTheSearchsFirst) {
  for (const char *medium : {"main", "many"}) {
    for (bool ordered : {false, true}) {
      SCOPED_TRACE(testing::Message() << medium << (ordered ? ", directory order" : ""));
      std::unique_ptr<SLconnectionDCD> conn;
      if (ordered)
        conn = std::make_unique<OrderedConnection>(newSourceId(), dicomdirMedia() / medium);
      else
        conn = std::make_unique<SLconnectionDCD>(SL_CONNECTION_DICOMDIR, newSourceId(),
                                                 SL_CONFIG_DICOMDIR_PATH,
                                                 (dicomdirMedia() / medium).c_str());
      DBobject *all = nullptr;
      int32_t total = 0;
      ASSERT_EQ(conn->SearchPatients(nullptr, &all, &total, nullptr), 0);
      std::vector<std::string> whole;
      for (DBobject *r : members(all)) whole.push_back(lineOf(r));
      SLfreeRecordList(&all);
      ASSERT_GE(total, 3);
      for (int32_t most : {1, 3, total + 1}) {
        DBobject *first = nullptr;
        int32_t count = 0;
        ASSERT_EQ(conn->SearchFirstPatients(most, &first, &count, nullptr), 0);
        EXPECT_EQ(count, total);
        std::vector<std::string> got;
        for (DBobject *r : members(first)) got.push_back(lineOf(r));
        SLfreeRecordList(&first);
        EXPECT_EQ(got, std::vector<std::string>(whole.begin(),
                                                whole.begin() + std::min<int32_t>(most, total)));
      }
    }
  }
}

// --- lookups ----------------------------------------------------------------------------

// Keys and UIDs of listed records find the same records again.
TEST_F(DicomdirConnection, LookupsFindListedRecords) {
  OrderedConnection conn(newSourceId(), dicomdirMedia() / "main");
  Found f;
  walkTo(conn, "FULL1", f);
  ASSERT_NE(f.image, nullptr);
  ASSERT_NE(f.text, nullptr);

  DBobject *r = nullptr;
  ASSERT_EQ(conn.GetPatientByKey(keyOf(conn, f.patient).c_str(), &r, nullptr), 0);
  EXPECT_EQ(lineOf(r), lineOf(f.patient));
  OBobjectFree(r);
  ASSERT_EQ(conn.GetStudyByKey(f.patient, keyOf(conn, f.study).c_str(), &r, nullptr), 0);
  EXPECT_EQ(lineOf(r), lineOf(f.study));
  OBobjectFree(r);
  ASSERT_EQ(conn.GetSeriesByKey(f.study, keyOf(conn, f.aSeries).c_str(), &r, nullptr), 0);
  EXPECT_EQ(lineOf(r), lineOf(f.aSeries));
  OBobjectFree(r);
  ASSERT_EQ(conn.GetImageByKey(f.aSeries, keyOf(conn, f.image).c_str(), &r, nullptr), 0);
  EXPECT_EQ(lineOf(r), lineOf(f.image));
  OBobjectFree(r);
  const std::string textKey =
      keyOf(conn, f.text->interpretation->results) + "/" + keyOf(conn, f.text->interpretation);
  ASSERT_EQ(conn.GetTextByKey(f.study, textKey.c_str(), &r, nullptr), 0);
  EXPECT_EQ(lineOf(r), lineOf(f.text));
  EXPECT_EQ(lineOf(static_cast<textOB *>(r)->interpretation), lineOf(f.text->interpretation));
  OBobjectFree(r);

  // By UID: the chain from the patient down, first children linked.
  patientOB *head = nullptr;
  ASSERT_EQ(conn.FindImageByUid(std::string(kMainRoot).append("9.1.1.1").c_str(), &head, nullptr),
            0);
  ASSERT_TRUE(head && head->studies && head->studies->series && head->studies->series->images);
  EXPECT_EQ(lineOf(head), lineOf(f.patient));
  EXPECT_EQ(lineOf(head->studies), lineOf(f.study));
  EXPECT_EQ(lineOf(head->studies->series), lineOf(f.aSeries));
  EXPECT_EQ(lineOf(head->studies->series->images), lineOf(f.image));
  EXPECT_EQ(head->studies->series->images->series, head->studies->series);
  SLfreeLookupChain(head);
  head = nullptr;
  ASSERT_EQ(conn.FindSeriesByUid(std::string(kMainRoot).append("9.1.2").c_str(), &head, nullptr),
            0);
  ASSERT_TRUE(head && head->studies && head->studies->series);
  EXPECT_EQ(sllines::field(head->studies->series, IoNseriesInstanceUID),
            std::string(kMainRoot) + "9.1.2");
  EXPECT_EQ(lineOf(head->studies), lineOf(f.study));
  SLfreeLookupChain(head);
  head = nullptr;
  // A study of the second record sharing a key: that record's patient.
  ASSERT_EQ(conn.FindStudyByUid(std::string(kMainRoot).append("32.1").c_str(), &head, nullptr), 0);
  ASSERT_TRUE(head && head->studies);
  EXPECT_EQ(sllines::field(head->studies, IoNprocedureDesc), "second record");
  EXPECT_EQ(SLgetPatientRecordKey(head, nullptr), std::string("SHARED."));
  SLfreeLookupChain(head);
  head = nullptr;
  EXPECT_EQ(conn.GetLastErrorCode(), 0);

  // Patient keys of the other modes: the cache's key of ID and names finds
  // the record whose key the DICOMDIR composed in the same mode.
  for (int mode : {2, 3}) {
    SCOPED_TRACE(mode);
    DBsetDicomDirPatientPK(mode);
    OrderedConnection other(newSourceId(), dicomdirMedia() / "main");
    Found g;
    walkTo(other, "FULL1", g);
    EXPECT_EQ(other.GetPatientByKey(keyOf(other, g.patient).c_str(), &r, nullptr), 0);
    if (r) {
      EXPECT_EQ(lineOf(r), lineOf(g.patient));
    }
    if (r) OBobjectFree(r);
  }
  DBsetDicomDirPatientPK(1);
}

// Lookups that fail, refusals and their codes with their arguments: with no
// window the message is stored and nothing is shown.
TEST_F(DicomdirConnection, ErrorsAsTable) {
  OrderedConnection conn(newSourceId(), dicomdirMedia() / "main");
  Found f;
  walkTo(conn, "FULL1", f);
  Found anonymous;
  walkTo(conn, "", anonymous);
  const std::string prefix = "DICOMDIR." + std::to_string(-conn.GetSourceId()) + ".";
  ASSERT_NE(f.image, nullptr);
  DBobject *r = nullptr;
  patientOB *head = nullptr;
  struct Case {
    const char *name;
    std::function<int()> run;
    int code;
    std::string argument;  // a text the message holds
  };
  const std::string textKey =
      keyOf(conn, f.text->interpretation->results) + "/" + keyOf(conn, f.text->interpretation);
  const std::string unknownResults = prefix + "RT.9.9.9/" + keyOf(conn, f.text->interpretation);
  const Case cases[] = {
      {"patient key unknown",
       [&] { return conn.GetPatientByKey((prefix + "PA.NOBODY").c_str(), &r, nullptr); }, -14,
       prefix + "PA.NOBODY"},
      {"anonymous patient's key",
       [&] { return conn.GetPatientByKey(keyOf(conn, anonymous.patient).c_str(), &r, nullptr); },
       -14, prefix + "PA.#"},
      {"key of three parts", [&] { return conn.GetPatientByKey("DICOMDIR.1025.PA", &r, nullptr); },
       -15, "Sl\\SLconnectionDCD"},
      {"study key unknown",
       [&] { return conn.GetStudyByKey(f.patient, (prefix + "ST.1.2.3").c_str(), &r, nullptr); },
       -14, prefix + "ST.1.2.3"},
      {"study of another patient",
       [&] {
         return conn.GetStudyByKey(anonymous.patient, keyOf(conn, f.study).c_str(), &r, nullptr);
       },
       -14, keyOf(conn, f.study)},
      {"series key unknown",
       [&] { return conn.GetSeriesByKey(f.study, (prefix + "SE.4.5").c_str(), &r, nullptr); }, -14,
       prefix + "SE.4.5"},
      {"image key without value",
       [&] { return conn.GetImageByKey(f.aSeries, (prefix + "IM.").c_str(), &r, nullptr); }, -15,
       "Sl\\SLconnectionDCD"},
      {"text key without results key",
       [&] { return conn.GetTextByKey(f.study, keyOf(conn, f.text).c_str(), &r, nullptr); }, -15,
       "Sl\\SLconnectionDCD"},
      {"text key, results unknown",
       [&] { return conn.GetTextByKey(f.study, unknownResults.c_str(), &r, nullptr); }, -14,
       "9.9.9"},
      {"text key under another study",
       [&] { return conn.GetTextByKey(anonymous.study, textKey.c_str(), &r, nullptr); }, -14,
       std::string(kMainRoot) + "9.1.7"},
      {"study UID unknown", [&] { return conn.FindStudyByUid("7.7", &head, nullptr); }, -30, "-30"},
      {"study query", [&] { return conn.FindStudyByQuery("7.7", &head, nullptr); }, -30, "-30"},
      {"series UID unknown", [&] { return conn.FindSeriesByUid("7.7", &head, nullptr); }, -31,
       "-31"},
      {"image UID unknown", [&] { return conn.FindImageByUid("", &head, nullptr); }, -32, "-32"},
      {"update patient", [&] { return conn.UpdatePatient(f.patient, nullptr); }, -39, ""},
      {"update study", [&] { return conn.UpdateStudy(f.study, nullptr); }, -40, ""},
      {"update image", [&] { return conn.UpdateImage(f.image, nullptr); }, -40, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.code);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(conn.GetLastErrorCode(), c.code);
    EXPECT_NE(std::string(conn.GetLastErrorText()).find(c.argument), std::string::npos)
        << conn.GetLastErrorText().GetString();
  }
  EXPECT_TRUE(UserTakePrompts().empty());
  // With a window the same error is shown once.
  UserScriptMessageBox(IDOK);
  EXPECT_EQ(conn.FindSeriesByUid("7.7", &head, window), -31);
  EXPECT_EQ(UserTakePrompts().size(), 1u);
}

// The connection's identity, its configuration and the registry's maker.
TEST_F(DicomdirConnection, RegistryAndConfiguration) {
  const std::string folder = dicomdirMedia() / "main";
  SLconnectionRegistry *registry = SLgetConnectionRegistry();
  ASSERT_NE(registry, nullptr);
  registry->AddUser();
  EXPECT_EQ(registry->AddDicomConnection(nullptr), nullptr);
  SLconnection *a = registry->AddDicomConnection(folder.c_str());
  SLconnection *b = registry->AddDicomConnection(folder.c_str());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->GetSourceId(), b->GetSourceId());
  EXPECT_EQ(DBgetSourceKind(static_cast<int16_t>(a->GetSourceId())), DB_SOURCE_DICOMDIR);
  EXPECT_EQ(registry->FindBySourceId(b->GetSourceId()), b);
  EXPECT_EQ(a->GetKind(), SL_CONNECTION_DICOMDIR);
  EXPECT_EQ(a->GetConfigKind(), SL_CONFIG_DICOMDIR_PATH);
  EXPECT_EQ(std::string(a->GetName()), "{DicomDir Temp}");
  EXPECT_EQ(std::string(a->GetDisplayName()), "{DicomDir Temp}");
  auto *config = static_cast<SLconnectionDCDConfig *>(a->GetConfig());
  EXPECT_EQ(config->GetType(), SL_CONNECTION_DICOMDIR);
  EXPECT_EQ(std::string(config->GetFolder()), folder);
  EXPECT_NE(std::string(config->GetTitle()).find(folder), std::string::npos);
  EXPECT_TRUE(config->Load(0) && config->Save(0));
  EXPECT_FALSE(config->IsAnonymized());
  EXPECT_TRUE(a->SetName("Medium"));
  EXPECT_EQ(std::string(a->GetDisplayName()), "Medium");
  // Nothing is read until a list is asked for.
  EXPECT_EQ(static_cast<SLconnectionDCD *>(a)->GetDicomDir(nullptr, false)->GetFirstChild(),
            nullptr);
  registry->Release();

  // The record-type names, and what a writable medium allows.
  const std::map<int32_t, const char *> names = {
      {DB_Series, "SERIES"}, {DB_Text, "INTERPRETATION"}, {DB_Patient, "PATIENT"},
      {DB_Study, "STUDY"},   {DB_Image, "IMAGE"},         {DB_KeyImageNote, nullptr}};
  SLconnectionDCD writable(SL_CONNECTION_DICOMDIR, newSourceId(), SL_CONFIG_DICOMDIR_PATH,
                           copy("empty").c_str());
  for (const auto &n : names) {
    EXPECT_EQ(SLrecordTypeName(n.first) ? std::string(SLrecordTypeName(n.first)) : "<none>",
              n.second ? n.second : "<none>");
    EXPECT_EQ(writable.CanInsert(n.first), n.second != nullptr) << n.first;
    EXPECT_EQ(writable.CanDelete(n.first), n.second != nullptr) << n.first;
    EXPECT_FALSE(writable.CanUpdate(n.first));
  }
  // An exhausted band of source ids gives no connection.
  EXPECT_EQ(inChild([&] {
              int16_t id;
              while (DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &id) == 0) {
              }
              SLconnectionRegistry *r = SLgetConnectionRegistry();
              return r->AddDicomConnection(folder.c_str()) == nullptr ? 0 : 1;
            }),
            0);
}

// A folder without DICOMDIR is refused at the open, not at the first list:
// the caller learns it then (without a window nothing is shown).
TEST_F(DicomdirConnection, AFolderWithoutDicomdirDoesNotOpen) {
  const std::string folder = tmp.path + "/nodicomdir";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  SLconnectionRegistry *registry = SLgetConnectionRegistry();
  ASSERT_NE(registry, nullptr);
  registry->AddUser();
  const int32_t before = registry->GetCount();
  EXPECT_EQ(registry->AddDicomConnection(folder.c_str()), nullptr);
  EXPECT_EQ(registry->AddDicomConnection((tmp.path + "/missing").c_str()), nullptr);
  EXPECT_EQ(registry->GetCount(), before);
  registry->Release();
  SLconnectionDCD conn(SL_CONNECTION_DICOMDIR, newSourceId(), SL_CONFIG_DICOMDIR_PATH,
                       folder.c_str());
  EXPECT_EQ(conn.Open(0, nullptr), SL_ERR_DICOMDIR_UNREADABLE);
  EXPECT_NE(std::string(conn.GetLastErrorText()).find(folder), std::string::npos);
  EXPECT_TRUE(UserTakePrompts().empty());
  // A DICOMDIR in any letter case opens.
  FILE *file = fopen((folder + "/dicomdir").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fclose(file);
  EXPECT_EQ(conn.Open(0, nullptr), 0);
}

// --- inserts and deletes ------------------------------------------------------------

// New patient, study and series records land in the DICOMDIR as pydicom and
// dcmdump read it, every other record as it was, nothing new for dciodvfy;
// deleting them gives the records back as they were.
TEST_F(DicomdirConnection, InsertAndDeleteRecords) {
  const std::string folder = copy("main");
  const std::string dicomdir = folder + "/DICOMDIR";
  const std::multiset<std::string> before = recordsOf(dicomdir);
  const std::set<std::string> verified = verifierErrors(dicomdir);
  const std::vector<std::string> listedBefore = sllines::oracle(folder);
  OrderedConnection conn(newSourceId(), folder);

  patientOB *patient = owned(conn, DBcreatePatient);
  OBpatientVaSet(patient, IoNpatientID, "NEW1", IoNfamilyName, "Newman", IoNfirstName, "Nora",
                 IoNpatientBirthDate, "08-MAY-45", IoNsex, "F", 0);
  studyOB *study = owned(conn, DBcreateStudy);
  OBstudyVaSet(study, IoNstudyInstanceUID, "1.2.826.0.1.3680043.10.511.48.90", IoNstudyDate,
               "02-JAN-20", IoNstudyTime, "10:11:12", IoNstudyID, "S9", IoNprocedureDesc,
               "Inserted", IoNaccessionNumber, "A9", 0);
  study->patient = patient;
  seriesOB *series = owned(conn, DBcreateSeries);
  OBseriesVaSet(series, IoNseriesInstanceUID, "1.2.826.0.1.3680043.10.511.48.90.1",
                IoNseriesModality, "MR", IoNseriesNumber, 4, IoNseriesDescription, "Axial T1",
                IoNseriesScanningSequence, "SE", 0);
  series->study = study;

  EXPECT_EQ(conn.InsertPatient(patient, nullptr), 0);
  // A patient without studies is passed over by the study search.
  int searched = -1;
  sllines::expectSameLines(expectedStudies(sllines::oracle(folder)),
                           studySearch(conn, nullptr, &searched));
  EXPECT_EQ(searched, 0);
  EXPECT_EQ(conn.InsertStudy(study, nullptr), 0);
  EXPECT_EQ(conn.InsertSeries(series, nullptr), 0);
  const std::vector<std::string> three = added(before, recordsOf(dicomdir));
  ASSERT_EQ(three.size(), 3u);
  const std::multiset<std::string> after = recordsOf(dicomdir);
  EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
  std::vector<std::string> listed = sllines::oracle(folder);
  const std::vector<std::string> newLines(listed.end() - 3, listed.end());
  listed.resize(listed.size() - 3);
  EXPECT_EQ(listed, listedBefore);
  EXPECT_EQ(newLines, (std::vector<std::string>{
                          "PATIENT|Newman|Nora||||NEW1|08-MAY-45|F|NEW1.|-1",
                          "STUDY|02-JAN-20|10:11:12|Inserted|1.2.826.0.1.3680043.10.511.48.90|"
                          "1.2.826.0.1.3680043.10.511.48.90|S9|A9",
                          "SERIES|||1.2.826.0.1.3680043.10.511.48.90.1|||MR|4|Axial T1|0|"}));
  for (const std::string &e : verifierErrors(dicomdir)) EXPECT_TRUE(verified.count(e)) << e;

  // The new records through the connection, then gone again.
  DBobject *list = nullptr;
  int32_t n = 0;
  ASSERT_EQ(conn.GetSeries(study, &list, &n, nullptr), 0);
  ASSERT_EQ(n, 1);
  SLfreeRecordList(&list);
  EXPECT_EQ(conn.DeleteSeries(series, nullptr), 0);
  EXPECT_EQ(conn.DeleteStudy(study, nullptr), 0);
  EXPECT_EQ(conn.DeletePatient(patient, nullptr), 0);
  EXPECT_EQ(recordsOf(dicomdir), before);
  EXPECT_EQ(sllines::oracle(folder), listedBefore);
  // Deleting what is not there: the code with the record's description.
  EXPECT_EQ(conn.DeleteStudy(study, nullptr), SL_ERR_DELETE_STUDY);
  EXPECT_EQ(conn.InsertSeries(series, nullptr), SL_ERR_INSERT_SERIES);
  EXPECT_EQ(recordsOf(dicomdir), before);
  OBobjectFree(series);
  OBobjectFree(study);
  OBobjectFree(patient);

  // A study inserted under a patient listed from two records sharing a key
  // lands below the first of them; an existing study is refused.
  {
    Found shared;
    walkTo(conn, "SHARED", shared);
    studyOB *extra = owned(conn, DBcreateStudy);
    OBstudyVaSet(extra, IoNstudyInstanceUID, "1.2.826.0.1.3680043.10.511.48.91", IoNstudyID, "X",
                 0);
    extra->patient = shared.patient;
    EXPECT_EQ(conn.InsertStudy(extra, nullptr), 0);
    std::string owner;
    for (const std::string &line : sllines::oracle(folder)) {
      const std::vector<std::string> f = fieldsOf(line);
      if (f[0] == "PATIENT") owner = line;
      if (f[0] == "STUDY" && f[4] == "1.2.826.0.1.3680043.10.511.48.91") break;
      if (f[0] == "STUDY" && f[4] == std::string(kMainRoot) + "31.1") owner += " (first)";
    }
    EXPECT_NE(owner.find("SHARED"), std::string::npos) << owner;
    EXPECT_NE(owner.find("(first)"), std::string::npos) << owner;
    EXPECT_EQ(conn.DeleteStudy(extra, nullptr), 0);
    const std::vector<char> bytes = readAll(dicomdir);
    OBstudyVaSet(extra, IoNstudyInstanceUID, (std::string(kMainRoot) + "31.1").c_str(), 0);
    EXPECT_EQ(conn.InsertStudy(extra, nullptr), SL_ERR_INSERT_STUDY);
    EXPECT_EQ(readAll(dicomdir), bytes);
    OBobjectFree(extra);
    EXPECT_EQ(recordsOf(dicomdir), before);
  }

  // An image and the texts of a study: their records go, the others stay.
  Found f;
  walkTo(conn, "FULL1", f);
  ASSERT_TRUE(f.image && f.text);
  EXPECT_EQ(conn.DeleteImage(f.image, nullptr), 0);
  EXPECT_EQ(added(recordsOf(dicomdir), before).size(), 1u);
  std::vector<textOB *> texts;
  for (DBobject *t : members(f.texts)) texts.push_back(static_cast<textOB *>(t));
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(conn.DeleteText(texts[0], nullptr), 0);  // its results keep the other text
  EXPECT_EQ(added(recordsOf(dicomdir), before).size(), 2u);
  EXPECT_EQ(conn.DeleteText(texts[2], nullptr), 0);  // the only one: its results go too
  EXPECT_EQ(added(recordsOf(dicomdir), before).size(), 4u);
  for (const std::string &e : verifierErrors(dicomdir)) EXPECT_TRUE(verified.count(e)) << e;
}

// A text file joins the file set; the text's import information comes from
// its new INTERPRETATION record.
TEST_F(DicomdirConnection, InsertText) {
  const std::string folder = copy("main");
  const std::multiset<std::string> before = recordsOf(folder + "/DICOMDIR");
  OrderedConnection conn(newSourceId(), folder);
  textOB *text = owned(conn, DBcreateText);
  EXPECT_EQ(conn.InsertText(text, testsupport::kMediaReport, nullptr), 0);
  const std::vector<std::string> more = added(before, recordsOf(folder + "/DICOMDIR"));
  EXPECT_FALSE(more.empty());
  bool interpretation = false;
  for (const std::string &r : more) interpretation |= r.find("INTERPRETATION") != std::string::npos;
  EXPECT_TRUE(interpretation);
  OBobjectFree(text);
  // A text read from its file, with its chain: its import information comes
  // from the INTERPRETATION record the file got.
  {
    const std::string second = copy("main");
    OrderedConnection conn2(newSourceId(), second);
    DBobject *read = nullptr;
    {
      SLdatabaseScope scope(conn2.GetSourceId());
      SLdicomTextFile file;
      ASSERT_EQ(file.ReadText(testsupport::kMediaReport, &read, nullptr), 0);
    }
    auto *chained = static_cast<textOB *>(read);
    ASSERT_TRUE(chained->interpretation && chained->interpretation->results);
    if (!chained->interpretation->results->study && chained->parent)
      chained->interpretation->results->study = static_cast<studyOB *>(chained->parent);
    EXPECT_EQ(conn2.InsertText(chained, testsupport::kMediaReport, nullptr), 0);
    const std::string path = SLgetImportInfoPath(chained->importInfo);
    EXPECT_EQ(path.compare(0, second.size(), second), 0) << path;
    DBobject *parent = chained->parent;
    patientOB *patient = parent ? static_cast<studyOB *>(parent)->patient : nullptr;
    OBobjectFree(chained);
    if (parent) OBobjectFree(parent);
    if (patient) OBobjectFree(patient);
  }
  // A file that is no DICOM file: refused, the DICOMDIR as it was.
  const std::vector<char> bytes = readAll(folder + "/DICOMDIR");
  text = owned(conn, DBcreateText);
  EXPECT_EQ(conn.InsertText(text, (folder + "/DICOMDIR_lock").c_str(), nullptr),
            SL_ERR_INSERT_TEXT);
  EXPECT_EQ(readAll(folder + "/DICOMDIR"), bytes);
  OBobjectFree(text);
}

// A read-only medium refuses every change (also for root); a truncated
// DICOMDIR and a failed add leave the file byte for byte.
TEST_F(DicomdirConnection, RefusalsLeaveTheFileAsItWas) {
  SLconnectionDCD readOnly(SL_CONNECTION_DICOMDIR, newSourceId(), SL_CONFIG_DICOMDIR_PATH,
                           (dicomdirMedia() / "readonly").c_str());
  for (int32_t type : {DB_Patient, DB_Study, DB_Series, DB_Image, DB_Text}) {
    EXPECT_FALSE(readOnly.CanInsert(type)) << type;
    EXPECT_FALSE(readOnly.CanDelete(type)) << type;
  }
  patientOB *patient = owned(readOnly, DBcreatePatient);
  OBpatientVaSet(patient, IoNpatientID, "RO", 0);
  EXPECT_EQ(readOnly.InsertPatient(patient, nullptr), SL_ERR_REFUSE_INSERT_PATIENT);
  EXPECT_EQ(readOnly.DeletePatient(patient, nullptr), SL_ERR_REFUSE_DELETE_PATIENT);
  OBobjectFree(patient);

  // Truncated: the insert fails or succeeds, but never writes a cut tree.
  const std::string cut = copy("main");
  std::vector<char> bytes = readAll(cut + "/DICOMDIR");
  bytes.resize(bytes.size() / 2);
  writeAll(cut + "/DICOMDIR", bytes);
  SLconnectionDCD truncated(SL_CONNECTION_DICOMDIR, newSourceId(), SL_CONFIG_DICOMDIR_PATH,
                            cut.c_str());
  patient = owned(truncated, DBcreatePatient);
  OBpatientVaSet(patient, IoNpatientID, "CUT", 0);
  EXPECT_NE(truncated.InsertPatient(patient, nullptr), 0);
  EXPECT_EQ(readAll(cut + "/DICOMDIR"), bytes);
  OBobjectFree(patient);

  // A failed add: -33 with the path.
  const std::string folder = copy("main");
  const std::vector<char> before = readAll(folder + "/DICOMDIR");
  OrderedConnection conn(newSourceId(), folder);
  Found f;
  walkTo(conn, "FULL1", f);
  ASSERT_NE(f.image, nullptr);
  const std::string junk = tmp.path + "/junk.dcm";
  writeAll(junk, std::vector<char>(300, 'x'));
  EXPECT_EQ(conn.ImportImage(f.image, junk.c_str(), false, nullptr), SL_ERR_UPDATE_STORE);
  EXPECT_NE(std::string(conn.GetLastErrorText()).find(junk), std::string::npos);
  EXPECT_EQ(readAll(folder + "/DICOMDIR"), before);
}

// --- the update lock ----------------------------------------------------------------

namespace {

// A helper process that holds the DICOMDIR's lock until told, then adds a
// file of its own.
struct LockHolder {
  pid_t pid = -1;
  int toHelper[2] = {-1, -1}, fromHelper[2] = {-1, -1};

  bool start(const std::string &folder, const std::string &ownFile) {
    if (pipe(toHelper) != 0 || pipe(fromHelper) != 0) return false;
    fflush(stdout);
    fflush(stderr);
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      DCDdicomdir *dd = new DCDdicomdir();
      dd->SetDirectory(folder.c_str());
      const bool locked = dd->Lock() == DCOD_OK;
      char c = locked ? 'L' : 'F';
      if (write(fromHelper[1], &c, 1) != 1 || read(toHelper[0], &c, 1) != 1) _exit(3);
      dd->Unlock();
      const int32_t added = dd->AddFile(ownFile.c_str());
      dd->Destroy();
      _exit(locked && added == DCOD_OK ? 0 : 1);
    }
    char c = 0;
    return read(fromHelper[0], &c, 1) == 1 && c == 'L';
  }
  void release() {
    char c = 'g';
    if (write(toHelper[1], &c, 1) != 1) ADD_FAILURE() << "helper gone";
  }
  int finish() {
    int status = 0;
    waitpid(pid, &status, 0);
    for (int fd : {toHelper[0], toHelper[1], fromHelper[0], fromHelper[1]}) close(fd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Takes the lock at once in another process: 0 when it could.
int lockAtOnce(const std::string &folder) {
  return inChild([&] {
    DCDdicomdir *dd = new DCDdicomdir();
    dd->SetDirectory(folder.c_str());
    dd->SetLockTimeout(0);
    const bool ok = dd->Lock() == DCOD_OK;
    dd->Destroy();
    return ok ? 0 : 1;
  });
}

std::string image(const TempDir &tmp, const std::string &name, const std::string &patient) {
  ImageAttributes a;
  a.patientId = patient;
  a.patientName = patient + "^Lock";
  a.studyUid = "1.2.826.0.1.3680043.10.511.48.80." + name;
  a.seriesUid = a.studyUid + ".1";
  a.sopUid = a.seriesUid + ".1";
  const std::string path = tmp.path + "/" + name + ".dcm";
  EXPECT_TRUE(writeImage(path, a));
  return path;
}

std::vector<std::string> patientIds(SLconnection &conn) {
  DBobject *list = nullptr;
  int32_t n = 0;
  EXPECT_EQ(conn.SearchPatients(nullptr, &list, &n, nullptr), 0);
  std::vector<std::string> out;
  for (DBobject *p : members(list)) out.push_back(sllines::field(p, IoNpatientID));
  SLfreeRecordList(&list);
  return out;
}

bool has(const std::vector<std::string> &v, const std::string &s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

// While a helper process holds the lock, an update waits for it and goes
// through, or gives -33 after a shortened wait and keeps no hold; Reopen
// then sees the helper's records and a DICOMDIR edited by dcmodify.
TEST_F(DicomdirConnection, UpdateLockAgainstAnotherProcess) {
  const std::string folder = copy("empty");
  OrderedConnection conn(newSourceId(), folder);
  EXPECT_TRUE(patientIds(conn).empty());

  // The shortened wait runs out: -33, and the helper's lock is untouched.
  {
    LockHolder helper;
    ASSERT_TRUE(helper.start(folder, image(tmp, "H1", "HELPER1")));
    conn.SetLockTimeout(200);
    EXPECT_EQ(conn.BeginUpdate(nullptr), SL_ERR_UPDATE_STORE);
    EXPECT_EQ(conn.GetLastErrorCode(), SL_ERR_UPDATE_STORE);
    EXPECT_EQ(conn.EndUpdate(nullptr), 0);  // nothing held, nothing to end
    helper.release();
    EXPECT_EQ(helper.finish(), 0);
    EXPECT_EQ(lockAtOnce(folder), 0);
  }
  EXPECT_FALSE(has(patientIds(conn), "HELPER1"));  // the tree read before
  EXPECT_EQ(conn.Reopen(nullptr), 0);
  EXPECT_TRUE(has(patientIds(conn), "HELPER1"));

  // A long enough wait: the update goes through once the helper lets go.
  {
    LockHolder helper;
    ASSERT_TRUE(helper.start(folder, image(tmp, "H2", "HELPER2")));
    conn.SetLockTimeout(20000);
    std::thread release([&] {
      usleep(300 * 1000);
      helper.release();
    });
    EXPECT_EQ(conn.BeginUpdate(nullptr), 0);
    release.join();
    EXPECT_EQ(conn.ImportFile(image(tmp, "C1", "OWN1").c_str(), false, nullptr), 0);
    EXPECT_EQ(conn.ImportFile(image(tmp, "C2", "OWN2").c_str(), false, nullptr), 0);
    EXPECT_NE(lockAtOnce(folder), 0);  // held for the whole batch
    EXPECT_EQ(conn.EndUpdate(nullptr), 0);
    EXPECT_EQ(helper.finish(), 0);     // its own add may wait for the batch
    EXPECT_EQ(lockAtOnce(folder), 0);  // the commit ended every hold
  }
  EXPECT_EQ(conn.Reopen(nullptr), 0);
  const std::vector<std::string> ids = patientIds(conn);
  for (const char *id : {"HELPER1", "HELPER2", "OWN1", "OWN2"}) EXPECT_TRUE(has(ids, id)) << id;
  std::vector<std::string> listed;
  for (const std::string &line : sllines::oracle(folder))
    if (line.compare(0, 8, "PATIENT|") == 0) listed.push_back(fieldsOf(line)[6]);
  std::vector<std::string> sortedIds = ids;
  std::sort(sortedIds.begin(), sortedIds.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(sortedIds, listed);

  // A lock taken, then a DICOMDIR that cannot be read under it: -33 and the
  // lock given back.
  const std::vector<char> good = readAll(folder + "/DICOMDIR");
  writeAll(folder + "/DICOMDIR", std::vector<char>(200, 'x'));
  EXPECT_EQ(conn.BeginUpdate(nullptr), SL_ERR_UPDATE_STORE);
  EXPECT_EQ(lockAtOnce(folder), 0);
  writeAll(folder + "/DICOMDIR", good);

  // Another tool's edit is read after Reopen.
  int rc = -1;
  run("dcmodify -nb -m '(0004,1220)[0].(0010,0010)=Edited^Elsewhere' '" + folder +
          "/DICOMDIR' 2>&1",
      &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(conn.Reopen(nullptr), 0);
  DBobject *list = nullptr;
  int32_t n = 0;
  ASSERT_EQ(conn.SearchPatients(nullptr, &list, &n, nullptr), 0);
  bool edited = false;
  for (DBobject *p : members(list)) edited |= sllines::field(p, IoNfamilyName) == "Edited";
  EXPECT_TRUE(edited);
  SLfreeRecordList(&list);
}

// --- image and text files -----------------------------------------------------------

// Opening a listed image reads its file into its own records and hands the
// dataset over, the listed values kept; an unreachable file gives -6.
TEST_F(DicomdirConnection, LoadEntryKeepsListedValues) {
  OrderedConnection conn(newSourceId(), dicomdirMedia() / "main");
  Found f;
  walkTo(conn, "FULL1", f);
  ASSERT_NE(f.image, nullptr);
  // A listed value the file does not hold; values the DICOMDIR lacks.
  OBseriesVaSet(f.aSeries, IoNseriesDescription, "Listed", 0);
  EXPECT_EQ(SLgetIntField(f.image, IoNlines), 0);
  SLselectionEntry *entry = new SLselectionEntry(f.image);
  EXPECT_EQ(conn.Execute(nullptr, entry, nullptr), 0);
  EXPECT_NE(entry->GetDataset(), nullptr);
  EXPECT_EQ(sllines::field(f.aSeries, IoNseriesDescription), "Listed");
  // The patient is as listed: the file's birth date is the image's own.
  EXPECT_EQ(sllines::field(f.patient, IoNpatientBirthDate), "");
  EXPECT_EQ(SLgetIntField(f.image, IoNlines), 8);  // completed from the file
  EXPECT_EQ(sllines::field(f.image, IoNphotometricInterpretation), "MONOCHROME2");
  entry->Release();

  // The image whose file lies outside the folder is listed with an empty path.
  Found bad;
  walkTo(conn, "MALFORMED", bad);
  int32_t n = 0;
  std::vector<DBobject *> all = members(bad.series);
  ASSERT_EQ(all.size(), 2u);
  DBobject *images = nullptr;
  ASSERT_EQ(conn.GetImages(all[1], &images, &n, nullptr), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(std::string(SLgetImportInfoPath(static_cast<imageOB *>(images)->importInfo)), "");
  entry = new SLselectionEntry(static_cast<imageOB *>(images));
  EXPECT_EQ(conn.Execute(nullptr, entry, nullptr), SL_ERR_OPEN);
  EXPECT_EQ(entry->GetDataset(), nullptr);
  // Told by its file ID as the DICOMDIR writes it, not as "<EMPTY>".
  EXPECT_EQ(std::string(conn.GetLastErrorText()),
            "The file ID ..\\OUTSIDE of the DICOMDIR is refused: it names no file inside the "
            "DICOMDIR's folder.");
  entry->Release();
  SLfreeRecordList(&images);
}

// A medium mounted deep in the file system: its files' paths, longer than
// the old 260-character limit, are handed out whole and open.
TEST_F(DicomdirConnection, LongPathsStayWhole) {
  std::string parent = tmp.path;
  while (parent.size() < 300) parent += "/a_rather_long_folder_name_for_a_mount_point";
  ASSERT_EQ(std::system(("mkdir -p '" + parent + "'").c_str()), 0);
  const std::string folder = parent + "/main";
  ASSERT_TRUE(testsupport::copyMedium("main", folder));
  OrderedConnection conn(newSourceId(), folder);
  Found f;
  walkTo(conn, "FULL1", f);
  ASSERT_TRUE(f.text && f.image);
  CString path;
  EXPECT_EQ(conn.GetRecordFile(f.text, path, nullptr), 0);
  EXPECT_EQ(std::string(path).substr(0, folder.size()), folder);
  SLselectionEntry *entry = new SLselectionEntry(f.image);
  EXPECT_EQ(conn.Execute(nullptr, entry, nullptr), 0);
  EXPECT_NE(entry->GetDataset(), nullptr);
  entry->Release();
}

// Text records: their files check as DICOM texts and give their documents;
// an image's file is no text.
TEST_F(DicomdirConnection, TextFiles) {
  OrderedConnection conn(newSourceId(), dicomdirMedia() / "main");
  Found f;
  walkTo(conn, "FULL1", f);
  ASSERT_TRUE(f.text && f.image);
  for (DBobject *t : members(f.texts)) {
    CString path;
    EXPECT_EQ(conn.GetRecordFile(t, path, nullptr), 0);
    EXPECT_EQ(std::string(path).substr(0, std::string(dicomdirMedia() / "main").size()),
              dicomdirMedia() / "main");
    const std::string out = tmp.path + "/document" + std::to_string(++numbers);
    SLdicomTextFile file;
    EXPECT_EQ(file.ExtractDocument(static_cast<textOB *>(t), path, out.c_str(), nullptr), 0);
    EXPECT_FALSE(readAll(out).empty());
  }
  CString path;
  EXPECT_EQ(conn.GetRecordFile(f.image, path, nullptr), SL_ERR_TEXT_FILE);
  EXPECT_EQ(conn.GetLastErrorCode(), SL_ERR_TEXT_FILE);
  SLdicomTextFile file;
  EXPECT_EQ(file.ExtractDocument(f.text, SLgetTextKeyText(f.text), "/nonexistent/dir/out", nullptr),
            SL_ERR_OPEN);
}

// --- malformed media ----------------------------------------------------------------

// DICOMDIRs that are missing, empty, garbage or cut short give -12 or what
// can be read, never a crash, and the file is left as it was.
TEST_F(DicomdirConnection, MalformedMedia) {
  const std::vector<char> main = readAll(dicomdirMedia() / "main/DICOMDIR");
  struct Case {
    const char *name;
    std::vector<char> bytes;
    bool present;
  };
  std::vector<char> garbage(4096);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char(i * 131 + 7);
  std::vector<char> header(main.begin(), main.begin() + 600);
  std::vector<char> flipped = main;
  for (size_t i = 400; i < flipped.size(); i += 97) flipped[i] = char(~flipped[i]);
  const Case cases[] = {
      {"missing", {}, false},        {"empty file", {}, true},         {"garbage", garbage, true},
      {"header only", header, true}, {"bytes flipped", flipped, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = tmp.path + "/bad" + std::to_string(++copies);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    if (c.present) {
      FILE *file = fopen((folder + "/DICOMDIR").c_str(), "wb");
      ASSERT_NE(file, nullptr);
      if (!c.bytes.empty()) fwrite(c.bytes.data(), 1, c.bytes.size(), file);
      fclose(file);
    }
    OrderedConnection conn(newSourceId(), folder);
    DBobject *list = nullptr;
    int32_t n = 0;
    const int code = conn.SearchPatients(nullptr, &list, &n, nullptr);
    EXPECT_TRUE(code == 0 || code == SL_ERR_DICOMDIR_UNREADABLE) << code;
    if (code) {
      EXPECT_NE(std::string(conn.GetLastErrorText()).find(folder), std::string::npos);
    }
    if (code == 0) listing(conn);
    SLfreeRecordList(&list);
    patientOB *head = nullptr;
    EXPECT_NE(conn.FindStudyByUid("1.2", &head, nullptr), 0);
    patientOB *p = owned(conn, DBcreatePatient);
    OBpatientVaSet(p, IoNpatientID, "X", 0);
    conn.InsertPatient(p, nullptr);
    OBobjectFree(p);
    if (c.present) {
      EXPECT_EQ(readAll(folder + "/DICOMDIR"), c.bytes);
    }
  }
  // Listed files that are cut short, garbage or no image: codes, the listed
  // values kept.
  const std::string folder = copy("main");
  OrderedConnection conn(newSourceId(), folder);
  Found f;
  walkTo(conn, "FULL1", f);
  ASSERT_NE(f.image, nullptr);
  const std::string file = SLgetImportInfoPath(f.image->importInfo);
  const std::vector<char> good = readAll(file);
  const std::string imageLine = lineOf(f.image);
  const std::vector<std::vector<char>> files = {
      std::vector<char>(good.begin(), good.begin() + good.size() / 2), garbage,
      readAll(testsupport::kMediaReport)};
  for (const std::vector<char> &bytes : files) {
    writeAll(file, bytes);
    SLselectionEntry *entry = new SLselectionEntry(f.image);
    const int code = conn.Execute(nullptr, entry, nullptr);
    EXPECT_TRUE(code == SL_ERR_NOT_IMAGE_FILE || code == 0) << code;
    if (code) {
      EXPECT_EQ(entry->GetDataset(), nullptr);
    }
    EXPECT_EQ(lineOf(f.image), imageLine);
    entry->Release();
  }
  EXPECT_TRUE(UserTakePrompts().empty());
}

namespace {

// A write-only kernel setting: a regular file that root cannot read either.
const char kUnreadableForAll[] = "/proc/sys/vm/compact_memory";

// A DICOMDIR that cannot be read says why, with its folder: missing, empty,
// not a DICOMDIR, permission denied (a mode of 0 only for a user other than
// root; a link to a file no one may read for every user).
TEST_F(DicomdirConnection, UnreadableDicomdirSaysWhy) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  const std::string denied = copy("main");
  chmod((denied + "/DICOMDIR").c_str(), 0);
  const std::string deniedToAll = tmp.path + "/deniedtoall";
  mkdir(deniedToAll.c_str(), 0755);
  const bool unreadable = symlink(kUnreadableForAll, (deniedToAll + "/DICOMDIR").c_str()) == 0 &&
                          access(kUnreadableForAll, R_OK) != 0;
  struct Case {
    std::string folder;
    const char *reason;
  } const kCases[] = {
      {media / "emptydir", "the file is empty"},
      {media / "notdir", "it is not a DICOMDIR"},
      {media / "devdir", "it is not a regular file"},  // a link to /dev/zero
      {tmp.path, "it does not exist"},
      {denied, geteuid() == 0 ? nullptr : "permission denied"},
      {deniedToAll, unreadable ? "permission denied" : nullptr},
  };
  for (const Case &c : kCases) {
    if (!c.reason) continue;  // root reads it all the same; no such setting here
    SLconnectionDCD conn(SL_CONNECTION_DICOMDIR, newSourceId(), SL_CONFIG_DICOMDIR_PATH,
                         c.folder.c_str());
    EXPECT_EQ(conn.GetDicomDir(nullptr, true), nullptr) << c.folder;
    EXPECT_EQ(std::string(conn.GetLastErrorText()),
              "The DICOMDIR of " + c.folder + " cannot be read: " + c.reason + ".");
  }
  chmod((denied + "/DICOMDIR").c_str(), 0644);
}

// A medium whose files went away: one box for the whole open names each file
// that could not be read and why; the readable image is read.
TEST_F(DicomdirConnection, OneBoxPerOpenNamesTheFilesNotRead) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  OrderedConnection conn(newSourceId(), media / "missing");
  Found f;
  walkTo(conn, "H-missing", f);
  ASSERT_NE(f.image, nullptr);
  ASSERT_EQ(members(f.images).size(), 4u);
  const SeriesRead read = readSeries(conn, f.aSeries, f.images, window);
  EXPECT_EQ(std::count(read.codes.begin(), read.codes.end(), 0), 1);
  ASSERT_EQ(read.boxes.size(), 1u);
  std::string want = "Not every file could be read:";
  for (const char *name : {"I1", "I2", "I3"})
    want +=
        "\nThe file " + (media / "missing") + "/" + name + " cannot be opened: it does not exist.";
  EXPECT_EQ(read.boxes[0].text, want);
}

}  // namespace

namespace {

// Files reached through links that leave the medium (to /etc/passwd, to
// /proc/self/mem, through a linked folder) are refused by their file IDs,
// as a ".." is, and never opened: one box names them; the readable image
// is read.
TEST_F(DicomdirConnection, LinksOutOfTheMediumAreRefused) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  OrderedConnection conn(newSourceId(), media / "linkout");
  Found f;
  walkTo(conn, "H-linkout", f);
  ASSERT_NE(f.image, nullptr);
  for (DBobject *im : members(f.images))
    EXPECT_EQ(SLgetObjectKeyText(im).IsEmpty(), im != f.images);
  const SeriesRead read = readSeries(conn, f.aSeries, f.images, window);
  EXPECT_EQ(read.codes, (std::vector<int>{0, SL_ERR_OPEN, SL_ERR_OPEN, SL_ERR_OPEN}));
  ASSERT_EQ(read.boxes.size(), 1u);
  std::string want = "Not every file could be read:";
  for (const char *id : {"I1", "I2", "D\\I3"})
    want += std::string("\nThe file ID ") + id +
            " of the DICOMDIR is refused: it names no file inside the DICOMDIR's folder.";
  EXPECT_EQ(read.boxes[0].text, want);
}

// A file ID that holds a NUL, and one that two entries of the folder name
// but for case and neither exactly (the file Ct000001 and a link ct000001
// planted beside it, for the ID CT000001), are refused for what they are,
// each told so; the readable image beside them is read.
TEST_F(DicomdirConnection, FileIdsCutByANulOrNamingTwoFilesAreToldSo) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  OrderedConnection conn(newSourceId(), media / "fileids");
  Found f;
  walkTo(conn, "H-fileids", f);
  ASSERT_NE(f.image, nullptr);
  const SeriesRead read = readSeries(conn, f.aSeries, f.images, window);
  EXPECT_EQ(read.codes, (std::vector<int>{0, SL_ERR_OPEN, SL_ERR_OPEN}));
  ASSERT_EQ(read.boxes.size(), 1u);
  EXPECT_EQ(read.boxes[0].text,
            "Not every file could be read:"
            "\nThe file ID NUL of the DICOMDIR is refused: it is cut by a NUL byte, which no file "
            "name holds."
            "\nThe file ID CT000001 of the DICOMDIR is refused: 2 files match it but for case, "
            "none exactly (Ct000001, ct000001).");
}

// A file turned into a link out of the medium after the listing (a medium
// another program writes to) is refused just before it is opened.
TEST_F(DicomdirConnection, ALinkTurnedOutwardAfterTheListingIsRefused) {
  const std::string folder = copy("main");
  OrderedConnection conn(newSourceId(), folder);
  Found f;
  const std::string path = full1File(conn, f);
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(path.rfind(folder, 0), 0u) << path;
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink("/etc/passwd", path.c_str()), 0);
  SLselectionEntry *entry = new SLselectionEntry(f.image);
  EXPECT_EQ(conn.Execute(nullptr, entry, nullptr), SL_ERR_OPEN);
  EXPECT_EQ(std::string(conn.GetLastErrorText()),
            "The file " + path + " cannot be opened: it leads out of the DICOMDIR's folder.");
  entry->Release();
}

// Another local user turns the listed file's link between the file and two
// copies outside the medium while the series opens again and again: one of
// another patient and instance (a read of its header is refused as that),
// one the same image with other pixels. The study list's read, the stamp
// check, the layout and the pixels all open beneath the medium's folder, so
// none of them ever reads a copy.
TEST_F(DicomdirConnection, ALinkTurnedDuringOpensNeverReadsOutside) {
  const std::string folder = copy("main");
  TempDir outside;
  OrderedConnection conn(newSourceId(), folder);
  Found f;
  const std::string path = full1File(conn, f);
  ASSERT_FALSE(path.empty());
  const std::string own = support::readFile(path);
  ASSERT_GT(own.size(), 2u);
  const std::string otherPixels = withOtherLastPixels(own);
  // Another patient's image: its ID and instance UID changed in place.
  std::string otherPatient = own;
  auto change = [&](std::string from, char last) {
    const std::string to = from.substr(0, from.size() - 1) + last;
    for (size_t at = 0; (at = otherPatient.find(from, at)) != std::string::npos; at += to.size())
      otherPatient.replace(at, from.size(), to);
  };
  change("FULL1", '9');
  const std::string uid(f.image->instanceUid,
                        strnlen(f.image->instanceUid, sizeof f.image->instanceUid));
  ASSERT_GT(uid.size(), 1u);
  change(uid, uid.back() == '7' ? '8' : '7');
  const std::string copies[] = {outside / "PIXELS", outside / "PATIENT"};
  ASSERT_TRUE(support::writeFile(copies[0], otherPixels));
  ASSERT_TRUE(support::writeFile(copies[1], otherPatient));
  const std::string in = path + ".in", next = path + ".next";
  ASSERT_EQ(rename(path.c_str(), in.c_str()), 0);
  const std::string inName = in.substr(in.rfind('/') + 1);
  ASSERT_EQ(symlink(inName.c_str(), path.c_str()), 0);
  auto frame = [&](std::vector<uint8_t> *buf) { return firstFrame(f.image, path, buf); };
  ASSERT_EQ(readListed(conn, f.image), 0);
  std::vector<uint8_t> inside;
  ASSERT_EQ(frame(&inside), 0);
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    for (unsigned turn = 0; !stop; ++turn) {
      const std::string &target = turn % 2 ? inName : copies[turn / 2 % 2];
      unlink(next.c_str());
      if (symlink(target.c_str(), next.c_str()) == 0) rename(next.c_str(), path.c_str());
    }
  });
  constexpr int kOpens = 400;
  std::map<std::string, int> outsideReads;
  int insideFrames = 0;
  for (int i = 0; i < kOpens; ++i) {
    if (readListed(conn, f.image) == SL_ERR_NOT_IMAGE_FILE) ++outsideReads["the list's read"];
    if (IFfindNotedHeader(f.image, path.c_str(), -1) == IF_NOTED_OTHER_FILE)
      ++outsideReads["the stamp check"];
    std::vector<uint8_t> buf;
    const int32_t status = frame(&buf);
    if (status == IF_ERR_OTHER_IMAGE) ++outsideReads["the header"];
    if (status != 0) continue;
    if (buf == inside)
      ++insideFrames;
    else
      ++outsideReads["the pixels"];
  }
  stop = true;
  flipper.join();
  EXPECT_EQ(outsideReads, (std::map<std::string, int>{}));
  EXPECT_GT(insideFrames, 0);  // the race ran against reads that succeed
}

// Another user who may rename in the medium's parent swaps the folder after
// the listing: the medium renamed away, and in its place a copy whose image
// has the same patient and UIDs but other pixels. The folder was opened
// when it was listed: the list's read, the stamp check and the pixels are
// the original's, never the copy's.
TEST_F(DicomdirConnection, AFolderSwappedAfterTheListingIsNotRead) {
  const std::string folder = copy("main");
  OrderedConnection conn(newSourceId(), folder);
  Found f;
  const std::string path = full1File(conn, f);
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(readListed(conn, f.image), 0);
  std::vector<uint8_t> original;
  ASSERT_EQ(firstFrame(f.image, path, &original), 0);
  const std::string own = support::readFile(path);
  ASSERT_GT(own.size(), 2u);
  ASSERT_EQ(rename(folder.c_str(), (folder + "-away").c_str()), 0);
  ASSERT_TRUE(testsupport::copyMedium("main", folder));
  ASSERT_TRUE(support::writeFile(path, withOtherLastPixels(own)));

  EXPECT_EQ(readListed(conn, f.image), 0) << conn.GetLastErrorText();
  EXPECT_NE(IFfindNotedHeader(f.image, path.c_str(), -1), IF_NOTED_OTHER_FILE);
  std::vector<uint8_t> shown;
  ASSERT_EQ(firstFrame(f.image, path, &shown), 0);
  EXPECT_TRUE(shown == original) << "the forged copy's pixels were read";
}

// A file cut right after its file meta holds no image at all: it is told as
// a file that yields none, not as another patient's image.
TEST_F(DicomdirConnection, AFileOfFileMetaOnlyYieldsNoImage) {
  const std::string folder = copy("main");
  OrderedConnection conn(newSourceId(), folder);
  Found f;
  const std::string path = full1File(conn, f);
  ASSERT_FALSE(path.empty());
  const std::string bytes = support::readFile(path);
  // Preamble and "DICM", then (0002,0000) UL: the length of the rest of the meta.
  constexpr size_t kGroupLengthValue = 128 + 4 + 8, kMetaStart = kGroupLengthValue + 4;
  ASSERT_GT(bytes.size(), kMetaStart);
  const uint32_t metaLength = uint8_t(bytes[kGroupLengthValue]) |
                              uint32_t(uint8_t(bytes[kGroupLengthValue + 1])) << 8 |
                              uint32_t(uint8_t(bytes[kGroupLengthValue + 2])) << 16 |
                              uint32_t(uint8_t(bytes[kGroupLengthValue + 3])) << 24;
  ASSERT_LT(kMetaStart + metaLength, bytes.size());
  ASSERT_TRUE(support::writeFile(path, bytes.substr(0, kMetaStart + metaLength)));
  SLselectionEntry *entry = new SLselectionEntry(f.image);
  const int code = conn.Execute(nullptr, entry, nullptr);
  entry->Release();
  EXPECT_EQ(code, SL_ERR_NOT_IMAGE_FILE);
  EXPECT_EQ(std::string(conn.GetLastErrorText()), "The file " + path + " yields no image.");
}

// A file listed under another patient, study, series or instance than its
// own is never read under the listing, and the box names what differs. A
// value missing on one side proves nothing; the listed name in other case
// and padding, or in another character set, is the same patient. Records
// without their instance UID are listed under their files' own UIDs: the
// listed patient's image is read, another patient's refused and told.
TEST_F(DicomdirConnection, AFileIsReadOnlyUnderItsOwnIdentity) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  const std::string uids = "1.2.826.0.1.3680043.10.511.94.";
  const std::string notShown = ": it is not shown.";
  const std::string listedPatient = "not the one listed for TEST, HOSTILE (ID H1)" + notShown;
  struct Case {
    std::string medium, listedId, told;  // told after "The file <path>/I1 "; empty: read
    std::string listedFamily = "TEST";
  };
  // Media listing first the listed patient's own image I0, without instance
  // UID as I1: the UIDs the images are listed under (their files' own).
  const std::map<std::string, std::vector<std::string>> withOwnImage = {
      {"id-nouid", {uids + "8.3.0", uids + "8.3.1"}}};
  const Case cases[] = {
      {"id-noid", "H1", "holds an image of CompressedSamples, CT1 (ID none), " + listedPatient},
      {"id-sameid", "H1", "holds an image of CompressedSamples, CT1 (ID H1), " + listedPatient},
      {"id-norecid", "",
       "holds an image of CompressedSamples, CT1 (ID 1CT1), not the one listed for TEST, "
       "HOSTILE (ID none)" +
           notShown},
      {"id-bare", "H1", "holds an image of no name (ID none), " + listedPatient},
      {"id-nouid", "H1", "holds an image of CompressedSamples, CT1 (ID 1CT1), " + listedPatient},
      {"id-samename", "H1", ""},
      {"id-charset", "H1", ""},
      // Case does not count beyond ASCII either; another letter does.
      {"id-upper", "H1", ""},
      {"id-umlaut", "H1",
       "holds an image of M\u00fcller, J\u00f6rgen (ID none), not the one listed for "
       "M\u00dcLLER, J\u00dcRGEN (ID H1)" +
           notShown,
       "M\u00dcLLER"},
      {"id-study", "H1",
       "holds an image of another study (UID " + uids + "9.9.1), not of the one listed (UID " +
           uids + "8.1)" + notShown},
      {"id-series", "H1",
       "holds an image of another series (UID " + uids + "9.9.2), not of the one listed (UID " +
           uids + "9.2)" + notShown},
      {"id-instance", "H1",
       "holds another image (UID " + uids + "9.9.3) than the one listed (UID " + uids + "11.3.1)" +
           notShown},
      // One component more, the listed ID: the whole names tell what differs.
      {"id-middle", "H1",
       "holds an image of TEST^HOSTILE^ZMIDDLE (ID H1), not the one listed for TEST^HOSTILE "
       "(ID H1)" +
           notShown},
      // So also where a space after the family name is all that tells the
      // "family, given" forms apart.
      {"id-middlespace", "H1",
       "holds an image of TEST^HOSTILE^ZMIDDLE (ID H1), not the one listed for TEST^HOSTILE "
       "(ID H1)" +
           notShown},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.medium);
    OrderedConnection conn(newSourceId(), media / c.medium);
    Found f;
    walkTo(conn, c.listedId, f);
    ASSERT_NE(f.image, nullptr);
    const auto own = withOwnImage.find(c.medium);
    if (own != withOwnImage.end()) {
      std::vector<std::string> listedUids;
      for (DBobject *im : members(f.images))
        listedUids.push_back(sllines::field(im, IoNimageInstanceUID));
      EXPECT_EQ(listedUids, own->second);
    }
    const SeriesRead read = readSeries(conn, f.aSeries, f.images, window);
    std::vector<int> codes(own != withOwnImage.end() ? 1 : 0, 0);
    if (c.told.empty()) {
      codes.push_back(0);
      EXPECT_EQ(read.codes, codes);
      EXPECT_TRUE(read.boxes.empty());
      continue;
    }
    codes.push_back(SL_ERR_NOT_IMAGE_FILE);
    EXPECT_EQ(read.codes, codes);
    ASSERT_EQ(read.boxes.size(), 1u);
    EXPECT_EQ(read.boxes[0].text, "The file " + (media / c.medium) + "/I1 " + c.told);
    EXPECT_EQ(sllines::field(f.patient, IoNfamilyName), c.listedFamily);
  }
}

// Nothing of a refused file reaches the listed patient: after the refusal
// every listed value is as it was, empty ones too (a file replaced by a link
// to another patient's; an anonymised record over another patient's file; a
// record over a file of its ID with a middle name more; dcmmkdir's records,
// name and ID only, with one file replaced by another patient's), and the
// listed patient's own file beside it, read after it or before, is read and
// shows what its file says. The one box names both patients.
TEST_F(DicomdirConnection, ARefusedFileLeavesTheListedPatientAsItWas) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  const std::string other = "OTHER, PAT (ID 9ZZ9)";
  struct Case {
    std::string medium, listedId;
    std::vector<int> codes;    // in the listing's order
    std::string file, listed;  // the two patients as the box names them
  };
  const Case cases[] = {
      {"otherpatient",
       "H-otherpatient",
       {0, SL_ERR_NOT_IMAGE_FILE},
       "HOSTILE, OTHER (ID H-other)",
       "HOSTILE, OTHERPATIENT (ID H-otherpatient)"},
      {"anon-listed", "1CT1", {SL_ERR_NOT_IMAGE_FILE, 0}, other, "no name (ID 1CT1)"},
      {"anon-middle",
       "H1",
       {SL_ERR_NOT_IMAGE_FILE, 0},
       "TEST^HOSTILE^ZMIDDLE (ID H1)",
       "TEST^HOSTILE (ID H1)"},
      {"anon-dcmmkdir",
       "H-anon-dcmmkdir",
       {0, SL_ERR_NOT_IMAGE_FILE},
       other,
       "HOSTILE, ANON-DCMMKDIR (ID H-anon-dcmmkdir)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.medium);
    OrderedConnection conn(newSourceId(), media / c.medium);
    Found f;
    walkTo(conn, c.listedId, f);
    ASSERT_NE(f.image, nullptr);
    const std::vector<std::string> before = patientValues(f.patient);
    const SeriesRead read = readSeries(conn, f.aSeries, f.images, window);
    EXPECT_EQ(read.codes, c.codes);
    ASSERT_EQ(read.boxes.size(), 1u);
    EXPECT_EQ(read.boxes[0].text, "The file " + (media / c.medium) + "/I1 holds an image of " +
                                      c.file + ", not the one listed for " + c.listed +
                                      ": it is not shown.");
    EXPECT_EQ(patientValues(f.patient), before);
    // The refused file keeps nothing to show; the listed patient's own does.
    ASSERT_EQ(read.shown.size(), c.codes.size());
    for (size_t k = 0; k < c.codes.size(); ++k) {
      ASSERT_EQ(read.shown[k] != nullptr, c.codes[k] == 0) << k;
      if (read.shown[k]) {
        EXPECT_EQ(sllines::field(read.shown[k]->series->study->patient, IoNpatientID), c.listedId);
      }
    }
  }
}

// A file listed under its own identity but another birth date, sex, study
// and series is read: the listing stays as listed, the difference is told
// in one box naming both, and the image keeps its file's own records to
// show.
TEST_F(DicomdirConnection, AListingAtOddsWithItsFileIsToldAndTheFileShows) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  OrderedConnection conn(newSourceId(), media / "anon-record");
  Found f;
  walkTo(conn, "1CT1", f);
  ASSERT_NE(f.image, nullptr);
  const SeriesRead read = readSeries(conn, f.aSeries, f.images, window);
  EXPECT_EQ(read.codes, std::vector<int>{0});
  ASSERT_EQ(read.boxes.size(), 1u);
  EXPECT_EQ(read.boxes[0].text,
            "CompressedSamples, CT1 (ID 1CT1) is listed as born 1900-01-01, sex M, and the image's "
            "file says born none, sex O: the image shows what its file says.");
  struct Field {
    DBobject *listed;
    int32_t id;
    std::string listedValue, fileValue;  // CT_small's own, as pydicom reads it
  };
  ASSERT_EQ(read.shown.size(), 1u);
  imageOB *own = read.shown[0];
  ASSERT_NE(own, nullptr);
  seriesOB *ownSeries = own->series;
  studyOB *ownStudy = ownSeries->study;
  patientOB *ownPatient = ownStudy->patient;
  const Field fields[] = {
      {f.patient, IoNpatientBirthDate, "01-JAN-1900", ""},
      {f.patient, IoNsex, "M", "O"},
      {f.study, IoNprocedureDesc, "FAKE STUDY OF RECORD", "e+1"},
      {f.study, IoNstudyDate, "09-SEP-99", "19-JAN-04"},
      {f.aSeries, IoNseriesModality, "MR", "CT"},
      {f.aSeries, IoNseriesDescription, "FAKE SERIES", ""},
  };
  for (const Field &x : fields) {
    SCOPED_TRACE(x.id);
    DBobject *file = x.listed->objectType == DB_Patient ? static_cast<DBobject *>(ownPatient)
                     : x.listed->objectType == DB_Study ? static_cast<DBobject *>(ownStudy)
                                                        : static_cast<DBobject *>(ownSeries);
    EXPECT_EQ(sllines::field(x.listed, x.id), x.listedValue);
    EXPECT_EQ(sllines::field(file, x.id), x.fileValue);
  }
  EXPECT_EQ(SLgetIntField(f.aSeries, IoNseriesNumber), 77);
  EXPECT_EQ(SLgetIntField(ownSeries, IoNseriesNumber), 1);
}

// A record that lists no birth date or sex (dcmmkdir's, name and ID only)
// takes none from a file: the patient's second file, born otherwise, is read
// with no "listed as" box, and each image shows its own file's values.
TEST_F(DicomdirConnection, AValueAFileFilledInIsNoListingForTheNext) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  OrderedConnection conn(newSourceId(), media / "anon-births");
  Found f;
  walkTo(conn, "H-anon-births", f);
  ASSERT_NE(f.image, nullptr);
  const SeriesRead read = readSeries(conn, f.aSeries, f.images, window);
  EXPECT_EQ(read.codes, (std::vector<int>{0, 0}));
  EXPECT_TRUE(read.boxes.empty()) << read.boxes[0].text;
  // The row as listed: no file's birth date or sex becomes the listing's.
  EXPECT_EQ(sllines::field(f.patient, IoNpatientBirthDate), "");
  EXPECT_EQ(sllines::field(f.patient, IoNsex), "");
  const char *const own[][2] = {{"05-MAY-50", "M"}, {"06-JUN-60", "F"}};  // as the list writes them
  ASSERT_EQ(read.shown.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    ASSERT_NE(read.shown[k], nullptr) << k;
    patientOB *p = read.shown[k]->series->study->patient;
    EXPECT_EQ(sllines::field(p, IoNpatientBirthDate), own[k][0]) << k;
    EXPECT_EQ(sllines::field(p, IoNsex), own[k][1]) << k;
  }
}

// A name is compared as written: a group the record lacks is the same person
// in another script, or someone else in the record's own script (refused,
// both named, each group whole); a look-alike letter of another script, or
// an accent written as a mark of its own, is marked with its code point; a
// NUL inside the name or ID is damage; a dotted birth date and a lower-case
// sex mean what the record says; the file's name is its dataset's own, never
// one in a sequence's item; under a record of an ID alone, two files naming
// two patients are told, both named, and the record keeps no name. The shown
// records hold the file's own values.
TEST_F(DicomdirConnection, ANameIsComparedAsWrittenAndToldWhereItDiffers) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  const std::string listed = ", not the one listed for DOE, JOHN (ID 1CT1): it is not shown.";
  const std::string cut = "): it is damaged and not shown.";
  struct Case {
    std::string medium;
    std::vector<int> codes;
    std::string told;              // after "The file <path>/I0 "; empty: no box
    std::string shownFamily = "";  // the family name the image's own records hold
    std::string shownSex = "";
  };
  const Case cases[] = {
      {"nm-kana", {0}, "", "DOE=\u30c9\u30a6"},
      {"nm-kanji", {0}, "", "DOE=\u7530\u4e2d"},
      {"nm-smith",
       {SL_ERR_NOT_IMAGE_FILE},
       "holds an image of DOE, JOHN = SMITH, ANNA (ID 1CT1)" + listed},
      {"nm-cyrillic",
       {SL_ERR_NOT_IMAGE_FILE},
       "holds an image of D[\u041e U+041E]E, JOHN (ID 1CT1), not the one listed for D[O U+004F]E, "
       "JOHN (ID 1CT1): it is not shown."},
      {"nm-combining",
       {SL_ERR_NOT_IMAGE_FILE},
       "holds an image of DOE[U+0301], JOHN (ID 1CT1), not the one listed for DO\u00c9, JOHN (ID "
       "1CT1): it is not shown."},
      {"nm-dotted", {0}, "", "DOE", "f"},
      {"nm-nulid",
       {SL_ERR_NOT_IMAGE_FILE},
       "holds a patient's name or ID cut short by a NUL byte (1CT1[U+0000]ZZ9" + cut},
      {"nm-nulname",
       {SL_ERR_NOT_IMAGE_FILE},
       "holds a patient's name or ID cut short by a NUL byte (DOE^JOHN[U+0000]OTHER^PAT" + cut},
      {"nm-nulpad", {0}, "", "DOE"},
      {"nm-space", {0}, "", "DOE "},  // as the file holds it; drawn without the space
      // the dataset's own name, never a referenced image's item's
      {"nm-nestedonly", {0}, "", ""},
      {"nm-nested", {SL_ERR_NOT_IMAGE_FILE}, "holds an image of SMITH, ANNA (ID 1CT1)" + listed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.medium);
    OrderedConnection conn(newSourceId(), media / c.medium);
    Found f;
    walkTo(conn, "1CT1", f);
    ASSERT_NE(f.image, nullptr);
    const std::vector<std::string> before = patientValues(f.patient);
    const SeriesRead read = readSeries(conn, f.aSeries, f.images, window);
    EXPECT_EQ(read.codes, c.codes);
    EXPECT_EQ(patientValues(f.patient), before);
    if (c.told.empty()) {
      EXPECT_TRUE(read.boxes.empty()) << read.boxes[0].text;
      ASSERT_EQ(read.shown.size(), 1u);
      ASSERT_NE(read.shown[0], nullptr);
      patientOB *own = read.shown[0]->series->study->patient;
      EXPECT_EQ(sllines::field(own, IoNfamilyName), c.shownFamily);
      if (!c.shownSex.empty()) {
        EXPECT_EQ(sllines::field(own, IoNsex), c.shownSex);
      }
      continue;
    }
    ASSERT_EQ(read.boxes.size(), 1u);
    EXPECT_EQ(read.boxes[0].text, "The file " + (media / c.medium) + "/I0 " + c.told);
  }
  // Two files of one record of an ID alone, two patients: both shown, one
  // box naming both, the record still nameless.
  const std::string two = media / "nm-twofiles";
  OrderedConnection conn(newSourceId(), two);
  Found f;
  walkTo(conn, "1CT1", f);
  ASSERT_NE(f.image, nullptr);
  const SeriesRead read = readSeries(conn, f.aSeries, f.images, window);
  EXPECT_EQ(read.codes, (std::vector<int>{0, 0}));
  ASSERT_EQ(read.boxes.size(), 1u);
  EXPECT_EQ(read.boxes[0].text, "The files " + two + "/I0 and " + two +
                                    "/I1, both listed for no name (ID 1CT1), hold images of two "
                                    "patients, ALPHA, ONE (ID 1CT1) and BETA, TWO (ID 1CT1): each "
                                    "image shows what its file says.");
  EXPECT_EQ(sllines::field(f.patient, IoNfamilyName), "");
  EXPECT_EQ(sllines::field(f.patient, IoNfirstName), "");
}

// A file switched between another patient's (a middle name more, the listed
// ID) and the listed patient's own: each open judges the file it finds, never
// a name an earlier refusal left in the listing.
TEST_F(DicomdirConnection, AFileSwitchedBackAndForthIsJudgedAsItIs) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  const std::string folder = tmp.path + "/id-middle";
  std::error_code error;
  std::filesystem::copy(media / "id-middle", folder, std::filesystem::copy_options::recursive,
                        error);
  ASSERT_FALSE(error) << error.message();
  OrderedConnection conn(newSourceId(), folder);
  Found f;
  walkTo(conn, "H1", f);
  ASSERT_NE(f.image, nullptr);
  const std::string listed =
      "/I1 holds an image of TEST^HOSTILE^ZMIDDLE (ID H1), not the one "
      "listed for TEST^HOSTILE (ID H1): it is not shown.";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(support::writeFile(folder + "/I1", support::readFile(folder + "/I3")));
    const SeriesRead refused = readSeries(conn, f.aSeries, f.images, window);
    EXPECT_EQ(refused.codes, std::vector<int>{SL_ERR_NOT_IMAGE_FILE});
    ASSERT_EQ(refused.boxes.size(), 1u);
    EXPECT_EQ(refused.boxes[0].text, "The file " + folder + listed);
    EXPECT_EQ(sllines::field(f.patient, IoNmiddleName), "");
    ASSERT_TRUE(support::writeFile(folder + "/I1", support::readFile(folder + "/I2")));
    const SeriesRead own = readSeries(conn, f.aSeries, f.images, window);
    EXPECT_EQ(own.codes, std::vector<int>{0});
    EXPECT_TRUE(own.boxes.empty());
  }
}

// A family name of 60 letters of two bytes each (UTF-8) is listed whole, and
// the file that holds it whole is read under it.
TEST_F(DicomdirConnection, ALongNameIsListedWhole) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  constexpr int kLetters = 60, kAlphabet = 20;  // alef to ghain
  constexpr char32_t kAlef = 0x0627;
  std::string name;
  for (int i = 0; i < kLetters; ++i) {
    const char32_t c = kAlef + i % kAlphabet;
    name += char(0xC0 | (c >> 6));
    name += char(0x80 | (c & 0x3F));
  }
  OrderedConnection conn(newSourceId(), media / "id-longname");
  Found f;
  walkTo(conn, "H1", f);
  ASSERT_NE(f.image, nullptr);
  EXPECT_EQ(sllines::field(f.patient, IoNfamilyName), name);
  const SeriesRead read = readSeries(conn, f.aSeries, f.images, window);
  EXPECT_EQ(read.codes, std::vector<int>{0});
  EXPECT_TRUE(read.boxes.empty());
}

// Values of 65,000 characters in the records: shown cut, never dropped (the
// patient keeps a name, the series is listed with its image).
TEST_F(DicomdirConnection, LongRecordValuesAreCutNotDropped) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  OrderedConnection conn(newSourceId(), media / "longvalues");
  Found f;
  walkTo(conn, "H-long", f);
  ASSERT_NE(f.patient, nullptr);
  const std::string name = sllines::field(f.patient, IoNfamilyName);
  EXPECT_EQ(name.rfind("Long", 0), 0u) << name.substr(0, 40);
  ASSERT_NE(f.aSeries, nullptr);
  EXPECT_NE(f.image, nullptr);
  const std::string description = sllines::field(f.study, IoNprocedureDesc);
  EXPECT_EQ(description.rfind("DDDD", 0), 0u);
}

}  // namespace

// A series whose UID, modality and number are 65,000 characters long (in
// its record and its files): listed with the values cut, its images read.
TEST_F(DicomdirConnection, ASeriesOfLongValuesIsListedCut) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  OrderedConnection conn(newSourceId(), media / "longseries");
  Found f;
  walkTo(conn, "H-longseries", f);
  ASSERT_NE(f.aSeries, nullptr);
  EXPECT_EQ(sllines::field(f.aSeries, IoNseriesModality).rfind("MMMM", 0), 0u);
  EXPECT_EQ(sllines::field(f.aSeries, IoNseriesInstanceUID)
                .rfind("1.2.826.0.1.3680043.10.511.94.7.111", 0),
            0u);
  const std::vector<DBobject *> images = members(f.images);
  ASSERT_EQ(images.size(), 3u);
  for (DBobject *im : images) {
    SLselectionEntry *entry = new SLselectionEntry(static_cast<imageOB *>(im));
    EXPECT_EQ(conn.Execute(nullptr, entry, nullptr), 0) << conn.GetLastErrorText().GetString();
    entry->Release();
  }
}

// A medium of 6,000 patients (written by the fast generator): every
// patient's studies are found by its key at once, not by walking all the
// patients for each one (which took minutes for a quarter of a million).
TEST_F(DicomdirConnection, ManyPatientsListTheirStudiesInLinearTime) {
  const std::string folder = tmp.path + "/many";
  mkdir(folder.c_str(), 0755);
  int rc = -1;
  run("/usr/bin/python3 '" QY_SOURCE_DIR "/tests/support/make_big_dicomdir.py' '" + folder +
          "/DICOMDIR' tree 6000 1 0 0 >/dev/null 2>&1",
      &rc);
  ASSERT_EQ(rc, 0);
  OrderedConnection conn(newSourceId(), folder);
  DBobject *patients = nullptr;
  int32_t n = 0;
  ASSERT_EQ(conn.SearchPatients(nullptr, &patients, &n, nullptr), 0);
  ASSERT_EQ(n, 6000);
  const double start = support::cpuSeconds();
  int withOneStudy = 0;
  for (DBobject *p : members(patients)) {
    DBobject *studies = nullptr;
    int32_t count = 0;
    conn.GetStudies(p, &studies, &count, nullptr);
    withOneStudy += count == 1;
    SLfreeRecordList(&studies);
  }
  const double seconds = support::cpuSeconds() - start;
  EXPECT_EQ(withOneStudy, 6000);
  EXPECT_LT(seconds, 2.0);
  SLfreeRecordList(&patients);
}

// A chain of records deeper than any file set: the sound part is listed and
// the user is told once, naming the folder, what was left out.
TEST_F(DicomdirConnection, TooDeepChainIsToldOnce) {
  const std::string folder = tmp.path + "/deep";
  mkdir(folder.c_str(), 0755);
  int rc = -1;
  run("/usr/bin/python3 '" QY_SOURCE_DIR "/tests/support/make_big_dicomdir.py' '" + folder +
          "/DICOMDIR' chain 500 >/dev/null 2>&1",
      &rc);
  ASSERT_EQ(rc, 0);
  OrderedConnection conn(newSourceId(), folder);
  DBobject *patients = nullptr;
  int32_t n = 0;
  ASSERT_EQ(conn.SearchPatients(nullptr, &patients, &n, nullptr), 0);
  EXPECT_EQ(n, 1);
  SLfreeRecordList(&patients);
  EXPECT_EQ(
      std::string(conn.TakeReadNotice()),
      "The DICOMDIR of " + folder +
          " nests records deeper than any file set does: the records below the 16th level are "
          "not shown.");
  EXPECT_EQ(std::string(conn.TakeReadNotice()), "");
}

// A series of more images than the bound lists the first ones only and
// says once which series was cut and how many images it holds; the
// generator's count is the oracle.
TEST_F(DicomdirConnection, ASeriesBeyondTheBoundIsCutAndToldOnce) {
  constexpr int32_t kBound = 10;
  constexpr int kHeld = kBound + 2;
  const std::string folder = tmp.path + "/oneseries";
  mkdir(folder.c_str(), 0755);
  int rc = -1;
  run("/usr/bin/python3 '" QY_SOURCE_DIR "/tests/support/make_big_dicomdir.py' '" + folder +
          "/DICOMDIR' tree 1 1 1 " + std::to_string(kHeld) + " >/dev/null 2>&1",
      &rc);
  ASSERT_EQ(rc, 0);
  OrderedConnection conn(newSourceId(), folder);
  conn.SetMaxSeriesImagesListed(kBound);
  Found f;
  walkTo(conn, "P0000000", f);
  ASSERT_NE(f.aSeries, nullptr);
  const std::string cut =
      "Only the first 10 images of the series 1 (UID "
      "1.2.826.0.1.3680043.10.511.94.5.10000000.1000.1000) are listed "
      "(12 in all).";
  EXPECT_EQ(members(f.images).size(), size_t(kBound));
  // The read's own notes stay apart from the cut, which the series notice
  // answers alone.
  EXPECT_EQ(std::string(conn.TakeSeriesNotice()), cut);
  EXPECT_EQ(std::string(conn.TakeReadNotice()), "");
  // Listed again: the same bound, told no more.
  DBobject *images = nullptr;
  int32_t n = 0;
  ASSERT_EQ(conn.GetImages(f.aSeries, &images, &n, nullptr), 0);
  EXPECT_EQ(n, kBound);
  SLfreeRecordList(&images);
  EXPECT_EQ(std::string(conn.TakeReadNotice()), "");
}

namespace {

// Threads of this process now.
size_t threadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// A series read in steps asks the files ahead of it on a thread of its
// own; the thread is gone when the read ends, however it ends, and every
// image is read as without it.
TEST_F(DicomdirConnection, TheReadAheadEndsWithTheRead) {
  constexpr int kImages = 300;  // more than one step's worth
  constexpr int kStopAt = 40;
  const std::string folder = tmp.path + "/readahead";
  mkdir(folder.c_str(), 0755);
  int rc = -1;
  dcdtest::run("/usr/bin/python3 '" QY_SOURCE_DIR "/tests/support/make_big_dicomdir.py' '" +
                   folder + "/DICOMDIR' tree 1 1 1 " + std::to_string(kImages) +
                   " files >/dev/null 2>&1",
               &rc);
  ASSERT_EQ(rc, 0);
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "whole");
    OrderedConnection conn(newSourceId(), folder);
    Found f;
    walkTo(conn, "P0000000", f);
    ASSERT_EQ(members(f.images).size(), size_t(kImages));
    const size_t before = threadCount();
    auto *list = new SLselectionList(f.aSeries);
    for (DBobject *im : members(f.images))
      list->Append(new SLselectionEntry(static_cast<imageOB *>(im)));
    struct Reading : SLlistCallback {
      SLselectionList *list = nullptr;
      bool stop = false;
      std::vector<int> codes;
      size_t mostThreads = 0;
      void OnEntryDone(SLselectionEntry *entry) override {
        codes.push_back(entry->GetResult());
        mostThreads = std::max(mostThreads, threadCount());
        if (stop && codes.size() == kStopAt) list->Stop();
      }
    } reading;
    reading.list = list;
    reading.stop = stop;
    UserTakePrompts();
    EXPECT_EQ(conn.ApplyToList(&reading, list, window), 0);
    list->Release();
    EXPECT_EQ(reading.codes, std::vector<int>(stop ? kStopAt : kImages, 0));
    EXPECT_EQ(reading.mostThreads, before + 1);  // the read-ahead's
    EXPECT_EQ(threadCount(), before);
    EXPECT_TRUE(UserTakePrompts().empty());
  }
}

}  // namespace
