#include "dicom/DCDdicomdir.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <nettle/sha1.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/BAcodePages.h"
#include "base/BAstream.h"
#include "dicom/DCDbeneath.h"
#include "dicom/DCDitemReader.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"

const DCDkeyDef *DCDrootKeyTable();

namespace {

const char kDefaultConstant[] = "QyDcmDir";
char g_constant[9] = "QyDcmDir";

const char kMediaClass[] = "1.2.840.10008.1.3.10";
const char kExplicitLittle[] = "1.2.840.10008.1.2.1";
const char kVersionName[] = "DoDORevudad1.1";

// Deepest tree a medium may describe: the five levels with room for the
// records the model does not know. Deeper chains are not followed, which
// also bounds every recursion over the tree.
const int kMaxDepth = 16;

// A DICOMDIR larger than this (about 250,000 records) is read without
// keeping each record's item for a later save: the parsed elements cost
// several times the file, and such a file set is opened read only.
const int64_t kMaxEditableSize = int64_t(64) << 20;
// Records read between two calls of the caller's progress check.
const size_t kRecordsPerProgress = 4096;
// The read goes through a buffer of this size: a large file is read in
// fewer, larger calls.
const uint32_t kReadBuffer = 256 * 1024;

// "IM000001.;1" and "im000001." both name IM000001.
std::string normalisedName(const char *name) {
  std::string n = name;
  size_t semi = n.rfind(';');
  if (semi != std::string::npos) {
    bool digits = semi + 1 < n.size();
    for (size_t i = semi + 1; i < n.size(); ++i)
      if (n[i] < '0' || n[i] > '9') digits = false;
    if (digits) n.resize(semi);
  }
  while (!n.empty() && n.back() == '.') n.pop_back();
  return n;
}

std::string joined(const std::string &folder, const std::string &name) {
  return folder.empty() ? name : (folder == "/" ? "/" + name : folder + "/" + name);
}

// Whether the entry rel (a path below the medium's folder open as dirFd,
// "" for the folder) is there, as a link too.
bool entryExists(int dirFd, const std::string &rel) {
  struct stat st;
  return fstatat(dirFd, rel.empty() ? "." : rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The key of a name among a folder's entries: normalised, upper-cased.
std::string entryKey(const char *name) {
  std::string key = normalisedName(name);
  for (char &c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return key;
}

// The entries of the folders below the medium's folder (by their path below
// it) that file IDs did not name exactly: each key's entry names. A folder
// is listed the first time a component of it is not exact.
using FolderEntries =
    std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>>;

// The entries of folder rel that name component without regard to case and
// version suffixes: none, the one, or two and more (an ambiguity).
const std::vector<std::string> &listedEntries(int dirFd, const std::string &rel,
                                              const std::string &component,
                                              FolderEntries &entries) {
  static const std::vector<std::string> none;
  auto listed = entries.find(rel);
  if (listed == entries.end()) {
    const int fd = DCDopenBeneath(dirFd, rel.empty() ? "." : rel.c_str(), O_RDONLY | O_DIRECTORY);
    DIR *d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
      if (fd >= 0) close(fd);
      return none;
    }
    listed = entries.emplace(rel, std::unordered_map<std::string, std::vector<std::string>>()).first;
    while (struct dirent *ent = readdir(d)) {
      if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0) continue;
      listed->second[entryKey(ent->d_name)].push_back(ent->d_name);
    }
    closedir(d);
    // Named in a stable order, whatever order the folder lists them in.
    for (auto &key : listed->second) std::sort(key.second.begin(), key.second.end());
  }
  const auto found = listed->second.find(entryKey(component.c_str()));
  return found == listed->second.end() ? none : found->second;
}

// The entry of folder rel that names component: the component itself when
// an entry has its exact name, else the one entry that names it without
// regard to case and version suffixes (the component when none does). Two
// such entries and no exact one are an ambiguity: false, with their names.
bool findEntry(int dirFd, const std::string &rel, const std::string &component,
               FolderEntries &entries, std::string *name, std::vector<std::string> *ambiguous) {
  *name = component;
  if (entryExists(dirFd, joined(rel, component))) return true;
  const std::vector<std::string> &listed = listedEntries(dirFd, rel, component, entries);
  if (listed.size() > 1) {
    if (ambiguous) *ambiguous = listed;
    return false;
  }
  if (listed.size() == 1) *name = listed.front();
  return true;
}

// Lists once the regular files of folder rel (below the medium's folder
// open as dirFd) by their exact names into files. A folder that does not
// resolve beneath dirFd lists none: its files are looked up one by one, as
// are links. A file system that does not tell an entry's type (a CD's)
// is asked for each entry inside the folder.
void listRegularFiles(int dirFd, const std::string &rel, bool *listed,
                      std::unordered_set<std::string> *files) {
  if (*listed) return;
  *listed = true;
  const int fd =
      DCDopenBeneath(dirFd, rel.empty() ? "." : rel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) close(fd);
    return;
  }
  struct stat st;
  while (struct dirent *ent = readdir(d))
    if (ent->d_type == DT_REG ||
        (ent->d_type == DT_UNKNOWN &&
         fstatat(dirfd(d), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)))
      files->insert(ent->d_name);
  closedir(d);
}

// The folder's real path, or "" when it does not resolve.
std::string realFolder(const std::string &folder) {
  char real[PATH_MAX];
  return realpath(folder.empty() ? "." : folder.c_str(), real) ? std::string(real) : std::string();
}

std::string trimmed(const char *t) {
  std::string s = t ? t : "";
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

bool parseGeneration(const char *text, const char *uid, int32_t *out) {
  const size_t n = strlen(uid);
  if (strncmp(text, uid, n) != 0 || text[n] != '.') return false;
  const char *p = text + n + 1;
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  char *end = nullptr;
  errno = 0;
  long v = strtol(text + n + 1, &end, 10);
  if (errno != 0 || v > INT32_MAX || v < INT32_MIN) return false;
  *out = int32_t(v);
  return true;
}

// The Directory Record Sequence the records were read from. Damage may give
// another element its tag (the first record's offset, one byte away): the
// last element of the tag that is a sequence is the one read.
DCelement *recordSequence(DCdata *data) {
  DCelement *found = nullptr;
  for (DCelement *e = DCODfirstChild(data); e; e = DCODnextSibling(e))
    if (e->tag == DCM_DirectoryRecordSequence && (!found || e->vr == DCOD_VR_SQ)) found = e;
  return found;
}

int32_t depthOf(const DCDrecord *r) {
  int32_t d = 0;
  for (const DCDrecord *p = r; p && p->GetLevel() != DCD_LEVEL_ROOT; p = p->GetParent()) ++d;
  return d;
}

}  // namespace

void DCDsetIntegrityConstant(const char *constant) {
  if (constant && strlen(constant) == 8)
    memcpy(g_constant, constant, 9);
  else
    memcpy(g_constant, kDefaultConstant, 9);
}

const char *DCDgetIntegrityConstant(void) { return g_constant; }

int32_t DCDcomputeDigest(BAstream *s, uint8_t *digest) {
  if (!s) return DCOD_NOSTREAM;
  if (!digest) return DCOD_BADARG;
  const int64_t pos = s->tell(s);
  if (pos < 0 || s->seek(s, 128, 0) != 0) return DCOD_SEEKERR;
  struct sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, 8, reinterpret_cast<const uint8_t *>(g_constant));
  uint8_t buf[8192];
  int32_t status = DCOD_OK;
  for (;;) {
    size_t n = s->read(buf, 1, sizeof buf, s);
    if (n > 0) sha1_update(&ctx, n, buf);
    if (n < sizeof buf) {
      if (s->error(s)) status = DCD_DIGEST;
      break;
    }
  }
  sha1_digest(&ctx, SHA1_DIGEST_SIZE, digest);
  if (s->seek(s, pos, 0) != 0 && status == DCOD_OK) status = DCOD_SEEKERR;
  return status;
}

