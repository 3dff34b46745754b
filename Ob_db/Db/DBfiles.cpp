// Database files and archive media.
#include "Ob_db/Db/DBfiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBkeys.h"
#include "Ob_db/Db/DBpipe.h"
#include "Ob_db/Db/DBsql.h"
#include "Ob_db/Db/DBstatus.h"

namespace {

// Holds the database critical section for a scope, so early returns release it too. The section is
// a recursive mutex, which lets a function that holds it call another that takes it again, as
// DBopenFileLocked does with DBopenFile.
struct Locked {
  Locked() { DBenterCriticalSection(); }
  ~Locked() { DBleaveCriticalSection(); }
};

// Caps a device list: addDevice silently drops entries beyond it, and the MultDir query is given
// the room that is left.
const int kMaxDevices = 1024;

// Devices of one SQL database. The loaded flag makes DBfetchDeviceOnlyOne query MultDir once per
// database, so later changes to that table are not seen.
struct DeviceLists {
  std::vector<DBdevice> all;
  std::vector<DBdevice> fmd;
  bool loaded = false;
};
// Indexed by SQL database number, 0 to 9, the same range that noDatabase accepts.
DeviceLists gDevices[10];

// Reachability of one machine, shared by the devices and databases that name it. A lastCheck of 0
// makes the first check of a pinged machine due at once; when ping is false, DBcheckMachine
// returns answer as stored.
struct Machine {
  std::string name;
  time_t lastCheck;
  int answer;  // 0 reachable, -10002 not
  bool ping;
};
std::vector<Machine> gMachines;
int gNbFmd = 0;

// True (after the function's message) when no SQL database is current.
bool noDatabase(const char *function) {
  // The current database belongs to the thread and starts at -1, so a new thread fails here until
  // it has called DBsetCurrentDatabase. Negative numbers stand for file sources, which have no
  // device list.
  int16_t db = DBgetCurrentDatabase();
  if (db >= 0 && db <= 9) return false;
  std::fprintf(stderr, "%s: no current database\n", function);
  return true;
}

// Does no range check: callers must have passed noDatabase first, since a negative number would
// index before the array.
DeviceLists &currentLists() { return gDevices[DBgetCurrentDatabase()]; }

bool fileExists(const char *path) {
  NETstat st;
  return netfstat(path, &st) == 0;
}

// Truncates to size - 1 characters and terminates the text, so a 12-character type keeps 9 in the
// 10-byte mediaType. Null text becomes empty, and a null or zero-sized target is left alone.
void copyText(char *out, size_t size, const char *text) {
  if (!out || size == 0) return;
  std::snprintf(out, size, "%s", text ? text : "");
}

// The name must match exactly. The pointer refers into gMachines and is valid only until that
// vector grows or is cleared.
Machine *findMachine(const char *name) {
  for (Machine &m : gMachines)
    if (m.name == name) return &m;
  return nullptr;
}

void addDevice(std::vector<DBdevice> &list, const char *mediaType, const char *mountPath, const char *machine,
               int32_t minimumSpace) {
  if ((int)list.size() >= kMaxDevices) return;
  DBdevice d = {};
  copyText(d.mediaType, sizeof d.mediaType, mediaType);
  copyText(d.mountPath, sizeof d.mountPath, mountPath);
  copyText(d.machine, sizeof d.machine, machine);
  d.minimumSpace = minimumSpace;
  list.push_back(d);
}

// Gives 0 when the statement cannot be built or no value comes back. Both the statement and the
// value are heap texts freed here.
int32_t minimumSpaceOf(const char *mediaType) {
  char *statement = DBsqlFormat(
      "SELECT\tTO_CHAR (MinimumSpace) FROM\tMultDir WHERE\tMediaType = '%s' AND\tLink <> 'NFS'", mediaType);
  char *value = statement ? DBselectValue(statement) : nullptr;
  int32_t space = value ? (int32_t)std::atoi(value) : 0;
  std::free(value);
  std::free(statement);
  return space;
}

// The archive-media text of a record of the tables that keep one.
const char *archiveMediaOf(const DBobject *r) {
  // The object type decides which structure the record is cast to, so it must be right. A null
  // result means the table keeps no such text, while an empty one means none is set;
  // _DBgetArchiveMedia looks for a second medium only in the empty case.
  switch (r->objectType) {
    case DB_Lut: return static_cast<const lutOB *>(r)->archiveMedia;
    case DB_Series: return static_cast<const seriesOB *>(r)->archiveMedia;
    case DB_Sound:
    case DB_Text: return static_cast<const textOB *>(r)->archiveMedia;
    case DB_Datalist: return static_cast<const datalistOB *>(r)->archiveMedia;
    case DB_Curve: return static_cast<const curveOB *>(r)->archiveMedia;
    case DB_Image: return static_cast<const imageOB *>(r)->archiveMedia;
    case DB_ModalityLut: return static_cast<const modalityLutOB *>(r)->archiveMedia;
    case DB_Overlay: return static_cast<const overlayOB *>(r)->archiveMedia;
    case DB_OtherObject: return static_cast<const otherObjectOB *>(r)->archiveMedia;
    case DB_VoiLut: return static_cast<const voiLutOB *>(r)->archiveMedia;
    case DB_PresentationState: return static_cast<const presentationStateOB *>(r)->archiveMedia;
    case DB_KeyImageNote: return static_cast<const keyImageNoteOB *>(r)->archiveMedia;
    default: return nullptr;
  }
}

NETFILE *openIn(const char *folder, const char *fileName, const char *mode) {
  char path[DB_PATH_SIZE];
  if (netmakePath(folder, fileName, path, sizeof path) != 0) return nullptr;
  return netfopen(path, mode);
}

// Tries the cache and then one FMD device, without the full search. Null does not mean the file is
// lost: DBopenFile goes on to DBsearchFile.
NETFILE *openShortWay(const char *fileName, const char *archiveMedia, const char *mode) {
  const char *cache = DBgetCacheDirectory();
  if (cache && cache[0]) {
    char path[DB_PATH_SIZE];
    // Testing for the file before opening lets one that is absent from the cache fall through to
    // the archive device.
    if (netmakePath(cache, fileName, path, sizeof path) == 0 && fileExists(path)) return netfopen(path, mode);
  }
  if (archiveMedia && std::strstr(archiveMedia, "FMD")) {
    for (const DBdevice &d : currentLists().all) {
      if (!std::strstr(d.mediaType, archiveMedia)) continue;
      // The first matching device decides. If its machine does not answer, the short way ends here
      // instead of trying further devices.
      if (DBcheckMachine(&d) != DB_OK) return nullptr;
      return openIn(d.mountPath, fileName, mode);
    }
  }
  return nullptr;
}

}  // namespace

