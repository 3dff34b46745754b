#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "base/BAnetFile.h"
#include "imagefile/IFmediumFile.h"
#include "imagefile/IFoverlay.h"
#include "ifreader_util.h"
#include "support/files.h"

using namespace iftest;

namespace {

// Every frame of real files matches the independent reader.
TEST(IFreaderOracle, RealFilesDecodeToSamePixels) {
  const std::vector<std::string> files = {
      publicFile("CT_small.dcm"),
      publicFile("MR_small.dcm"),
      publicFile("MR_small_bigendian.dcm"),
      publicFile("MR_small_RLE.dcm"),
      publicFile("MR_small_padded.dcm"),

      publicFile("SC_rgb_rle.dcm"),
      publicFile("SC_rgb_rle_2frame.dcm"),
      publicFile("SC_rgb_rle_16bit.dcm"),
      publicFile("SC_rgb_jpeg_dcmtk.dcm"),
      publicFile("SC_rgb_small_odd.dcm"),
      publicFile("SC_ybr_full_422_uncompressed.dcm"),
      publicFile("SC_rgb_dcmtk_+eb+cy+np.dcm"),
      publicFile("SC_rgb_rle_32bit.dcm"),
      publicFile("JPGExtended.dcm"),
      publicFile("SC_rgb_jpeg_gdcm.dcm"),
      publicFile("SC_rgb_small_odd_jpeg.dcm"),
      publicFile("SC_jpeg_no_color_transform.dcm"),
      fixture("imagefile", "jpeg8_grey_2frames.dcm"),
      fixture("imagefile", "jpeg12_grey.dcm"),
      fixture("imagefile", "ls16_grey.dcm"),
      fixture("imagefile", "rle16_grey_2frames.dcm"),
      fixture("imagefile", "rle8_rgb.dcm"),
      fixture("imagefile", "jpeg8_rgb.dcm"),
  };
  std::vector<std::string> present;
  for (const std::string &path : files)
    if (exists(path)) present.push_back(path);
  std::vector<OracleImage> oracles = oracle(present);
  int compared = 0;
  for (size_t k = 0; k < present.size(); ++k) {
    const std::string &path = present[k];
    const OracleImage &o = oracles[k];
    SCOPED_TRACE(path);
    if (!o.ok) continue;
    Opened f(path, false);
    ASSERT_TRUE(f.record && f.record->objectType == DB_Image);
    if (o.samples == 3 && o.bitsAllocated != 8) {
      // Colour above 8 bits has no result element type.
      EXPECT_EQ(f.info, nullptr);
      ++compared;
      continue;
    }
    ASSERT_NE(f.info, nullptr);
    if (o.samples == 1 && o.bitsAllocated > 16) {
      // Nothing narrows 32-bit grey samples: refused, the frame zeroed.
      std::vector<uint8_t> buf = f.buffer();
      EXPECT_EQ(IFreadMultiFrames(f.info, 1, buf.data()), IF_ERR_READ);
      EXPECT_EQ(buf[0], 0);
      ++compared;
      continue;
    }
    for (int n = 1; n <= o.frames; ++n) {
      SCOPED_TRACE(n);
      std::vector<uint8_t> buf = f.buffer();
      ASSERT_EQ(IFreadMultiFrames(f.info, n, buf.data()), 0);
      std::vector<uint8_t> want = expectedFrame(o, n);
      // YBR by the formula: within 1 of the raw values; all else exact.
      int tolerance = o.photometric == "YBR_FULL_422" ? 1 : 0;
      int worst = 0;
      for (size_t i = 0; i < want.size(); ++i)
        worst = std::max(worst, std::abs((int)buf[i] - (int)want[i]));
      ASSERT_LE(worst, tolerance);
    }
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "independent reader or public files absent";
  EXPECT_EQ(compared, (int)present.size())
      << "every file present is read by the independent reader";
}

// An image record whose pixel fields are not its file's (rows and columns
// other than the file's, swapped, or none; the pixel data's place, bits and
// representation of another file) still shows the file's frames: its own
// header decides every one, the record is corrected. The independent reader
// decodes the files.
TEST(IFreaderOracle, RecordUnlikeItsFileTakesTheFilesLayout) {
  const std::vector<std::string> files = {
      publicFile("CT_small.dcm"),                      // native 16-bit
      publicFile("MR_small_RLE.dcm"),                  // RLE grey
      fixture("imagefile", "rle8_rgb.dcm"),            // RLE colour, 24 x 32
      fixture("imagefile", "jpeg8_grey_2frames.dcm"),  // JPEG, two frames
  };
  std::vector<std::string> present;
  for (const std::string &path : files)
    if (exists(path)) present.push_back(path);
  std::vector<OracleImage> oracles = oracle(present);
  int compared = 0;
  for (size_t k = 0; k < present.size(); ++k) {
    const OracleImage &o = oracles[k];
    if (!o.ok) continue;
    SCOPED_TRACE(present[k]);
    Opened f(present[k], false);
    ASSERT_TRUE(f.record && f.record->objectType == DB_Image);
    imageOB *image = f.image();
    ASSERT_EQ(image->lines, o.rows);
    ASSERT_EQ(image->columns, o.columns);
    const imageOB own = *image;
    const struct {
      const char *what;
      void (*lie)(imageOB *);
    } records[] = {
        {"swapped", [](imageOB *r) { std::swap(r->lines, r->columns); }},
        {"half", [](imageOB *r) { r->lines /= 2, r->columns /= 2; }},
        {"none", [](imageOB *r) { r->lines = r->columns = 0; }},
        {"another file's pixel data", [](imageOB *r) { r->dataOffset += 64, r->dataLength -= 64; }},
        {"another file's bits",
         [](imageOB *r) {
           r->bitsAllocated = r->bitsStored = 8, r->highBit = 7, r->pixelRepresentation ^= 1;
         }},
        {"another file's frames and samples",
         [](imageOB *r) {
           r->numberOfFrames = 1000, r->samplesPerPixel = 4 - r->samplesPerPixel;
           std::strcpy(r->photometricInterpretation,
                       r->samplesPerPixel == 1 ? "MONOCHROME2" : "RGB");
         }},
    };
    for (const auto &r : records) {
      SCOPED_TRACE(r.what);
      IFfreeIMAGEINFO(f.info);
      r.lie(image);
      f.info = IFInitIMAGEINFO(image, present[k].c_str(), &f.initStatus);
      ASSERT_NE(f.info, nullptr) << f.initStatus;
      EXPECT_EQ(f.info->rows, o.rows);
      EXPECT_EQ(f.info->columns, o.columns);
      EXPECT_EQ(f.info->numberOfFrames, o.frames);
      EXPECT_EQ(image->lines, o.rows);
      EXPECT_EQ(image->columns, o.columns);
      EXPECT_EQ(image->dataOffset, own.dataOffset);
      EXPECT_EQ(image->bitsStored, own.bitsStored);
      EXPECT_EQ(image->pixelRepresentation, own.pixelRepresentation);
      for (int n = 1; n <= o.frames; ++n) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> buf = f.buffer();
        ASSERT_EQ(IFreadMultiFrames(f.info, n, buf.data()), 0);
        const std::vector<uint8_t> want = expectedFrame(o, n);
        ASSERT_LE(want.size(), buf.size());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), buf.begin()));
      }
    }
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "independent reader or public files absent";
  EXPECT_EQ(compared, (int)present.size());
}