// ---- construction and paths ----------------------------------------------------

DCDdicomdir::DCDdicomdir()
    : DCDrecord(DCD_LEVEL_ROOT, nullptr),
      lockFd(-1),
      lockDepth(0),
      lockTimeoutMs(DCD_LOCK_TIMEOUT_MS),
      stream(nullptr),
      fileNameCounter(0),
      preambleKind(0),
      criteriaCount(0),
      holdsCodePages(false),
      loaded(false),
      digestMismatch(false),
      cutShort(false),
      maxEditableSize(kMaxEditableSize),
      rootElements(nullptr) {
  // One reference on the code-page table for the object's life, so that
  // converting names does not reload it each time.
  holdsCodePages = BAcodePagesAcquire() != nullptr;
  char instance[64];
  snprintf(instance, sizeof instance, "%s.10.%d", "1.2.999.7.51", int32_t(time(nullptr)));
  const DCDpair meta[] = {{DCM_MediaStorageSOPClassUID, DCDvalue::Text(kMediaClass)},
                          {DCM_MediaStorageSOPInstanceUID, DCDvalue::Text(instance)},
                          {DCM_ImplementationVersionName, DCDvalue::Text(kVersionName)},
                          {DCM_TransferSyntaxUID, DCDvalue::Text(kExplicitLittle)}};
  SetMeta(meta, 4);
}

DCDdicomdir::~DCDdicomdir() {
  ClearCriteria();
  if (rootElements) DCODdeleteData(&rootElements);
  if (stream) stream->close(stream);
  if (lockFd >= 0) close(lockFd);
  CloseFolder();
  if (holdsCodePages) BAcodePagesRelease();
}

const DCDkeyDef *DCDdicomdir::GetKeyTable() const { return DCDrootKeyTable(); }

void DCDdicomdir::SetDirectory(const char *folder) {
  if (!folder) return;
  directory = folder;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  directoryReal.clear();
  folderEntries.clear();
  resolvedFolders.clear();
  CloseFolder();
}

void DCDdicomdir::CloseFolder() {
  if (folderFd >= 0) close(folderFd);
  folderFd = -1;
}