// Builds the device list in two passes: rows become devices, then the devices' machines are
// entered in gMachines. It must have run before code that reads currentLists, because the lists
// start empty.
int DBfetchDeviceOnlyOne(void) {
  if (noDatabase("DBfetchDeviceOnlyOne")) return DB_ERR_FAILED;
  Locked l;
  DeviceLists &lists = currentLists();
  if (lists.loaded) return DB_OK;
  lists.loaded = true;

  // Fixed-media devices.
  int32_t count = 0;
  // The percent sign is doubled because this text goes through DBsqlFormat; the select texts below
  // do not and write it once.
  char *clause = DBsqlFormat("FROM\tMultDir WHERE\t(%s) AND\tMediaType LIKE 'FMD%%' AND\tLink <> 'Win95'", "0=1");
  int status = clause ? DBcount(clause, &count) : DB_ERR_FAILED;
  std::free(clause);
  std::string select = status == DB_OK && count > 0
                           ? "SELECT MediaType, MountPoint FROM MultDir WHERE (0=1) AND MediaType LIKE 'FMD%' "
                             "AND Link <> 'Win95' ORDER BY MediaType"
                           : "SELECT\tMediaType,  Machine||'&'||MountPoint FROM\tMultDir WHERE\tLink = 'Win95'";
  if (DBsqlRun("DBlocMultDir", 1, select.c_str(), nullptr, 0) < 0) DBsqlError("DBlocMultDir", 0);

  // Other archive devices.
  int32_t n = kMaxDevices - (int32_t)lists.all.size();
  DBobject *first = nullptr;
  DBselectObjects(DB_MultDir, &n, &first,
                  "WHERE Link <> 'NFS' AND Link <> 'Win95' AND MediaType NOT IN (SELECT MediaType FROM MultDir "
                  "WHERE (0=1) AND MediaType LIKE 'FMD%') AND MediaType NOT LIKE 'JUKE%' AND MediaType NOT LIKE "
                  "'ARCH%' MINUS SELECT * FROM MultDir WHERE (Link = 'Private' OR Link = 'WinPrivate') AND 1=1 "
                  "ORDER BY 1");
  // The first local row whose type contains PRE is listed as CACHE, the name DBgetCacheDirectory
  // looks for. With local rows PRE1 and PRE2 in that order, the list holds CACHE and PRE2.
  bool cacheNamed = false;
  for (DBobject *r = first; r; r = r->next) {
    multDirOB *row = static_cast<multDirOB *>(r);
    if (std::strcmp(row->link, "WinPrivate") == 0 || std::strcmp(row->link, "WinNT") == 0) {
      const char *type = row->mediaType;
      if (!cacheNamed && std::strstr(type, "PRE")) {
        type = "CACHE";
        cacheNamed = true;
      }
      DBmakeDirectory(row->mountPoint);
      // The minimum space is looked up under the row's own type, since a renamed CACHE entry is
      // stored in the table under its PRE name.
      addDevice(lists.all, type, row->mountPoint, "", minimumSpaceOf(row->mediaType));
    } else {
      char path[DB_PATH_SIZE];
      // Joins machine and folder with an ampersand: machine srv and mount point /data give
      // srv&/data. The machine pass below and DBmakeDirectory recognise remote paths by that sign.
      std::snprintf(path, sizeof path, "%s&%s", row->machine, row->mountPoint);
      addDevice(lists.all, row->mediaType, path, row->machine, minimumSpaceOf(row->mediaType));
    }
  }
  // addDevice has copied the texts, so the rows can go.
  DBfreeObjectList(first);

  // Machines of the devices.
  for (DBdevice &d : lists.all) {
    // A machine is entered once, however many devices name it, and starts without pinging.
    if (d.machine[0] && !findMachine(d.machine)) gMachines.push_back({d.machine, 0, DB_ERR_FAILED, false});
    // FMD and THUMB devices with a remote path turn pinging on for their machine. The name is cut
    // from the path, so srv&/data gives srv.
    if ((std::strstr(d.mediaType, "FMD") || std::strstr(d.mediaType, "THUMB")) && std::strchr(d.mountPath, '&')) {
      std::string machine(d.mountPath, (size_t)(std::strchr(d.mountPath, '&') - d.mountPath));
      // The name is stored first and then looked up from the device field, so a name shortened to
      // fit still matches when DBcheckMachine searches for it.
      copyText(d.machine, sizeof d.machine, machine.c_str());
      if (Machine *m = findMachine(d.machine))
        m->ping = true;
      else
        gMachines.push_back({d.machine, 0, DB_ERR_FAILED, true});
    }
  }
  if (const char *v = std::getenv("MM_NB_FMD")) std::sscanf(v, "%d", &gNbFmd);
  return DB_OK;
}

