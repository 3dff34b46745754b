// Updating a DICOMDIR: the cross-process lock, the writer with its offsets,
// preamble and digest, adding and removing records and files.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "base/BAfileUtil.h"
#include "base/BAstream.h"
#include "base/MMfolders.h"
#include "dicom/DCDdicomdir.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODinternal.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODwrapper.h"
#include "dicom/DCODwriter.h"

namespace {

// Where a record sits: per level from the patient down, the key text and
// the rank among siblings with the same key (anonymous patients all share
// one key and are told apart by their rank).
struct PathStep {
  int32_t level;
  // Empty when the record had no identity of its own; the rank is then -1.
  std::string key;
  // Zero for the first sibling of this level and identity, 2 for the third of three anonymous
  // patients. A rank of -1 marks a record without a key, which followPath refuses to look up.
  int32_t rank;
};

// A record without key text matches nothing, not even another record without one. Unlike
// sameIdentity it never falls back to the type name.
bool sameKey(const DCDrecord *r, int32_t level, const char *key) {
  if (r->GetLevel() != level) return false;
  const char *k = r->GetKeyText();
  return k && key && strcmp(k, key) == 0;
}

// A record's identity among its siblings: its key text, or for a record of
// an unknown type that type.
bool identityOf(const DCDrecord *r, std::string *out) {
  if (r->GetLevel() == DCD_LEVEL_OTHER) {
    *out = r->GetLevelName();
    return true;
  }
  const char *k = r->GetKeyText();
  // Without a key there is no identity; the output is left as it was, so callers have to look at
  // the result first.
  if (!k) return false;
  *out = k;
  return true;
}

// The level is compared as well, so a study and a series that happen to share a text stay apart.
bool sameIdentity(const DCDrecord *r, int32_t level, const std::string &id) {
  std::string other;
  return r->GetLevel() == level && identityOf(r, &other) && other == id;
}

// Climbs from the record to the root and puts each step in front, so the result reads from the top
// down. The root adds no step, so its own path is empty. The steps hold copied texts and no record
// pointers, which lets a path outlive a reload of the tree.
std::vector<PathStep> pathOf(DCDrecord *r) {
  std::vector<PathStep> steps;
  for (DCDrecord *p = r; p && p->GetLevel() != DCD_LEVEL_ROOT; p = p->GetParent()) {
    std::string id;
    const bool known = identityOf(p, &id);
    int32_t rank = 0;
    // Only earlier siblings count: among the siblings A, B, A, A the last one gets rank 2.
    for (DCDrecord *s = p->GetPrevSibling(); s && known; s = s->GetPrevSibling())
      if (sameIdentity(s, p->GetLevel(), id)) ++rank;
    steps.insert(steps.begin(), PathStep{p->GetLevel(), id, known ? rank : -1});
  }
  return steps;
}

// The inverse of pathOf, usually run on a tree loaded since. An empty path gives the root itself;
// one step that cannot be found makes the whole lookup fail, so a near match is never returned.
DCDrecord *followPath(DCDrecord *root, const std::vector<PathStep> &steps) {
  DCDrecord *at = root;
  for (const PathStep &s : steps) {
    if (s.rank < 0) return nullptr;
    DCDrecord *hit = nullptr;
    int32_t seen = 0;
    // The counter moves only on siblings that match. For rank 1 and the children A, B, A, the
    // first A is passed at 0, B is skipped and the second A is the hit.
    for (DCDrecord *c = at->GetFirstChild(); c && !hit; c = c->GetNextSibling())
      if (sameIdentity(c, s.level, s.key) && seen++ == s.rank) hit = c;
    if (!hit) return nullptr;
    at = hit;
  }
  return at;
}

// The cast gives null for other record types and for a null pointer, so both count as not
// anonymous.
bool isAnonymousPatient(const DCDrecord *r) {
  const DCDpatientRecord *p = dynamic_cast<const DCDpatientRecord *>(r);
  return p && p->IsAnonymous();
}

// Walks depth first, the record itself before what lies below it. Records without a referenced
// path add nothing.
void collectFiles(const DCDdicomdir *dd, DCDrecord *r, std::vector<std::string> &files) {
  if (char *p = dd->GetReferencedPath(r)) {
    files.push_back(p);
    free(p);
  }
  for (DCDrecord *c = r->GetFirstChild(); c; c = c->GetNextSibling()) collectFiles(dd, c, files);
}


}  // namespace

// ---- writer ----------------------------------------------------------------------

struct DCDsaver {
  // Supplies the first and last root records for the two offsets at the top of the dataset.
  DCDdicomdir *dd = nullptr;
  DCdata *data = nullptr;
  // Records whose items are complete, in file order. writeOffsets goes through this list once the
  // file is written.
  std::vector<DCDrecord *> written;

  // Whether a save writes the key at all: the patient's character set goes
  // with the name, whatever the table says.
  static bool writes(const DCDrecord *r, const DCDkeyDef *k) {
    return k->writeRule != DCD_WRITE_NEVER ||
           (k->tag == DCM_SpecificCharacterSet && dynamic_cast<const DCDpatientRecord *>(r));
  }