int DCDdicomdir::OpenedFolder() const {
  if (folderFd >= 0) return folderFd;
  return open(directory.empty() ? "." : directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int DCDdicomdir::OpenBeneath(const char *path, int flags) const {
  return folderFd >= 0 ? DCDopenPathBeneathFolder(folderFd, directory.c_str(), path, flags)
                       : DCDopenPathBeneath(directory.c_str(), path, flags);
}

int DCDdicomdir::RemoveBeneath(const char *path) const {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  const char *slash = strrchr(path, '/');
  const std::string parent = !slash          ? std::string()
                             : slash == path ? std::string("/")
                                             : std::string(path, slash);
  const int fd = OpenBeneath(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int removed = unlinkat(fd, slash ? slash + 1 : path, 0);
  const int err = errno;
  close(fd);
  errno = err;
  return removed;
}

char *DCDdicomdir::GetFilePath(const char *fileId) const {
  char *path = nullptr;
  ResolveFileId(fileId, &path, nullptr);
  return path;
}

int32_t DCDdicomdir::ResolveFileId(const char *fileId, char **out,
                                   std::vector<std::string> *ambiguous) const {
  *out = nullptr;
  const std::string id = fileId ? fileId : "DICOMDIR";
  if (id.empty() || id[0] == '\\' || id[0] == '/') return DCD_FILE_ID_OUTSIDE;
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= id.size(); ++i) {
    if (i == id.size() || id[i] == '\\' || id[i] == '/') {
      std::string c = id.substr(start, i - start);
      if (c.empty() || c == "." || c == "..") return DCD_FILE_ID_OUTSIDE;
      parts.push_back(c);
      start = i + 1;
    }
  }
  // Every name resolves beneath the folder opened when the medium was
  // listed (opened here for this call when it is not yet).
  const int dirFd = OpenedFolder();
  if (dirFd < 0) {
    // No folder: nothing there, and nowhere to lead out to.
    std::string rel = parts.front();
    for (size_t i = 1; i < parts.size(); ++i) rel = joined(rel, parts[i]);
    *out = strdup(joined(directory, rel).c_str());
    return *out ? DCOD_OK : DCOD_NOMEM;
  }
  struct Closer {
    int fd;
    bool own;
    ~Closer() {
      if (own) close(fd);
    }
  } closer{dirFd, dirFd != folderFd};
  // The folders of a load's file IDs resolve once: a medium of ten thousand
  // files in a hundred folders would otherwise look up every folder of
  // every path again for each file.
  std::string folderId;
  for (size_t i = 0; i + 1 < parts.size(); ++i) folderId += parts[i] + "/";
  auto folder = resolvedFolders.find(folderId);
  // A folder missing when resolved counts while its first missing part is
  // still missing: one made since may be named otherwise.
  if (folder != resolvedFolders.end() && !folder->second.missing.empty() &&
      entryExists(dirFd, folder->second.missing)) {
    resolvedFolders.erase(folder);
    folder = resolvedFolders.end();
  }
  ResolvedFolder made;
  std::string name;
  if (folder == resolvedFolders.end()) {
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      if (!findEntry(dirFd, made.path, parts[i], folderEntries, &name, ambiguous))
        return DCD_FILE_ID_AMBIGUOUS;
      made.path = joined(made.path, name);
      if (made.missing.empty() && !entryExists(dirFd, made.path)) made.missing = made.path;
    }
    // Never loaded: nothing kept.
    if (!directoryReal.empty()) folder = resolvedFolders.emplace(folderId, made).first;
  }
  const ResolvedFolder &at = folder == resolvedFolders.end() ? made : folder->second;
  // A file the folder's listing holds by its exact name is there, and stays
  // beneath the folder: ten thousand files of a folder cost one listing, not
  // a look-up and a resolution each. Opening it later resolves it beneath
  // the folder again.
  if (folder != resolvedFolders.end() && at.missing.empty()) {
    ResolvedFolder &listedFolder = folder->second;
    listRegularFiles(dirFd, listedFolder.path, &listedFolder.filesListed,
                     &listedFolder.regularFiles);
    if (listedFolder.regularFiles.count(parts.back())) {
      *out = strdup(joined(directory, joined(at.path, parts.back())).c_str());
      return *out ? DCOD_OK : DCOD_NOMEM;
    }
    // Upper-case IDs on a medium the system shows in lower case (a CD's, a
    // FAT stick's): the one entry that names the file but for case and
    // version answers from the listings too when it is a regular file.
    if (!listedFolder.regularFiles.empty()) {
      const std::vector<std::string> &alike =
          listedEntries(dirFd, listedFolder.path, parts.back(), folderEntries);
      if (alike.size() == 1 && listedFolder.regularFiles.count(alike.front())) {
        *out = strdup(joined(directory, joined(at.path, alike.front())).c_str());
        return *out ? DCOD_OK : DCOD_NOMEM;
      }
    }
  }
  std::string rel = joined(at.path, parts.back());
  if (at.missing.empty()) {
    if (!findEntry(dirFd, at.path, parts.back(), folderEntries, &name, ambiguous))
      return DCD_FILE_ID_AMBIGUOUS;
    rel = joined(at.path, name);
  }
  // Where the path leads is told by resolving it beneath the folder, links
  // and all; a part not there yet is no way out.
  const int fd = DCDopenBeneath(dirFd, rel.c_str(), O_PATH);
  if (fd >= 0) {
    close(fd);
  } else if (DCDleadsOut(errno)) {
    return DCD_FILE_ID_OUTSIDE;
  }
  *out = strdup(joined(directory, rel).c_str());
  return *out ? DCOD_OK : DCOD_NOMEM;
}

// Members of the records that need the directory itself.
DCDdicomdir *DCDrecord::GetRoot() {
  return static_cast<DCDdicomdir *>(GetAncestor(DCD_LEVEL_ROOT));
}

void DCDinstanceRecord::DeleteReferencedFile() {
  DCDdicomdir *root = GetRoot();
  const char *id = GetText(DCM_ReferencedFileID);
  if (!root || !id) return;
  char *path = root->GetReferencedPath(this);
  if (path) {
    root->RemoveBeneath(path);
    free(path);
  }
}

char *DCDdicomdir::GetReferencedPath(const DCDrecord *record) const {
  char *path = nullptr;
  ResolveReferencedPath(record, &path, nullptr);
  return path;
}

int32_t DCDdicomdir::ResolveReferencedPath(const DCDrecord *record, char **path,
                                           std::vector<std::string> *ambiguous) const {
  *path = nullptr;
  const char *id = record ? record->GetText(DCM_ReferencedFileID) : nullptr;
  if (!id) return DCD_NOKEY;
  const DCDinstanceRecord *inst = dynamic_cast<const DCDinstanceRecord *>(record);
  if (inst && inst->fileIdRefused) return DCD_FILE_ID_NUL;
  return ResolveFileId(id, path, ambiguous);
}

// ---- meta information ----------------------------------------------------------

int32_t DCDdicomdir::SetMeta(const DCDpair *pairs, int32_t count) {
  if (!pairs && count > 0) return DCOD_BADLIST;
  for (int32_t i = 0; i < count; ++i) {
    const DCDpair &p = pairs[i];
    switch (p.code) {
      case DCD_KEY_GENERATION:
        if (p.value.kind == DCD_VALUE_INT) values.SetInt(DCD_KEY_GENERATION, p.value.integer);
        break;
      case DCM_MediaStorageSOPClassUID:
      case DCM_MediaStorageSOPInstanceUID:
      case DCM_TransferSyntaxUID:
      case DCM_ImplementationVersionName:
      case DCM_FileSetID:
      case DCM_FileSetDescriptorFileID:
        if (p.value.kind == DCD_VALUE_TEXT && p.value.text)
          DCDrecord::SetText(p.code, p.value.text);
        break;
      default:
        break;
    }
  }
  return DCOD_OK;
}

int32_t DCDdicomdir::GetMeta(DCDpair *pairs, int32_t count) const {
  if (!pairs && count > 0) return DCOD_BADLIST;
  const bool older = preambleKind == 2;
  // The file names its writer: kept only when that is this system (media
  // tools of this system have their own version names), else this program.
  const char *storedClass = GetText(DCM_ImplementationClassUID);
  const bool ownWriter = !older && storedClass && strncmp(storedClass, "1.2.999.7.51", 12) == 0;
  for (int32_t i = 0; i < count; ++i) {
    DCDpair &p = pairs[i];
    p.value = DCDvalue();
    const char *stored = GetText(p.code);
    switch (p.code) {
      case DCM_FileMetaInformationVersion:
        p.value = DCDvalue::Int(1);
        break;
      // A DICOMDIR is always a Media Storage Directory, written explicit VR
      // little endian, whatever another tool left in the file.
      case DCM_MediaStorageSOPClassUID:
        p.value = DCDvalue::Text(kMediaClass);
        break;
      case DCM_TransferSyntaxUID:
        p.value = DCDvalue::Text(kExplicitLittle);
        break;
      case DCM_ImplementationClassUID:
        p.value = DCDvalue::Text(ownWriter ? stored : DCD_PREAMBLE_UID);
        break;
      case DCM_ImplementationVersionName:
        p.value = DCDvalue::Text(ownWriter && stored ? stored : kVersionName);
        break;
      case DCM_FileSetConsistencyFlag:
        p.value = DCDvalue::Int(0);
        break;
      case DCM_RecordInUseFlag:
        p.value = DCDvalue::Int(0xFFFF);
        break;
      case DCM_DirectoryRecordType:
        break;
      default:
        if (stored)
          p.value = DCDvalue::Text(stored);
        else if (FindValue(p.code).valueKind == 2)
          p.value = DCDvalue::Int(GetInt(p.code));
        break;
    }
  }
  return DCOD_OK;
}

// ---- loading -------------------------------------------------------------------

int32_t DCDdicomdir::ReadPreambleFrom(BAstream *s) {
  if (!s) return DCOD_NOSTREAM;
  const int64_t pos = s->tell(s);
  if (pos < 0 || s->seek(s, 0, 0) != 0) return DCOD_SEEKERR;
  uint8_t buf[128];
  const bool ok = BAreadExact(s, buf, sizeof buf);
  values.Erase(DCD_KEY_GENERATION);
  values.SetInt(DCD_KEY_GENERATION, 0);
  if (ok) {
    // The text lies before the digest; a preamble of neither form is no error.
    char text[DCD_DIGEST_OFFSET + 1];
    memcpy(text, buf, DCD_DIGEST_OFFSET);
    text[DCD_DIGEST_OFFSET] = 0;
    int32_t generation = 0;
    if (parseGeneration(text, DCD_PREAMBLE_UID_OLD, &generation)) {
      preambleKind = 2;
      values.SetInt(DCD_KEY_GENERATION, generation);
    } else if (parseGeneration(text, DCD_PREAMBLE_UID, &generation)) {
      preambleKind = 3;
      values.SetInt(DCD_KEY_GENERATION, generation);
    } else {
      preambleKind = 0;
    }
  }
  if (s->seek(s, pos, 0) != 0) return DCOD_SEEKERR;
  return ok ? DCOD_OK : DCOD_READERR;
}

int32_t DCDdicomdir::ReadPreamble() { return ReadPreambleFrom(stream); }

int32_t DCDdicomdir::ReadStoredDigest(uint8_t *digest) {
  if (!stream) return DCOD_NOSTREAM;
  if (!digest) return DCOD_BADARG;
  const int64_t pos = stream->tell(stream);
  if (pos < 0 || stream->seek(stream, DCD_DIGEST_OFFSET, 0) != 0) return DCOD_SEEKERR;
  const bool ok = BAreadExact(stream, digest, DCD_DIGEST_SIZE);
  if (stream->seek(stream, pos, 0) != 0) return DCOD_SEEKERR;
  return ok ? DCOD_OK : DCOD_READERR;
}

int32_t DCDdicomdir::Refresh() { return Load(); }

int32_t DCDdicomdir::Report(int32_t status, const char *format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  lastMessage = text;
  return status;
}

DCDdicomdir::FileStamp DCDdicomdir::StampOf(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0 ? StampOf(st) : FileStamp();
}

DCDdicomdir::FileStamp DCDdicomdir::StampOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? StampOf(st) : FileStamp();
}