// Returns the thread's own buffer, which the next call on the same thread overwrites. Failure
// gives an empty string rather than null, so callers test the first character.
const char *DBgetCacheDirectory(void) {
  DBthreadContext *ctx = DBgetThreadContext();
  ctx->cacheDirectory[0] = 0;
  if (noDatabase("DBgetCacheDirectory")) return ctx->cacheDirectory;
  if (DBfetchDeviceOnlyOne() != DB_OK) return ctx->cacheDirectory;
  // The loop does not stop at a hit: with several CACHE devices, the last in the list is returned.
  for (const DBdevice &d : currentLists().all)
    if (std::strcmp(d.mediaType, "CACHE") == 0) copyText(ctx->cacheDirectory, sizeof ctx->cacheDirectory, d.mountPath);
  return ctx->cacheDirectory;
}

// The first successful look-up is kept for the thread's lifetime, even if the current database
// changes afterwards.
const char *DBgetAutomountDirectory(void) {
  DBthreadContext *ctx = DBgetThreadContext();
  if (noDatabase("DBgetAutomountDirectory")) return "";
  if (ctx->automountDirectory) return ctx->automountDirectory;
  // The environment variable wins over an AUTOMNT device, and /net is the last resort. A variable
  // that is set but empty still counts as set.
  const char *dir = std::getenv("MM_AUTOMOUNT_DIRECTORY");
  if (!dir && DBfetchDeviceOnlyOne() == DB_OK) {
    for (const DBdevice &d : currentLists().all)
      if (std::strcmp(d.mediaType, "AUTOMNT") == 0) {
        dir = d.mountPath;
        break;
      }
  }
  // Copied because the text may belong to the environment or the device list; the thread's context
  // frees the copy when the thread ends.
  ctx->automountDirectory = strdup(dir ? dir : "/net");
  return ctx->automountDirectory ? ctx->automountDirectory : "";
}

