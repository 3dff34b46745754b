// The DICOM file reader and text file access on pydicom's sample files and
// the project's report fixture: filling a listed image, datasets kept,
// non-image files refused, documents extracted byte for byte, truncated
// files refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Sl/SLfileReader.h"
#include "Sl/SLrecords.h"
#include "dicom/DCODtree.h"
#include "sl_fixture.h"
#include "support/hostile_media.h"
#include "support/pydicom_names.h"

using namespace sltest;

namespace {

using testsupport::kTestFilesDir;

// No separator is added here, so kTestFilesDir has to end with a slash; fixture() below puts its
// own slash between the two parts.
std::string sample(const char *name) { return std::string(kTestFilesDir) + name; }
std::string fixture(const char *rel) { return std::string(QY_TEST_DATA) + "/" + rel; }
// Asks for read permission, not mere presence: a sample that is there but unreadable counts as
// absent, and what depends on it is skipped.
bool exists(const std::string &p) { return access(p.c_str(), R_OK) == 0; }

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no error, so a caller that compares two results must first know that one of them is not empty.
std::string readAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp writes the final name over the six X's in place, so this has to be a writable array
    // and not a pointer to a literal.
    char t[] = "/tmp/qyslrdXXXXXX";
    path = mkdtemp(t) ? t : "/tmp";
  }
  ~TempDir() {
    // The error_code overload reports a failed removal through ec; the other one would throw, and
    // an exception leaving a destructor ends the whole test run.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

TEST(FileReader, PathErrors) {
  SLdicomFileReader reader;
  // An address that must never be followed. ImportFile takes the record as input too (a listed
  // image to fill), so this shows that a refused path sets it to null without looking at what it
  // points to.
  DBobject *record = reinterpret_cast<DBobject *>(8);
  EXPECT_EQ(reader.ImportFile(nullptr, &record, nullptr), SL_ERR_OPEN);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(std::string(reader.GetErrorText()), "The file <NULL> cannot be opened.");
  // An empty path has its own wording, so that the message does not show a gap where the name
  // should be.
  EXPECT_EQ(reader.ImportFile("", &record, nullptr), SL_ERR_OPEN);
  EXPECT_EQ(std::string(reader.GetErrorText()), "The file <EMPTY> cannot be opened.");
  EXPECT_EQ(reader.ImportFile("/nonexistent/IM1", &record, nullptr), SL_ERR_OPEN);
  EXPECT_EQ(std::string(reader.GetErrorText()),
            "The file /nonexistent/IM1 cannot be opened: it does not exist.");
  EXPECT_EQ(reader.GetErrorCode(), SL_ERR_OPEN);
}

// Reads the same file twice: first with a null record, which makes the reader build image, series,
// study and patient, then with that image as the record, which must be filled in place. The
// reference counts tell whether the second read took or dropped a hold on any of the four.
TEST(FileReader, ReadsAnImageAndFillsAListedOne) {
  const std::string ct = sample("CT_small.dcm");
  if (!exists(ct)) GTEST_SKIP() << "python3-pydicom sample files not installed";
  SourceScope scope;
  SLdicomFileReader reader;
  DBobject *record = nullptr;
  ASSERT_EQ(reader.ImportFile(ct.c_str(), &record, nullptr), 0) << reader.GetErrorText();
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->objectType, DB_Image);
  imageOB *image = static_cast<imageOB *>(record);
  ASSERT_NE(image->series, nullptr);
  ASSERT_NE(image->series->study, nullptr);
  ASSERT_NE(image->series->study->patient, nullptr);
  // The image's key text is the path it was read from, unchanged.
  EXPECT_EQ(std::string(SLgetObjectKeyText(image)), ct);
  EXPECT_EQ(std::string(SLgetTextField(image, IoNimageInstanceUID)),
            "1.3.6.1.4.1.5962.1.1.1.1.1.20040119072730.12322");
  EXPECT_EQ(std::string(SLgetTextField(image->series->study->patient, IoNpatientID)), "1CT1");
  ASSERT_NE(reader.GetDataset(), nullptr);
  EXPECT_EQ(reader.GetDataset()->stream, nullptr);  // the file is not kept open
  // The pointer has to be fetched before the detach, since GetDataset gives null afterwards. From
  // then on the dataset belongs to the caller, who frees it with DCODdeleteData.
  DCdata *kept = reader.GetDataset();
  reader.DetachDataset();
  EXPECT_EQ(reader.GetDataset(), nullptr);
  DCODdeleteData(&kept);

  // The listed image as out-record: its own records are filled, no second chain.
  seriesOB *series = image->series;
  studyOB *study = series->study;
  patientOB *patient = study->patient;
  // 999 is a value the file does not hold (its number is 1), so finding 1 after the second read
  // proves that the field was written again and not just left alone.
  OBimageVaSet(image, IoNimageNumber, 999, 0);
  // Taken after the first read and before the second; each count must come out the same, as one
  // too many would leak the record and one too few would free it early.
  int counts[4] = {refs(image), refs(series), refs(study), refs(patient)};
  DBobject *again = image;
  SLdicomFileReader second;
  ASSERT_EQ(second.ImportFile(ct.c_str(), &again, nullptr), 0) << second.GetErrorText();
  EXPECT_EQ(again, image);
  EXPECT_EQ(image->series, series);
  EXPECT_EQ(series->study, study);
  EXPECT_EQ(study->patient, patient);
  EXPECT_EQ(SLgetIntField(image, IoNimageNumber), 1);  // the file's value
  EXPECT_EQ(refs(image), counts[0]);
  EXPECT_EQ(refs(series), counts[1]);
  EXPECT_EQ(refs(study), counts[2]);
  EXPECT_EQ(refs(patient), counts[3]);
  EXPECT_NE(second.GetDataset(), nullptr);  // deleted with the reader
  // Two reads filled one chain, so one release is enough.
  SLreleaseImageChain(image);
}