// A record whose file holds another instance (a medium's file replaced, a
// link to another patient's image) is refused: its pixels are never shown
// under the record. A record naming no instance takes the file as it is.
TEST(IFreaderOracle, RecordOfAnotherInstanceIsRefused) {
  const std::string ct = publicFile("CT_small.dcm"), mr = publicFile("MR_small.dcm");
  std::vector<OracleImage> oracles =
      exists(ct) && exists(mr) ? oracle({mr}) : std::vector<OracleImage>{};
  if (oracles.empty() || !oracles[0].ok)
    GTEST_SKIP() << "independent reader or public files absent";
  Opened record(ct, false);
  ASSERT_NE(record.info, nullptr);
  int32_t status = 0;
  EXPECT_EQ(IFInitIMAGEINFO(record.image(), mr.c_str(), &status), nullptr);
  EXPECT_EQ(status, IF_ERR_OTHER_IMAGE);
  EXPECT_EQ(record.image()->lines, 128);  // the record is left as it was

  record.image()->instanceUid[0] = 0;
  IMAGEINFO *info = IFInitIMAGEINFO(record.image(), mr.c_str(), &status);
  ASSERT_NE(info, nullptr) << status;
  std::vector<uint8_t> buf = record.buffer();
  ASSERT_EQ(IFreadMultiFrames(info, 1, buf.data()), 0);
  const std::vector<uint8_t> want = expectedFrame(oracles[0], 1);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), buf.begin()));
  IFfreeIMAGEINFO(info);
}

