// Our reader against DCMTK's dcmdump on public test files: the same
// elements with the same VRs, lengths and values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "dcod_fixture.h"
#include "dicom/DCODtags.h"

using namespace dcodtest;

namespace {

// One element as either side lists it. fromDcmdump and fromTree must fill these fields by the same
// conventions, because the test compares the two lists row by row.
struct Row {
  uint32_t tag;
  int depth;
  std::string vr;
  std::string length;  // decimal or "u/l"
  std::string value;   // text values only, components trimmed and joined
};

std::string normalise(const std::string &text) {
  std::string out, part;
  std::stringstream ss(text);
  bool first = true;
  while (std::getline(ss, part, '\\')) {
    size_t a = part.find_first_not_of(' '), b = part.find_last_not_of(' ');
    part = a == std::string::npos ? "" : part.substr(a, b - a + 1);
    out += (first ? "" : "\\") + part;
    first = false;
  }
  // getline reports no empty last part after a trailing backslash, so "A\" would come out as "A"
  // without this.
  if (!text.empty() && text.back() == '\\') out += "\\";
  return out;
}

// Names the VRs whose values are compared. For other VRs the value stays empty on both sides, and
// the row is checked by tag, depth, VR and length.
bool isTextVR(const std::string &vr) {
  for (const char *v :
       {"AE", "AS", "CS", "DA", "DS", "IS", "LO", "PN", "SH", "TM", "UI", "DT", "UC"})
    if (vr == v) return true;
  return false;
}

std::string dcmdumpPath() {
  for (const char *p : {"/usr/bin/dcmdump", "/usr/local/bin/dcmdump"}) {
    struct stat st;
    if (stat(p, &st) == 0) return p;
  }
  return "";
}

// Turns the tool's printout into rows, one for each line of the form "(0008,0060) CS [MR]  #  2, 1
// Modality". If the tool cannot be started the list is empty, which the caller treats as a
// failure.
std::vector<Row> fromDcmdump(const std::string &tool, const std::string &file) {
  std::vector<Row> rows;
  // +L prints long values in full; shortened ones could not be compared. +Qo writes non-ASCII and
  // control bytes in octal, which fromTree imitates.
  std::string cmd = tool + " -q +L -Un +Qo '" + file + "' 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return rows;
  char *line = nullptr;
  size_t cap = 0;
  // getline reuses and enlarges the same buffer, so it is freed once, after the loop.
  while (getline(&line, &cap, p) > 0) {
    std::string s(line);
    size_t open = s.find('(');
    if (open == std::string::npos || s[0] == '#') continue;
    unsigned g, e;
    if (sscanf(s.c_str() + open, "(%x,%x)", &g, &e) != 2) continue;
    Row r;
    r.tag = (g << 16) | e;
    // The listing is indented by two blanks per level, so a parenthesis in column 4 means depth 2.
    r.depth = int(open) / 2;
    // Items and delimiters get no row, but they still count as a level of indentation: elements
    // inside an item are two levels below their sequence.
    if (g == 0xFFFE) continue;
    // "(gggg,eeee)" is 11 characters and a blank follows, which puts the VR at offset 12.
    r.vr = s.substr(open + 12, 2);
    // The last '#' starts the trailing remark; an earlier one may belong to the value. The length
    // is what stands between it and the comma, a number or "u/l".
    size_t hash = s.rfind('#');
    std::string len = s.substr(hash + 1);
    len = len.substr(len.find_first_not_of(' '));
    r.length = len.substr(0, len.find(','));
    // From the first '[' to the last ']' before the remark, so brackets inside the value are kept.
    // The test against hash below ignores a bracket that belongs to the remark.
    size_t lb = s.find('[', open), rb = s.rfind(']', hash);
    if (isTextVR(r.vr) && lb != std::string::npos && rb != std::string::npos && lb < hash)
      r.value = normalise(s.substr(lb + 1, rb - lb - 1));
    rows.push_back(r);
  }
  free(line);
  pclose(p);
  return rows;
}

// Walks our tree depth first and appends rows in file order. An item adds a level but no row, as
// in the listing: a sequence at depth 0 has its item at 1 and that item's elements at 2.
void fromTree(void *container, int depth, std::vector<Row> &rows) {
  for (DCelement *e = DCODfirstChild(container); e; e = DCODnextSibling(e)) {
    if ((e->tag >> 16) == 0xFFFE) {
      fromTree(e, depth + 1, rows);
      continue;
    }
    Row r;
    r.tag = e->tag;
    r.depth = depth;
    r.vr = DCODvrName(e->vr);
    r.length = e->hdr.length == DCOD_UNDEFINED_LENGTH ? "u/l" : std::to_string(e->hdr.length);
    if (isTextVR(r.vr)) {
      std::string joined;
      int i = 0;
      for (DCvalue *v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v)) {
        joined += (i++ ? "\\" : "") + std::string(DCODgetValueText(v));
      }
      // Quoted as dcmdump +Qo does: non-ASCII and control bytes in octal.
      std::string quoted;
      // Byte 0xE9, for example, becomes the four characters \351.
      for (unsigned char c : joined) {
        char buf[8];
        if (c < 0x20 || c >= 0x7F)
          snprintf(buf, sizeof buf, "\\%03o", c);
        else
          snprintf(buf, sizeof buf, "%c", c);
        quoted += buf;
      }
      // The octal escapes contain backslashes too, so normalise also splits at them. This does no
      // harm, because the tool's text goes through the same function.
      r.value = normalise(quoted);
    }
    rows.push_back(r);
    // Fragments of compressed pixel data are not walked; the tool's lines for them are items and
    // were dropped as well.
    if (e->tag != DCM_PixelData) fromTree(e, depth + 1, rows);
  }
}