DCDdicomdir::FileStamp DCDdicomdir::StampOf(const struct stat &st) {
  FileStamp f;
  f.valid = true;
  f.device = uint64_t(st.st_dev);
  f.inode = uint64_t(st.st_ino);
  f.size = int64_t(st.st_size);
  f.modifiedSec = int64_t(st.st_mtim.tv_sec);
  f.modifiedNsec = int64_t(st.st_mtim.tv_nsec);
  return f;
}

bool DCDdicomdir::SameFile(const FileStamp &a, const FileStamp &b) {
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedSec == b.modifiedSec && a.modifiedNsec == b.modifiedNsec;
}

void DCDdicomdir::Close() {
  if (stream) {
    stream->close(stream);
    stream = nullptr;
  }
  DeleteChildren();
  loaded = false;
  if (rootElements) DCODdeleteData(&rootElements);
  if (lockFd >= 0) {
    close(lockFd);  // gives the lock up
    lockFd = -1;
  }
  lockDepth = 0;
}

// Builds the record tree from the items of the Directory Record Sequence.
struct DCDloader {
  struct Item {
    DCelement *node = nullptr;
    uint32_t offset = 0, next = 0, lower = 0;
    DCDrecord *record = nullptr;
    bool placed = false;
    bool refused = false;  // below the deepest level: never placed
  };

  DCDdicomdir *root = nullptr;
  BAstream *source = nullptr;
  std::vector<Item> items;
  // The item at each offset (the first one, should two share it) and, for
  // each item, the last item whose lower-level and next offsets name its
  // offset (a later record replaces an earlier one); kNone for none. Items
  // come in file order, their offsets ascending: looked up by a binary
  // search, or through a sorted copy when they do not ascend.
  static constexpr size_t kNone = SIZE_MAX;
  bool offsetsAscend = true;
  std::vector<std::pair<uint32_t, size_t>> sortedOffsets;
  std::vector<size_t> lowerFrom, nextFrom;

  // The item at offset o, looked for first at the item hint (in the
  // standard's pre-order layout most offsets name the item after the one
  // that names them, or after the one found last).
  size_t byOffset(uint32_t o, size_t hint = kNone) const {
    if (o == 0) return kNone;
    if (offsetsAscend) {
      if (hint < items.size() && items[hint].offset == o) return hint;
      auto at = std::lower_bound(items.begin(), items.end(), o,
                                 [](const Item &it, uint32_t v) { return it.offset < v; });
      return at != items.end() && at->offset == o ? size_t(at - items.begin()) : kNone;
    }
    auto at =
        std::lower_bound(sortedOffsets.begin(), sortedOffsets.end(), std::make_pair(o, size_t(0)));
    return at != sortedOffsets.end() && at->first == o ? at->second : kNone;
  }
  size_t byLower(size_t i) const {
    return lowerFrom[offsetsAscend ? i : byOffset(items[i].offset)];
  }
  size_t byNext(size_t i) const { return nextFrom[offsetsAscend ? i : byOffset(items[i].offset)]; }