// A file whose own header gives no image is refused for its own reason,
// never decoded by the record's layout (an MR record on an RT Dose file read
// the dose bytes as pixels); the record is left as it was.
TEST(IFreaderOracle, AFileWithoutAnImageHeaderIsRefusedForItsOwnReason) {
  const std::string mr = publicFile("MR_small.dcm");
  if (!exists(mr)) GTEST_SKIP() << "public test files (python3-pydicom) are not installed";
  TempDir dir;
  const std::string garbage = dir.path + "/garbage";
  std::string bytes(128, '\0');
  bytes += "DICM";
  bytes += std::string(4096, '\xff');
  support::writeFile(garbage, bytes);
  struct Case {
    std::string path;
    int32_t status;
  };
  const Case cases[] = {
      {publicFile("rtdose.dcm"), IF_ERR_NOT_IMAGE},
      {publicFile("rtplan.dcm"), IF_ERR_NOT_IMAGE},
      {garbage, IF_ERR_READ},
  };
  Opened record(mr, false);
  ASSERT_NE(record.info, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    int32_t status = 0;
    EXPECT_EQ(IFInitIMAGEINFO(record.image(), c.path.c_str(), &status), nullptr);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(record.image()->lines, 64);
  }
}

// A record just filled from its file is not read again when its reader is
// made: the file is read only when it changed since, or when the record's
// layout is not what the file gave (it is opened all the same: its stamp
// comes from the descriptor).
TEST(IFreaderOracle, AHeaderJustReadIsNotReadAgain) {
  const std::string ct = publicFile("CT_small.dcm");
  if (!exists(ct)) GTEST_SKIP() << "public test files (python3-pydicom) are not installed";
  TempDir dir;
  const std::string path = dir.path + "/ct.dcm";
  ASSERT_TRUE(run("cp '" + ct + "' '" + path + "'"));
  Opened f(path, false);
  ASSERT_NE(f.info, nullptr);
  IFfreeIMAGEINFO(f.info);
  f.info = nullptr;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_ACCESS), 0);
  auto reads = [&] {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t got; (got = read(watch, buf, sizeof buf)) > 0;)
      for (char *p = buf; p < buf + got;
           p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
        ++n;
    return n;
  };
  struct Step {
    const char *what;
    void (*change)(imageOB *, const std::string &);
    bool read;
  } const kSteps[] = {
      {"noted",
       [](imageOB *im, const std::string &p) {
         BAstream *read = netfopenStream(p.c_str(), "rb");
         IFnoteFileHeader(im, p.c_str(), read);
         read->close(read);
       },
       false},
      {"unchanged", [](imageOB *, const std::string &) {}, false},
      {"file touched",
       [](imageOB *, const std::string &p) { utimensat(AT_FDCWD, p.c_str(), nullptr, 0); }, true},
      {"read again", [](imageOB *, const std::string &) {}, false},
      {"record changed", [](imageOB *im, const std::string &) { im->bitsStored = 8; }, true},
  };
  for (const Step &s : kSteps) {
    SCOPED_TRACE(s.what);
    s.change(f.image(), path);
    reads();
    IMAGEINFO *info = IFInitIMAGEINFO(f.image(), path.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(reads() > 0, s.read);
    EXPECT_EQ(f.image()->bitsStored, 16);
    IFfreeIMAGEINFO(info);
  }
  close(watch);
}