// A device without a machine is local and passes; a machine missing from gMachines fails.
int DBcheckMachine(const DBdevice *device) {
  if (!device || !device->machine[0]) return DB_OK;
  Locked l;
  Machine *m = findMachine(device->machine);
  if (!m) return DB_ERR_FAILED;
  if (!m->ping) return m->answer;
  time_t now = std::time(nullptr);
  // Good and bad answers alike hold for 600 seconds: after a ping at second 1000, calls up to 1599
  // reuse the answer and one at 1600 pings again. The critical section is held during the ping, so
  // other threads that need it wait.
  if (now - m->lastCheck >= 600) {
    std::string path = m->name + "&";
    m->answer = netping(path.c_str()) > 0 ? DB_OK : DB_ERR_FAILED;
    m->lastCheck = now;
  }
  return m->answer;
}

int DBsearchFileFromCache(const char *fileName, char *path, size_t size) {
  if (noDatabase("DBsearchFileFromCache")) return DB_ERR_FAILED;
  const char *cache = DBgetCacheDirectory();
  if (!fileName || !cache[0]) return DB_ERR_FAILED;
  char candidate[DB_PATH_SIZE];
  // The candidate is built in a local buffer, so the caller's path changes only on a hit.
  if (netmakePath(cache, fileName, candidate, sizeof candidate) != 0 || !fileExists(candidate)) return DB_ERR_FAILED;
  copyText(path, size, candidate);
  return DB_OK;
}

// Matches by substring, so the word FMD covers FMD1 and FMD2, and the first device in list order
// that holds the file wins. An empty list simply fails.
int _DBsearchFileFromMediaType(const DBdevice *devices, const char *fileName, int count, const char *mediaWord,
                               char *path, size_t size) {
  if (noDatabase("_DBsearchFileFromMediaType")) return DB_ERR_FAILED;
  if (!devices || !fileName || !mediaWord) return DB_ERR_FAILED;
  for (int i = 0; i < count; ++i) {
    const DBdevice &d = devices[i];
    if (!std::strstr(d.mediaType, mediaWord)) continue;
    // Asked before the file test so that no file look-up goes to a machine known not to answer.
    if (DBcheckMachine(&d) != DB_OK) continue;
    char candidate[DB_PATH_SIZE];
    if (netmakePath(d.mountPath, fileName, candidate, sizeof candidate) == 0 && fileExists(candidate)) {
      copyText(path, size, candidate);
      return DB_OK;
    }
  }
  return DB_ERR_FAILED;
}

// Unlike the search by media word, this needs the device type to equal the archive text exactly.
// It reads the list without loading it, so DBfetchDeviceOnlyOne must have run.
int DBsearchFileFromArchiveMedia(const char *fileName, const char *archiveMedia, char *path, size_t size) {
  if (noDatabase("DBsearchFileFromArchiveMedia")) return DB_ERR_FAILED;
  if (!fileName || !archiveMedia) return DB_ERR_FAILED;
  if (!std::strstr(archiveMedia, "FMD") && !std::strstr(archiveMedia, "THUMB")) return DB_ERR_FAILED;
  for (const DBdevice &d : currentLists().all) {
    if (std::strcmp(d.mediaType, archiveMedia) != 0 || DBcheckMachine(&d) != DB_OK) continue;
    char candidate[DB_PATH_SIZE];
    if (netmakePath(d.mountPath, fileName, candidate, sizeof candidate) == 0 && fileExists(candidate)) {
      copyText(path, size, candidate);
      return DB_OK;
    }
  }
  return DB_ERR_FAILED;
}