  // One key of the table; without a value an empty element for rule 1.
  static int32_t writeKey(const DCDrecord *r, const DCDkeyDef *k, DCelement *item) {
    const DCDkeyValue &v = r->FindValue(k->tag);
    // The character set is the exception to the empty element: without a value it is left out even
    // under the rule that writes a key always.
    const bool empty = k->writeRule == DCD_WRITE_ALWAYS && k->tag != DCM_SpecificCharacterSet;
    if (k->type == DCD_KEY_INT) {
      // A value of another kind than the table expects counts as no value and goes on to the test
      // for the empty element below.
      if (v.valueKind == 2) return DCODputInt(item, k->tag, v.integer);
    } else if (v.valueKind == 1) {
      const char *text = v.text;
      // The name goes out in the character set its record names.
      const DCDpatientRecord *patient = dynamic_cast<const DCDpatientRecord *>(r);
      if (patient && k->tag == DCM_PatientName) text = patient->GetNameForFile();
      if (k->type == DCD_KEY_DATE) return DCODputDateText(item, k->tag, text);
      if (k->type == DCD_KEY_TIME) return DCODputTimeText(item, k->tag, text);
      return DCODputText(item, k->tag, text);
    }
    // Reached only without a usable value. Under the other write rules the key is simply skipped,
    // and that is a success.
    if (empty) return DCODnewElement(item, k->tag) ? DCOD_OK : DCOD_NOMEM;
    return DCOD_OK;
  }

  // True when a text of the record needs a character set beyond ASCII.
  static bool needsCharset(const DCDrecord *r) {
    // Only texts that a save will really write are looked at; a key kept in memory alone does not
    // call for a character set.
    for (const DCDkeyDef *k = r->GetKeyTable(); k->tag != DCD_TABLE_END; ++k) {
      const DCDkeyValue &v = r->FindValue(k->tag);
      if (k->type == DCD_KEY_INT || v.valueKind != 1 || !writes(r, k)) continue;
      // An escape byte (0x1B) counts too, because ISO 2022 text can switch character sets and go
      // on in plain 7-bit bytes. The cast matters where char is signed: byte 0xE9 would compare as
      // -23 and be missed.
      for (const char *c = v.text; *c; ++c)
        if ((unsigned char)*c >= 0x80 || *c == 0x1B) return true;
    }
    return false;
  }

  // A record built in memory: its keys by the table's write rules, and the
  // character set of the file it came from when its texts need it.
  static int32_t writeKeys(DCDrecord *r, DCelement *item) {
    // Texts with such bytes could not be read back properly without their character set. A record
    // that has the key itself is left to the loop below, so the element is not written twice.
    if (!r->HasKey(DCM_SpecificCharacterSet) && !r->GetFileCharset().empty() && needsCharset(r) &&
        DCODputText(item, DCM_SpecificCharacterSet, r->GetFileCharset().c_str()) != DCOD_OK)
      return DCOD_NOMEM;
    for (const DCDkeyDef *k = r->GetKeyTable(); k->tag != DCD_TABLE_END; ++k) {
      if (!writes(r, k)) continue;
      int32_t s = writeKey(r, k, item);
      if (s != DCOD_OK) return s;
    }
    return DCOD_OK;
  }

  // A loaded record: every element as it was read, but the keys changed
  // since, which take their new values (and are added when the item had
  // none). Nothing else is added, no empty element either.
  static int32_t writeLoaded(DCDrecord *r, DCdata *loaded, DCelement *item) {
    // Going through the loaded elements rather than the key table keeps their order, and keeps
    // elements the table does not know.
    for (DCelement *e = DCODfirstChild(loaded); e; e = DCODnextSibling(e)) {
      const DCDkeyDef *k = keyOf(r, e->tag);
      // A changed key that the rules never write falls through to the copy, so the element read
      // from the file stays.
      if (k && r->KeyChanged(e->tag) && writes(r, k)) {
        // When the value was cleared, this writes an empty element or nothing, depending on the
        // rule; the old element is not copied in either case.
        int32_t s = writeKey(r, k, item);
        if (s != DCOD_OK) return s;
      } else if (!DCDcloneElement(item, e)) {
        return DCOD_NOMEM;
      }
    }
    for (const DCDkeyDef *k = r->GetKeyTable(); k->tag != DCD_TABLE_END; ++k) {
      // Changed keys the loaded item already had were dealt with in the first pass; writing them
      // again would give the item two elements of one tag.
      if (!r->KeyChanged(k->tag) || !writes(r, k) || DCODfindElement(loaded, nullptr, k->tag, 0)) continue;
      int32_t s = writeKey(r, k, item);
      if (s != DCOD_OK) return s;
    }
    return DCOD_OK;
  }

  // Null means the table has no such key, and writeLoaded then copies the element untouched.
  static const DCDkeyDef *keyOf(const DCDrecord *r, uint32_t tag) {
    for (const DCDkeyDef *k = r->GetKeyTable(); k->tag != DCD_TABLE_END; ++k)
      if (k->tag == tag) return k;
    return nullptr;
  }

  // Writes the record's item and then those of its children into the same flat sequence. A
  // DICOMDIR does not nest its records: the tree exists in the file only through the offsets
  // filled in later.
  int32_t writeItems(DCDrecord *r, DCelement *sequence) {
    DCelement *item = DCODnewItem(sequence);
    if (!item) return DCOD_INVALID;
    // Remembered so that patch can ask for the item's place in the file once the stream is
    // written.
    r->SetItem(item);
    // Placeholders that reserve the space, so the real offsets can be patched in without moving a
    // byte. Where there is no next record or no lower level the zero stays, which is how DICOM
    // says there is none.
    if (DCODputInt(item, DCM_OffsetOfTheNextDirectoryRecord, 0) != DCOD_OK ||
        DCODputInt(item, DCM_OffsetOfReferencedLowerLevelDirectoryEntity, 0) != DCOD_OK)
      return DCOD_INVALID;
    int32_t s;
    if (DCdata *loaded = r->GetLoadedItem()) {
      s = writeLoaded(r, loaded, item);
    } else {
      if (DCODputText(item, DCM_DirectoryRecordType, r->GetLevelName()) != DCOD_OK) return DCOD_INVALID;
      s = writeKeys(r, item);
    }
    if (s != DCOD_OK) return s;
    if (!DCODnewItemDelimiter(item)) return DCOD_INVALID;
    // Listed before its children, so the list has the same order as the items in the file.
    written.push_back(r);
    for (DCDrecord *c = r->GetFirstChild(); c; c = c->GetNextSibling()) {
      s = writeItems(c, sequence);
      if (s != DCOD_OK) return s;
    }
    return DCOD_OK;
  }