  void indexOffsets() {
    for (size_t i = 1; i < items.size() && offsetsAscend; ++i)
      offsetsAscend = items[i - 1].offset < items[i].offset;
    if (!offsetsAscend) {
      sortedOffsets.reserve(items.size());
      for (size_t i = 0; i < items.size(); ++i) sortedOffsets.emplace_back(items[i].offset, i);
      std::sort(sortedOffsets.begin(), sortedOffsets.end());
    }
    lowerFrom.assign(items.size(), kNone);
    nextFrom.assign(items.size(), kNone);
    for (size_t i = 0; i < items.size(); ++i) {
      const size_t lower = byOffset(items[i].lower, i + 1), next = byOffset(items[i].next, i + 1);
      if (lower != kNone) lowerFrom[lower] = i;
      if (next != kNone) nextFrom[next] = i;
    }
  }
  bool tooDeep = false;
  // What placement looks up, so that it stays near linear in the records:
  // the placed items in file order, all and by level and by level index;
  // the items a placed record's offsets point at, not yet tried; and the
  // first item the file-order rules may place (those before it cannot be
  // placed until an item before them is).
  std::set<size_t> placedAll;
  std::map<int32_t, std::set<size_t>> placedByLevel, placedByIndex;
  std::set<size_t> pointedAt;
  size_t fileOrderFrom = 0;
  // The walk from the root places a well-formed file set whole: the lookups
  // above are made only when records are left after it.
  bool indexed = false;

  static bool fits(DCDrecord *parent, DCDrecord *child) {
    if (!parent || depthOf(parent) + 1 > kMaxDepth) return false;
    if (child->GetLevel() == DCD_LEVEL_OTHER || parent->GetLevel() == DCD_LEVEL_OTHER) return true;
    return parent->GetLevel() == child->GetParentLevel();
  }

  void place(Item &it, DCDrecord *parent) {
    parent->InsertAt(it.record, -1, true);
    it.placed = true;
    if (indexed) index(size_t(&it - items.data()));
  }

  void index(size_t i) {
    const Item &it = items[i];
    placedAll.insert(placedAll.end(), i);
    auto &byLevel = placedByLevel[it.record->GetLevel()];
    byLevel.insert(byLevel.end(), i);
    auto &byIndex = placedByIndex[DCDlevelIndex(it.record->GetLevel())];
    byIndex.insert(byIndex.end(), i);
    for (uint32_t o : {it.lower, it.next}) {
      const size_t found = byOffset(o);
      if (found != kNone) pointedAt.insert(found);
    }
    fileOrderFrom = std::min(fileOrderFrom, i + 1);
  }

  // The nearest placed item before i in a set of placed items.
  static const size_t *before(const std::set<size_t> &placed, size_t i) {
    auto at = placed.lower_bound(i);
    return at == placed.begin() ? nullptr : &*std::prev(at);
  }

  // A file ID whose bytes hold a NUL names no file.
  bool fileIdHasNul(DCelement *item) {
    DCelement *e = DCODfindElement(item, nullptr, DCM_ReferencedFileID, 0);
    DCvalue *v = e ? DCODnextValue(e, nullptr) : nullptr;
    if (!v || e->hdr.length == 0 || e->hdr.length == DCOD_UNDEFINED_LENGTH) return false;
    if (e->hdr.length > 4096) return true;
    std::vector<char> raw(e->hdr.length);
    if (source->seek(source, v->hdr.fileOffset, 0) != 0 ||
        !BAreadExact(source, raw.data(), raw.size()))
      return true;
    size_t n = raw.size();
    while (n > 0 && (raw[n - 1] == 0 || raw[n - 1] == ' ')) --n;
    return memchr(raw.data(), 0, n) != nullptr;
  }

  // Whether records keep their items (else each item's elements go as soon
  // as its record is made), the top-level items made into records while
  // the file was read, and how many of those the reader made elements of.
  bool keepItems = true;
  size_t madeWhileReading = 0;
  size_t madeFromElements = 0;
  int32_t hookStatus = DCOD_OK;
  DCDitemReader itemReader;
  std::vector<unsigned char> itemBytes;

  // Counts a record made while reading; asks the caller's progress check
  // every so many.
  int32_t madeOne() {
    ++madeWhileReading;
    DCDdicomdir *dd = root;
    if (dd->readProgress && madeWhileReading % kRecordsPerProgress == 0 &&
        !dd->readProgress(dd->readProgressData)) {
      hookStatus = DCD_STOPPED;
      return DCD_STOPPED;
    }
    return DCOD_OK;
  }

  // Called by the reader with the bytes of each item of the Directory Record
  // Sequence: a plain record of a file read without its items is made from
  // them, with no element; any other is left to the reader and afterItem.
  static int32_t readItem(DCdata *data, BAstream *s, int64_t offset, uint32_t length, void *self) {
    auto *loader = static_cast<DCDloader *>(self);
    if (data->explicitVR == 0 || data->byteOrder == BA_BYTE_ORDER_BIG ||
        length > DCDitemReader::kMaxItemLength)
      return DCOD_NOTFOUND;
    loader->itemBytes.resize(length);
    if (!BAreadExact(s, loader->itemBytes.data(), length)) return DCOD_NOTFOUND;
    DCDitemRecord made;
    const int32_t status = loader->itemReader.Read(loader->itemBytes.data(), length, &made);
    if (status == DCOD_NOTFOUND) return status;
    if (status != DCOD_OK) {
      loader->hookStatus = status;
      return status;
    }
    Item it;
    it.record = made.record;
    it.offset = uint32_t(offset);
    it.next = made.next;
    it.lower = made.lower;
    loader->items.push_back(it);
    ++loader->root->recordsReadDirect;
    return loader->madeOne();
  }

