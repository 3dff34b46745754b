// Reading frames of a CT series against DCMTK, in one run so the ratios hold
// on a busy machine: 120 synthetic 512 x 512 signed 16-bit slices (12 bits
// stored) with a CT-like header, written by DCMTK native, JPEG lossless
// (process 14, first-order prediction) and RLE, one file per slice.
//  - Header: each file's dataset read (DCODreadFile; DCMTK's loadFile, which
//    leaves large values in the file).
//  - Open: each file imported into a record and its image reader made, as a
//    series opens (against the same DCMTK load).
//  - Dataset frame: frame 1 of each parsed file delivered as plain pixels
//    (DCODfetchFrame; DCMTK's getUncompressedFrame into one buffer).
//  - Reader frame: frame 1 read and arranged into the caller's buffer by the
//    image reader (IFreadMultiFrames on a new IMAGEINFO, which opens the
//    file), against the same DCMTK run.
// One core, manual time: only the reads are timed (parsing before a frame
// read, and releasing, are not), as the thread's CPU time (its system calls
// included), which other work on a busy machine does not stretch. Counters:
// us_per_file, and vs_dcmtk on our runs (our time over DCMTK's of the same
// step and syntax).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfcache.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcrledrg.h"
#include "dcmtk/dcmdata/dcrleerg.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmjpeg/djdecode.h"
#include "dcmtk/dcmjpeg/djencode.h"
#include "dcmtk/dcmjpeg/djrplol.h"
#include "base/BAnetFile.h"
#include "dicom/DCOD.h"
#include "imagefile/IFdicomCodecs.h"
#include "imagefile/IFimageInfo.h"
#include "objects/OBhub.h"
#include "objects/OBimport.h"

namespace {

// The calling thread's CPU time.
struct Clock {
  using time_point = double;
  // Only the calling thread's CPU time counts, so time spent blocked on the disk, or work handed
  // to another thread, does not show in a result. The two fields join into seconds: tv_sec 2 and
  // tv_nsec 500000000 give 2.5.
  static double now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  }
};

// finish() divides by this count, so each file list must hold exactly this many entries; the
// Series constructor aborts rather than leave one short.
const int kSlices = 120;
const int kSize = 512;
// Two bytes per pixel: 512 x 512 x 2 = 524288, the exact size frameOurs demands of a delivered
// frame.
const size_t kFrameBytes = size_t(kSize) * kSize * 2;

// The values index kSyntaxNames, Series::files, Records::images and the transfer syntax array in
// the Series constructor, so a new one goes before kSyntaxes and into each of those tables at the
// same position.
enum Syntax { kRaw, kLossless, kRle, kSyntaxes };
const char *const kSyntaxNames[kSyntaxes] = {"raw", "jpeg_lossless", "rle"};

// DCMTK's seconds per file of each step, by name (0 until run).
std::map<std::string, double> gDcmtk;

// ---- the series ------------------------------------------------------------------