// A file rewritten in place with content of the same size and its
// modification time put back (cp -p, touch -r) is not the file noted: its
// header is read again, so the pixels come from where the new file holds
// them and another instance is refused; the pixel read refuses a file
// changed after the header was taken. The same for a file rewritten while
// the list read it: its header is noted as the file was at its open.
TEST(IFreaderOracle, AFileReplacedUnderTheSameTimeIsReadAgain) {
  const std::string ct = publicFile("CT_small.dcm");
  if (!exists(ct)) GTEST_SKIP() << "public test files (python3-pydicom) are not installed";
  std::ifstream in(ct, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // Manufacturer emptied: the pixel data starts 18 bytes earlier, and a
  // trailing padding element of 18 bytes keeps the size.
  const std::string kManufacturer("\x08\x00\x70\x00LO\x12\x00GE MEDICAL SYSTEMS", 26);
  const std::string kPadding("\xFC\xFF\xFC\xFFOB\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                             18);
  const size_t at = original.find(kManufacturer);
  ASSERT_NE(at, std::string::npos);
  const std::string shifted = original.substr(0, at) + kManufacturer.substr(0, 6) +
                              std::string("\x00\x00", 2) + original.substr(at + 26) + kPadding;
  ASSERT_EQ(shifted.size(), original.size());
  // Another instance: the last digit of its instance UID, wherever it stands.
  const std::string kUid = "1.3.6.1.4.1.5962.1.1.1.1.1.20040119072730.12322";
  std::string other = original;
  for (size_t uid = other.find(kUid); uid != std::string::npos; uid = other.find(kUid))
    other[uid + kUid.size() - 1] = '3';
  struct Case {
    const char *what;
    const std::string &content;
    bool opens;
    int32_t offsetShift;
    bool duringListRead;
  } const cases[] = {{"pixel data moved", shifted, true, -18, false},
                     {"another instance", other, false, 0, false},
                     {"pixel data moved while the list read it", shifted, true, -18, true},
                     {"another instance while the list read it", other, false, 0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.path + "/ct.dcm";
    auto rewrite = [&](const std::string &content) {
      struct stat before;
      ASSERT_EQ(stat(path.c_str(), &before), 0);
      const int fd = open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(pwrite(fd, content.data(), content.size(), 0), ssize_t(content.size()));
      close(fd);
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    ASSERT_TRUE(run("cp '" + ct + "' '" + path + "'"));
    Opened f(path, false);
    ASSERT_NE(f.info, nullptr);
    const int32_t offset = f.image()->dataOffset;
    IFfreeIMAGEINFO(f.info);
    f.info = nullptr;
    // Opened beneath its medium as a series read opens it (the header, and
    // the pixels later); its header noted once the read is done.
    struct Medium {
      int16_t source;
      bool set;
      ~Medium() {
        if (set) IFsetMediumFolder(source, nullptr, -1);
      }
    } const medium{f.record->sourceId, c.duringListRead};
    if (c.duringListRead) {
      IFsetMediumFolder(medium.source, dir.path.c_str(), -1);
      BAstream *read = IFopenRecordStream(f.record, path.c_str());
      ASSERT_NE(read, nullptr);
      rewrite(c.content);
      IFnoteFileHeader(f.image(), path.c_str(), read);
      read->close(read);
    } else {
      rewrite(c.content);
    }
    int32_t status = 0;
    IMAGEINFO *info = IFInitIMAGEINFO(f.image(), path.c_str(), &status);
    EXPECT_EQ(info != nullptr, c.opens);
    if (!info) {
      EXPECT_EQ(status, IF_ERR_OTHER_IMAGE);
      continue;
    }
    EXPECT_EQ(f.image()->dataOffset, offset + c.offsetShift);
    // Changed once more after its header was taken: no pixels from it.
    rewrite(original);
    std::vector<uint8_t> buffer(size_t(info->frameSize) * 4 + 64);
    EXPECT_NE(IFreadMultiFrames(info, 1, buffer.data()), 0);
    IFfreeIMAGEINFO(info);
  }
}

// A header noted a moment before for this very file, unchanged since, is
// taken without opening the file; the frame reader's open still decides.
// Whatever took the file's place between the note and the record's opening,
// or between that and the pixel read, is refused as when the file was
// opened: no pixel comes from another file. Beneath a medium's folder, as
// a DICOMDIR's files are read.
TEST(IFreaderOracle, ANotedHeaderSparesTheOpenAndTheFrameReaderStillChecks) {
  const std::string source = fixture("imagefile", "rle16_grey_2frames.dcm");
  enum Change { kNone, kReplace, kRemove, kLinkOut, kFifo };
  struct Case {
    const char *what;
    Change beforeInit, beforePixels;
    bool opensAtInit;  // the record's opening opens a file there
    int32_t status;    // of IFInitIMAGEINFO
    bool pixels;       // the frame is read
  } const cases[] = {
      {"unchanged", kNone, kNone, false, 0, true},
      {"replaced before the record opens", kReplace, kNone, true, IF_ERR_OTHER_IMAGE, false},
      {"replaced before the pixels", kNone, kReplace, false, 0, false},
      {"removed before the record opens", kRemove, kNone, false, 0, false},
      {"removed before the pixels", kNone, kRemove, false, 0, false},
      {"a link out before the record opens", kLinkOut, kNone, false, 0, false},
      {"a link out before the pixels", kNone, kLinkOut, false, 0, false},
      {"a FIFO before the record opens", kFifo, kNone, true, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, outside;
    const std::string path = dir / "image.dcm";
    ASSERT_TRUE(run("cp '" + source + "' '" + path + "'"));
    Opened f(path, false);
    ASSERT_NE(f.info, nullptr);
    IFfreeIMAGEINFO(f.info);
    f.info = nullptr;
    const int16_t sourceId = f.record->sourceId;
    IFsetMediumFolder(sourceId, dir.path.c_str(), -1);
    // The study list's read: the stamp of its descriptor is noted.
    BAstream *listRead = IFopenRecordStream(f.image(), path.c_str());
    ASSERT_NE(listRead, nullptr);
    IFnoteFileHeader(f.image(), path.c_str(), listRead);
    listRead->close(listRead);
    auto change = [&](Change what) {
      const std::string copy = outside / "image.dcm";
      switch (what) {
        case kNone:
          break;
        case kReplace:  // the same bytes, another file
          ASSERT_TRUE(run("cp '" + source + "' '" + dir / "new.dcm" + "'"));
          ASSERT_EQ(rename((dir / "new.dcm").c_str(), path.c_str()), 0);
          break;
        case kRemove:
          ASSERT_EQ(unlink(path.c_str()), 0);
          break;
        case kLinkOut:  // the very file, moved out and linked to
          ASSERT_TRUE(run("mv '" + path + "' '" + copy + "'"));
          ASSERT_EQ(symlink(copy.c_str(), path.c_str()), 0);
          break;
        case kFifo:
          ASSERT_EQ(unlink(path.c_str()), 0);
          ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
          break;
      }
    };
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path.c_str(), IN_OPEN), 0);
    change(c.beforeInit);
    int32_t status = -1;
    IMAGEINFO *info = IFInitIMAGEINFO(f.image(), path.c_str(), &status);
    alignas(inotify_event) char events[4096];
    EXPECT_EQ(read(watch, events, sizeof events) > 0, c.opensAtInit);
    close(watch);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(info != nullptr, c.status == 0);
    if (info) {
      change(c.beforePixels);
      std::vector<uint8_t> buffer(size_t(info->frameSize) * 4 + 64);
      EXPECT_EQ(IFreadMultiFrames(info, 1, buffer.data()) == 0, c.pixels);
      IFfreeIMAGEINFO(info);
    }
    IFsetMediumFolder(sourceId, nullptr, -1);
  }
}

// The header is looked at on the caller's thread: a FIFO given as the file
// never blocks the record's opening (the frame reader reports it later),
// whether it is opened by its path or beneath its medium's folder.
TEST(IFreaderOracle, FileGeometryCheckNeverWaitsOnAFifo) {
  for (const bool beneathMedium : {false, true}) {
    Opened f(fixture("imagefile", "rle8_rgb.dcm"), false);
    ASSERT_TRUE(f.record && f.record->objectType == DB_Image);
    TempDir dir;
    const std::string fifo = dir / "image.dcm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int16_t source = f.record->sourceId;
    if (beneathMedium) IFsetMediumFolder(source, dir.path.c_str(), -1);
    ASSERT_EQ(IFopensBeneathMedium(f.record), beneathMedium);
    std::promise<IMAGEINFO *> opened;
    std::future<IMAGEINFO *> result = opened.get_future();
    std::thread t([&] { opened.set_value(IFInitIMAGEINFO(f.image(), fifo.c_str(), nullptr)); });
    const bool prompt = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!prompt) {
      // Release the blocked open so that the thread ends.
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
    }
    t.join();
    if (beneathMedium) IFsetMediumFolder(source, nullptr, -1);
    EXPECT_TRUE(prompt) << beneathMedium;
    IFfreeIMAGEINFO(result.get());
  }
}

}  // namespace
