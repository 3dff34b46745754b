// The DICOMDIR of a medium: the root record of the directory tree, loading
// with its integrity digest, queries, and updates under a cross-process lock.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dicom/DCDrecord.h"

typedef struct BAstream BAstream;

// Comparison mode of a running query: 14 none, 11 on or after, 12 on or
// before.
enum { DCD_OP_AFTER = 11, DCD_OP_BEFORE = 12, DCD_OP_NONE = 14 };
struct DCDoperator {
  int32_t code = DCD_OP_NONE;
  DCDvalue value;
};

#define DCD_MAX_CRITERIA 10

struct DCDcriterion {
  uint32_t code = 0;
  bool isOperator = false;
  DCDvalue value;  // an owned copy of the criterion text
};

// Finder: the directory, the cursor, then (level, record) parent pairs
// followed by (tag or operator code, value) criteria.
typedef int32_t (*DCDfinder)(DCDdicomdir *dicomdir, DCDrecord **cursor, const DCDpair *pairs, int32_t count);

// Current preamble generation text, and the older one still recognised.
#define DCD_PREAMBLE_UID "1.2.999.7.51.1.3.3.1.1"
#define DCD_PREAMBLE_UID_OLD "1.2.999.7.51.1.3.2.1.1"
#define DCD_DIGEST_OFFSET 108
#define DCD_DIGEST_SIZE 20
#define DCD_LOCK_TIMEOUT_MS 15000

// The owner gives the object up with Destroy (or Close, then Release): the
// tree's records count on the root, so a plain Release leaves them alive.
class DCDdicomdir : public DCDrecord {
 public:
  DCDdicomdir();
  ~DCDdicomdir() override;

  const DCDkeyDef *GetKeyTable() const override;
  const char *GetLevelName() const override { return "DICOMDIR"; }
  int32_t GetParentLevel() const override { return DCD_LEVEL_NONE; }
  uint32_t GetKeyTag() const override { return DCD_LEVEL_NONE; }

  // Loading (DCDdicomdir.cpp).
  void SetDirectory(const char *folder);
  const char *GetDirectory() const { return directory.empty() ? nullptr : directory.c_str(); }
  // The folder joined with the file ID ("DICOMDIR" for null), each component
  // found without regard to case, ";1" version suffixes or a trailing "."
  // when no entry has the exact name. Null (heap text otherwise) when the ID
  // is refused: absolute, an empty, "." or ".." component, leading outside
  // the folder, or a component two entries name alike. A name its folder
  // listed as a regular file at its first file since the last load is
  // answered from that listing, also once it was turned into a link out:
  // use the path through OpenBeneath and RemoveBeneath, never as it is.
  char *GetFilePath(const char *fileId) const;
  // The same with why an ID is refused: DCD_FILE_ID_OUTSIDE, or
  // DCD_FILE_ID_AMBIGUOUS with the entries that name a component alike in
  // *ambiguous (when given). *path is null unless DCOD_OK.
  int32_t ResolveFileId(const char *fileId, char **path, std::vector<std::string> *ambiguous) const;
  // The referenced file of an instance record, or null when it is unreachable.
  char *GetReferencedPath(const DCDrecord *record) const;
  // The same with why: ResolveFileId's statuses, DCD_FILE_ID_NUL for an ID
  // that holds a NUL, DCD_NOKEY for a record without one.
  int32_t ResolveReferencedPath(const DCDrecord *record, char **path,
                                std::vector<std::string> *ambiguous) const;
  // The medium's folder, opened by the first load and kept while the
  // directory is: every file named after that resolves beneath it, also
  // when the folder's path names another folder since. -1 before.
  int GetFolderDescriptor() const { return folderFd; }
  // Opens path (as GetFilePath gave it) beneath that folder, or beneath the
  // folder's path before a load, with open(2) flags; -1 with errno as
  // DCDopenBeneath gives it. The caller closes the descriptor.
  int OpenBeneath(const char *path, int flags) const;
  // Removes the file at path (as GetFilePath gave it) from its folder opened
  // beneath the medium's: a folder turned into a link out since the path
  // was made is not removed from. 0, or -1 with errno.
  int RemoveBeneath(const char *path) const;
  int32_t Refresh();
  int32_t Load();
  virtual void Close();
  virtual int32_t SetMeta(const DCDpair *pairs, int32_t count);
  virtual int32_t GetMeta(DCDpair *pairs, int32_t count) const;
  int32_t ReadPreamble();
  int32_t ReadStoredDigest(uint8_t *digest);
  int32_t GetPreambleKind() const { return preambleKind; }
  int32_t GetGeneration() const { return GetInt(DCD_KEY_GENERATION); }
  // What the last load found and opened all the same: a preamble of this
  // system whose digest does not match the file (another tool edited it;
  // the next save writes a fresh digest), and a last record that claimed
  // more bytes than the file holds (read up to the end of the file).
  bool DigestMismatched() const { return digestMismatch; }
  bool WasCutShort() const { return cutShort; }
  // Records nested deeper than a file set goes (a chain of lower-level
  // offsets) were left out, with all their offsets reach.
  bool WasTooDeep() const { return tooDeep; }
  // Where the read of a damaged file stopped (the records before it were
  // kept), -1 when it read to the end.
  int64_t GetDamagedAt() const { return damagedAt; }
  // Records read but placed nowhere: not under a record of the level they
  // belong to (a missing patient or series), or outside the record sequence.
  int32_t GetRecordsLeftOut() const { return leftOut; }
  // A save would lose what the read left out: such a file set is read only.
  bool IsReadOnlyForDamage() const { return damagedAt >= 0 || leftOut > 0; }
  // The file was too large to keep what a save needs of its records: the
  // file set is read only (IsWritable answers false, Save refuses).
  bool IsReadOnlyForSize() const { return itemsDropped; }
  // Asked every few thousand records while a load reads the file; a false
  // answer stops the load (DCD_STOPPED). Null: never asked.
  typedef bool (*ReadProgress)(void *data);
  void SetReadProgress(ReadProgress fn, void *data) {
    readProgress = fn;
    readProgressData = data;
  }
  // The size beyond which that happens (64 MB unless a test lowers it).
  void SetMaxEditableSize(int64_t bytes) { maxEditableSize = bytes; }
  // Whether a load that keeps no items makes the plain records straight
  // from their bytes (the default) rather than through a dataset tree; the
  // tests compare both.
  void SetDirectItemRead(bool on) { directItems = on; }
  // How many records the last load made straight from their bytes.
  size_t GetRecordsReadDirect() const { return recordsReadDirect; }
  // Why the last load failed: the errno of a file that could not be opened
  // (0 when it was opened), and whether it was empty.
  int32_t GetOpenError() const { return openError; }
  bool WasEmpty() const { return emptyFile; }
  // A file that failed to load although its File Meta names a Media Storage
  // Directory: a DICOMDIR damaged past reading, not some other file.
  bool WasDamagedDicomdir() const { return damagedDicomdir; }
  // The text of the last failure or warning, naming the file; empty when
  // the last operation went through without one.
  const char *GetLastMessage() const { return lastMessage.c_str(); }