TEST(DCODreader, MatchesDcmdumpOnPublicFiles) {
  const std::string tool = dcmdumpPath();
  if (tool.empty()) GTEST_SKIP() << "dcmdump (Debian package dcmtk) is not installed";
  const std::string dir = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0)
    GTEST_SKIP() << "public test files (python3-pydicom) are not installed";
  // explicitVR tells whether the file itself states the VRs. Where it does not, they have to be
  // looked up, and the two programs may answer differently, so VRs are not compared for those
  // files.
  struct File {
    const char *name;
    bool explicitVR;
  };
  const File files[] = {
      {"CT_small.dcm", true},
      {"MR_small.dcm", true},
      {"MR_small_bigendian.dcm", true},
      {"MR_small_implicit.dcm", false},
      {"MR_small_RLE.dcm", true},
      {"JPEG-lossy.dcm", true},
      {"JPEG2000.dcm", true},
      {"rtplan.dcm", true},
      {"rtstruct.dcm", false},
      {"rtdose.dcm", false},
      {"nested_priv_SQ.dcm", false},
      {"priv_SQ.dcm", false},
      {"test-SR.dcm", true},
      {"waveform_ecg.dcm", true},
      {"SC_rgb_rle_2frame.dcm", true},
      {"UN_sequence.dcm", true},
      {"reportsi.dcm", true},
      {"liver_1frame.dcm", true},
      {"MR_small_padded.dcm", true},
      {"ExplVR_BigEnd.dcm", true},
      {"ExplVR_LitEndNoMeta.dcm", true},
      {"ExplVR_BigEndNoMeta.dcm", true},
      {"emri_small.dcm", true},
  };
  int compared = 0;
  for (const File &f : files) {
    std::string path = dir + f.name;
    // A file that is not installed is passed over; the count checked at the end keeps the test
    // from succeeding on too few files.
    if (stat(path.c_str(), &st) != 0) continue;
    SCOPED_TRACE(f.name);
    std::vector<Row> theirs = fromDcmdump(tool, path);
    ASSERT_FALSE(theirs.empty());
    Parsed p(path);
    ASSERT_EQ(p.status, 1);
    std::vector<Row> ours;
    fromTree(p.d, 0, ours);
    // Without a meta group the reader adds (0002,0010) of its own.
    if (p.d->preamble == 0 && !ours.empty() && ours.front().tag == DCM_TransferSyntaxUID)
      ours.erase(ours.begin());
    // Setting this variable prints both lists, ours marked O and theirs T, which helps to find the
    // first row where they part.
    if (getenv("DCOD_ORACLE_DEBUG")) {
      for (const Row &r : ours)
        fprintf(stderr, "O %*s%08x %s %s\n", r.depth * 2, "", r.tag, r.vr.c_str(),
                r.length.c_str());
      for (const Row &r : theirs)
        fprintf(stderr, "T %*s%08x %s %s\n", r.depth * 2, "", r.tag, r.vr.c_str(),
                r.length.c_str());
    }
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      const Row &a = ours[i];
      const Row &b = theirs[i];
      // Fatal, because once the tags are out of step the remaining rows would be compared with the
      // wrong partners.
      ASSERT_EQ(a.tag, b.tag) << i;
      EXPECT_EQ(a.depth, b.depth) << std::hex << a.tag;
      // DCMTK reports an odd wire length padded to even.
      if (a.length != b.length && a.length != "u/l" && (std::stoul(a.length) & 1)) {
        // Our 5 matches their 6. The length is converted only after "u/l" has been ruled out,
        // since stoul throws on text that is not a number.
        EXPECT_EQ(std::to_string(std::stoul(a.length) + 1), b.length) << std::hex << a.tag;
      } else {
        EXPECT_EQ(a.length, b.length) << std::hex << a.tag;
      }
      if (f.explicitVR && b.vr != "??") {
        EXPECT_EQ(a.vr, b.vr) << std::hex << a.tag;
      }
      // The VR decides whether a value was collected at all, so values are compared only where
      // both sides agree on it.
      if (a.vr == b.vr && (!b.value.empty() || !a.value.empty())) {
        EXPECT_EQ(a.value, b.value) << std::hex << a.tag;
      }
    }
    ++compared;
  }
  EXPECT_GT(compared, 10);
}

}  // namespace