  // Puts the file position of the target's item into an offset element that is already in the
  // file. Without a target the zero written earlier is the right value and nothing is done.
  static int32_t patch(DCdata *root, BAstream *out, void *container, uint32_t tag, DCDrecord *target) {
    if (!target) return DCOD_OK;
    DCelement *e = DCODfindElement(container, nullptr, tag, 0);
    DCvalue *v = e ? DCODnextValue(e, nullptr) : nullptr;
    DCelement *item = target->GetItem();
    // The offset elements are 32 bits wide. An item that begins beyond 4294967295 makes the save
    // fail, where a plain cast would wrap and point at some other place.
    if (!v || !item || item->hdr.fileOffset <= 0 || item->hdr.fileOffset > int64_t(0xFFFFFFFFu))
      return DCOD_INVALID;
    return DCODpatch32(root, out, v->hdr.fileOffset, 0x0004, uint32_t(item->hdr.fileOffset));
  }

  // May run only after the dataset went through the stream, since the items have no file positions
  // before that. For one patient P with the studies S1 and S2, first and last root record are both
  // P, P's lower level is S1, S1's next is S2, and S2's next stays 0.
  int32_t writeOffsets(BAstream *out) {
    int32_t s = patch(data, out, data, DCM_OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity, dd->GetFirstChild());
    if (s == DCOD_OK) s = patch(data, out, data, DCM_OffsetOfTheLastDirectoryRecordOfTheRootDirectoryEntity, dd->GetLastChild());
    for (size_t i = 0; i < written.size() && s == DCOD_OK; ++i) {
      DCDrecord *r = written[i];
      s = patch(data, out, r->GetItem(), DCM_OffsetOfReferencedLowerLevelDirectoryEntity, r->GetFirstChild());
      if (s == DCOD_OK) s = patch(data, out, r->GetItem(), DCM_OffsetOfTheNextDirectoryRecord, r->GetNextSibling());
    }
    return s;
  }

  // The dataset belongs to the wrapper of Save.
  ~DCDsaver() {
    // The records outlive this dataset; item pointers left in them would dangle as soon as the
    // wrapper frees it.
    for (DCDrecord *r : written) r->SetItem(nullptr);
  }
};

// Overwrites the first 128 bytes of a file that is already complete. A DICOM file has its preamble
// there, ahead of the DICM prefix, so nothing else shifts. The stream is put back where it was.
int32_t DCDdicomdir::WritePreamble(BAstream *s) {
  if (!s) return DCOD_NOSTREAM;
  uint8_t digest[DCD_DIGEST_SIZE];
  int32_t status = DCDcomputeDigest(s, digest);
  if (status != DCOD_OK) return status;
  // Starts as zeros, so the gap between the end of the text and the digest has fixed contents.
  uint8_t preamble[128] = {};
  // The text carries the next generation number: 7 becomes 8, while INT32_MAX stays as it is
  // because adding one would overflow. The size limit keeps the text and its terminator clear of
  // the digest.
  snprintf(reinterpret_cast<char *>(preamble), DCD_DIGEST_OFFSET, "%s.%d", DCD_PREAMBLE_UID,
           GetGeneration() == INT32_MAX ? INT32_MAX : GetGeneration() + 1);
  memcpy(preamble + DCD_DIGEST_OFFSET, digest, DCD_DIGEST_SIZE);
  const int64_t pos = s->tell(s);
  if (pos < 0 || s->seek(s, 0, 0) != 0) return DCOD_SEEKERR;
  if (s->write(preamble, 1, sizeof preamble, s) != sizeof preamble) return DCOD_WRITEERR;
  if (s->seek(s, pos, 0) != 0) return DCOD_SEEKERR;
  return DCOD_OK;
}