  // Queries (DCDquery.cpp).
  int32_t AddCriterion(uint32_t tag, const char *text);
  void ClearCriteria();
  int32_t GetCriteriaCount() const { return criteriaCount; }
  int32_t RunQuery(DCDfinder finder, DCDrecord **cursor);
  int32_t RunQueryUnder(DCDfinder finder, int32_t parentLevel, DCDrecord *parent, DCDrecord **cursor);
  int32_t FindPatientByCriteria(DCDrecord **cursor);
  int32_t FindStudyByCriteria(DCDrecord *patient, DCDrecord **cursor);
  bool MatchCriterion(DCDrecord *candidate, uint32_t tag, const DCDvalue &value);
  DCDoperator operatorEntry;

  // Updates (DCDupdate.cpp).
  int32_t Lock();
  int32_t Unlock();
  int32_t Save();
  int32_t Commit();
  // The record handed to AttachRecord and AddRecord is one the caller holds
  // a reference on; on 1 and 5 *record names the record in the tree and that
  // reference has moved to it (an equal record met replaces the caller's).
  int32_t AttachRecord(DCDrecord **record, int32_t parentLevel, const char *parentKey);
  int32_t AddRecord(DCDrecord **record);
  int32_t AttachRecordChain(DCDrecord **lowest);
  int32_t AddRecordChain(DCDrecord **lowest);
  int32_t RemoveRecord(DCDrecord *record);
  int32_t MakeRecordsFromFile(const char *path, DCDrecord **lowest);
  int32_t AddFile(const char *path);
  int32_t AddFileToSet(const char *path, bool commit, const char *fileId, const char *subfolder);
  int32_t MakeFileName(const char *sopClassUid, char **fileId);
  int32_t FileExists(const char *fileId) const;
  bool IsWritable() const;
  bool CanInsert(const char *recordType) const;
  bool CanDelete(const char *recordType) const;
  bool CanUpdate() const { return false; }
  int32_t GetLockDepth() const { return lockDepth; }
  // The wait for the lock (15 s unless a test shortens it).
  void SetLockTimeout(int32_t milliseconds) { lockTimeoutMs = milliseconds; }