void putCtHeader(DcmDataset *d, int slice) {
  char uid[100];
  d->putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
  // A new instance UID per call, while the study, series and frame of reference UIDs below are
  // fixed, so the 120 slices form one series of distinct images.
  d->putAndInsertString(DCM_SOPInstanceUID,
                        dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
  d->putAndInsertString(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1125.1.1");
  d->putAndInsertString(DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.2.1125.1.2");
  d->putAndInsertString(DCM_FrameOfReferenceUID, "1.2.826.0.1.3680043.2.1125.1.3");
  d->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
  d->putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY\\AXIAL");
  d->putAndInsertString(DCM_StudyDate, "20260101");
  d->putAndInsertString(DCM_SeriesDate, "20260101");
  d->putAndInsertString(DCM_AcquisitionDate, "20260101");
  d->putAndInsertString(DCM_ContentDate, "20260101");
  d->putAndInsertString(DCM_StudyTime, "101010.000000");
  d->putAndInsertString(DCM_ContentTime, "101011.000000");
  d->putAndInsertString(DCM_AccessionNumber, "A0001");
  d->putAndInsertString(DCM_Modality, "CT");
  d->putAndInsertString(DCM_Manufacturer, "Bench Scanners");
  d->putAndInsertString(DCM_InstitutionName, "General Hospital");
  d->putAndInsertString(DCM_ReferringPhysicianName, "Doe^John");
  d->putAndInsertString(DCM_StudyDescription, "CT CHEST ABDOMEN");
  d->putAndInsertString(DCM_SeriesDescription, "AXIAL 1.0 B30f");
  d->putAndInsertString(DCM_ManufacturerModelName, "Model 64");
  d->putAndInsertString(DCM_PatientName, "Roe^Jane^^^");
  d->putAndInsertString(DCM_PatientID, "P0001");
  d->putAndInsertString(DCM_PatientBirthDate, "19600101");
  d->putAndInsertString(DCM_PatientSex, "F");
  d->putAndInsertString(DCM_PatientAge, "066Y");
  d->putAndInsertString(DCM_BodyPartExamined, "CHEST");
  d->putAndInsertString(DCM_SliceThickness, "1.0");
  d->putAndInsertString(DCM_KVP, "120");
  d->putAndInsertString(DCM_DataCollectionDiameter, "500");
  d->putAndInsertString(DCM_ReconstructionDiameter, "380");
  d->putAndInsertString(DCM_GantryDetectorTilt, "0");
  d->putAndInsertString(DCM_TableHeight, "150");
  d->putAndInsertString(DCM_RotationDirection, "CW");
  d->putAndInsertString(DCM_ExposureTime, "500");
  d->putAndInsertString(DCM_XRayTubeCurrent, "220");
  d->putAndInsertString(DCM_Exposure, "110");
  d->putAndInsertString(DCM_ConvolutionKernel, "B30f");
  d->putAndInsertString(DCM_PatientPosition, "HFS");
  d->putAndInsertString(DCM_StudyID, "1");
  d->putAndInsertString(DCM_SeriesNumber, "2");
  d->putAndInsertString(DCM_InstanceNumber, std::to_string(slice + 1).c_str());
  // Slices lie 1 mm apart, matching the slice thickness: slice 0 is at -100.000000 and slice 119
  // at 19.000000. The same string goes into the position and the slice location, so the two cannot
  // disagree.
  const std::string z = std::to_string(-100.0 + slice);
  d->putAndInsertString(DCM_ImagePositionPatient, ("-190.0\\-190.0\\" + z).c_str());
  d->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
  d->putAndInsertString(DCM_SliceLocation, z.c_str());
  // 512 pixels of 0.742 mm span about 380 mm, which agrees with the reconstruction diameter and
  // with an image corner at -190.
  d->putAndInsertString(DCM_PixelSpacing, "0.742\\0.742");
  d->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  d->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  d->putAndInsertUint16(DCM_Rows, kSize);
  d->putAndInsertUint16(DCM_Columns, kSize);
  // These four describe the values ctSlice makes: 16-bit words, 12 bits used with the top one at
  // bit 11, and two's complement. The encoders and readers go by them, so change them together
  // with the pixels.
  d->putAndInsertUint16(DCM_BitsAllocated, 16);
  d->putAndInsertUint16(DCM_BitsStored, 12);
  d->putAndInsertUint16(DCM_HighBit, 11);
  d->putAndInsertUint16(DCM_PixelRepresentation, 1);
  d->putAndInsertString(DCM_WindowCenter, "40\\400");
  d->putAndInsertString(DCM_WindowWidth, "400\\1500");
  d->putAndInsertString(DCM_RescaleIntercept, "-1024");
  d->putAndInsertString(DCM_RescaleSlope, "1");
  d->putAndInsertString(DCM_RescaleType, "HU");
  DcmItem *item = nullptr;
  // Item number -2 makes DCMTK append a new item, creating the sequence if it is absent. The two
  // sequences give the parsers nested items to walk as well as flat elements.
  if (d->findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, -2).good()) {
    item->putAndInsertString(DCM_ReferencedSOPClassUID, UID_CTImageStorage);
    item->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.826.0.1.3680043.2.1125.1.9");
  }
  if (d->findOrCreateSequenceItem(DCM_ProcedureCodeSequence, item, -2).good()) {
    item->putAndInsertString(DCM_CodeValue, "CTCHABD");
    item->putAndInsertString(DCM_CodingSchemeDesignator, "99LOCAL");
    item->putAndInsertString(DCM_CodeMeaning, "CT chest abdomen");
  }
  // Element 0010 reserves block 10 of group 0019 for this creator name, which is what makes
  // 0019,1001 below a valid private element.
  d->putAndInsertString(DcmTagKey(0x0019, 0x0010), "BENCH PRIVATE");
  d->putAndInsertString(DcmTagKey(0x0019, 0x1001), "private text value");
}

// A CT-like slice: air, a body ellipse with noise, a brighter spine.
std::vector<Uint16> ctSlice(int slice) {
  std::vector<Uint16> px(size_t(kSize) * kSize);
  // The seed depends only on the slice number, so each run produces the same pixels while the
  // noise differs from slice to slice. Compressed sizes and decoding work therefore stay
  // comparable between runs.
  uint32_t seed = 7 + slice;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double dx = (x - 256) / 200.0, dy = (y - 256) / 150.0;
      int v = 0;  // air, -1024 HU
      // The top four bits of the seed add noise of 0 to 15, so after the 1024 is taken off below
      // the body holds 40 to 55. The spine, tested next and overwriting the body, takes five bits
      // and holds 700 to 731.
      if (dx * dx + dy * dy < 1) v = 1024 + 40 + int(seed >> 28);
      if (std::abs(x - 256) < 20 && std::abs(y - 330) < 20) v = 1024 + 700 + int(seed >> 27);
      // Stored values run from -1024 to 731, inside the signed 12-bit range of -2048 to 2047.
      // Going through int16_t keeps the sign in the upper bits: -1024 is stored as 0xFC00.
      px[size_t(y) * kSize + x] = Uint16(int16_t(v - 1024));
    }
  return px;
}

// Writes the files once on construction and removes them on destruction. files[k][s] is slice s in
// syntax k, and the same index s names the same slice in all three lists.
struct Series {
  std::string dir;
  std::vector<std::string> files[kSyntaxes];
  Series() {
    // mkdtemp replaces the X's in place, so the name must be a writable array and not a string
    // literal.
    char name[] = "/tmp/qyframesbenchXXXXXX";
    dir = mkdtemp(name) ? name : "";
    DJEncoderRegistration::registerCodecs();
    DcmRLEEncoderRegistration::registerCodecs();
    DJDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
    DJ_RPLossless lossless(1, 0);  // process 14, first-order prediction
    for (int s = 0; s < kSlices; ++s) {
      DcmFileFormat ff;
      DcmDataset *d = ff.getDataset();
      putCtHeader(d, s);
      std::vector<Uint16> px = ctSlice(s);
      // The count is in 16-bit words, 262144 of them, not in bytes.
      d->putAndInsertUint16Array(DCM_PixelData, px.data(), Uint32(px.size()));
      const E_TransferSyntax syntax[kSyntaxes] = {EXS_LittleEndianExplicit, EXS_JPEGProcess14SV1,
                                                  EXS_RLELossless};
      for (int k = 0; k < kSyntaxes; ++k) {
        const std::string path = dir + "/" + kSyntaxNames[k] + std::to_string(s) + ".dcm";
        // Only the JPEG encoder is given parameters. The same dataset is switched from one
        // representation to the next, so the three files of a slice come from the same pixels and
        // header.
        OFCondition c = k == kLossless ? d->chooseRepresentation(syntax[k], &lossless)
                                       : d->chooseRepresentation(syntax[k], nullptr);
        if (c.good()) c = ff.saveFile(path.c_str(), syntax[k]);
        // Stopping here keeps the lists complete; a missing file would make the per-file averages
        // wrong.
        if (c.bad()) {
          fprintf(stderr, "cannot write %s: %s\n", path.c_str(), c.text());
          std::abort();
        }
        files[k].push_back(path);
      }
    }
    // Only the encoders are dropped. DCMTK's decoders must stay registered, because frameDcmtk
    // decodes the JPEG and RLE files later.
    DJEncoderRegistration::cleanup();
    DcmRLEEncoderRegistration::cleanup();
    // Our codecs are registered here because each benchmark calls series() before it reads
    // anything, which puts this ahead of the first decode.
    IFregisterDicomCodecs();
  }
  ~Series() {
    // The files go first, since rmdir removes only an empty directory.
    for (auto &list : files)
      for (const std::string &f : list) unlink(f.c_str());
    rmdir(dir.c_str());
  }
};

// The series is written on the first call and removed at program exit. Benchmarks call this before
// their timing loop, so the writing is not measured.
const Series &series() {
  static Series s;
  return s;
}

// Both arguments are already seconds held as doubles, so the duration only wraps their difference
// and no unit is converted.
double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Per-file seconds of a run, DCMTK's kept and ours compared with it.
void finish(benchmark::State &st, const std::string &step, double total, bool dcmtk) {
  // For example, 0.6 s over 10 iterations is 0.6 / 10 / 120 = 0.0005 s, shown as 500 us_per_file.
  // Had DCMTK taken 0.001 s for the step, vs_dcmtk would be 0.5.
  const double perFile = total / double(st.iterations()) / kSlices;
  st.counters["us_per_file"] = perFile * 1e6;
  // The library may call a benchmark several times while it settles the iteration count; each
  // DCMTK call overwrites the last, so the final one stands. The ratio is left out when no DCMTK
  // figure exists, for instance when a filter skipped that run.
  if (dcmtk)
    gDcmtk[step] = perFile;
  else if (gDcmtk.count(step) && gDcmtk[step] > 0)
    st.counters["vs_dcmtk"] = perFile / gDcmtk[step];
}

// ---- header ----------------------------------------------------------------------

void headerDcmtk(benchmark::State &st) {
  const auto &files = series().files[kRaw];
  double total = 0;
  for (auto _ : st) {
    const auto t0 = Clock::now();
    // Making and destroying the DcmFileFormat falls inside the timed span, as DCODnewData and
    // DCODdeleteData do in headerOurs, so both sides carry the cost of building and freeing a
    // dataset.
    for (const std::string &f : files) {
      DcmFileFormat ff;
      if (ff.loadFile(f.c_str()).bad()) st.SkipWithError("DCMTK cannot read the file");
    }
    const double t = seconds(t0, Clock::now());
    st.SetIterationTime(t);
    total += t;
  }
  finish(st, "header", total, true);
}

void headerOurs(benchmark::State &st) {
  const auto &files = series().files[kRaw];
  double total = 0;
  for (auto _ : st) {
    const auto t0 = Clock::now();
    for (const std::string &f : files) {
      DCdata *d = nullptr;
      DCODnewData(&d);
      DCODsetPath(d, f.c_str());
      if (DCODreadFile(d) != DCOD_OK) st.SkipWithError("the reader cannot read the file");
      DCODdeleteData(&d);
    }
    const double t = seconds(t0, Clock::now());
    st.SetIterationTime(t);
    total += t;
  }
  finish(st, "header", total, false);
}

// The image opened as a series opens it: the file imported into a fresh
// record (the study list's read), then its reader made (IFInitIMAGEINFO),
// the header taken from the import; against DCMTK's load of the same file.
void openOurs(benchmark::State &st) {
  const auto &files = series().files[kRaw];
  double total = 0;
  for (auto _ : st) {
    // Records are collected so that freeing them waits until the time has been taken; the config,
    // the header and the IMAGEINFO are released inside the timed span.
    std::vector<DBobject *> made;
    const auto t0 = Clock::now();
    for (const std::string &f : files) {
      DCODconfig *config = nullptr;
      DCODheader *header = nullptr;
      DBobject *record = nullptr;
      DCODnewConfig(&config, DCOD_CFG_FILE_PATH, f.c_str(), DCOD_CFG_END);
      DCODnewHeader(&header, DCOD_HDR_END);
      if (DCODimportFile(config, header, &record) != 0 || !record || record->objectType != DB_Image)
        st.SkipWithError("the import cannot read the file");
      DCODdeleteConfig(&config);
      DCODdeleteHeader(&header);
      imageOB *image = static_cast<imageOB *>(record);
      BAstream *read = netfopenStream(f.c_str(), "rb");
      IFnoteFileHeader(image, f.c_str(), read);
      if (read) read->close(read);
      IMAGEINFO *info = IFInitIMAGEINFO(image, f.c_str());
      if (!info) st.SkipWithError("the reader cannot open the file");
      IFfreeIMAGEINFO(info);
      made.push_back(record);
    }
    const double t = seconds(t0, Clock::now());
    st.SetIterationTime(t);
    total += t;
    for (DBobject *r : made) OBimageChainFree(static_cast<imageOB *>(r));
  }
  // The step is named "header" because opening has no DCMTK run of its own; its ratio is taken
  // against the figure headerDcmtk left.
  finish(st, "header", total, false);
}

// ---- frames ----------------------------------------------------------------------

void frameDcmtk(benchmark::State &st, int syntax) {
  const auto &files = series().files[syntax];
  std::vector<Uint8> buffer(kFrameBytes);
  double total = 0;
  for (auto _ : st) {
    // Parsing comes before the clock starts and the datasets are freed at the end of the
    // iteration, after it stops. New ones are made each time, so no iteration finds pixel data
    // that an earlier one loaded.
    std::vector<std::unique_ptr<DcmFileFormat>> parsed;
    for (const std::string &f : files) {
      parsed.emplace_back(new DcmFileFormat);
      if (parsed.back()->loadFile(f.c_str()).bad()) st.SkipWithError("DCMTK cannot read the file");
    }
    const auto t0 = Clock::now();
    for (auto &ff : parsed) {
      DcmElement *px = nullptr;
      DcmDataset *d = ff->getDataset();
      Uint32 start = 0;
      OFString model;
      // One cache per file, because it keeps a file open between reads and the next dataset lives
      // in another file. Frame index 0 below is the first frame, which readerOurs asks for as 1.
      DcmFileCache cache;
      if (d->findAndGetElement(DCM_PixelData, px).bad() ||
          px->getUncompressedFrame(d, 0, start, buffer.data(), Uint32(buffer.size()), model, &cache)
              .bad())
        st.SkipWithError("DCMTK cannot deliver the frame");
      benchmark::DoNotOptimize(buffer.data());
    }
    const double t = seconds(t0, Clock::now());
    st.SetIterationTime(t);
    total += t;
  }
  finish(st, std::string("frame/") + kSyntaxNames[syntax], total, true);
}

void frameOurs(benchmark::State &st, int syntax) {
  const auto &files = series().files[syntax];
  double total = 0;
  for (auto _ : st) {
    std::vector<DCdata *> parsed;
    for (const std::string &f : files) {
      DCdata *d = nullptr;
      DCODnewData(&d);
      DCODsetPath(d, f.c_str());
      // The frames read from the stream left attached.
      BAstream *s = BAstreamOpen(f.c_str(), "rb");
      // Each handle is closed here as soon as its next holder has the stream: the buffered stream
      // for s, the dataset for b. Reading goes on through d afterwards, in DCODreadStream and in
      // the timed loop.
      BAstream *b = s ? BAstreamNewBufferedDefault(s) : nullptr;
      if (s) s->close(s);
      if (!b) std::abort();
      DCODsetStream(d, b);
      b->close(b);
      if (DCODreadStream(d) != DCOD_OK) st.SkipWithError("the reader cannot read the file");
      parsed.push_back(d);
    }
    const auto t0 = Clock::now();
    for (DCdata *d : parsed) {
      DCelement *px = DCODfindElement(d, nullptr, DCOD_TAG(0x7FE0, 0x0010), 0);
      uint32_t size = 0;
      // The frame comes back as a heap block that the caller frees, so an allocation and a free
      // per frame are part of our time, whereas DCMTK fills one reused buffer.
      void *frame = px ? DCODfetchFrame(DCODnextValue(px, nullptr), &size) : nullptr;
      if (!frame || size != kFrameBytes) st.SkipWithError("the frame cannot be delivered");
      benchmark::DoNotOptimize(frame);
      free(frame);
    }
    const double t = seconds(t0, Clock::now());
    st.SetIterationTime(t);
    total += t;
    // Released after the time is taken; the datasets had to live until their frames were fetched.
    for (DCdata *d : parsed) DCODdeleteData(&d);
  }
  finish(st, std::string("frame/") + kSyntaxNames[syntax], total, false);
}

// Image records of the series, imported once.
struct Records {
  std::vector<imageOB *> images[kSyntaxes];
  Records() {
    // The constructor calls series(), so the files exist before the import and, being the older
    // static, are removed only after this object is destroyed. Images are added in file order, and
    // readerOurs relies on images[i] belonging to files[i].
    for (int k = 0; k < kSyntaxes; ++k)
      for (const std::string &f : series().files[k]) {
        DCODconfig *config = nullptr;
        DCODheader *header = nullptr;
        DBobject *record = nullptr;
        DCODnewConfig(&config, DCOD_CFG_FILE_PATH, f.c_str(), DCOD_CFG_END);
        DCODnewHeader(&header, DCOD_HDR_END);
        if (DCODimportFile(config, header, &record) != 0 || !record ||
            record->objectType != DB_Image)
          std::abort();
        DCODdeleteConfig(&config);
        DCODdeleteHeader(&header);
        images[k].push_back(static_cast<imageOB *>(record));
      }
  }
};

const Records &records() {
  static Records r;
  return r;
}

void readerOurs(benchmark::State &st, int syntax) {
  const auto &files = series().files[syntax];
  const auto &images = records().images[syntax];
  // Four bytes per pixel, 1048576 in all, twice what the stored 16-bit frame takes.
  std::vector<uint8_t> buffer(size_t(kSize) * kSize * 4);
  double total = 0;
  for (auto _ : st) {
    // New infos for each iteration, made before the clock starts and freed after it stops; reusing
    // them would leave the opening of the file out of later iterations.
    std::vector<IMAGEINFO *> infos;
    for (size_t i = 0; i < files.size(); ++i)
      infos.push_back(IFInitIMAGEINFO(images[i], files[i].c_str()));
    const auto t0 = Clock::now();
    for (IMAGEINFO *info : infos) {
      if (!info || IFreadMultiFrames(info, 1, buffer.data()) != 0)
        st.SkipWithError("the reader cannot read");
      benchmark::DoNotOptimize(buffer.data());
    }
    const double t = seconds(t0, Clock::now());
    st.SetIterationTime(t);
    total += t;
    for (IMAGEINFO *info : infos) IFfreeIMAGEINFO(info);
  }
  finish(st, std::string("frame/") + kSyntaxNames[syntax], total, false);
}

}  // namespace