// Builds the whole dataset in memory, checks what lies on disk, writes a new file beside the old
// one and renames it into place. It takes no lock itself: AddRecord, AddRecordChain, RemoveRecord
// and Commit call it with the lock held.
int32_t DCDdicomdir::Save() {
  lastMessage.clear();
  DCODdataWrapper wrapper;
  if (wrapper.Create() != DCOD_OK) return DCOD_NOMEM;
  DCDsaver saver;
  saver.dd = this;
  DCdata *data = wrapper.GetRoot();
  saver.data = data;

  DCDpair meta[] = {{DCM_FileMetaInformationVersion, {}}, {DCM_MediaStorageSOPClassUID, {}}, {DCM_MediaStorageSOPInstanceUID, {}},
                    {DCM_TransferSyntaxUID, {}}, {DCM_ImplementationClassUID, {}}, {DCM_ImplementationVersionName, {}}};
  // SetMeta below takes these values by position, so the order of the array and the count of six
  // have to change together with that call.
  GetMeta(meta, 6);
  int32_t status = wrapper.SetMeta(meta[0].value.integer, meta[1].value.text, meta[2].value.text,
                                   meta[3].value.text, meta[4].value.text, meta[5].value.text, nullptr, nullptr,
                                   nullptr);
  (void)status;
  status = DCOD_OK;
  // The File Meta's group length is the only one: no retired group lengths
  // for the dataset's groups.
  data->metaGroupLengthOnly = 1;
  // File-set keys: the ID (empty when there is none), the descriptor file and
  // its character set only when there is a descriptor file.
  const char *fileSetId = GetText(DCM_FileSetID);
  const char *descriptor = GetText(DCM_FileSetDescriptorFileID);
  if ((fileSetId ? DCODputText(data, DCM_FileSetID, fileSetId) : (DCODnewElement(data, DCM_FileSetID) ? 1 : 0)) !=
          DCOD_OK ||
      (descriptor && *descriptor && DCODputText(data, DCM_FileSetDescriptorFileID, descriptor) != DCOD_OK) ||
      DCODputInt(data, DCM_OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity, 0) != DCOD_OK ||
      DCODputInt(data, DCM_OffsetOfTheLastDirectoryRecordOfTheRootDirectoryEntity, 0) != DCOD_OK ||
      DCODputInt(data, DCM_FileSetConsistencyFlag, 0) != DCOD_OK)
    status = DCOD_INVALID;
  // What else the loaded file held at its top level goes back as it was.
  for (DCelement *e = rootElements ? DCODfirstChild(rootElements) : nullptr; e && status == DCOD_OK;
       e = DCODnextSibling(e)) {
    // This character set describes the descriptor file only, so it is dropped when the file set no
    // longer names one.
    if (e->tag == DCM_SpecificCharacterSetOfFileSetDescriptorFile && !(descriptor && *descriptor)) continue;
    if (!DCDcloneElement(data, e)) status = DCOD_NOMEM;
  }
  DCelement *sequence = status == DCOD_OK ? DCODnewElement(data, DCM_DirectoryRecordSequence) : nullptr;
  if (status == DCOD_OK && !sequence) status = DCOD_NOMEM;
  // Each call writes a whole subtree, so this loop needs to visit the top level only.
  for (DCDrecord *r = GetFirstChild(); r && status == DCOD_OK; r = r->GetNextSibling())
    status = saver.writeItems(r, sequence);
  if (status == DCOD_OK && !DCODnewSequenceDelimiter(sequence)) status = DCOD_INVALID;
  // Nothing on disk has been touched up to here, so an early return has no file to clean up.
  if (status != DCOD_OK) return status;

  char *path = GetFilePath(nullptr);
  if (!path) return DCOD_NOMEM;
  const std::string target = path;
  free(path);
  // Only the tree of a successful load of the file there (with the changes
  // made since) may replace it: never an empty or partial one.
  const FileStamp there = StampOf(target.c_str());
  if (itemsDropped)
    return Report(DCD_READONLY, "%s: a DICOMDIR this large is opened read only; not replaced", target.c_str());
  if (IsReadOnlyForDamage())
    return Report(DCD_READONLY, "%s: a damaged DICOMDIR is opened read only; not replaced",
                  target.c_str());
  // With no file at the target any tree may be saved, which is how a new DICOMDIR comes about.
  // With one there, the tree must have been loaded and the file must still carry the stamp taken
  // then.
  if (there.valid && !(loaded && SameFile(there, loadedFile)))
    return Report(DCD_NOT_LOADED,
                  loaded ? "%s: changed by another program since it was loaded; not replaced"
                         : "%s: not loaded; not replaced",
                  target.c_str());
  const std::string temp = target + ".new";
  // The new index is a file of its own: what lies under that name (a
  // leftover of a save that died, a link someone planted) is removed, never
  // written through.
  unlink(temp.c_str());
  // O_EXCL makes the open fail if something appears under that name after the unlink, and
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  FILE *file = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  // Kept at once, because the close below may change errno.
  const int opened = errno;
  if (fd >= 0 && !file) close(fd);
  BAstream *fileStream = file ? BAstreamFromFile(file) : nullptr;
  if (!fileStream) {
    const int error = file ? errno : opened;
    // Closing the FILE closes its descriptor too; fd must not be closed a second time.
    if (file) fclose(file);
    else if (error == EACCES || error == EROFS || error == EPERM)
      return Report(DCD_READONLY, "%s: the folder cannot be written (%s)", GetDirectory() ? GetDirectory() : ".",
                    strerror(error));
    unlink(temp.c_str());
    return file ? DCOD_NOMEM : Report(DCOD_NOOPEN, "%s: cannot be created (%s)", temp.c_str(), strerror(error));
  }
  // The buffer sits on top of fileStream. It serves the dataset and the offsets, while the
  // preamble is written straight to fileStream after the buffer is closed.
  BAstream *buffered = BAstreamNewBuffered(fileStream, 8192);
  if (!buffered) status = DCOD_NOMEM;
  if (status == DCOD_OK) {
    DCODsetStream(data, buffered);
    if (wrapper.PrepareMeta() != DCOD_OK) status = DCOD_INVALID;
  }
  if (status == DCOD_OK && wrapper.WriteStream() != DCOD_OK) status = DCOD_WRITEERR;
  // Comes after WriteStream because only writing gives the items their file positions.
  if (status == DCOD_OK) status = saver.writeOffsets(buffered);
  // The patched offsets lie before the end of the file, so the position is set to the end again
  // and the buffer emptied before the dataset lets go of the stream.
  if (status == DCOD_OK && (buffered->seek(buffered, 0, 2) != 0 || buffered->flush(buffered) != 0))
    status = DCOD_WRITEERR;
  // The dataset lives until Save returns and must not keep a pointer to a stream that is closed on
  // the next line.
  if (data->stream) DCODsetStream(data, nullptr);
  // Closing can bring up a write error that was held back. An earlier error keeps its place in the
  // status.
  if (buffered && buffered->close(buffered) != 0 && status == DCOD_OK) status = DCOD_WRITEERR;
  // The digest covers the final bytes, offsets included.
  if (status == DCOD_OK) status = WritePreamble(fileStream);
  // The bytes must be on disk before the rename; otherwise a crash could leave the DICOMDIR's name
  // on an incomplete file. The flush comes first because fsync covers only what has reached the
  // kernel.
  if (status == DCOD_OK && (fileStream->flush(fileStream) != 0 || fsync(fileno(file)) != 0)) status = DCOD_WRITEERR;
  // Closed whatever the status, so that a failed save does not leak the descriptor.
  if (fileStream->close(fileStream) != 0 && status == DCOD_OK) status = DCOD_WRITEERR;
  // One step replaces the old file; it is never deleted first.
  if (status == DCOD_OK && rename(temp.c_str(), target.c_str()) != 0) status = DCOD_WRITEERR;
  if (status != DCOD_OK) {
    unlink(temp.c_str());
    return Report(status, "%s: cannot be written (status %d); the DICOMDIR is unchanged", temp.c_str(), status);
  }
  // The file now holds this tree.
  loaded = true;
  // The rename put a different file there, so the old stamp no longer fits. Without a new one the
  // next save would report a change by another program.
  loadedFile = StampOf(target.c_str());
  return status;
}