// The two readers split the files between them: what holds no image is refused by ImportFile with
// its storage class named, and the report refused there is read by ReadText, which in turn refuses
// an image.
TEST(FileReader, NonImagesAndTextsAreRefused) {
  const std::string ps = fixture("presentation/ps_min.dcm");
  const std::string report = fixture("import/report_text.dcm");
  const std::string ct = sample("CT_small.dcm");
  SourceScope scope;
  SLdicomFileReader reader;
  DBobject *record = nullptr;
  EXPECT_EQ(reader.ImportFile(ps.c_str(), &record, nullptr), SL_ERR_NOT_IMAGE_FILE);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(std::string(reader.GetErrorText()),
            "The file " + ps +
                " cannot be shown: it holds no image (Grayscale Softcopy Presentation State "
                "Storage).");
  EXPECT_EQ(reader.GetDataset(), nullptr);
  // The same reader is used again after a refusal; the earlier failure must not change the outcome
  // of the next file.
  EXPECT_EQ(reader.ImportFile(report.c_str(), &record, nullptr), SL_ERR_NOT_IMAGE_FILE);
  EXPECT_EQ(record, nullptr);
  // A dose grid has pixels, but it is not an image this program shows.
  const std::string dose = sample("rtdose.dcm");
  if (exists(dose)) {
    EXPECT_EQ(reader.ImportFile(dose.c_str(), &record, nullptr), SL_ERR_NOT_IMAGE_FILE);
    // The wording differs from that of the presentation state above: here the class is what rules
    // the file out, not a lack of pixels.
    EXPECT_EQ(std::string(reader.GetErrorText()),
              "The file " + dose +
                  " cannot be shown: its class (RT Dose Storage) is not one of the images "
                  "this program shows.");
  }

  SLdicomTextFile text;
  ASSERT_EQ(text.ReadText(report.c_str(), &record, nullptr), 0) << text.GetErrorText();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->objectType, DB_Text);
  textOB *t = static_cast<textOB *>(record);
  // The parent is cast only once its type says it is a study. Study and patient are looked up
  // before anything is freed, because the way to them leads through the text and then the study.
  studyOB *study =
      t->parent && t->parent->objectType == DB_Study ? static_cast<studyOB *>(t->parent) : nullptr;
  patientOB *patient = study ? study->patient : nullptr;
  OBobjectFree(t);
  if (study) OBobjectFree(study);
  if (patient) OBobjectFree(patient);
  if (exists(ct)) {
    // The record still holds the address of the text freed above. Cleared, it gives ReadText no
    // stale object, and the null check below speaks of this call alone.
    record = nullptr;
    EXPECT_EQ(text.ReadText(ct.c_str(), &record, nullptr), SL_ERR_TEXT_FILE);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(std::string(text.GetErrorText()), "The DICOM text file " + ct + " cannot be read.");
  }
  EXPECT_EQ(text.ReadText("", &record, nullptr), SL_ERR_OPEN);
}