namespace {

// Walks two trees in step and descends into each pair of elements. A failed ASSERT leaves only the
// current level of the recursion; the callers above go on with their next elements.
void expectSameElements(void *a, void *b, const std::string &where) {
  // Delimiters and group length elements, those with element number 0000, are left out on both
  // sides, because a rewrite may change how lengths are expressed without changing the content.
  auto skip = [](DCelement *e) {
    while (e && (e->tag == DCM_ItemDelimitationItem || e->tag == DCM_SequenceDelimitationItem ||
                 (e->tag & 0xFFFF) == 0))
      e = DCODnextSibling(e);
    return e;
  };
  DCelement *x = skip(DCODfirstChild(a));
  DCelement *y = skip(DCODfirstChild(b));
  for (; x && y; x = skip(DCODnextSibling(x)), y = skip(DCODnextSibling(y))) {
    ASSERT_EQ(x->tag, y->tag) << where;
    EXPECT_EQ(x->vr, y->vr) << where << std::hex << x->tag;
    // Frame values have no text to compare, so their bytes are fetched and compared frame by
    // frame.
    if (x->tag == DCM_PixelData && DCODvalueAt(x, 0) &&
        DCODvalueAt(x, 0)->hdr.kind == DCOD_KIND_PROCESSED) {
      ASSERT_EQ(DCODcountValues(x), DCODcountValues(y));
      for (int32_t i = 0; i < DCODcountValues(x); ++i) {
        uint32_t na = 0, nb = 0;
        void *fa = DCODfetchFrame(DCODvalueAt(x, i), &na);
        void *fb = DCODfetchFrame(DCODvalueAt(y, i), &nb);
        ASSERT_NE(fa, nullptr);
        ASSERT_NE(fb, nullptr);
        ASSERT_EQ(na, nb);
        EXPECT_EQ(memcmp(fa, fb, na), 0) << where << " frame " << i;
        free(fa);
        free(fb);
      }
    } else {
      EXPECT_EQ(texts(x), texts(y)) << where << std::hex << x->tag;
    }
    expectSameElements(x, y, where + "/" + std::to_string(x->tag));
  }
  // The loop stops when either side runs out; anything left over means that one tree has more
  // elements.
  EXPECT_EQ(x, nullptr) << where;
  EXPECT_EQ(y, nullptr) << where;
}

TEST(DCODwriter, RewrittenPublicFilesReadBackAndPassDcmdump) {
  const std::string tool = dcmdumpPath();
  const std::string dir = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0)
    GTEST_SKIP() << "public test files (python3-pydicom) are not installed";
  const char *files[] = {"CT_small.dcm",          "MR_small.dcm",       "MR_small_bigendian.dcm",
                         "MR_small_implicit.dcm", "JPEG-lossy.dcm",     "MR_small_RLE.dcm",
                         "SC_rgb_rle_2frame.dcm", "rtplan.dcm",         "test-SR.dcm",
                         "waveform_ecg.dcm",      "nested_priv_SQ.dcm", "rtstruct.dcm",
                         "liver_1frame.dcm",      "UN_sequence.dcm"};
  for (const char *name : files) {
    std::string path = dir + name;
    if (stat(path.c_str(), &st) != 0) continue;
    SCOPED_TRACE(name);
    Parsed in(path);
    ASSERT_EQ(in.status, 1);
    DCODpreparePixelData(in.d, 1, 0);  // copy compressed fragments as they are
    TempFile out;
    // The stream is detached before the new path is set, so that the writer opens the output file.
    // The frames read through streams of their own and still reach the input.
    DCODsetStream(in.d, nullptr);
    DCODsetPath(in.d, out.path.c_str());
    ASSERT_EQ(DCODwriteFile(in.d), 1);
    Parsed again(out.path);
    ASSERT_EQ(again.status, 1);
    // The original is parsed afresh, because preparing and writing have worked on the first copy.
    Parsed original(path);
    DCODpreparePixelData(original.d, 1, 0);  // fragments compared as bytes
    DCODpreparePixelData(again.d, 1, 0);
    expectSameElements(original.d, again.d, "");
    // DCMTK takes our file without a complaint (unless it had some about
    // the original already: nested_priv_SQ uses the illegal group 0001).
    if (!tool.empty() && strcmp(name, "nested_priv_SQ.dcm") != 0) {
      // The order of the redirections matters: errors go to the pipe first, and only then is the
      // normal listing discarded.
      std::string cmd = tool + " '" + out.path + "' 2>&1 >/dev/null";
      FILE *p = popen(cmd.c_str(), "r");
      ASSERT_NE(p, nullptr);
      std::string complaints;
      char buf[512];
      while (fgets(buf, sizeof buf, p)) complaints += buf;
      EXPECT_EQ(pclose(p), 0);
      EXPECT_EQ(complaints, "");
    }
  }
}

}  // namespace