// ---- lock ------------------------------------------------------------------------

int32_t DCDdicomdir::Lock() {
  // The object holds one file lock, and nested calls only count. This lets AddFile call
  // AddFileToSet, which calls AddRecordChain, each with a Lock of its own.
  if (lockDepth > 0) {
    ++lockDepth;
    return DCOD_OK;
  }
  lastMessage.clear();
  char *path = GetFilePath(nullptr);
  if (!path) return DCOD_NOMEM;
  // A lock file beside the DICOMDIR, never removed: removing it would let
  // two processes hold locks on different files of the same name.
  const std::string lockPath = std::string(path) + "_lock";
  free(path);
  // A flock lock belongs to the open file, so a child process that inherited the descriptor could
  // keep it held after this program let go; O_CLOEXEC prevents that.
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    return Report(DCD_READONLY, "%s: the folder cannot be written (%s)", GetDirectory() ? GetDirectory() : ".",
                  strerror(errno));
  // With O_CREAT a missing lock file is simply made, so these errors speak of the folder.
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
    return Report(DCD_NO_DICOMDIR, "%s: no such folder", GetDirectory() ? GetDirectory() : ".");
  if (fd < 0) return Report(DCD_LOCKED, "%s: the lock cannot be taken (%s)", lockPath.c_str(), strerror(errno));
  struct timespec start;
  // The monotonic clock does not jump when the system time is set, so the timeout stays true.
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    // Asks without blocking, since a blocking flock could not be given a time limit.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    // Held by someone else or interrupted by a signal: both are worth another try. Other errors
    // would not go away by waiting.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const int error = errno;
      close(fd);
      return Report(DCD_LOCKED, "%s: the lock cannot be taken (%s)", lockPath.c_str(), strerror(error));
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 10.9 s to 12.1 s gives 2000 -
    // 800 = 1200 ms.
    const int64_t waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    // Tested after an attempt, so even a timeout of 0 tries for the lock once.
    if (waited >= lockTimeoutMs) {
      close(fd);
      return Report(DCD_LOCKED, "%s: another program is updating this DICOMDIR (its lock %s was held for %d ms)",
                    GetDirectory() ? GetDirectory() : ".", lockPath.c_str(), lockTimeoutMs);
    }
    // Waits 20 ms between attempts, so the loop does not spin.
    struct timespec pause = {0, 20 * 1000000};
    nanosleep(&pause, nullptr);
  }
  // The descriptor has to stay open, as closing it would drop the lock.
  lockFd = fd;
  lockDepth = 1;
  return DCOD_OK;
}

int32_t DCDdicomdir::Unlock() {
  // An inner level gives back its count only; the file lock stays for the caller further out.
  if (lockDepth > 1) {
    --lockDepth;
    return DCOD_OK;
  }
  if (lockDepth == 1 && lockFd >= 0) {
    flock(lockFd, LOCK_UN);
    close(lockFd);
    lockFd = -1;
  }
  // Also reached without a lock held, where it changes nothing.
  lockDepth = 0;
  return DCOD_OK;
}

// Saves the tree as it stands, without loading first. The lock is released even when the save
// fails, and the caller gets the status of the save.
int32_t DCDdicomdir::Commit() {
  int32_t status = Lock();
  if (status != DCOD_OK) return status;
  status = Save();
  // A commit ends a batch: the lock is given up whatever its depth.
  lockDepth = 1;
  Unlock();
  return status;
}

// ---- attaching records -----------------------------------------------------------

int32_t DCDdicomdir::AttachUnder(DCDrecord **record, DCDrecord *parent) {
  DCDrecord *r = *record;
  // Detached first, so the search below cannot find the record as a duplicate of itself.
  r->Detach();
  const char *key = r->GetKeyText();
  // Anonymous patients are never merged, because their shared key does not make them the same
  // person. A record without a key is not merged either.
  if (key && !isAnonymousPatient(r)) {
    for (DCDrecord *c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
      if (sameKey(c, r->GetLevel(), key)) {
        // The caller's reference moves from its own record to the one already there. After
        // DCD_EXISTS the caller's pointer may therefore name a different record, and the old one
        // must not be used.
        c->AddReference();
        r->Release();
        *record = c;
        return DCD_EXISTS;
      }
    }
  }
  parent->InsertAt(r, -1, true);
  // From here on both the tree and the caller hold a reference, so the caller still has to release
  // its own.
  r->AddReference();
  return DCOD_OK;
}

int32_t DCDdicomdir::AttachRecord(DCDrecord **record, int32_t parentLevel, const char *parentKey) {
  if (!record || !*record) return DCOD_BADARG;
  (*record)->Detach();
  // The record was detached before this search, so neither it nor anything below it can turn up as
  // its own parent. For the root level the key is ignored. If no parent is found the record stays
  // detached.
  DCDrecord *parent = parentLevel == DCD_LEVEL_ROOT ? this : FindChild(parentLevel, parentKey);
  if (!parent) return DCOD_NOTFOUND;
  return AttachUnder(record, parent);
}

