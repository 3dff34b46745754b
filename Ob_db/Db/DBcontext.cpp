// Database context, record sources and the database critical section.
#include "Ob_db/Db/DBcontext.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "Ob_db/Db/DBmemory.h"
#include "Ob_db/Db/DBstatus.h"
#include "base/BAnetFile.h"

namespace {

// Owns the heap parts of a thread's context and frees them when the thread ends.
struct ContextHolder {
  DBthreadContext ctx;
  ContextHolder() {
    std::memset(&ctx, 0, sizeof ctx);
    ctx.currentDatabase = -1;
    ctx.fetchTimeout = 3600;
  }
  ~ContextHolder() { std::free(ctx.automountDirectory); }
};

thread_local ContextHolder tlsContext;

// A static recursive mutex cannot fail to be created, so the layer's calls are
// safe even before DBinitSystem.
std::recursive_mutex &dbSection() {
  static std::recursive_mutex section;
  return section;
}

struct Band {
  int16_t high;  // first number handed out is high
  int16_t low;   // last number of the band
};
const Band kBands[7] = {{9, 0},           {-1, -1024},     {-1025, -2048}, {-2049, -3072},
                        {-3073, -4096},   {-4097, -5120},  {-5121, -6144}};

// Last number handed out per pseudo-database kind (index = kind).
int16_t gPseudoCounters[7] = {0, 0, -1024, -2048, -3072, -4096, -5120};

int gDicomDirPatientPK = 2;

std::once_flag gSerialOnce;
uint32_t gVolumeSerial = 0;

// The volume serial stands in for the file system of the program's folder;
// when none can be read, a random value keeps UIDs of different machines apart.
void readVolumeSerial() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  uint32_t serial = 0;
  if (n > 0) {
    exe[n] = 0;
    char *slash = std::strrchr(exe, '/');
    if (slash && slash != exe) *slash = 0;
    struct statvfs st;
    if (statvfs(exe, &st) == 0) {
      uint64_t fsid = st.f_fsid;
      serial = (uint32_t)(fsid ^ (fsid >> 32));
    }
  }
  if (serial == 0) {
    std::random_device rd;
    serial = rd();
    if (serial == 0) serial = 708787;
  }
  gVolumeSerial = serial;
}

}  // namespace

DBthreadContext *DBgetThreadContext(void) { return &tlsContext.ctx; }

int16_t DBsetCurrentDatabase(int16_t database) {
  DBthreadContext *ctx = DBgetThreadContext();
  int16_t previous = (int16_t)ctx->currentDatabase;
  ctx->currentDatabase = database;
  return previous;
}

int16_t DBgetCurrentDatabase(void) { return (int16_t)DBgetThreadContext()->currentDatabase; }

int DBgetSourceKind(int16_t database) {
  for (int kind = 0; kind <= 6; ++kind)
    if (database <= kBands[kind].high && database >= kBands[kind].low) return kind;
  return DB_SOURCE_NONE;
}

const char *DBgetSourceKindName(int kind) {
  static const char *const names[7] = {nullptr, "DICOM", "DICOMDIR", "FILEOPEN", "HPSONOS", "ATL", "SRA"};
  if (kind < 1 || kind > 6) return nullptr;
  return names[kind];
}

int DBnewPseudoDatabase(int kind, int16_t *database) {
  if (kind < 1 || kind > 6 || !database) return DB_ERR_FAILED;
  DBenterCriticalSection();
  int status = DB_ERR_FAILED;
  if (gPseudoCounters[kind] != kBands[kind].low) {
    --gPseudoCounters[kind];
    *database = gPseudoCounters[kind];
    status = DB_OK;
  }
  DBleaveCriticalSection();
  return status;
}

int DBgetDicomDirPatientPK(void) { return gDicomDirPatientPK; }

void DBsetDicomDirPatientPK(int mode) {
  if (mode >= 1 && mode <= 3) gDicomDirPatientPK = mode;
}

uint32_t DBgetVolumeSerialNumber(void) {
  std::call_once(gSerialOnce, readVolumeSerial);
  return gVolumeSerial;
}

int DBinitSystem(void) {
  DBgetVolumeSerialNumber();
  // Locks are static and cannot fail; only the tracking may be unavailable.
  int tracking = MemoryMutex();
  dbSection();
  return tracking == DB_OK ? 1 : 0;
}

void DBenterCriticalSection(void) { dbSection().lock(); }

void DBleaveCriticalSection(void) { dbSection().unlock(); }

int DBgetLastError(void) { return BAgetLastError(); }