  // Called by the reader after each item: a record of the Directory Record
  // Sequence is made at once, so that a large file is never held whole.
  static int32_t afterItem(DCdata *data, DCelement *e, void *self) {
    auto *loader = static_cast<DCDloader *>(self);
    const DCnode *owner = e->hdr.owner;
    if (!owner || owner->kind != DCOD_KIND_ELEMENT) return DCOD_OK;
    const auto *sequence = reinterpret_cast<const DCelement *>(owner);
    if (sequence->tag != DCM_DirectoryRecordSequence || sequence->hdr.owner != &data->hdr)
      return DCOD_OK;
    // The reader goes on from where it stands.
    const int64_t at = loader->source->tell(loader->source);
    const int32_t status = loader->makeRecord(e);
    if (at < 0 || loader->source->seek(loader->source, at, 0) != 0) return DCOD_SEEKERR;
    if (status != DCOD_OK) {
      loader->hookStatus = status;
      return status;
    }
    ++loader->madeFromElements;
    return loader->madeOne();
  }

  int32_t makeRecord(DCelement *node) {
    const std::string type = trimmed(DCODgetTopText(node, DCM_DirectoryRecordType));
    {
      DCDrecord *r = nullptr;
      if (DCDisKeyedType(type))
        r = DCDnewRecord(type.c_str());
      else if (type == "PRESENTATION")
        r = new (std::nothrow) DCDpresentationRecord();
      else
        r = new (std::nothrow) DCDotherRecord(type.c_str());
      if (!r) return DCOD_NOMEM;
      Item it;
      it.node = node;
      it.record = r;
      it.offset = uint32_t(node->hdr.fileOffset);
      it.next = uint32_t(DCODgetTopLongDef(node, DCM_OffsetOfTheNextDirectoryRecord, 0));
      it.lower =
          uint32_t(DCODgetTopLongDef(node, DCM_OffsetOfReferencedLowerLevelDirectoryEntity, 0));
      items.push_back(it);
      auto *presentation = dynamic_cast<DCDpresentationRecord *>(r);
      if ((r->GetLevel() != DCD_LEVEL_OTHER || presentation) && r->ReadFromDataset(node) != DCOD_OK)
        return DCOD_NOMEM;
      if (DCDinstanceRecord *inst = dynamic_cast<DCDinstanceRecord *>(r))
        inst->fileIdRefused = fileIdHasNul(node);
      if (presentation && fileIdHasNul(node)) presentation->RefuseFileId();
      if (keepItems) {
        if (r->KeepLoadedItem(node) != DCOD_OK) return DCOD_NOMEM;  // empties node
      }
      // What stays of the item (offsets, delimiters, or all of it when not
      // kept) is of no more use.
      while (DCelement *child = DCODfirstChild(node))
        if (DCODdropElement(child) != DCOD_OK) break;
    }
    return DCOD_OK;
  }

  // Makes the records of the items the read hook did not; with
  // madeOnly (a read that failed) only those it made count: the item the
  // failure met is not whole.
  int32_t makeRecords(DCelement *sequence, bool madeOnly) {
    if (hookStatus != DCOD_OK) return hookStatus;
    size_t skip = madeFromElements;
    for (DCelement *node = DCODfirstChild(sequence); node && !madeOnly;
         node = DCODnextSibling(node)) {
      if (node->tag != DCM_Item) continue;
      if (skip > 0) {
        --skip;
        continue;
      }
      const int32_t status = makeRecord(node);
      if (status != DCOD_OK) return status;
    }
    indexOffsets();
    refuseTooDeep();
    return DCOD_OK;
  }

  // Refuses the items whose lower-level offsets nest them deeper than a
  // file set goes, wherever the rules would place them: a chain of records
  // that do not fit under each other is cut as any other deep chain. An
  // item's depth is that of the record whose next offset names it, else
  // one more than the record whose lower-level offset does; a loop of
  // offsets starts counting where it is met.
  void refuseTooDeep() {
    std::vector<int32_t> depth(items.size(), 0);  // 0: not known, -1: being found
    std::vector<std::pair<size_t, int32_t>>
        path;  // an item and the levels it adds to the one naming it
    for (size_t first = 0; first < items.size(); ++first) {
      if (depth[first] != 0) continue;
      int32_t d = 1;  // of the last item on the path
      for (size_t cur = first;;) {
        depth[cur] = -1;
        const size_t n = byNext(cur);
        const size_t l = n != kNone && n != cur ? kNone : byLower(cur);
        if (n != kNone && n != cur) {
          path.emplace_back(cur, 0);
          cur = n;
        } else if (l != kNone) {
          path.emplace_back(cur, 1);
          cur = l;
        } else {
          path.emplace_back(cur, 0);
          break;
        }
        if (depth[cur] < 0) break;  // a loop: counting starts here
        if (depth[cur] > 0) {
          d = depth[cur] + path.back().second;
          break;
        }
      }
      depth[path.back().first] = d;
      for (size_t k = path.size() - 1; k-- > 0;) depth[path[k].first] = d += path[k].second;
      path.clear();
    }
    for (size_t i = 0; i < items.size(); ++i)
      if (depth[i] > kMaxDepth) {
        items[i].refused = true;
        tooDeep = true;
      }
  }

  // A record below the deepest level takes everything its offsets reach
  // with it: no real file set nests so deep, and left to the file-order
  // rules such a chain would be placed a few levels at a time.
  void refuseFrom(uint32_t first) {
    std::vector<uint32_t> todo{first};
    while (!todo.empty()) {
      const uint32_t o = todo.back();
      todo.pop_back();
      const size_t found = byOffset(o);
      if (found == kNone) continue;
      Item &it = items[found];
      if (it.placed || it.refused) continue;
      it.refused = true;
      tooDeep = true;
      todo.push_back(it.next);
      todo.push_back(it.lower);
    }
  }

  // Follows the offsets from parent's entity at first, each item at most once.
  bool walk(DCDrecord *from, uint32_t first) {
    bool any = false;
    std::vector<std::pair<DCDrecord *, uint32_t>> stack;
    stack.emplace_back(from, first);
    size_t hint = kNone;
    while (!stack.empty()) {
      DCDrecord *parent = stack.back().first;
      const uint32_t o = stack.back().second;
      const size_t found = byOffset(o, hint);
      if (found != kNone) hint = found + 1;
      if (found == kNone || items[found].placed || items[found].refused ||
          !fits(parent, items[found].record)) {
        if (found != kNone && depthOf(parent) >= kMaxDepth) refuseFrom(o);
        stack.pop_back();
        continue;
      }
      Item &it = items[found];
      place(it, parent);
      any = true;
      stack.back().second = it.next;
      stack.emplace_back(it.record, it.lower);
    }
    return any;
  }