// The caller frees the text. Key image notes give null here, although _DBgetArchiveMedia does read
// theirs.
char *DBgetObjectArchiveMedia(const DBobject *record) {
  if (!record || record->objectType == DB_KeyImageNote) return nullptr;
  const char *media = archiveMediaOf(record);
  return media ? strndup(media, 33) : nullptr;
}

// Uses the record that DBopenFile is opening on this thread, if there is one, and then ignores the
// file name; otherwise it parses the name as a record key and loads that record. The result lies
// in the thread's context until the next call.
const char *_DBgetArchiveMedia(const char *fileName) {
  DBthreadContext *ctx = DBgetThreadContext();
  if (noDatabase("_DBgetArchiveMedia")) return nullptr;
  DBobject *record = ctx->openingRecord;
  DBobject *parsed = nullptr;
  if (!record) {
    parsed = DBparseObjectID(fileName);
    if (!parsed) {
      std::fprintf(stderr, "_DBgetArchiveMedia: cannot retrieve %s in the database\n", fileName ? fileName : "");
      return nullptr;
    }
    DBloadObject(parsed);
    record = parsed;
  }
  const char *media = archiveMediaOf(record);
  char second[34] = {0};
  if (media && !media[0]) {
    DBgetSecondArchiveMediaLocked(record, second);
    media = second;
  }
  // The text may point into the parsed record or the local buffer, so it is copied before the
  // record is released.
  copyText(ctx->archiveMedia, sizeof ctx->archiveMedia, media);
  if (parsed) DBfreeObject(parsed);
  return ctx->archiveMedia[0] ? ctx->archiveMedia : nullptr;
}

// Looks in the cache first, then on devices in an order chosen by the record's archive media.
int DBsearchFile(const char *fileName, char *path, size_t size) {
  if (noDatabase("DBsearchFile")) return DB_ERR_FAILED;
  if (DBfetchDeviceOnlyOne() != DB_OK) return DB_ERR_FAILED;
  if (DBsearchFileFromCache(fileName, path, size) == DB_OK) return DB_OK;
  const char *media = _DBgetArchiveMedia(fileName);
  if (!media) media = "";
  const DeviceLists &lists = currentLists();
  // The pointer into the list stays valid because a loaded list is not filled again.
  const DBdevice *all = lists.all.data();
  int n = (int)lists.all.size();
  const char *order[4] = {nullptr, nullptr, nullptr, nullptr};
  bool archiveFirst = false;
  // The first word found in the media text decides. LOST fails at once, though a cached copy has
  // already been returned above. For FMD2, the device named exactly FMD2 is tried first, then
  // types containing PRE, MIG and FMD; for MIG1 the order is MIG, PRE, FMD.
  if (std::strstr(media, "LOST")) return DB_ERR_FAILED;
  if (std::strstr(media, "ARCH")) {
    order[0] = "PRE"; order[1] = "FMD";
  } else if (std::strstr(media, "FMD")) {
    archiveFirst = true;
    order[0] = "PRE"; order[1] = "MIG"; order[2] = "FMD";
  } else if (std::strstr(media, "MIG")) {
    order[0] = "MIG"; order[1] = "PRE"; order[2] = "FMD";
  } else if (std::strstr(media, "PRE")) {
    order[0] = "PRE"; order[1] = "FMD"; order[2] = "MIG";
  } else {
    order[0] = "PRE"; order[1] = "MIG"; order[2] = "FMD";
  }
  std::string mediaCopy = media;
  if (archiveFirst && DBsearchFileFromArchiveMedia(fileName, mediaCopy.c_str(), path, size) == DB_OK) return DB_OK;
  for (const char *word : order) {
    // A null entry ends the order; the ARCH case fills just two.
    if (!word) break;
    Locked l;
    if (_DBsearchFileFromMediaType(all, fileName, n, word, path, size) == DB_OK) return DB_OK;
  }
  return DB_ERR_FAILED;
}