// pydicom serves as an independent reader: it writes the value of element (4009,1050) to one file,
// ExtractDocument writes its document to another, and the two must match byte for byte.
TEST(FileReader, ExtractDocumentEqualsPydicom) {
  const std::string report = fixture("import/report_text.dcm");
  TempDir dir;
  const std::string oracle = dir.path + "/oracle.bin", out = dir.path + "/doc.bin";
  std::string cmd =
      "/usr/bin/python3 -c \"import pydicom,sys; d=pydicom.dcmread(sys.argv[1]); "
      "open(sys.argv[2],'wb').write(d[0x40091050].value)\" " +
      report + " " + oracle + " 2>/dev/null";
  // A failed script or a missing output means that there is nothing to compare with, which says
  // nothing about the reader, so the test is skipped and not failed.
  if (system(cmd.c_str()) != 0 || !exists(oracle))
    GTEST_SKIP() << "python3 with pydicom is not usable";
  SLdicomTextFile text;
  ASSERT_EQ(text.ExtractDocument(nullptr, report.c_str(), out.c_str(), nullptr), 0)
      << text.GetErrorText();
  const std::string want = readAll(oracle);
  // readAll gives an empty string for a missing file too, so without this check two missing files
  // would pass as equal.
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(readAll(out), want);
  // Removed so that the next comparison cannot pass on what ExtractDocument left behind;
  // SLwriteDicomFile has to write the file anew.
  std::remove(out.c_str());
  ASSERT_EQ(SLwriteDicomFile(nullptr, report.c_str(), out.c_str(), nullptr), 0);
  EXPECT_EQ(readAll(out), want);

  // The source is readable and only the target's folder is missing, so the error must name the
  // target path and not the report.
  const std::string unwritable = dir.path + "/missing/doc.bin";
  EXPECT_EQ(text.ExtractDocument(nullptr, report.c_str(), unwritable.c_str(), nullptr),
            SL_ERR_OPEN);
  EXPECT_EQ(std::string(text.GetErrorText()),
            "The file " + unwritable + " cannot be opened: it does not exist.");
  const std::string ct = sample("CT_small.dcm");
  if (exists(ct)) {
    EXPECT_EQ(text.ExtractDocument(nullptr, ct.c_str(), out.c_str(), nullptr), SL_ERR_TEXT_FILE);
  }
}