  // An unplaced item that a placed record's offsets point at, in file
  // order; what a placement here points at waits for the next round when
  // it comes before.
  bool placeByOffsets() {
    bool any = false;
    size_t from = 0;
    for (auto at = pointedAt.lower_bound(from); at != pointedAt.end();
         at = pointedAt.lower_bound(from)) {
      const size_t i = *at;
      pointedAt.erase(at);
      from = i + 1;
      Item &it = items[i];
      if (it.placed || it.refused) continue;
      const size_t l = byLower(i);
      if (l != kNone && items[l].placed && walk(items[l].record, it.offset)) {
        any = true;
        continue;
      }
      const size_t n = byNext(i);
      if (n != kNone && items[n].placed && items[n].record->GetLevel() == it.record->GetLevel() &&
          walk(items[n].record->GetParent(), it.offset))
        any = true;
    }
    return any;
  }

  // The file-order rules for the first item they can place: a patient
  // joins the root; any other record the nearest preceding record of its
  // parent's level (the standard's pre-order layout), else the parent of
  // the nearest preceding record of its depth; a record of unknown type the
  // parent of the record before it.
  bool placeByFileOrder() {
    for (size_t i = fileOrderFrom; i < items.size(); ++i) {
      fileOrderFrom = i;
      Item &it = items[i];
      if (it.placed || it.refused) continue;
      DCDrecord *r = it.record;
      DCDrecord *parent = nullptr;
      if (r->GetLevel() == DCD_LEVEL_PATIENT) {
        parent = root;
      } else if (r->GetLevel() == DCD_LEVEL_OTHER) {
        if (const size_t *j = before(placedAll, i)) parent = items[*j].record->GetParent();
        if (!parent || !fits(parent, r)) parent = root;
      } else {
        auto level = placedByLevel.find(r->GetParentLevel());
        if (level != placedByLevel.end())
          for (auto j = level->second.lower_bound(i); j != level->second.begin() && !parent;) {
            --j;
            if (fits(items[*j].record, r)) parent = items[*j].record;
          }
        auto index = placedByIndex.find(DCDlevelIndex(r->GetLevel()));
        const size_t *j =
            !parent && index != placedByIndex.end() ? before(index->second, i) : nullptr;
        if (j && fits(items[*j].record->GetParent(), r)) parent = items[*j].record->GetParent();
      }
      if (!parent || !fits(parent, r)) continue;
      place(it, parent);
      walk(r, it.lower);
      return true;
    }
    fileOrderFrom = items.size();
    return false;
  }

  void placeRest() {
    if (std::none_of(items.begin(), items.end(),
                     [](const Item &it) { return !it.placed && !it.refused; }))
      return;
    indexed = true;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].placed) index(i);
    for (;;) {
      if (placeByOffsets()) continue;
      if (!placeByFileOrder()) break;
    }
  }

  // Gives up the records that found no place; how many they were.
  int32_t dropUnplaced() {
    int32_t dropped = 0;
    for (Item &it : items) {
      if (it.placed || !it.record) continue;
      it.record->Release();
      if (!it.refused) ++dropped;
    }
    items.clear();
    return dropped;
  }
};

void DCDdicomdir::KeepRootElements(DCdata *data) {
  if (rootElements) DCODdeleteData(&rootElements);
  for (DCelement *e = DCODfirstChild(data); e; e = DCODnextSibling(e)) {
    switch (e->tag) {
      case DCM_FileSetID:
      case DCM_FileSetDescriptorFileID:
      case DCM_OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity:
      case DCM_OffsetOfTheLastDirectoryRecordOfTheRootDirectoryEntity:
      case DCM_FileSetConsistencyFlag:
      case DCM_DirectoryRecordSequence:
        continue;
      default:
        break;
    }
    // The File Meta is written anew, group lengths are retired, and an empty
    // character set of the descriptor file says nothing.
    if ((e->tag >> 16) == 0x0002 || (e->tag & 0xFFFFu) == 0) continue;
    if (e->tag == DCM_SpecificCharacterSetOfFileSetDescriptorFile && !DCODhasValues(e)) continue;
    if (!rootElements && DCODnewData(&rootElements) != DCOD_OK) return;
    DCDcloneElement(rootElements, e);
  }
}

