/*
 * Checks the JPEG and lossless codecs from both ends: stored frames must decode to their reference
 * pixels, and streams compressed here must be readable by another decoder. Most tests look a case
 * up in the manifest, alter it or its file, and compare the status or pixels that decodeFrame
 * gives back. Others call the codec directly to test lent buffers, export and library loading. The
 * library folder is shared by the whole process, so a test that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "imagefile/CodecJpeg.h"

// Every committed frame decodes to the pixels of DCMTK's decoders: lossless
// and RLE exactly, lossy JPEG too (same IDCT, same colour conversion).
TEST(IFjpeg, FixturesMatchIndependentDecoder) {
  auto cases = readManifest(fixtureDir());
  // A missing manifest reads as an empty list, and the loop below would then pass without testing
  // anything.
  ASSERT_GE(cases.size(), 10u);
  for (const FrameCase &c : cases) {
    SCOPED_TRACE(c.frame);
    std::vector<uint8_t> pixels;
    CodecImageDescriptor r;
    ASSERT_EQ(decodeFrame(c, fixtureDir(), pixels, &r), CODEC_OK);
    // Zero also proves equal sizes, since a size mismatch gives -1.
    EXPECT_EQ(maxDifference(c, pixels, readFile(fixtureDir() + "/" + c.ref)), 0);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.samplesPerPixel, c.samples);
    EXPECT_EQ(r.encoding, CODEC_ENCODING_PIXELS);
  }
}

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/BAstream.h"

namespace {

FrameCase findCase(const std::string &frame) {
  for (const FrameCase &c : readManifest(fixtureDir()))
    if (c.frame == frame) return c;
  // An unknown name gives a default case with empty strings and zero sizes, not an error.
  return FrameCase();
}

std::string tempPath(const std::string &name) {
  // The process id keeps test runs going on at the same time out of each other's files.
  return (::testing::TempDir().empty() ? std::string("/tmp/") : ::testing::TempDir()) + "qy_" +
         std::to_string(getpid()) + "_" + name;
}

// A fixture frame copied to a temporary folder, cut to keep bytes.
FrameCase truncatedCopy(const FrameCase &c, size_t keep, std::string &dir) {
  dir = tempPath("trunc");
  run("mkdir -p " + dir);
  std::vector<uint8_t> bytes = readFile(fixtureDir() + "/" + c.frame);
  // A keep beyond the file's length leaves the copy whole; resize would otherwise pad it with
  // zeros.
  bytes.resize(keep < bytes.size() ? keep : bytes.size());
  writeFile(dir + "/" + c.frame, bytes);
  return c;
}

}  // namespace

TEST(IFjpeg, ResultDescribesDecodedSamples) {
  struct Row {
    const char *frame;
    // The expected values are those of the decoded samples: 12-bit grey sits in 16 allocated bits
    // with high bit 11, and the colour frames report photometric 4 where grey reports 2.
    int bitsAllocated, bitsStored, highBit, photometric;
  } rows[] = {
      {"jpeg8_grey_f1.bin", 8, 8, 7, 2},  {"jpeg8_rgb_f1.bin", 8, 8, 7, 4},  {"jpeg12_grey_f1.bin", 16, 12, 11, 2},
      {"ls8_rgb_f1.bin", 8, 8, 7, 4},     {"ls16_grey_f1.bin", 16, 16, 15, 2},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.frame);
    std::vector<uint8_t> pixels;
    CodecImageDescriptor d;
    ASSERT_EQ(decodeFrame(findCase(r.frame), fixtureDir(), pixels, &d), CODEC_OK);
    EXPECT_EQ(d.bitsAllocated, r.bitsAllocated);
    EXPECT_EQ(d.bitsStored, r.bitsStored);
    EXPECT_EQ(d.highBit, r.highBit);
    EXPECT_EQ(d.photometric, r.photometric);
    EXPECT_EQ(d.planarConfiguration, 0);
  }
}

TEST(IFjpeg, MissingLibraryGivesNoMemoryStatus) {
  CodecSetLibraryFolderForTest("/nonexistent-codec-folder");
  std::vector<uint8_t> pixels;
  EXPECT_EQ(decodeFrame(findCase("jpeg8_grey_f1.bin"), fixtureDir(), pixels), CODEC_ERR_MEMORY);
  EXPECT_EQ(decodeFrame(findCase("ls16_grey_f1.bin"), fixtureDir(), pixels), CODEC_ERR_MEMORY);
  // 4 x 4 grey pixels of one byte each, so the buffer matches the geometry and only the library is
  // at fault.
  std::vector<uint8_t> grey(16, 7);
  EXPECT_EQ(compressTo(tempPath("missing.jpg"), "jpeg", 4, 4, 1, 8, 8, 2, grey, 90), CODEC_ERR_MEMORY);
  // Restoring the default folder and decoding once more shows that the earlier failure does not
  // stick.
  CodecSetLibraryFolderForTest(nullptr);
  EXPECT_EQ(decodeFrame(findCase("jpeg8_grey_f1.bin"), fixtureDir(), pixels), CODEC_OK);
}

// libjpeg only warns about a premature end and pads with grey: here it fails.
TEST(IFjpeg, TruncatedStreamIsFatal) {
  for (const char *frame : {"jpeg8_rgb_f1.bin", "jpeg12_grey_f1.bin", "ls8_grey_f1.bin", "ls16_grey_f1.bin"}) {
    SCOPED_TRACE(frame);
    FrameCase c = findCase(frame);
    std::string dir;
    size_t full = readFile(fixtureDir() + "/" + frame).size();
    // Three cuts: in the middle of the data, just the last two bytes, and so early that hardly
    // more than the start of the header is left.
    for (size_t keep : {full / 2, full - 2, (size_t)10}) {
      // The case itself is unchanged; only dir matters here, and each pass overwrites the same
      // file with a new cut.
      truncatedCopy(c, keep, dir);
      std::vector<uint8_t> pixels;
      EXPECT_EQ(decodeFrame(c, dir, pixels), CODEC_ERR_FATAL) << keep;
    }
    run("rm -rf " + dir);
  }
}

TEST(IFjpeg, GeometryMismatchWritesNothing) {
  FrameCase base = findCase("jpeg8_rgb_f1.bin");
  struct Change {
    int dw, dh, samples, bitsAllocated;
    int32_t status;
  } changes[] = {
      {1, 0, 3, 8, CODEC_ERR_LAYOUT},   // wider than the stream
      {0, -1, 3, 8, CODEC_ERR_LAYOUT},  // fewer rows
      {0, 0, 1, 8, CODEC_ERR_LAYOUT},   // grey frame, colour stream
  };
  for (const Change &ch : changes) {
    // Each change starts from a fresh copy, so the differences do not add up.
    FrameCase c = base;
    c.width += ch.dw;
    c.height += ch.dh;
    c.samples = ch.samples;
    std::vector<uint8_t> pixels;
    EXPECT_EQ(decodeFrame(c, fixtureDir(), pixels), ch.status);
  }
  // A 12-bit stream is beyond the 8-bit library.
  FrameCase wide = findCase("jpeg12_grey_f1.bin");
  wide.bitsAllocated = 8;
  wide.bitsStored = 8;
  std::vector<uint8_t> pixels;
  EXPECT_EQ(decodeFrame(wide, fixtureDir(), pixels), CODEC_ERR_FATAL);
  // Bits stored above 12 have no lossy JPEG library.
  wide = findCase("jpeg12_grey_f1.bin");
  wide.bitsStored = 16;
  EXPECT_EQ(decodeFrame(wide, fixtureDir(), pixels), CODEC_ERR_LAYOUT);
}

TEST(IFjpeg, LentBufferIsNeverOverrun) {
  FrameCase c = findCase("ls16_grey_f1.bin");
  const size_t need = (size_t)c.width * c.height * 2;
  // One byte too few must be refused, and the exact size must be enough.
  for (size_t size : {need - 1, need}) {
    // The 16 extra bytes are a guard zone filled with 0xAB. The codec is told only size, so a
    // write past it shows up as a changed guard byte.
    std::vector<uint8_t> block(size + 16, 0xAB);
    BAstream *s = BAstreamOpen((fixtureDir() + "/" + c.frame).c_str(), "rb");
    ASSERT_NE(s, nullptr);
    CodecImage img;
    CodecImageInit(&img);
    img.source.width = c.width;
    img.source.height = c.height;
    img.source.samplesPerPixel = 1;
    img.source.bitsAllocated = 16;
    img.source.bitsStored = 16;
    CodecImageSetStream(&img.source, s);
    CodecImageSetMemory(&img.result, block.data(), (int32_t)size, 0);
    int32_t status = CodecLosslessDecompress(&img);
    EXPECT_EQ(status, size < need ? CODEC_ERR_LAYOUT : CODEC_OK);
    for (size_t i = size; i < block.size(); i++) ASSERT_EQ(block[i], 0xAB) << i;
    if (status == CODEC_OK) {
      EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + (long)need), readFile(fixtureDir() + "/" + c.ref));
    }
    // The block belongs to the vector, so it is detached before the image is freed.
    CodecImageResetIo(&img.result);
    CodecImageFree(&img);
  }
}

// Our compressors' streams, read back by DCMTK's decoder: lossless exactly,
// lossy close to the original and identical to what we decode ourselves.
TEST(IFjpeg, CompressedFramesDecodeWithIndependentDecoder) {
  if (!haveTool("dcmdjpeg") || !run("/usr/bin/python3 -c 'import pydicom' 2>/dev/null"))
    GTEST_SKIP() << "dcmdjpeg or pydicom missing";
  const std::string oracle = std::string(QY_SOURCE_DIR) + "/tests/imagefile/codec_oracle.py";
  struct Row {
    const char *source;  // fixture whose reference pixels are compressed
    const char *kind, *syntax, *photometricText;
    int quality;
    double tolerance;  // mean absolute error
  } rows[] = {
      {"ls8_grey_f1.bin", "ls", "1.2.840.10008.1.2.4.70", "MONOCHROME2", 0, 0},
      {"ls8_rgb_f1.bin", "ls", "1.2.840.10008.1.2.4.70", "RGB", 0, 0},
      {"ls16_grey_f1.bin", "ls", "1.2.840.10008.1.2.4.70", "MONOCHROME2", 0, 0},
      {"ls12_grey_f1.bin", "ls", "1.2.840.10008.1.2.4.70", "MONOCHROME2", 0, 0},
      {"jpeg8_grey_f1.bin", "jpeg", "1.2.840.10008.1.2.4.50", "MONOCHROME2", 90, 4},
      {"ls8_rgb_f1.bin", "jpeg", "1.2.840.10008.1.2.4.50", "YBR_FULL_422", 90, 20},
      {"jpeg12_grey_f1.bin", "jpeg", "1.2.840.10008.1.2.4.51", "MONOCHROME2", 90, 64},
  };
  const std::string dir = tempPath("roundtrip");
  run("rm -rf " + dir + " && mkdir -p " + dir);
  std::string list;
  int n = 0;
  for (const Row &r : rows) {
    FrameCase c = findCase(r.source);
    std::string name = "rt" + std::to_string(n++);
    std::string jpg = dir + "/" + name + ".jpg";
    ASSERT_EQ(compressTo(jpg, r.kind, c.width, c.height, c.samples, c.bitsAllocated, c.bitsStored,
                         c.samples == 3 ? 4 : 2, readFile(fixtureDir() + "/" + c.ref), r.quality),
              CODEC_OK)
        << name;
    // One line per stream for the script, with fields split by spaces. Height comes before width
    // here, the reverse of the manifest's order.
    list += jpg + " " + dir + "/" + name + ".dcm " + r.syntax + " " + std::to_string(c.height) + " " +
            std::to_string(c.width) + " " + std::to_string(c.samples) + " " + std::to_string(c.bitsAllocated) + " " +
            std::to_string(c.bitsStored) + " " + r.photometricText + " " + name + "\n";
  }
  std::vector<uint8_t> listBytes(list.begin(), list.end());
  ASSERT_TRUE(writeFile(dir + "/list.txt", listBytes));
  ASSERT_TRUE(run("/usr/bin/python3 " + oracle + " --batch " + dir + "/list.txt " + dir));
  // The script has to leave a manifest.txt in the same folder, with its rows in the order of the
  // list, because made[i] is paired with rows[i] below.
  std::vector<FrameCase> made = readManifest(dir);
  ASSERT_EQ(made.size(), sizeof rows / sizeof rows[0]);
  for (size_t i = 0; i < made.size(); i++) {
    const Row &r = rows[i];
    SCOPED_TRACE(std::string(r.source) + " as " + r.kind);
    FrameCase c = findCase(r.source);
    const FrameCase &back = made[i];
    std::vector<uint8_t> original = readFile(fixtureDir() + "/" + c.ref);
    std::vector<uint8_t> theirs = readFile(dir + "/" + back.ref), ours;
    ASSERT_EQ(decodeFrame(back, dir, ours), CODEC_OK);
    // Both decoders must agree exactly even for lossy streams; the tolerance applies only to the
    // distance from the original.
    EXPECT_EQ(maxDifference(c, ours, theirs), 0);
    ASSERT_EQ(theirs.size(), original.size());
    // Lossy: small on average; chroma subsampling allows larger single errors.
    double sum = 0;
    size_t bps = (size_t)c.bitsAllocated / 8;
    for (size_t k = 0; k < original.size(); k += bps) {
      // Two-byte samples are joined low byte first; with one byte per sample the high part is 0.
      int64_t x = original[k] | (bps > 1 ? original[k + 1] << 8 : 0);
      int64_t y = theirs[k] | (bps > 1 ? theirs[k + 1] << 8 : 0);
      sum += (double)(x > y ? x - y : y - x);
    }
    // The sum is divided by the number of samples, not bytes. A tolerance of 0 demands an exact
    // match, while 64 for 12-bit data is about 1.6 percent of the 4096 levels.
    EXPECT_LE(sum / (double)(original.size() / bps), r.tolerance);
  }
  run("rm -rf " + dir);
}

TEST(IFjpeg, ExportWritesBaselineJpeg) {
  std::vector<uint8_t> rgb(40 * 30 * 3);
  // The cast wraps at 256, which gives a repeating ramp: i = 37 makes 259, stored as 3.
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = (uint8_t)(i * 7);
  std::string path = tempPath("export.jpg");
  BAstream *s = BAstreamOpen(path.c_str(), "wb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CodecJpegCompressExport(s, 40, 30, 75, 0, rgb.data()), 1);
  // A zero width is refused on the same open stream. The end marker checked below must still be
  // the file's last two bytes, so this call may not append anything after the first image.
  EXPECT_EQ(CodecJpegCompressExport(s, 0, 30, 75, 0, rgb.data()), 0);
  s->close(s);
  std::vector<uint8_t> bytes = readFile(path);
  ASSERT_GT(bytes.size(), 4u);
  // A JPEG stream opens with the start marker FF D8 and closes with the end marker FF D9.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
  std::remove(path.c_str());
}

#include <thread>

#include "platform/win/kernel/module.h"

// The first use of each library may come from several threads at once.
TEST(IFjpeg, ConcurrentFirstUse) {
  CodecSetLibraryFolderForTest(nullptr);  // forget the instances
  const char *frames[] = {"jpeg8_rgb_f1.bin", "jpeg12_grey_f1.bin", "ls8_grey_f1.bin", "ls16_grey_f1.bin"};
  std::vector<std::thread> threads;
  // Each thread counts in its own int element, so no lock is needed. The main thread does the
  // checks after the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&, t] {
      // Eight threads share four frames, so each frame is decoded by two threads: 1 and 5 both
      // take the 12-bit one.
      FrameCase c = findCase(frames[t % 4]);
      for (int i = 0; i < 3; i++) {
        std::vector<uint8_t> pixels;
        if (decodeFrame(c, fixtureDir(), pixels) != CODEC_OK ||
            maxDifference(c, pixels, readFile(fixtureDir() + "/" + c.ref)) != 0)
          failures[(size_t)t]++;
      }
    });
  for (auto &th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(IFjpeg, LibrariesLoadByTheirWindowsNames) {
  // The mixed case is deliberate: the upper-case name has to be found as well.
  for (const char *name : {"jpeg8.dll", "JPEG12.DLL", "jpegls8.dll", "jpegls16.dll"}) {
    HMODULE m = CodecLoadLibrary(name);
    ASSERT_NE(m, nullptr) << name;
    std::string entry = std::string(name);
    for (auto &ch : entry) ch = (char)tolower(ch);
    // The entry point is named after the library in lower case without its extension: "JPEG12.DLL"
    // gives "jpeg12_kvt_get_instance".
    entry = entry.substr(0, entry.find('.')) + "_kvt_get_instance";
    EXPECT_NE(GetProcAddress(m, entry.c_str()), nullptr) << entry;
  }
  // An unknown name and a null name both give a null module rather than a crash.
  EXPECT_EQ(CodecLoadLibrary("nosuchcodec.dll"), nullptr);
  EXPECT_EQ(CodecLoadLibrary(nullptr), nullptr);
}