// Finds the record whose file holds the data. A non-null result carries a reference that the
// caller must release with DBfreeObject, whether it is another record or the given one.
DBobject *DBassociatedObjectFile(DBobject *record) {
  if (!record) return nullptr;
  const char *key = nullptr;
  if (record->objectType == DB_Lut) {
    lutOB *lut = static_cast<lutOB *>(record);
    char *own = DBgetObjectFilename(record);
    // A lut that names its own key as associated file needs no second load and uses itself.
    if (lut->associatedFile[0] && (!own || std::strcmp(own, lut->associatedFile) != 0)) key = lut->associatedFile;
    std::free(own);
  } else if (record->objectType == DB_Image) {
    imageOB *image = static_cast<imageOB *>(record);
    // Only names beginning with SE are followed; with other texts the image keeps its own file.
    if (std::strncmp(image->associatedFile, "SE", 2) == 0) key = image->associatedFile;
  }
  if (key) {
    DBobject *associated = DBparseObjectID(key);
    if (associated) {
      if (DBloadObject(associated) == DB_OK) return associated;
      DBfreeObject(associated);
    }
  }
  // Reached when there is no associated file or it could not be loaded. The extra reference
  // balances the caller's release.
  DBaddReference(record);
  return record;
}

// Tries the short way, then the full search, then a fetch followed by a second search. The caller
// closes the handle with DBcloseFile.
IMFILE *DBopenFile(DBobject *record, const char *mode) {
  if (noDatabase("DBopenFile")) return nullptr;
  if (DBfetchDeviceOnlyOne() != DB_OK) return nullptr;
  DBobject *associated = DBassociatedObjectFile(record);
  if (!associated) return nullptr;
  char *fileName = DBgetObjectFilename(associated);
  IMFILE *handle = nullptr;
  if (fileName) {
    DBthreadContext *ctx = DBgetThreadContext();
    // Lets _DBgetArchiveMedia use this record during the search instead of loading it again. It
    // must be cleared before the record is released below, or the context would keep a dangling
    // pointer.
    ctx->openingRecord = associated;
    char *media = DBgetObjectArchiveMedia(associated);
    NETFILE *file = openShortWay(fileName, media, mode);
    std::free(media);
    if (!file) {
      char path[DB_PATH_SIZE];
      int found;
      {
        Locked l;
        found = DBsearchFile(fileName, path, sizeof path);
      }
      // The fetch takes place outside the scoped locks, so it does not hold up other threads
      // unless the caller already has the section, as with DBopenFileLocked.
      if (found != DB_OK && DBisSecondArchive(associated) && DBfetchFile(associated) == DB_OK) {
        Locked l;
        found = DBsearchFile(fileName, path, sizeof path);
      }
      if (found == DB_OK) file = netfopen(path, mode);
    }
    ctx->openingRecord = nullptr;
    if (file) {
      handle = (IMFILE *)std::calloc(1, sizeof(IMFILE));
      if (handle)
        handle->file = file;
      else
        netfclose(file);
    }
    std::free(fileName);
  }
  DBfreeObject(associated);
  return handle;
}

// Keeps the critical section for the whole open, including a fetch.
IMFILE *DBopenFileLocked(DBobject *record, const char *mode) {
  Locked l;
  return DBopenFile(record, mode);
}

int DBcloseFile(IMFILE *handle) {
  if (!handle) return DB_OK;
  if (handle->file) {
    int16_t db = DBgetCurrentDatabase();
    if (db >= 0 && db <= 9 && handle->attributes) {
      // Flushed first so that the size read next includes data still in the buffer. If the size
      // cannot be read, the attributes keep their former value.
      netfflush(handle->file);
      NETstat st;
      if (netffstat(handle->file, &st) == 0) handle->attributes->fileSize = (int32_t)st.size;
      DBstoreFileAttributes(handle->attributes);
      DBfreeFileAttributes(handle->attributes);
      handle->attributes = nullptr;
    }
    netfclose(handle->file);
  }
  std::free(handle);
  return DB_OK;
}