// Gives the counterpart of a record from an earlier tree, or null when a step of its path is gone.
DCDrecord *DCDdicomdir::FindSameRecord(DCDrecord *old) { return old ? followPath(this, pathOf(old)) : nullptr; }

int32_t DCDdicomdir::AddRecord(DCDrecord **record) {
  if (!record || !*record) return DCOD_BADARG;
  DCDrecord *r = *record;
  DCDrecord *oldParent = r->GetParent();
  // Only a patient may stand without a parent, since it goes directly below the root.
  if (!oldParent && r->GetLevel() != DCD_LEVEL_PATIENT) return DCOD_BADLIST;
  // Taken before the load, which replaces the tree this parent belongs to.
  const std::vector<PathStep> parentPath = oldParent ? pathOf(oldParent) : std::vector<PathStep>();
  // Only the outermost lock reloads, to pick up what other programs wrote. Inside a batch the tree
  // holds changes not yet saved, and a reload would lose them.
  const bool fresh = lockDepth == 0;
  int32_t status = Lock();
  if (status != DCOD_OK) return status;
  r->AddReference();  // the reload must not free it under our feet
  if (fresh) {
    status = Load();
  } else if (DCDisAttachedBelow(this, r)) {
    // No reload drops the tree's reference on the caller's record: it is
    // given up here, as a reload would, before the record is placed again.
    r->Detach();
    r->Release();
  }
  if (status == DCOD_OK) {
    DCDrecord *parent = parentPath.empty() ? this : followPath(this, parentPath);
    if (!parent) status = DCOD_NOTFOUND;
    else status = AttachUnder(record, parent);
  }
  // A duplicate comes back as DCD_EXISTS and skips the save, since the tree has gained nothing.
  if (status == DCOD_OK) status = Save();
  // Gives back the reference taken above. The local pointer is needed here because AttachUnder may
  // have put another record into the caller's variable.
  r->Release();
  Unlock();
  return status;
}

// Hangs a chain from the patient down to its lowest record into the tree, level by level, sharing
// the records that are there already. It works in memory only; locking and saving are up to the
// caller.
int32_t DCDdicomdir::AttachRecordChain(DCDrecord **lowest) {
  if (!lowest || !*lowest) return DCOD_BADARG;
  std::vector<DCDrecord *> chain;  // top first
  for (DCDrecord *r = *lowest; r && r != this && r->GetLevel() != DCD_LEVEL_ROOT; r = r->GetParent()) {
    // Keys and the top level are checked before a link is cut, so these refusals leave the chain
    // as it was.
    if (!r->GetKeyText()) return DCD_NOKEY;
    chain.insert(chain.begin(), r);
  }
  if (chain.empty() || chain.front()->GetLevel() != DCD_LEVEL_PATIENT) return DCOD_BADLIST;
  // Detach from the bottom, keeping each record alive through its own count.
  std::vector<DCDrecord *> hung(chain.size(), nullptr);
  // Runs from the lowest record up to index 1, for a chain of four 3, 2, 1. Each record then
  // stands alone and can be merged or inserted by itself.
  for (size_t i = chain.size(); i-- > 1;) {
    hung[i] = chain[i - 1];
    chain[i]->Detach();
  }
  chain[0]->Detach();
  DCDrecord *parent = this;
  int32_t status = DCOD_OK;
  for (size_t i = 0; i < chain.size(); ++i) {
    DCDrecord *r = chain[i];
    status = AttachUnder(&r, parent);
    // DCD_EXISTS is normal on the way down: a new image of a known series finds patient, study and
    // series in the tree and is the only record inserted.
    if (status != DCOD_OK && status != DCD_EXISTS) {
      // Give the caller its chain back whole.
      for (size_t j = chain.size(); j-- > i + 1;) chain[j - 1]->InsertAt(chain[j], -1, true);
      *lowest = chain.back();
      return status;
    }
    if (i + 1 < chain.size()) {
      r->Release();  // the tree holds it; the extra reference is not needed
      parent = r;
    } else {
      *lowest = r;
    }
  }
  // The status is that of the lowest record alone, so DCD_EXISTS here means the instance itself
  // was listed already, not just its patient or study.
  return status;
}

int32_t DCDdicomdir::AddRecordChain(DCDrecord **lowest) {
  if (!lowest || !*lowest) return DCOD_BADARG;
  const bool fresh = lockDepth == 0;
  int32_t status = Lock();
  if (status != DCOD_OK) return status;
  // When AddFileToSet calls this the lock is already held, so the tree is not loaded a second
  // time.
  if (fresh) status = Load();
  if (status == DCOD_OK) {
    status = AttachRecordChain(lowest);
    if (status == DCOD_OK) status = Save();
  }
  Unlock();
  return status;
}