// Benchmarks run in the order they are registered, so a DCMTK run must stand before the runs
// compared with it. Manual timing makes the library use the value given to SetIterationTime
// instead of its own clock.
BENCHMARK(headerDcmtk)->Name("Header/dcmtk")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(headerOurs)->Name("Header/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(openOurs)->Name("Open/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
// Both runs that follow use the "frame/raw" figure this one stores; the JPEG and RLE groups below
// work the same way with their own names.
BENCHMARK_CAPTURE(frameDcmtk, raw, kRaw)
    ->Name("Frame/raw/dcmtk")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameOurs, raw, kRaw)
    ->Name("Frame/raw/dataset")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readerOurs, raw, kRaw)
    ->Name("Frame/raw/reader")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameDcmtk, lossless, kLossless)
    ->Name("Frame/jpeg_lossless/dcmtk")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameOurs, lossless, kLossless)
    ->Name("Frame/jpeg_lossless/dataset")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readerOurs, lossless, kLossless)
    ->Name("Frame/jpeg_lossless/reader")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameDcmtk, rle, kRle)
    ->Name("Frame/rle/dcmtk")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameOurs, rle, kRle)
    ->Name("Frame/rle/dataset")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readerOurs, rle, kRle)
    ->Name("Frame/rle/reader")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