// Every prefix length class of a file: a code or a complete image, never a crash.
TEST(FileReader, TruncatedFilesGiveCodes) {
  // Cuts one good image at many lengths and reads each piece with both readers. ImportFile may
  // succeed or refuse, but the record must agree with the code: set on 0, null otherwise.
  const std::string ct = sample("CT_small.dcm");
  if (!exists(ct)) GTEST_SKIP() << "python3-pydicom sample files not installed";
  const std::string whole = readAll(ct);
  TempDir dir;
  const std::string cut = dir.path + "/cut.dcm";
  // The short lengths crowd around the file's start: a DICOM file opens with a 128-byte preamble
  // and the four letters DICM, so 127, 128, 131, 132 and 133 fall just before, on and after those
  // borders.
  std::vector<size_t> lengths = {0,   1,   127, 128, 131, 132,  133, 140,
                                 200, 300, 400, 500, 700, 1000, 1500};
  // The step is odd, so the cuts fall on even and odd offsets in turn: 2000, 3777, 5554 and so on.
  for (size_t n = 2000; n < whole.size(); n += 1777) lengths.push_back(n);
  lengths.push_back(whole.size() - 1);
  SourceScope scope;
  for (size_t n : lengths) {
    // The stream is a temporary: it empties the file left by the previous round, and is flushed
    // and closed at the end of this statement, before the reader opens the file.
    std::ofstream(cut, std::ios::binary).write(whole.data(), (std::streamsize)n);
    SLdicomFileReader reader;
    DBobject *record = nullptr;
    int code = reader.ImportFile(cut.c_str(), &record, nullptr);
    if (code == 0) {
      ASSERT_NE(record, nullptr) << n;
      SLreleaseImageChain(static_cast<imageOB *>(record));
    } else {
      // This holds for length 0 as well: an empty file can be opened, so it is refused for its
      // content and not with SL_ERR_OPEN.
      EXPECT_EQ(code, SL_ERR_NOT_IMAGE_FILE) << n;
      EXPECT_EQ(record, nullptr) << n;
    }
    SLdicomTextFile text;
    // After a successful import the record points to a chain already released, so it is cleared
    // before it is handed on.
    record = nullptr;
    // Expected at every length, complete header or not, since the whole file is an image and no
    // text.
    EXPECT_NE(text.ReadText(cut.c_str(), &record, nullptr), 0) << n;
    EXPECT_EQ(record, nullptr);
  }
}