namespace {

// pydicom's verdict on a rewrite: "equal total" samples of the two files'
// pixel arrays (its own reading of each file's syntax and Bits Allocated).
std::pair<long, long> pydicomSamplesEqual(const std::string &original,
                                          const std::string &rewritten) {
  // The script prints two numbers. Arrays of different shape count as 0 equal samples, so the pair
  // cannot match for a file with pixels.
  const std::string command =
      "/usr/bin/python3 -c \"import sys, pydicom\n"
      "a = pydicom.dcmread(sys.argv[1]).pixel_array\n"
      "b = pydicom.dcmread(sys.argv[2]).pixel_array\n"
      "print(int((a == b).sum()) if a.shape == b.shape else 0, a.size)\" '" +
      original + "' '" + rewritten + "' 2>/dev/null";
  // Both stay at -1 when Python fails or prints something else, which the caller tells apart from
  // a true result by asking for a total above zero.
  long equal = -1, total = -1;
  if (FILE *p = popen(command.c_str(), "r")) {
    if (fscanf(p, "%ld %ld", &equal, &total) != 2) equal = total = -1;
    pclose(p);
  }
  return {equal, total};
}

}  // namespace

// Big-endian native pixel data rewritten as explicit VR little endian keeps
// every sample's value: each sample is reversed by its own width (Bits
// Allocated), in every frame. pydicom reads both files.
TEST(DCODwriter, BigEndianSamplesKeepTheirValuesInLittleEndian) {
  const std::string dir = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 ||
      system("/usr/bin/python3 -c 'import pydicom' 2>/dev/null") != 0)
    GTEST_SKIP() << "pydicom and its test files (python3-pydicom) are not installed";
  // 32-bit dose in 15 frames and in one; 16-bit MR.
  const char *files[] = {"rtdose_expb.dcm", "rtdose_expb_1frame.dcm", "MR_small_bigendian.dcm"};
  long equal = 0, total = 0;
  for (const char *name : files) {
    const std::string path = dir + name;
    if (stat(path.c_str(), &st) != 0) continue;
    SCOPED_TRACE(name);
    Parsed in(path);
    ASSERT_EQ(in.status, 1);
    ASSERT_EQ(DCODset(in.d, DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.1", 0), 1);
    // The copy flag is 0 here, unlike in the round trip above: the samples have to be converted to
    // the new syntax.
    ASSERT_EQ(DCODpreparePixelData(in.d, 0, 0), 1);
    TempFile out;
    DCODsetStream(in.d, nullptr);
    DCODsetPath(in.d, out.path.c_str());
    ASSERT_EQ(DCODwriteFile(in.d), 1);
    const std::pair<long, long> seen = pydicomSamplesEqual(path, out.path);
    ASSERT_GT(seen.second, 0) << "pydicom could not read the files";
    EXPECT_EQ(seen.first, seen.second);
    equal += seen.first;
    total += seen.second;
  }
  printf("big-endian samples rewritten equal to pydicom: %ld/%ld\n", equal, total);
  // Fails when none of the listed files was present, since the loop skips missing ones quietly.
  EXPECT_GT(total, 0);
}