 private:
  friend struct DCDloader;
  friend struct DCDsaver;
  int32_t ReadPreambleFrom(BAstream *s);
  int32_t LoadUnlocked();
  DCDrecord *FindSameRecord(DCDrecord *old);
  int32_t AttachUnder(DCDrecord **record, DCDrecord *parent);
  int32_t WritePreamble(BAstream *s);
  // Sets the message (printf format) and returns status.
  int32_t Report(int32_t status, const char *format, ...) __attribute__((format(printf, 3, 4)));
  // Identity of the DICOMDIR file as the last load or save left it.
  struct FileStamp {
    bool valid = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modifiedSec = 0, modifiedNsec = 0;
  };
  static FileStamp StampOf(const char *path);
  static FileStamp StampOf(int fd);
  static FileStamp StampOf(const struct stat &st);
  // The folder's descriptor, or one opened now that the caller closes when
  // it is not folderFd (-1 when the folder cannot be opened).
  int OpenedFolder() const;
  void CloseFolder();
  static bool SameFile(const FileStamp &a, const FileStamp &b);

  int lockFd;
  int32_t lockDepth;
  int32_t lockTimeoutMs;
  BAstream *stream;
  int32_t fileNameCounter;
  std::string directory;
  int folderFd = -1;
  // The directory's real path, taken at each load: file IDs resolve against
  // it without a realpath of the folder per file ("" until a load found it).
  std::string directoryReal;
  // Entry names of the folders a file ID did not name exactly (by their path
  // below the medium's folder), by their upper-cased normalised form (every
  // entry of each, to tell an ambiguity), listed once a load:
  // a medium of lower-case names would otherwise list its folder again
  // for every file of it.
  mutable std::unordered_map<std::string,
                             std::unordered_map<std::string, std::vector<std::string>>>
      folderEntries;
  // The folders of file IDs as a load resolved them (by the IDs' folder
  // part): the path below the medium's folder, and for a folder not there
  // its first missing part
  // (the entry holds while that part stays missing).
  struct ResolvedFolder {
    std::string path;
    std::string missing;
    // The folder's regular files by their exact names, listed at its first
    // file (when the folder itself resolves beneath the medium's): such a
    // file is there and leads nowhere else, without a look-up of its own.
    // A name not among them, nor named alone by one of them but for case
    // and version, is looked up as before.
    bool filesListed = false;
    std::unordered_set<std::string> regularFiles;
  };
  mutable std::unordered_map<std::string, ResolvedFolder> resolvedFolders;
  int32_t preambleKind;
  int32_t criteriaCount;
  DCDcriterion criteria[DCD_MAX_CRITERIA];
  bool holdsCodePages;
  // The tree came from a successful load of the file the stamp names (or
  // was saved to it since): only then may a save replace that file.
  bool loaded;
  FileStamp loadedFile;
  bool digestMismatch;
  bool cutShort;
  bool tooDeep = false;
  bool itemsDropped = false;
  int64_t damagedAt = -1;
  int32_t leftOut = 0;
  int64_t maxEditableSize;
  bool directItems = true;
  size_t recordsReadDirect = 0;
  ReadProgress readProgress = nullptr;
  void *readProgressData = nullptr;
  std::string lastMessage;
  int32_t openError = 0;
  bool emptyFile = false;
  bool damagedDicomdir = false;
  // Top-level elements of the loaded file that the root does not manage
  // (private ones, the descriptor file's character set): saved as they were.
  DCdata *rootElements;
  void KeepRootElements(DCdata *data);
};

// SHA-1 of the integrity constant followed by the stream from offset 128 to
// its end; the stream position is kept. 1; 13 without a stream; 16 when a
// seek fails; 6 for a read or hashing failure.
int32_t DCDcomputeDigest(BAstream *stream, uint8_t *digest);
// The 8 printable characters hashed before the file (a setting of the
// installation). Null or a text of another length restores the default.
void DCDsetIntegrityConstant(const char *constant);
const char *DCDgetIntegrityConstant(void);
// A file ID this system creates: components of A-Z and 0-9 separated by "\":
// 1; 27 another character; 28 more than 8 components; 29 a component of more
// than 8 characters; 10 for null.
int32_t DCDcheckFileID(const char *fileId);

// Finders (DCDquery.cpp). The cursor holds a counted reference: pass null to
// start and the returned record to go on; each call gives back the
// reference on the record it was passed and returns the next match with one
// reference for the caller (null when there is none). A caller stopping
// early gives the last one back with DCDreleaseCursor.
int32_t DCDfindPatient(DCDdicomdir *dicomdir, DCDrecord **cursor, const DCDpair *pairs, int32_t count);
int32_t DCDfindStudy(DCDdicomdir *dicomdir, DCDrecord **cursor, const DCDpair *pairs, int32_t count);
int32_t DCDfindSeries(DCDdicomdir *dicomdir, DCDrecord **cursor, const DCDpair *pairs, int32_t count);
int32_t DCDfindImage(DCDdicomdir *dicomdir, DCDrecord **cursor, const DCDpair *pairs, int32_t count);
int32_t DCDfindResults(DCDdicomdir *dicomdir, DCDrecord **cursor, const DCDpair *pairs, int32_t count);
int32_t DCDfindInterpretation(DCDdicomdir *dicomdir, DCDrecord **cursor, const DCDpair *pairs, int32_t count);
void DCDreleaseCursor(DCDrecord **cursor);
