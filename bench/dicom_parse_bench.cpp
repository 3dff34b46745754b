// Parsing throughput on a set of real files (the public test files of
// python3-pydicom): headers only, and with every frame fetched, for our
// reader and for DCMTK's parser on the same files.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/BAstream.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dicom/DCOD.h"

namespace {

// Times two DICOM parsers over one list of files. run takes the parser as a function pointer,
// which is why ourParse and dcmtkParse share a signature, and each timed iteration parses the
// whole set once. The set is built on first use, ahead of the timed loop. The byte counts the
// parsers return are summed only to keep the work from being optimised away.
const char* kDir = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";
const char* kFiles[] = {"CT_small.dcm",     "MR_small.dcm",      "MR_small_bigendian.dcm", "MR_small_implicit.dcm",
                        "JPEG-lossy.dcm",   "MR_small_RLE.dcm",  "SC_rgb_rle_2frame.dcm",  "rtplan.dcm",
                        "rtstruct.dcm",     "test-SR.dcm",       "rtdose.dcm",             "emri_small.dcm",
                        "liver_1frame.dcm", "waveform_ecg.dcm",  "JPEG2000.dcm",           "SC_rgb_small_odd.dcm"};

struct FileSet {
  std::vector<std::string> paths;
  int64_t bytes = 0;
  FileSet() {
    for (const char* f : kFiles) {
      std::string p = std::string(kDir) + f;
      struct stat st;
      // A file that is not installed is left out of both paths and bytes, so the two stay in step;
      // results compare only between runs with the same files.
      if (stat(p.c_str(), &st) == 0) {
        paths.push_back(p);
        bytes += st.st_size;
      }
    }
  }
};

const FileSet& files() {
  static FileSet set;
  return set;
}

int64_t ourParse(const std::string& path, bool frames) {
  BAstream* f = BAstreamOpen(path.c_str(), "rb");
  if (!f) return 0;
  BAstream* s = BAstreamNewBufferedDefault(f);
  // Each stream is closed as soon as the next layer has been given it, which leaves only d to
  // release at the end.
  f->close(f);
  DCdata* d = nullptr;
  DCODnewData(&d);
  DCODsetStream(d, s);
  s->close(s);
  int64_t fetched = 0;
  if (DCODreadStream(d) == 1 && frames) {
    if (DCODisEncapsulated(d)) DCODpreparePixelData(d, 1, 0);  // fragments as stored
    // DCM_PixelData here is DCMTK's key (dcdeftag.h), not dicom/DCODtags.h.
    DCelement* px = DCODfindElement(d, nullptr, DCOD_TAG(DCM_PixelData.getGroup(), DCM_PixelData.getElement()), 0);
    for (DCvalue* v = DCODnextValue(px, nullptr); v; v = DCODnextValue(px, v)) {
      uint32_t n = 0;
      // The buffer belongs to this loop, which frees it; a null one adds nothing to the sum, and
      // free accepts it.
      void* buf = DCODfetchFrame(v, &n);
      if (buf) fetched += n;
      free(buf);
    }
  }
  DCODdeleteData(&d);
  return fetched;
}

int64_t dcmtkParse(const std::string& path, bool frames) {
  DcmFileFormat ff;
  if (ff.loadFile(path.c_str()).bad()) return 0;
  if (frames) {
    // loadFile can leave long values in the file until they are asked for; this brings them into
    // memory, so that reading the pixel data is part of the measured time.
    ff.loadAllDataIntoMemory();
    DcmElement* px = nullptr;
    if (ff.getDataset()->findAndGetElement(DCM_PixelData, px).good() && px) return px->getLength();
  }
  return 0;
}

void run(benchmark::State& state, int64_t (*parse)(const std::string&, bool), bool frames) {
  const FileSet& set = files();
  if (set.paths.empty()) {
    state.SkipWithError("public test files (python3-pydicom) are not installed");
    return;
  }
  for (auto _ : state) {
    int64_t total = 0;
    for (const std::string& p : set.paths) total += parse(p, frames);
    benchmark::DoNotOptimize(total);
  }
  // Full file sizes count in the header runs too, so the rate there is file bytes covered, not
  // bytes read: 10 iterations over 2,000,000 bytes report 20,000,000.
  state.SetBytesProcessed(state.iterations() * set.bytes);
  state.counters["files"] = double(set.paths.size());
}

void BM_OurHeaders(benchmark::State& s) { run(s, ourParse, false); }
void BM_DcmtkHeaders(benchmark::State& s) { run(s, dcmtkParse, false); }
void BM_OurWithFrames(benchmark::State& s) { run(s, ourParse, true); }
void BM_DcmtkWithFrames(benchmark::State& s) { run(s, dcmtkParse, true); }

BENCHMARK(BM_OurHeaders)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DcmtkHeaders)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OurWithFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DcmtkWithFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
