// What is read is written back whole: public test files rewritten in their
// own transfer syntax and decoded into explicit VR little endian, compared
// with their originals by an independent reader (pydicom).
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dicom/DCODaccess.h"
#include "dicom/DCODframes.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "dicom/DCODwriter.h"
#include "fixtures.h"
#include "imagefile/IFdicomCodecs.h"

namespace {

const char *const kPublicFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";
const char *const kExplicitLittle = "1.2.840.10008.1.2.1";

// Reads source and writes it to target: in its own syntax with fragments
// copied (syntax null), or in the given syntax through the frame writers.
// *trailed: the tree held the elements after Pixel Data.
int32_t rewrite(const std::string &source, const std::string &target, const char *syntax,
                int32_t *readStatus, bool *trailed) {
  DCdata *d = nullptr;
  DCODnewData(&d);
  DCODsetPath(d, source.c_str());
  *readStatus = DCODreadFile(d);
  *trailed = DCODfindElement(d, nullptr, DCM_DataSetTrailingPadding, 0) != nullptr;
  int32_t r = *readStatus;
  if (r == 1 && syntax) r = DCODset(d, DCOD_SET_TRANSFER_SYNTAX, syntax, 0);
  if (r == 1) r = DCODpreparePixelData(d, syntax ? 0 : 1, 0);
  if (r == 1) {
    for (DCODtext *t : {&d->folder, &d->fileName}) {
      free(t->text);
      t->text = nullptr;
      t->set = 0;
    }
    DCODsetPath(d, target.c_str());
    r = DCODwriteFile(d);
  }
  DCODdeleteData(&d);
  return r;
}

// Files that are not rewritten, and why: no decoder here for their frames,
// frames the file does not hold, or a meta group without the media storage
// UIDs (a caller supplies them with DCODprepareMeta).
struct Refused {
  const char *name;
  bool decoded;  // refused only when decoding
  int32_t status;
};
const Refused kRefused[] = {
    {"693_J2KI.dcm", true, 28},               // JPEG 2000
    {"GDCMJ2K_TextGBR.dcm", true, 28},        // JPEG 2000
    {"J2K_pixelrep_mismatch.dcm", true, 28},  // JPEG 2000
    {"JPEG2000-embedded-sequence-delimiter.dcm", true, 28},
    {"JPEG2000.dcm", true, 28},
    {"MR_small_jp2klossless.dcm", true, 28},
    {"SC_rgb_gdcm_KY.dcm", true, 28},             // JPEG 2000
    {"MR_small_jpeg_ls_lossless.dcm", true, 28},  // JPEG-LS
    {"SC_rgb_rle_16bit.dcm", true, 28},           // RLE colour wider than a byte
    {"SC_rgb_rle_16bit_2frame.dcm", true, 28},
    {"SC_rgb_rle_32bit.dcm", true, 28},
    {"SC_rgb_rle_32bit_2frame.dcm", true, 28},
    {"MR_truncated.dcm", false, 28},       // Pixel Data cut short by the file's end
    {"empty_charset_LEI.dcm", false, 25},  // no (0002,0002), (0002,0003)
};

int32_t expectedStatus(const std::string &name, bool decoded) {
  for (const Refused &r : kRefused)
    if (name == r.name && (decoded || !r.decoded)) return r.status;
  return 1;
}

// Differences the oracle reports that are no fault of the writer.
const char *const kAccepted[] = {
    // dciodvfy asserts on 32-bit samples in OW, DCMTK's own decompression
    // of these files included.
    "rtdose_rle.dcm native: dciodvfy stops on the rewrite",
    "rtdose_rle_1frame.dcm native: dciodvfy stops on the rewrite",
};

std::string runCapture(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return "popen failed";
  char buf[1024];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

}  // namespace

TEST(DCODrewrite, PublicFilesMatchTheirOriginals) {
  if (access(kPublicFiles, R_OK) != 0 || !run("/usr/bin/python3 -c 'import pydicom' 2>/dev/null"))
    GTEST_SKIP() << "pydicom or its test files (python3-pydicom) are not installed";
  IFregisterDicomCodecs();
  const std::string dir = ::testing::TempDir() + "qy_rewrite_" + std::to_string(getpid());
  ASSERT_TRUE(run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"));
  std::vector<std::string> names;
  if (DIR *d = opendir(kPublicFiles)) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".dcm") == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string list;
  int accepted = 0;
  for (const std::string &n : names) {
    const std::string source = kPublicFiles + n;
    int32_t readStatus = 0;
    bool trailed = false;
    const std::string same = dir + "/same_" + n, native = dir + "/native_" + n;
    int32_t r = rewrite(source, same, nullptr, &readStatus, &trailed);
    if (readStatus != 1) continue;  // the reader refuses it: nothing to write
    accepted++;
    const std::string flag = trailed ? "\n" : " untrailed\n";
    EXPECT_EQ(r, expectedStatus(n, false)) << n << " in its own syntax";
    if (r == 1) list += source + " " + same + " same" + flag;
    r = rewrite(source, native, kExplicitLittle, &readStatus, &trailed);
    EXPECT_EQ(r, expectedStatus(n, true)) << n << " decoded";
    if (r == 1) list += source + " " + native + " native" + flag;
  }
  std::vector<uint8_t> bytes(list.begin(), list.end());
  ASSERT_TRUE(writeFile(dir + "/list.txt", bytes));
  const std::string oracle = std::string(QY_SOURCE_DIR) + "/tests/imagefile/rewrite_oracle.py";
  std::string differences = runCapture("/usr/bin/python3 " + oracle + " " + dir + "/list.txt 2>&1");
  for (const char *accepted : kAccepted) {
    size_t at = differences.find(std::string(accepted) + "\n");
    if (at != std::string::npos) differences.erase(at, strlen(accepted) + 1);
  }
  EXPECT_EQ(differences, "");
  EXPECT_GT(accepted, 50);
  if (!getenv("QY_KEEP")) run("rm -rf '" + dir + "'");
}

namespace {

// The top-level text, integer or VR of a file read back.
struct ReadBack {
  DCdata *d = nullptr;
  explicit ReadBack(const std::string &path) {
    DCODnewData(&d);
    DCODsetPath(d, path.c_str());
    status = DCODreadFile(d);
  }
  ~ReadBack() { DCODdeleteData(&d); }
  std::string text(uint32_t tag) {
    const char *t = DCODgetTopText(d, tag);
    return t ? t : "";
  }
  int32_t status = 0;
};

// Writes the Pixel Data value of each native file, as pydicom reads it, to
// the file's name with ".pixels" appended.
bool extractPixels(const std::vector<std::string> &paths) {
  std::string command =
      "/usr/bin/python3 -c \"import pydicom,sys\nfor p in sys.argv[1:]: "
      "open(p + '.pixels', 'wb').write(pydicom.dcmread(p).PixelData)\"";
  for (const std::string &p : paths) command += " '" + p + "'";
  return run(command + " 2>/dev/null");
}

}  // namespace

// Frames decoded into explicit VR little endian are described as they come
// out of the codec, and DCMTK's own decompression of the original holds the
// same pixels.
TEST(DCODrewrite, DecodedFramesLabelledAsTheyAre) {
  if (access(kPublicFiles, R_OK) != 0 || !haveTool("dcmdjpeg") || !haveTool("dcmdrle") ||
      !run("/usr/bin/python3 -c 'import pydicom' 2>/dev/null"))
    GTEST_SKIP() << "dcmtk, pydicom or its test files are not installed";
  IFregisterDicomCodecs();
  struct Row {
    const char *name, *tool;
    const char *photometric;
    int planar;  // -1: none
    bool words;  // Pixel Data written as OW
  } rows[] = {
      {"SC_rgb_dcmtk_+eb+cy+s2.dcm", "dcmdjpeg", "RGB", 0, false},  // YBR_FULL_422 in JPEG
      {"SC_rgb_jpeg_dcmtk.dcm", "dcmdjpeg", "RGB", 0, false},       // YBR_FULL in JPEG
      {"SC_rgb_jpeg_gdcm.dcm", "dcmdjpeg", "RGB", 0, false},        // lossless RGB
      {"SC_rgb_rle.dcm", "dcmdrle", "RGB", 0, false},               // as the file says
      {"MR_small_RLE.dcm", "dcmdrle", "MONOCHROME2", -1, true},     // 16 bits: OW, not OB
  };
  const std::string dir = ::testing::TempDir() + "qy_label_" + std::to_string(getpid());
  ASSERT_TRUE(run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"));
  std::vector<std::string> written;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const std::string source = kPublicFiles + std::string(r.name);
    const std::string ours = dir + "/ours_" + r.name, theirs = dir + "/theirs_" + r.name;
    int32_t readStatus = 0;
    bool trailed = false;
    ASSERT_EQ(rewrite(source, ours, kExplicitLittle, &readStatus, &trailed), 1);
    ReadBack back(ours);
    ASSERT_EQ(back.status, 1);
    EXPECT_EQ(back.text(DCM_PhotometricInterpretation), r.photometric);
    if (r.planar >= 0) {
      EXPECT_EQ(DCODgetTopLong(back.d, DCM_PlanarConfiguration), r.planar);
    }
    DCelement *px = DCODfindElement(back.d, nullptr, DCM_PixelData, 0);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px->vr, r.words ? DCOD_VR_OW : DCOD_VR_OB);
    ASSERT_TRUE(run(std::string(r.tool) + " '" + source + "' '" + theirs + "' 2>/dev/null"));
    written.push_back(ours);
    written.push_back(theirs);
  }
  ASSERT_TRUE(extractPixels(written));
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> mine = readFile(dir + "/ours_" + r.name + ".pixels");
    std::vector<uint8_t> reference = readFile(dir + "/theirs_" + r.name + ".pixels");
    // DCMTK decodes to interleaved samples.
    if (r.planar == 1) {
      std::vector<uint8_t> interleaved(mine.size());
      const size_t n = mine.size() / 3;
      for (size_t p = 0; p < n; p++)
        for (size_t s = 0; s < 3; s++) interleaved[p * 3 + s] = mine[s * n + p];
      mine.swap(interleaved);
    }
    EXPECT_FALSE(mine.empty());
    EXPECT_TRUE(mine == reference) << mine.size() << " and " << reference.size() << " bytes";
  }
  run("rm -rf '" + dir + "'");
}