int32_t DCDdicomdir::RemoveRecord(DCDrecord *record) {
  if (!record) return DCOD_BADARG;
  if (!record->GetKeyText()) return DCOD_BADLIST;
  // Path, level and key are copied before the load, as the tree they are read from may be
  // replaced.
  const std::vector<PathStep> path = pathOf(record);
  const int32_t level = record->GetLevel();
  const std::string key = record->GetKeyText();
  const bool fresh = lockDepth == 0;
  int32_t status = Lock();
  if (status != DCOD_OK) return status;
  if (fresh) status = Load();
  if (status == DCOD_OK) {
    DCDrecord *target = followPath(this, path);
    // If the path no longer leads anywhere, the key alone may still find the record. Anonymous
    // patients are kept out of this, as the shared key could pick another patient.
    if (!target && !isAnonymousPatient(record)) target = FindChild(level, key.c_str());
    if (!target) {
      status = DCOD_NOTFOUND;
    } else {
      std::vector<std::string> files;
      // Collected while the records are still in place; the files themselves go only after the
      // save.
      collectFiles(this, target, files);
      target->AddReference();  // kept until the outcome is known
      DCDrecord *parent = target->GetParent();
      // Remembers the place, so that a failed save can put the record back between the same
      // siblings.
      DCDrecord *before = target->GetPrevSibling();
      // Save writes whatever hangs in the tree, so the record has to leave it first.
      target->Detach();
      status = Save();
      if (status == DCOD_OK) {
        // Only a saved index lets the files go.
        for (const std::string &f : files) RemoveBeneath(f.c_str());
        target->Destroy();
        target->Release();
      } else {
        // The index on disk still lists the record, so it returns to its old place; without an
        // earlier sibling that is the front.
        if (before) parent->InsertAfter(before, target, true);
        else parent->AddFirst(target, true);
        target->Release();
      }
    }
  }
  Unlock();
  return status;
}

// ---- files -----------------------------------------------------------------------

int32_t DCDdicomdir::MakeRecordsFromFile(const char *path, DCDrecord **lowest) {
  if (!lowest) return DCOD_BADARG;
  *lowest = nullptr;
  if (!path) return DCOD_BADARG;
  DCODdataWrapper file;
  if (file.Create() != DCOD_OK) return DCOD_NOMEM;
  if (file.SetFilePath(path) != DCOD_OK || file.ReadFile() != DCOD_OK) return DCOD_READERR;
  void *ds = file.GetNode();
  DCDrecord *patient = new (std::nothrow) DCDpatientRecord();
  if (!patient) return DCOD_NOMEM;
  // Ordered from the top down, which the linking loop below relies on.
  DCDrecord *chain[4] = {patient, nullptr, nullptr, nullptr};
  const char *cls = DCODgetText(ds, DCM_SOPClassUID);
  // Files of this one SOP class get a results and an interpretation record below the study;
  // others, also those without a class UID, get a series and an image record.
  const bool result = cls && strcmp(cls, "1.2.999.7.51.1.5.1") == 0;
  chain[1] = new (std::nothrow) DCDstudyRecord();
  chain[2] = result ? static_cast<DCDrecord *>(new (std::nothrow) DCDresultsRecord())
                    : static_cast<DCDrecord *>(new (std::nothrow) DCDseriesRecord());
  chain[3] = result ? static_cast<DCDrecord *>(new (std::nothrow) DCDinterpretationRecord())
                    : static_cast<DCDrecord *>(new (std::nothrow) DCDimageRecord());
  for (int i = 1; i < 4; ++i) {
    if (!chain[i]) {
      // The records are not linked yet, so each has to be released by itself.
      for (int j = 1; j < 4; ++j)
        if (chain[j]) chain[j]->Release();
      patient->Release();
      return DCOD_NOMEM;
    }
  }
  for (int i = 0; i < 4; ++i) {
    // Each record is put below the one before it and then picks its own keys from the same
    // dataset.
    if (i > 0) chain[i - 1]->InsertAt(chain[i], -1, true);
    chain[i]->ReadFromDataset(ds);
  }
  char date[9];
  if (DCDfileDate(path, date) != DCOD_OK) {
    // The records are linked by now, so the chain is given up through its top.
    patient->Destroy();
    return DCD_DIGEST;
  }
  *lowest = chain[3];
  return DCOD_OK;
}

namespace {
// The topmost record, from which a chain that never reached the tree can be given up as a whole.
DCDrecord *patientOf(DCDrecord *r) {
  while (r && r->GetParent()) r = r->GetParent();
  return r;
}
}  // namespace

// Makes the records from the file, copies it into the set unless an ID is given, and attaches the
// records. With commit the index is saved and the lock released; without it the change stays in
// memory and the lock is held until Commit.
int32_t DCDdicomdir::AddFileToSet(const char *path, bool commit, const char *fileId, const char *subfolder) {
  const bool fresh = lockDepth == 0;
  int32_t status = Lock();
  if (status != DCOD_OK) return status;
  // A batch keeps the lock from its first file until its commit.
  if (fresh) status = Load();
  // A file set read in part, or too large to keep, takes no files: a save
  // would lose what the read left out.
  if (status == DCOD_OK && (itemsDropped || IsReadOnlyForDamage()))
    status = Report(DCD_READONLY, "%s: the DICOMDIR is opened read only; no file is added", path);
  DCDrecord *lowest = nullptr;
  if (status == DCOD_OK) status = MakeRecordsFromFile(path, &lowest);
  if (status == DCOD_OK && !lowest) status = DCD_DIGEST;
  if (status != DCOD_OK) {
    // A failed first file must not leave a lock behind. A failure in a running batch keeps the
    // lock, which Commit gives up at whatever depth.
    if (commit || fresh) Unlock();
    return status;
  }
  std::string id;
  bool copied = false;
  if (fileId) {
    // An ID from the caller names the file as it is to be listed; nothing is copied then.
    id = fileId;
  } else {
    char *name = nullptr;
    status = MakeFileName(lowest->GetText(DCM_ReferencedSOPClassUIDInFile), &name);
    if (status == DCOD_OK) {
      id = name;
      free(name);
      if (subfolder && *subfolder) {
        // A backslash separates the components of a file ID: subfolder CT1 and name CT000001 give
        // CT1\CT000001.
        id = std::string(subfolder) + "\\" + id;
        char *folder = GetFilePath(subfolder);
        if (!folder) status = DCD_DIGEST;
        else if (!MMmakeDirectories(folder))
          status = Report(DCD_READONLY, "%s: the folder cannot be created (%s)", folder, strerror(errno));
        free(folder);
      }
    }
  }
  char *target = status == DCOD_OK ? GetFilePath(id.c_str()) : nullptr;
  if (status == DCOD_OK && !target) status = DCD_DIGEST;
  if (status == DCOD_OK && !fileId) {
    if (BAcopyFileNoReplace(path, target) != 0)
      status = Report(DCD_COPY_FAILED, "%s: cannot be copied to %s", path, target);
    else
      copied = true;
  }
  if (status == DCOD_OK) {
    // Set before the chain is attached, because with commit the save happens inside the next call.
    lowest->SetValue(DCM_ReferencedFileID, DCDvalue::Text(id.c_str()));
    status = commit ? AddRecordChain(&lowest) : AttachRecordChain(&lowest);
  }
  // A copy that no record references is not left behind (also when the
  // instance was listed already).
  if (status != DCOD_OK && copied) unlink(target);
  free(target);
  // Once the tree holds the records, even after a failed save, only the caller's reference is
  // dropped. A chain that never got in belongs to nobody else and is destroyed from its patient
  // down.
  if (status == DCOD_OK || status == DCD_EXISTS || lowest->GetRoot() == this) lowest->Release();
  else patientOf(lowest)->Destroy();
  if (commit) {
    if (lockDepth > 0) {
      // Ends the whole batch as Commit does, so one Unlock is enough at any depth.
      lockDepth = 1;
      Unlock();
    }
  }
  return status;
}