int32_t DCDdicomdir::Load() {
  if (stream) {
    stream->close(stream);
    stream = nullptr;
  }
  DeleteChildren();
  loaded = false;
  digestMismatch = false;
  cutShort = false;
  tooDeep = false;
  damagedAt = -1;
  leftOut = 0;
  openError = 0;
  emptyFile = false;
  damagedDicomdir = false;
  lastMessage.clear();
  recordsReadDirect = 0;
  directoryReal = realFolder(directory);
  folderEntries.clear();
  resolvedFolders.clear();
  // The medium's folder is opened at its first load and kept: every file
  // named later (this DICOMDIR read again, the images) resolves beneath it,
  // whatever the folder's path names since.
  if (folderFd < 0) folderFd = OpenedFolder();
  if (folderFd < 0) {
    openError = errno;
    if (errno == ENOENT || errno == ENOTDIR)
      return Report(DCD_NO_DICOMDIR, "%s: no DICOMDIR", GetDirectory() ? GetDirectory() : ".");
    return Report(DCOD_NOOPEN, "%s: cannot be opened (%s)", GetDirectory() ? GetDirectory() : ".",
                  strerror(errno));
  }
  // The DICOMDIR itself may be a link to one kept elsewhere; a device or a
  // FIFO is no DICOMDIR, wherever it stands. Two entries named DICOMDIR but
  // for case, none exactly: the first by name.
  std::string entry;
  std::vector<std::string> alike;
  if (!findEntry(folderFd, std::string(), "DICOMDIR", folderEntries, &entry, &alike))
    entry = alike.front();
  const std::string path = joined(directory, entry);
  struct stat st;
  if (fstatat(folderFd, entry.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode) &&
      !S_ISDIR(st.st_mode)) {
    openError = ENXIO;
    return Report(DCOD_NOOPEN, "%s: not a regular file", path.c_str());
  }
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = DCDkeepRegular(openat(folderFd, entry.c_str(), kFlags), kFlags);
  FILE *file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  stream = file ? BAstreamFromFile(file) : nullptr;
  if (!stream) {
    openError = errno;
    if (file) fclose(file);
    else if (fd >= 0) close(fd);
    if (openError == ENOENT || openError == ENOTDIR)
      return Report(DCD_NO_DICOMDIR, "%s: no DICOMDIR", path.c_str());
    return Report(DCOD_NOOPEN, "%s: cannot be opened (%s)", path.c_str(), strerror(openError));
  }
  const FileStamp opened = StampOf(fd);
  if (opened.valid && opened.size == 0) {
    // Not even a preamble: a copy that stopped, or a placeholder.
    emptyFile = true;
    stream->close(stream);
    stream = nullptr;
    return Report(DCOD_READERR, "%s: the file is empty", path.c_str());
  }

  int32_t status = ReadPreambleFrom(stream);
  if (status == DCOD_OK && (preambleKind == 2 || preambleKind == 3)) {
    // Only a preamble of this system promises a digest. Other tools keep the
    // preamble when they edit the file: a mismatch is reported, and the
    // medium opens all the same, as those tools read it.
    uint8_t stored[DCD_DIGEST_SIZE] = {}, computed[DCD_DIGEST_SIZE] = {};
    status = ReadStoredDigest(stored);
    if (status == DCOD_OK) status = DCDcomputeDigest(stream, computed);
    if (status == DCOD_OK && memcmp(stored, computed, DCD_DIGEST_SIZE) != 0) {
      digestMismatch = true;
      Report(DCD_DIGEST,
             "%s: the integrity digest does not match (edited by another program); opened all the "
             "same",
             path.c_str());
    }
  }

  BAstream *buffered = nullptr;
  DCdata *data = nullptr;
  if (status == DCOD_OK) {
    buffered = BAstreamNewBuffered(stream, kReadBuffer);
    if (!buffered) status = DCOD_NOMEM;
  }
  DCDloader loader;
  loader.root = this;
  loader.source = buffered;
  itemsDropped = opened.valid && opened.size > maxEditableSize;
  loader.keepItems = !itemsDropped;
  if (status == DCOD_OK && DCODnewData(&data) != DCOD_OK) status = DCOD_NOMEM;
  if (status == DCOD_OK) {
    DCODsetStream(data, buffered);
    DCODsetElementHook(data, DCM_Item, &DCDloader::afterItem, &loader);
    // Records without their items are made straight from the items' bytes.
    if (!loader.keepItems && directItems)
      DCODsetItemHook(data, DCM_DirectoryRecordSequence, &DCDloader::readItem, &loader);
    if (DCODreadStream(data) != DCOD_OK) {
      status = loader.hookStatus != DCOD_OK ? loader.hookStatus : DCOD_READERR;
      // A file damaged after some records (a copy that stopped, a broken
      // item, bytes overwritten) is read up to the damage, as other readers
      // that go on after errors do; bytes after a whole record sequence
      // take nothing away.
      DCelement *sequence = recordSequence(data);
      if (status == DCOD_READERR && sequence && loader.madeWhileReading > 0) {
        status = DCOD_OK;
        if (!DCODnextSibling(sequence)) damagedAt = buffered->tell(buffered);
        while (DCelement *after = DCODnextSibling(sequence))
          if (DCODdropElement(after) != DCOD_OK) break;
      }
    } else if (data->cutShort) {
      cutShort = true;
      Report(DCOD_OK,
             "%s: the last record claims more bytes than the file holds; read up to the end of the "
             "file",
             path.c_str());
    }
  }
  if (status == DCOD_OK) {
    ReadFromDataset(data);
    KeepRootElements(data);
    DCelement *sequence = recordSequence(data);
    if (!sequence) {
      status = DCOD_INVALID;
    } else {
      status = loader.makeRecords(sequence, damagedAt >= 0);
      // Items outside the sequence (a sequence length that ends too soon)
      // are records no reader places.
      for (DCelement *e = DCODfirstChild(data); e; e = DCODnextSibling(e))
        if (e->tag == DCM_Item) ++leftOut;
      if (status == DCOD_OK) {
        loader.walk(this,
                    uint32_t(DCODgetTopLongDef(
                        data, DCM_OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity, 0)));
        loader.placeRest();
      }
      tooDeep = loader.tooDeep;
    }
  }
  leftOut += loader.dropUnplaced();
  if (status != DCOD_OK && status != DCD_STOPPED && data) {
    const char *cls = DCODgetTopText(data, DCM_MediaStorageSOPClassUID);
    damagedDicomdir = cls && trimmed(cls) == kMediaClass;
  }
  if (data) DCODdeleteData(&data);
  if (buffered) buffered->close(buffered);
  stream->close(stream);
  stream = nullptr;
  if (status == DCD_STOPPED) return Report(status, "%s: the read was stopped", path.c_str());
  if (status != DCOD_OK)
    return Report(status, "%s: cannot be read as a DICOMDIR (status %d)", path.c_str(), status);
  if (tooDeep)
    Report(DCOD_OK, "%s: records nested deeper than %d levels were left out", path.c_str(),
           kMaxDepth);
  else if (itemsDropped)
    Report(DCOD_OK, "%s: a DICOMDIR this large is opened read only", path.c_str());
  else if (damagedAt >= 0)
    Report(DCOD_OK, "%s: damaged after byte %lld; the records before it were read", path.c_str(),
           static_cast<long long>(damagedAt));
  else if (leftOut > 0)
    Report(DCOD_OK, "%s: %d records are not under a record of the level they belong to; left out",
           path.c_str(), leftOut);

  // Records marked unused are dropped, except in directories this system
  // wrote itself.
  const char *cls = GetText(DCM_ImplementationClassUID);
  const char *name = GetText(DCM_ImplementationVersionName);
  const bool ours = cls && strncmp(cls, "1.2.999.7.51", 12) == 0 &&
                    (!name || strcmp(name, "VaRIZazizov1.0") == 0);
  if (!ours) {
    for (DCDrecord *c = GetFirstChild(); c;) {
      DCDrecord *next = c->GetNextSibling();
      c->PurgeUnused();
      c = next;
    }
  }
  loaded = true;
  loadedFile = opened;
  return DCOD_OK;
}