// Judges availability without opening or fetching the file. What the searches find comes before
// the media text, and the text settles the rest.
int DBgetFileState(DBobject *record) {
  DBobject *associated = DBassociatedObjectFile(record);
  if (!associated) return DB_FILE_LOST;
  char *fileName = DBgetObjectFilename(associated);
  char *mediaText = DBgetObjectArchiveMedia(associated);
  const char *media = mediaText ? mediaText : "";
  const char *name = fileName ? fileName : "";
  char path[DB_PATH_SIZE];
  const DeviceLists *lists = nullptr;
  int16_t db = DBgetCurrentDatabase();
  if (db >= 0 && db <= 9) lists = &gDevices[db];
  const DBdevice *all = lists ? lists->all.data() : nullptr;
  int n = lists ? (int)lists->all.size() : 0;
  const DBdevice *fmd = lists ? lists->fmd.data() : nullptr;
  int nFmd = lists ? (int)lists->fmd.size() : 0;
  // The path is scratch space; only whether the file was found matters.
  auto on = [&](const DBdevice *d, int count, const char *word) {
    return _DBsearchFileFromMediaType(d, name, count, word, path, sizeof path) == DB_OK;
  };
  int state;
  // A copy in the cache or on a PRE device counts as found even when the media text says LOST or
  // ARCH.
  if (DBsearchFileFromCache(name, path, sizeof path) == DB_OK || on(all, n, "PRE")) {
    state = DB_FILE_FOUND;
  } else if (std::strstr(media, "LOST")) {
    state = DB_FILE_LOST;
  } else if (std::strstr(media, "ARCH")) {
    // Reported from the text alone; the archive itself is not asked.
    state = DB_FILE_ARCHIVED;
  } else if (std::strstr(media, "FMD") &&
             (DBsearchFileFromArchiveMedia(name, media, path, sizeof path) == DB_OK || on(all, n, "MIG") ||
              on(all, n, "FMD"))) {
    state = DB_FILE_FOUND;
  } else if (std::strstr(media, "ROD")) {
    state = on(fmd, nFmd, "FMD") || on(all, n, "MIG") ? DB_FILE_FOUND : DB_FILE_LOST;
  } else {
    state = on(all, n, "MIG") || on(all, n, "FMD") ? DB_FILE_FOUND : DB_FILE_LOST;
  }
  std::free(mediaText);
  std::free(fileName);
  DBfreeObject(associated);
  return state;
}

// Remote paths, recognised by the ampersand, are left alone and count as success.
int DBmakeDirectory(const char *path) {
  if (!path || !path[0] || std::strchr(path, '&')) return DB_OK;
  struct stat st;
  if (stat(path, &st) == 0) return DB_OK;
  std::string p = path;
  size_t cut = p.find_last_of("/\\");
  if (cut == std::string::npos) return DB_OK;
  // Parents are made first: for /a/b/c with only /a present, the calls reach /a, then make /a/b
  // and finally /a/b/c. A folder that appears in the meantime is accepted.
  if (cut > 0) DBmakeDirectory(p.substr(0, cut).c_str());
  // The user's own permission mask applies to folders made here.
  if (mkdir(path, 0777) != 0 && errno != EEXIST) return DB_ERR_FAILED;
  return DB_OK;
}

int DBstoreFileAttributes(fileAttributesOB *record) {
  if (!record) return DB_ERR_FAILED;
  Locked l;
  // The statement runs against the database the record came from; the caller's current database is
  // restored before the status is examined.
  int16_t saved = DBsetCurrentDatabase(record->sourceId);
  int32_t status = DBsqlRun("DBstoreFileAttributes", 1, nullptr, nullptr, 0);
  DBsetCurrentDatabase(saved);
  return status < 0 ? DBsqlError("DBstoreFileAttributes", 0) : DB_OK;
}

// Invalidates pointers obtained from findMachine. Clearing alone keeps the vector's capacity,
// hence the request to shrink.
void DBfreeMachineList(void) {
  Locked l;
  gMachines.clear();
  gMachines.shrink_to_fit();
}

int DBfreeDirectoryCache(void) {
  DBfreeMachineList();
  return DB_OK;
}