// Hostile files of a medium: each read names the file and what is wrong with
// it; a frame count past the data is bounded, with a notice; a FIFO is
// refused at once instead of blocking the reader for good.
TEST(FileReader, HostileFilesAreNamedWithTheirFault) {
  const testsupport::HostileMedia &media = testsupport::hostileMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  SourceScope scope;
  static const char kEndsEarly[] =
      "cannot be shown: the file ends before its values do (it is cut short or a sequence is never "
      "closed).";
  // Each row fills either error or notice and leaves the other empty. The empty one is checked
  // too: a refusal must leave no notice, and a read that succeeds no error text.
  struct Case {
    const char *medium;
    int code;
    const char *error;   // after "The file <path> "
    const char *notice;  // the same, for a read that succeeds
  } const kCases[] = {
      {"fifo", SL_ERR_OPEN, "cannot be opened: it is not a regular file.", ""},
      {"short", SL_ERR_NOT_IMAGE_FILE, "cannot be shown: its pixel data is missing or cut short.",
       ""},
      {"huge", SL_ERR_NOT_IMAGE_FILE,
       "cannot be shown: a frame of 65535 x 65535 pixels is too large.", ""},
      {"zero", SL_ERR_NOT_IMAGE_FILE, "cannot be shown: it has no rows or no columns.", ""},
      {"bits0", SL_ERR_NOT_IMAGE_FILE,
       "cannot be shown: its bits are not usable (BitsAllocated 0, BitsStored 0, HighBit 0).", ""},
      {"bits64", SL_ERR_NOT_IMAGE_FILE,
       "cannot be shown: its bits are not usable (BitsAllocated 64, BitsStored 64, HighBit 63).",
       ""},
      {"highbit99", SL_ERR_NOT_IMAGE_FILE,
       "cannot be shown: its bits are not usable (BitsAllocated 16, BitsStored 16, HighBit 99).",
       ""},
      {"j2k", SL_ERR_NOT_IMAGE_FILE,
       "cannot be shown: its transfer syntax 1.2.840.10008.1.2.4.90 (JPEG 2000 Image Compression "
       "(Lossless Only)) "
       "is not decoded.",
       ""},
      {"jpegls", SL_ERR_NOT_IMAGE_FILE,
       "cannot be shown: its transfer syntax 1.2.840.10008.1.2.4.80 (JPEG-LS Lossless Image "
       "Compression) is not decoded.",
       ""},
      // Refused before a layout is read, and named all the same.
      {"deflate", SL_ERR_NOT_IMAGE_FILE,
       "cannot be shown: its transfer syntax 1.2.840.10008.1.2.1.99 (Deflated Explicit VR Little "
       "Endian) is not decoded.",
       ""},
      {"badsyntax", SL_ERR_NOT_IMAGE_FILE,
       "cannot be shown: its transfer syntax ?????????????????? (unknown) is not decoded.", ""},
      {"rtplan", SL_ERR_NOT_IMAGE_FILE, "cannot be shown: it holds no image (RT Plan Storage).",
       ""},
      {"rtdose", SL_ERR_NOT_IMAGE_FILE, "cannot be shown: it holds no image (RT Dose Storage).",
       ""},
      {"framesmax", 0, "", "claims 2147483647 frames but holds the data of 1; these are shown."},
      {"frames100k", 0, "", "claims 100000 frames but holds the data of 1; these are shown."},
      {"rlemax", 0, "", "claims 2147483647 frames but holds the data of 1; these are shown."},
      {"frames12", 0, "", "claims 999999999999 frames but holds the data of 1; these are shown."},
      {"spp65535", SL_ERR_NOT_IMAGE_FILE,
       "cannot be shown: its samples per pixel (65535) are not usable.", ""},
      {"zeronopix", 0, "", "yields no image."},
      {"zeroempty", SL_ERR_NOT_IMAGE_FILE, "cannot be shown: it has no rows or no columns.", ""},
      {"cut1000", SL_ERR_NOT_IMAGE_FILE, kEndsEarly, ""},
      {"opensq", SL_ERR_NOT_IMAGE_FILE, kEndsEarly, ""},
  };
  for (const Case &c : kCases) {
    const std::string path = media / c.medium + "/I1";
    // A new reader for each medium, so the texts compared below can only come from this one read.
    SLdicomFileReader reader;
    DBobject *record = nullptr;
    EXPECT_EQ(reader.ImportFile(path.c_str(), &record, nullptr), c.code) << c.medium;
    // Builds the full message from the row: for "fifo" it is "The file ", the path ending in
    // fifo/I1, and "cannot be opened: it is not a regular file.", while the notice stays empty.
    const std::string error = c.error[0] ? "The file " + path + " " + c.error : "";
    const std::string notice = c.notice[0] ? "The file " + path + " " + c.notice : "";
    EXPECT_EQ(std::string(reader.GetErrorText()), error) << c.medium;
    EXPECT_EQ(std::string(reader.GetNoticeText()), notice) << c.medium;
    EXPECT_EQ(record != nullptr, c.code == 0) << c.medium;
    if (record) {
      // The count kept is what the data holds, not what the file claims: 2147483647 claimed frames
      // become 1. The claim lives on only in the notice, which quotes even 999999999999, a number
      // too large for 32 bits, in full.
      EXPECT_EQ(static_cast<imageOB *>(record)->numberOfFrames, 1) << c.medium;
      SLreleaseImageChain(static_cast<imageOB *>(record));
    }
    // The readable image beside it reads without a word.
    SLdicomFileReader good;
    // The chain of the first read is released by now; a record left set would be taken as a listed
    // image to fill.
    record = nullptr;
    const std::string readable = media / c.medium + "/I0";
    EXPECT_EQ(good.ImportFile(readable.c_str(), &record, nullptr), 0) << c.medium;
    EXPECT_EQ(std::string(good.GetNoticeText()), "") << c.medium;
    // The checks above do not stop the test when they fail, so the record may still be null here.
    if (record) SLreleaseImageChain(static_cast<imageOB *>(record));
  }
}
