// The DICOM connection over the large DICOMDIR of bench/dicomdir_media.h
// (20,000 images, 1,001 studies, one series of 5,000 images): reading the
// DICOMDIR, the patient and study searches, and the images of the big
// series, each with the OB records it makes freed again.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLconnectionDCD.h"
#include "Sl/SLrecords.h"
#include "bench/dicomdir_media.h"
#include "objects/OBhub.h"

namespace {

// Times a DICOMDIR connection's reread, its searches and one image listing. Each benchmark first
// calls ready, which has the medium built on disk once for the process, then opens its own
// Connection under an id from sourceId, so neither step is timed. The search and listing loops
// free the records they receive, so lists do not pile up between iterations. An empty folder name
// means the medium could not be made; otherwise its directory is removed at exit.
struct Medium {
  std::string folder;
  Medium() {
    char name[] = "/tmp/qy_bench_dicomdirXXXXXX";
    if (mkdtemp(name) && benchmedia::makeLargeDicomdir(name)) folder = name;
  }
  ~Medium() {
    if (!folder.empty()) system(("rm -rf '" + folder + "'").c_str());
  }
};

const Medium &medium() {
  static Medium m;
  return m;
}

// A connection over the medium, read before the timing.
struct Connection {
  SLconnectionDCD conn;
  // The path pointer comes from the static medium, which outlives the connection.
  explicit Connection(int16_t id)
      : conn(SL_CONNECTION_DICOMDIR, id, SL_CONFIG_DICOMDIR_PATH, medium().folder.c_str()) {
    conn.GetDicomDir(nullptr, true);
  }
};

int16_t sourceId() {
  int16_t id = 0;
  DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &id);
  return id;
}

// Has to come before a Connection is made, which would otherwise be given an empty path.
bool ready(benchmark::State &state) {
  if (!medium().folder.empty()) return true;
  state.SkipWithError("the large DICOMDIR could not be made");
  return false;
}

void BM_ReadDicomdir(benchmark::State &state) {
  if (!ready(state)) return;
  Connection c(sourceId());
  for (auto _ : state) benchmark::DoNotOptimize(c.conn.Reopen(nullptr));
}
BENCHMARK(BM_ReadDicomdir)->Unit(benchmark::kMillisecond);

void BM_SearchPatients(benchmark::State &state) {
  if (!ready(state)) return;
  Connection c(sourceId());
  int32_t n = 0;
  for (auto _ : state) {
    DBobject *list = nullptr;
    c.conn.SearchPatients(nullptr, &list, &n, nullptr);
    SLfreeRecordList(&list);
  }
  state.counters["patients"] = n;
}
BENCHMARK(BM_SearchPatients)->Unit(benchmark::kMillisecond);

void BM_SearchStudies(benchmark::State &state) {
  if (!ready(state)) return;
  Connection c(sourceId());
  int32_t n = 0;
  for (auto _ : state) {
    DBobject *list = nullptr;
    c.conn.SearchStudies(nullptr, &list, &n, nullptr);
    for (DBobject *s = list; s; s = s->next) {
      // The patient of each study is freed here by itself; the link is cleared first so that
      // freeing the list cannot reach it again. The study stays until then, so s->next remains
      // readable.
      patientOB *p = static_cast<studyOB *>(s)->patient;
      static_cast<studyOB *>(s)->patient = nullptr;
      OBobjectFree(p);
    }
    SLfreeRecordList(&list);
  }
  state.counters["studies"] = n;
}
BENCHMARK(BM_SearchStudies)->Unit(benchmark::kMillisecond);

void BM_BigSeriesImages(benchmark::State &state) {
  if (!ready(state)) return;
  Connection c(sourceId());
  patientOB *head = nullptr;
  // A result of 0 means found; head then leads to the series through its first study.
  if (c.conn.FindSeriesByUid(benchmedia::kBigSeriesUid, &head, nullptr) != 0) {
    state.SkipWithError("the big series is not listed");
    return;
  }
  seriesOB *series = head->studies->series;
  int32_t n = 0;
  for (auto _ : state) {
    DBobject *list = nullptr;
    c.conn.GetImages(series, &list, &n, nullptr);
    SLfreeRecordList(&list);
  }
  state.counters["images"] = n;
  // series points into this chain, so the chain can go only after the last GetImages.
  SLfreeLookupChain(head);
}
BENCHMARK(BM_BigSeriesImages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