int32_t DCDdicomdir::AddFile(const char *path) {
  const bool fresh = lockDepth == 0;
  int32_t status = Lock();
  if (status != DCOD_OK) return status;
  // Loaded here because AddFileToSet finds the lock held and therefore does not load.
  if (fresh) status = Load();
  if (status == DCOD_OK) status = AddFileToSet(path, true, nullptr, nullptr);
  // When AddFileToSet runs to its end it has given up the lock entirely; when it fails early it
  // gives back only its own level. The test covers both.
  if (lockDepth > 0) Unlock();
  return status;
}

int32_t DCDdicomdir::MakeFileName(const char *sopClassUid, char **fileId) {
  if (!sopClassUid || !fileId) return DCOD_BADARG;
  *fileId = nullptr;
  const char *code = DCODmodalityCode(sopClassUid);
  // A missing or one-letter code falls back to UN, so there are always two letters to take.
  const char *two = code && strlen(code) >= 2 ? code : "UN";
  char name[32];
  bool found = false;
  // The next number not in use: 000001, 000002 ... and after 999999 000000.
  for (int32_t tries = 0; tries < 1000001 && !found; ++tries) {
    // The counter lives in the object, so a search goes on after the last number handed out. It
    // has 1000000 values, and the limit on tries lets each of them come up before giving up.
    if (++fileNameCounter > 999999) fileNameCounter = 0;
    // Two letters and six digits, for example MR and 42 give MR000042: exactly the eight
    // characters a component may have.
    snprintf(name, sizeof name, "%c%c%.6d", two[0], two[1], fileNameCounter);
    if (FileExists(name) == DCD_NOFILE) found = true;
  }
  if (!found) return DCD_EXISTS;
  // The letters come from a table elsewhere, so the finished name is still checked for characters
  // a file ID may not have.
  int32_t status = DCDcheckFileID(name);
  if (status != DCOD_OK) return status;
  *fileId = strdup(name);
  return *fileId ? DCOD_OK : DCOD_NOMEM;
}

int32_t DCDdicomdir::FileExists(const char *fileId) const {
  if (!fileId) return DCOD_BADARG;
  char *path = GetFilePath(fileId);
  if (!path) return DCOD_BADARG;
  struct stat st;
  // lstat does not follow links, so a link to nowhere still counts as a name in use.
  const bool there = lstat(path, &st) == 0;
  free(path);
  return there ? int32_t(DCOD_OK) : int32_t(DCD_NOFILE);
}

int32_t DCDcheckFileID(const char *fileId) {
  if (!fileId) return DCOD_BADARG;
  int32_t components = 0, length = 0;
  const char *p = fileId;
  // One leading backslash is accepted and opens no component.
  if (*p == '\\') ++p;
  for (; *p; ++p) {
    if (*p == '\\') {
      // Only the length starts again; the next component is counted when its first character
      // comes.
      length = 0;
      continue;
    }
    // Upper case letters, digits and the underscore are what DICOM allows in a file ID, so lower
    // case is refused.
    if (!((*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_')) return DCD_BADCHAR;
    // Counted at the first character, so A\B makes two components and a ninth one is refused.
    if (length == 0 && ++components > 8) return DCD_TOO_DEEP;
    if (++length > 8) return DCD_TOO_LONG;
  }
  return DCOD_OK;
}

// The state of the loaded tree is checked first, then the DICOMDIR itself on disk. Where no such
// file exists yet the answer is false.
bool DCDdicomdir::IsWritable() const {
  if (directory.empty() || itemsDropped || IsReadOnlyForDamage()) return false;
  char *path = GetFilePath(nullptr);
  if (!path) return false;
  const bool ok = access(path, W_OK) == 0;
  free(path);
  return ok;
}

namespace {
// The comparison is exact, so a name in lower case or an unlisted type is refused, and so is null.
bool insertable(const char *type) {
  static const char *const names[] = {"PATIENT", "STUDY", "SERIES", "ITEM", "IMAGE", "INTERPRETATION"};
  if (!type) return false;
  for (const char *n : names)
    if (strcmp(type, n) == 0) return true;
  return false;
}
}  // namespace

// The set must be writable and the type one of those listed; inserting and deleting follow the
// same rule.
bool DCDdicomdir::CanInsert(const char *recordType) const { return IsWritable() && insertable(recordType); }
bool DCDdicomdir::CanDelete(const char *recordType) const { return IsWritable() && insertable(recordType); }
