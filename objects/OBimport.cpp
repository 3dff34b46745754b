// DICOM files into object records: configuration, decoding and the image
// object (image, series, study, patient, import info, LUTs, palette,
// overlays).
#include "objects/OBimport.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Ob_db/Db/DBalloc.h"
#include "base/BAnetFile.h"
#include "base/BAstream.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODdateValue.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"
#include "objects/OBdate.h"
#include "objects/OBexport.h"
#include "objects/OBfullName.h"
#include "objects/OBhub.h"
#include "objects/OBimportUtil.h"
#include "objects/OBlink.h"
#include "objects/OBlut.h"

using namespace obimport;

// ---- value rules -------------------------------------------------------------

namespace obimport {

// Null means that the element is missing, an empty text that it is there without one. localText
// and the Text rows of importRows depend on the difference: a missing element leaves the field
// alone, an empty one is stored.
const char *text(DCelement *e) {
  if (!e) return nullptr;
  const char *t = DCODgetElementText(e);
  return t ? t : "";
}

// The result may point into holder, so holder must outlive every use of it. When no conversion is
// needed or possible, the result is the element's own text and holder is left as it was.
const char *localText(DCelement *e, std::string &holder) {
  const char *t = text(e);
  if (!t) return t;
  // These are the value representations that the dataset's character set applies to; codes, UIDs,
  // dates and numbers are returned as they stand.
  switch (e->vr) {
    case DCOD_VR_SH: case DCOD_VR_LO: case DCOD_VR_ST: case DCOD_VR_LT: case DCOD_VR_UT: case DCOD_VR_UC:
    case DCOD_VR_PN:
      break;
    default:
      return t;
  }
  // ASCII reads the same in every character set.
  bool plain = true;
  // Escape counts as not plain although it lies below 0x80: ISO 2022 sets switch character sets
  // with it and then carry, for example, Japanese text in 7-bit bytes.
  for (const char *c = t; *c && plain; ++c) plain = (unsigned char)*c < 0x80 && *c != 0x1B;
  if (plain) return t;
  char *charset = DCODgetCharacterSetOf(e);
  if (!charset) return t;
  char *decoded = DCODdecodeText(charset, t, e->vr == DCOD_VR_PN);
  free(charset);
  // Text that cannot be decoded is kept raw rather than lost. The decoded copy is moved into
  // holder so that the allocated buffer can be freed here.
  if (!decoded) return t;
  holder = decoded;
  free(decoded);
  return holder.c_str();
}

// Leaves an empty string in out on failure, so out can be read whatever the result. On success
// "134502" becomes "13:45:02", 8 characters and the terminator; fractions of a second are dropped.
bool timeFromDICOM(const char *tm, char out[10]) {
  out[0] = 0;
  if (!tm || !*tm) return false;
  DCODtimeValue v;
  if (!v.Parse(tm) || !v.GetTime().IsValid()) return false;
  const BAtime &t = v.GetTime();
  snprintf(out, 10, "%02d:%02d:%02d", t.GetHour(), t.GetMinute(), t.GetSecond());
  return true;
}

// Same contract as timeFromDICOM: out is emptied first and false means that there was no usable
// date. The layout of the text is OBformatDate's, whose 0 means success.
bool dateFromDICOM(const char *da, char out[20]) {
  out[0] = 0;
  if (!da || !*da) return false;
  DCODdateValue v;
  if (!v.Parse(da) || !v.GetDate().IsValid()) return false;
  const BAdate &d = v.GetDate();
  return OBformatDate(d.GetDay(), d.GetMonth(), d.GetYear(), out) == 0;
}

// Callers pass the result of top or anywhere directly, so e may be null; they count on def coming
// back then.
int32_t intAt(DCelement *e, int32_t n, int32_t def) { return DCODgetElementLongAtDef(e, n, def); }

double realAt(DCelement *e, int32_t n, double def) { return DCODgetElementDoubleAt(e, n, def); }

// Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. The limits are tested first because
// converting a double that does not fit an int32_t is undefined behaviour.
int32_t truncated(double v) {
  // NaN is the one value that differs from itself. It would pass both limit tests below and reach
  // the cast.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

namespace {
// The index of the innermost LookupScope of this thread.
thread_local const DCODtagIndex *tLookupIndex = nullptr;
}  // namespace

// A scope on the root that is already indexed builds nothing and goes on using the outer index. So
// OBimportStudyFields costs no second index when importImage calls it, yet has one of its own when
// called alone.
LookupScope::LookupScope(DCdata *root) : previous_(tLookupIndex) {
  if (tLookupIndex && tLookupIndex->Root() == root) return;
  index_.emplace(root);
  tLookupIndex = &*index_;
}

// Restores what was current at construction, so scopes must end in reverse order of their creation
// and on the thread that made them. As local variables they do.
LookupScope::~LookupScope() { tLookupIndex = previous_; }

// The index covers the root only. A sequence item, such as the one importVoiLut passes, goes to
// the plain search, whose last argument 0 keeps it from descending into nested items.
DCelement *top(void *node, uint32_t tag) {
  if (tLookupIndex && node == tLookupIndex->Root()) return tLookupIndex->Top(tag);
  return DCODfindElement(node, nullptr, tag, 0);
}

// Like top, but descends into sequences, so the element found may belong to a nested item instead
// of the dataset itself. Use it only where that is acceptable.
DCelement *anywhere(void *node, uint32_t tag) {
  if (tLookupIndex && node == tLookupIndex->Root()) return tLookupIndex->Anywhere(tag);
  return DCODfindElement(node, nullptr, tag, 1);
}

// Applies the rows in table order. A row that is skipped leaves its field as it was; a refused
// store is remembered but does not stop the rows after it. The result is -1 if a store was refused
// in a row without kUnchecked.
int importRows(const OBrecordLayout &layout, DBobject *record, void *node, const ImportRow *rows,
               size_t count) {
  int failed = 0;
  for (size_t i = 0; i < count; ++i) {
    const ImportRow &r = rows[i];
    DCelement *e = (r.flags & kAnywhere) ? anywhere(node, r.tag) : top(node, r.tag);
    // v.p may point into one of these three until OBapplyOne has run, so they live as long as the
    // row's turn in the loop.
    char date[20], time[10];
    std::string decoded;
    OBvalue v;
    v.p = nullptr;
    v.n = 0;
    switch (r.as) {
      case ImportAs::Text:
        if (!e) continue;
        v.p = localText(e, decoded);
        break;
      case ImportAs::Date:
        // A missing or unreadable date is no failure: the row is skipped and the field keeps its
        // value. Times are handled the same way.
        if (!dateFromDICOM(text(e), date)) continue;
        v.p = date;
        break;
      case ImportAs::Time:
        if (!timeFromDICOM(text(e), time)) continue;
        v.p = time;
        break;
      case ImportAs::IntIfPresent:
        // The IfPresent forms differ only in this test. Without it a missing element stores the
        // row's default, which on a repeated import overwrites the earlier value.
        if (!e) continue;
        [[fallthrough]];
      case ImportAs::Int:
        // r.value picks one value of a multi-valued element: the two PixelSpacing rows read values
        // 0 and 1 of the same element into two fields.
        v.i = intAt(e, r.value, int32_t(r.def));
        break;
      case ImportAs::RealIfPresent:
        if (!e) continue;
        [[fallthrough]];
      case ImportAs::Real:
        v.d = realAt(e, r.value, r.def);
        break;
      case ImportAs::TruncatedIfPresent:
        if (!e) continue;
        [[fallthrough]];
      case ImportAs::Truncated:
        v.i = truncated(realAt(e, r.value, r.def));
        break;
    }
    if (OBapplyOne(layout, record, true, r.field, v) != OB_OK && !(r.flags & kUnchecked)) failed = 1;
  }
  return failed ? -1 : 0;
}

}  // namespace obimport

// The buffer must have room for the 20 bytes that dateFromDICOM may use, since strcpy does not
// check. On failure it holds an empty string.
int OBdateFromDICOM(const char *text, char *buffer) {
  if (!buffer) return -1;
  char out[20];
  if (!dateFromDICOM(text, out)) {
    buffer[0] = 0;
    return -1;
  }
  strcpy(buffer, out);
  return 0;
}

// Counterpart of OBdateFromDICOM for times; 10 bytes are enough for the buffer.
int OBtimeFromDICOM(const char *text, char *buffer) {
  if (!buffer) return -1;
  char out[10];
  if (!timeFromDICOM(text, out)) {
    buffer[0] = 0;
    return -1;
  }
  strcpy(buffer, out);
  return 0;
}

namespace {

const uint32_t kPixelData = DCM_PixelData;

// Stores through a setter only when the rule has a value; a refusal counts.
struct Stores {
  // Stays 1 once set; a later success does not clear it. This lets a function run its remaining
  // steps after a refusal and report once at its end.
  int failed = 0;
  void check(int status) {
    if (status != 0) failed = 1;
  }
};

// ---- header and configuration ------------------------------------------------

void copySlot(char *slot, const char *value) {
  // A null value empties the slot. The text is cut to at most 64 bytes and then terminated, so a
  // slot needs 65 bytes.
  if (!value) value = "";
  size_t n = DCODfitMB(value, 64);
  memcpy(slot, value, n);
  slot[n] = 0;
}

char *dupOrNull(const char *t) { return t ? strdup(t) : nullptr; }

void replaceText(char **slot, const char *value) {
  // The slot owns its text: the old copy is freed and a new one made, so the caller keeps its own
  // string. A null value leaves the slot null.
  free(*slot);
  *slot = dupOrNull(value);
}

// A stream made here wraps the caller's FILE or handle: only the wrapper goes.
void dropStream(DCODconfig *c) {
  // A stream handed over with DCOD_CFG_STREAM has streamOwned 0 and is merely forgotten here;
  // closing it stays with the caller.
  if (c->stream && c->streamOwned) {
    c->stream->detach(c->stream);
    c->stream->close(c->stream);
  }
  c->stream = nullptr;
  c->streamOwned = 0;
}

}  // namespace

// Reads option and value pairs up to DCOD_HDR_END. With an unknown option the result is -1, but
// *header already holds the header with the options before it, so the caller still has to pass it
// to DCODdeleteHeader.
int DCODnewHeader(DCODheader **header, ...) {
  if (!header) return -1;
  DCODheader *h = static_cast<DCODheader *>(calloc(1, sizeof(DCODheader)));
  *header = h;
  if (!h) return 0;
  // The one member whose default is not the zero left by calloc; DCOD_HDR_VALUE6 can override it.
  h->value6 = 1;
  va_list ap;
  va_start(ap, header);
  int status = 0;
  for (;;) {
    int option = va_arg(ap, int);
    if (option == DCOD_HDR_END) break;
    if (option == DCOD_HDR_TEXT1) {
      replaceText(&h->text1, va_arg(ap, const char *));
    } else if (option == DCOD_HDR_VALUE6) {
      h->value6 = va_arg(ap, int);
    } else if (option >= DCOD_HDR_TEXT2 && option <= DCOD_HDR_TEXT10) {
      // Indexed by the distance from DCOD_HDR_TEXT2, so the option constants must stay
      // consecutive. The null holds the place of DCOD_HDR_VALUE6, which the branch above has
      // already taken: DCOD_HDR_TEXT7 is entry 5.
      char *slots[] = {h->text2, h->text3, h->text4, h->text5, nullptr, h->text7, h->text8, h->text9, h->text10};
      copySlot(slots[option - DCOD_HDR_TEXT2], va_arg(ap, const char *));
    } else {
      // The value of an unknown option has no known type: nothing after it
      // can be read safely.
      status = -1;
      break;
    }
  }
  va_end(ap);
  return status;
}

// Only text1 is a separate allocation; the other texts lie inside the header. The caller's pointer
// is cleared, so a second call does nothing.
int DCODdeleteHeader(DCODheader **header) {
  if (!header || !*header) return 0;
  free((*header)->text1);
  free(*header);
  *header = nullptr;
  return 0;
}

// Takes its options like DCODnewHeader, up to DCOD_CFG_END. After an unknown option it returns -1
// with *config set to a partly filled configuration, which the caller has to release with
// DCODdeleteConfig.
int DCODnewConfig(DCODconfig **config, ...) {
  if (!config) return -1;
  DCODconfig *c = static_cast<DCODconfig *>(calloc(1, sizeof(DCODconfig)));
  *config = c;
  if (!c) return -1;
  va_list ap;
  va_start(ap, config);
  int status = 0;
  for (;;) {
    int option = va_arg(ap, int);
    if (option == DCOD_CFG_END) break;
    switch (option) {
      case DCOD_CFG_DICTIONARY_PATH: replaceText(&c->dictionaryPath, va_arg(ap, const char *)); break;
      case DCOD_CFG_TEXT12: replaceText(&c->text12, va_arg(ap, const char *)); break;
      case DCOD_CFG_TEXT13: replaceText(&c->text13, va_arg(ap, const char *)); break;
      case DCOD_CFG_FILE_PATH: replaceText(&c->filePath, va_arg(ap, const char *)); break;
      // Read as intptr_t, so the caller must pass that type: a plain int in a variable argument
      // list is not widened to it where the two sizes differ.
      case DCOD_CFG_WORD15: c->word15 = va_arg(ap, intptr_t); break;
      case DCOD_CFG_TEXT16: replaceText(&c->text16, va_arg(ap, const char *)); break;
      case DCOD_CFG_TEXT17: replaceText(&c->text17, va_arg(ap, const char *)); break;
      case DCOD_CFG_TEXT18: replaceText(&c->text18, va_arg(ap, const char *)); break;
      case DCOD_CFG_FILE: {
        FILE *f = va_arg(ap, FILE *);
        if (f) {
          // The earlier stream is dropped only once the new wrapper exists. A null FILE or a
          // failed wrap therefore leaves the configuration's stream as it was, and the status
          // stays 0.
          if (BAstream *s = BAstreamFromFile(f)) {
            dropStream(c);
            c->stream = s;
            c->streamOwned = 1;
            c->streamPresent = 1;
          }
        }
        break;
      }
      case DCOD_CFG_WORD20: case DCOD_CFG_WORD21: case DCOD_CFG_WORD22:
      case DCOD_CFG_WORD23: case DCOD_CFG_WORD24: case DCOD_CFG_WORD25:
        // Six consecutive options fill words[0] to words[5]; DCOD_CFG_WORD23, for example, goes to
        // words[3]. Like word15 they must be passed as intptr_t.
        c->words[option - DCOD_CFG_WORD20] = va_arg(ap, intptr_t);
        break;
      case DCOD_CFG_NETFILE: {
        NETFILE *f = va_arg(ap, NETFILE *);
        if (f) {
          // Same order as for a FILE: wrap first, then drop the old stream and take ownership of
          // the wrapper.
          if (BAstream *s = BAstreamFromNetFile(f)) {
            dropStream(c);
            c->stream = s;
            c->streamOwned = 1;
            c->streamPresent = 1;
          }
        }
        break;
      }
      case DCOD_CFG_OPTION27: c->option27 = va_arg(ap, int); break;
      case DCOD_CFG_STREAM: {
        BAstream *s = va_arg(ap, BAstream *);
        if (s) {
          // dropStream also resets streamOwned to 0, which is right here: the stream remains the
          // caller's.
          dropStream(c);
          c->stream = s;
          c->streamPresent = 1;
        }
        break;
      }
      case DCOD_CFG_PRIVATE_DICTIONARY: c->privateDictionary = va_arg(ap, int); break;
      default: status = -1; break;
    }
    if (status != 0) break;
  }
  va_end(ap);
  return status;
}

int DCODdeleteConfig(DCODconfig **config) {
  if (!config || !*config) return 0;
  DCODconfig *c = *config;
  // free accepts null, so texts that were never set need no test.
  for (char *t : {c->dictionaryPath, c->text12, c->text13, c->filePath, c->text16, c->text17, c->text18}) free(t);
  // The dataset goes before the stream, because DCODdecodeFileWithDCdata may have made it read
  // from that stream.
  if (c->data) DCODdeleteData(&c->data);
  dropStream(c);
  free(c);
  *config = nullptr;
  return 0;
}

DCdata *DCODgetConfigData(DCODconfig *config) { return config ? config->data : nullptr; }

// Passes ownership of the dataset to the caller, who must have fetched it with DCODgetConfigData
// before; afterwards the configuration no longer knows it and DCODdeleteConfig will not release
// it.
DCODconfig *DCODdetachConfigData(DCODconfig *config) {
  if (config) config->data = nullptr;
  return config;
}

// Replaces the dataset of an earlier decode, so pointers into that one end here. The source is the
// input stream, else the configuration's stream, else its file path; with none of them the status
// is DCOD_BADARG.
int DCODdecodeFileWithDCdata(DCODconfig *config, BAstream *input) {
  if (!config) return -1;
  if (config->data) DCODdeleteData(&config->data);
  DCdata *data = nullptr;
  if (DCODnewData(&data) != DCOD_OK || !data) {
    config->data = nullptr;
    return -1;
  }
  BAstream *in = input ? input : config->stream;
  int32_t status;
  if (in) {
    DCODsetPrivateDictionary(data, config->privateDictionary);
    DCODsetStream(data, in);
    status = DCODreadStream(data);
  } else {
    status = config->filePath ? DCODsetPath(data, config->filePath) : DCOD_BADARG;
    if (status == DCOD_OK) status = DCODreadFile(data);
  }
  // Kept after a failed read too, with the reader's own code in readStatus. The -1 tells the
  // caller not to rely on it, and the configuration still releases it.
  config->data = data;
  config->readStatus = status;
  return status == DCOD_OK ? 0 : -1;
}

// ---- image object ------------------------------------------------------------

namespace {

// One bit for each record of the chain that was there before an import. importImage sets them as
// it walks the chain, and releaseCreated frees just those whose bit is missing.
enum { kImageBit = 16, kImportBit = 8, kSeriesBit = 4, kStudyBit = 2, kPatientBit = 1 };

// An offset or length that the 32-bit fields cannot hold is no location.
bool fits32(int64_t offset, int64_t length) {
  return offset >= 0 && length >= 0 && offset <= INT32_MAX && length <= INT32_MAX;
}

// The defaults are also what is stored when there is no location: callers write offset -1 and
// length 0 into the record and look at valid only to report the failure.
struct Location {
  int32_t offset = -1;
  int32_t length = 0;
  bool valid = false;
};

Location makeLocation(int64_t offset, int64_t length) {
  Location l;
  // An empty range is refused along with one that does not fit, so a valid location has a length
  // of at least 1.
  if (!fits32(offset, length) || length <= 0) return l;
  l.offset = int32_t(offset);
  l.length = int32_t(length);
  l.valid = true;
  return l;
}

// Size of the file the pixel data came from: the frames keep their source.
int64_t fileSizeOf(DCdata *data, DCelement *pixels) {
  // The size known to the dataset comes first, then that of the stream behind the first pixel
  // value, then that of the dataset's own stream. With none the result is 0, and pixelLocation
  // then finds no room for native data.
  if (data->streamSize > 0) return data->streamSize;
  DCvalue *v = DCODnextValue(pixels, nullptr);
  if (v && v->hdr.kind == DCOD_KIND_PROCESSED && v->source) return DCODstreamSize(v->source);
  return data->stream ? DCODstreamSize(data->stream) : 0;
}

// Where the pixel data lies: the element's own value; encapsulated data from
// its first item up to and with the sequence delimiter the reader found.
Location pixelLocation(DCdata *data, DCelement *pixels) {
  if (!pixels) return Location();
  // Needed in both branches, to keep the range from running past the end of the file.
  const int64_t fileSize = fileSizeOf(data, pixels);
  const char *ts = text(anywhere(data, DCM_TransferSyntaxUID));
  if (ts && DCODisEncapsulatedSyntax(ts)) {
    // The element's header in explicit VR takes 12 bytes for pixel data: tag 4, VR 2, reserved 2,
    // length 4. The first item starts right after it.
    const int64_t start = pixels->hdr.fileOffset + 12;
    DCvalue *last = nullptr;
    // Walks to the last value because its end is the end of the fragments. An element without
    // values has no location.
    for (DCvalue *v = DCODnextValue(pixels, nullptr); v; v = DCODnextValue(pixels, v)) last = v;
    if (!last) return Location();
    int64_t end = int64_t(last->hdr.length);
    if (last->hdr.kind == DCOD_KIND_PROCESSED)
      end = last->spanEnd > 0 ? last->spanEnd : last->dataOffset + int64_t(last->hdr.length);
    // The sequence delimiter takes 8 bytes, tag and length, and is added only if the file has room
    // for it. With end at 1000 a file of 1008 bytes gives 1008, one of 1004 leaves 1000.
    if (end + 8 <= fileSize) end += 8;
    return makeLocation(start, end - start);
  }
  DCvalue *first = DCODnextValue(pixels, nullptr);
  if (!first) return Location();
  // A processed value carries its position in dataOffset, another kind in its header's fileOffset.
  // A result of 0 counts as unknown and leads to the position worked out from the element header.
  const int64_t start = first->hdr.kind == DCOD_KIND_PROCESSED ? first->dataOffset : first->hdr.fileOffset;
  const int64_t header = DCODisExplicitVR(data) ? 12 : 8;
  // An element at offset 1000 has its value at 1012 in explicit VR and at 1008 in implicit VR,
  // where the header is tag and length alone.
  const int64_t valueStart = pixels->hdr.fileOffset + header;
  const int64_t from = start > 0 ? start : valueStart;
  const int64_t length = int64_t(pixels->hdr.length);
  // Native data needs a defined length that lies within the file. Truncated pixel data gets no
  // location at all instead of a shortened one.
  if (pixels->hdr.length == DCOD_UNDEFINED_LENGTH || from + length > fileSize) return Location();
  return makeLocation(from, length);
}

// The frames whose data the file holds: native, every frame with data in the
// value (a short last frame is still read); encapsulated, the frames the
// reader found fragments for (one value each). 0 when unknown.
int32_t framesPresent(DCdata *d, DCelement *pixels, int64_t length) {
  // The transfer syntax decides how to count, as in pixelLocation, so length matters for native
  // data only.
  const char *ts = text(anywhere(d, DCM_TransferSyntaxUID));
  if (ts && DCODisEncapsulatedSyntax(ts)) {
    int32_t n = 0;
    for (DCvalue *v = DCODnextValue(pixels, nullptr); v; v = DCODnextValue(pixels, v))
      if (v->hdr.kind == DCOD_KIND_PROCESSED) ++n;
    return n;
  }
  const int64_t frameSize = DCODframeSize(d);
  if (frameSize <= 0 || length <= 0) return 0;
  // Rounds up so that a short last frame counts: 250 bytes at 100 bytes a frame give 3. The result
  // is capped to fit the 32-bit field.
  const int64_t n = (length + frameSize - 1) / frameSize;
  return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

// Named because it is written twice: from the file's own count in kImageRows, then lowered to the
// frames present.
constexpr int32_t kNumberOfFramesField = OB_FIELD(28, 42);
constexpr int32_t kPositionValues = 3;  // x, y, z of Image Position Patient

// Image fields: tag, field, converter, default, value index, flags.
// clang-format off
const ImportRow kImageRows[] = {
    {DCM_AcquisitionDate, OB_FIELD(28, 8), ImportAs::Date},
    {DCM_ContentDate, OB_FIELD(28, 3), ImportAs::Date},
    {DCM_AcquisitionTime, OB_FIELD(28, 9), ImportAs::Time},
    {DCM_ContentTime, OB_FIELD(28, 4), ImportAs::Time},
    {DCM_AcquisitionNumber, OB_FIELD(28, 7), ImportAs::IntIfPresent},
    {DCM_InstanceNumber, OB_FIELD(28, 0), ImportAs::Int, 1},
    {DCM_ImagesInAcquisition, OB_FIELD(28, 10), ImportAs::IntIfPresent},
    {DCM_PhotometricInterpretation, OB_FIELD(28, 45), ImportAs::Text},
    {DCM_PlanarConfiguration, OB_FIELD(28, 49), ImportAs::Int},
    {DCM_Rows, OB_FIELD(28, 46), ImportAs::Int},
    {DCM_Columns, OB_FIELD(28, 47), ImportAs::Int},
    {DCM_SamplesPerPixel, OB_FIELD(28, 44), ImportAs::Int, 1},
    {DCM_PixelSpacing, OB_FIELD(28, 12), ImportAs::Real, 0, 0},
    {DCM_PixelSpacing, OB_FIELD(28, 13), ImportAs::Real, 0, 1},
    {DCM_PixelAspectRatio, OB_FIELD(28, 50), ImportAs::Int, 1, 0},
    {DCM_PixelAspectRatio, OB_FIELD(28, 51), ImportAs::Int, 1, 1},
    {DCM_ImageOrientationPatient, OB_FIELD(28, 14), ImportAs::Real, 0, 0},
    {DCM_ImageOrientationPatient, OB_FIELD(28, 15), ImportAs::Real, 0, 1},
    {DCM_ImageOrientationPatient, OB_FIELD(28, 16), ImportAs::Real, 0, 2},
    {DCM_ImageOrientationPatient, OB_FIELD(28, 17), ImportAs::Real, 0, 3},
    {DCM_ImageOrientationPatient, OB_FIELD(28, 18), ImportAs::Real, 0, 4},
    {DCM_ImageOrientationPatient, OB_FIELD(28, 19), ImportAs::Real, 0, 5},
    {DCM_ImagePositionPatient, OB_FIELD(28, 20), ImportAs::Real, 0, 0},
    {DCM_ImagePositionPatient, OB_FIELD(28, 21), ImportAs::Real, 0, 1},
    {DCM_ImagePositionPatient, OB_FIELD(28, 22), ImportAs::Real, 0, 2},
    {DCM_SliceLocation, OB_FIELD(28, 24), ImportAs::Real},
    {DCM_SliceThickness, OB_FIELD(28, 23), ImportAs::Real},
    {DCM_NumberOfFrames, kNumberOfFramesField, ImportAs::Int, 1},
};
// After the bit depths, which default from each other.
const ImportRow kImagePixelRows[] = {
    {DCM_PixelRepresentation, OB_FIELD(22, 11), ImportAs::Int},
    {DCM_SmallestImagePixelValue, OB_FIELD(28, 52), ImportAs::Int},
    {DCM_LargestImagePixelValue, OB_FIELD(28, 53), ImportAs::Int},
    {DCM_SOPInstanceUID, OB_FIELD(4, 0), ImportAs::Text},
};
// After the pixel data location.
const ImportRow kImageTextRows[] = {
    {DCM_ContrastBolusAgent, OB_FIELD(28, 25), ImportAs::Text},
    {DCM_ImageComments, OB_FIELD(28, 63), ImportAs::Text},
};
// clang-format on

// Image fields and the pixel data location.
int importImageFields(imageOB *image, DCdata *d, bool *pixelFailed) {
  // Refusals are collected and the steps go on. The order matters: kImageRows must have stored the
  // frame count before it is compared with the frames present below.
  Stores s;
  DCelement *e = anywhere(d, DCM_ImageType);
  const char *types[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t nTypes = 0;
  // nTypes ends one past the last value found, so a gap keeps its position: with values 0 and 2
  // present it is 3 and types[1] stays null.
  for (int i = 0; i < 4; ++i) {
    types[i] = e ? DCODgetElementTextAt(e, i) : nullptr;
    if (types[i]) nTypes = i + 1;
  }
  OBimageSetImageTypePixel(image, types, nTypes);
  s.check(importRows(OBlayoutImage, image, d, kImageRows));
  // A position of fewer than three values is none; its fields read 0.
  if (DCODcountValues(top(d, DCM_ImagePositionPatient)) < kPositionValues)
    image->flags |= OB_IMAGE_NO_POSITION;
  else
    image->flags &= ~OB_IMAGE_NO_POSITION;
  const int32_t bitsAllocated = intAt(top(d, DCM_BitsAllocated), 0, 16);
  s.check(OBimageVaSet(image, OB_FIELD(22, 8), bitsAllocated, 0));
  const int32_t bitsStored = intAt(top(d, DCM_BitsStored), 0, bitsAllocated - 1);
  s.check(OBimageVaSet(image, OB_FIELD(28, 48), bitsStored, 0));
  s.check(OBimageVaSet(image, OB_FIELD(28, 54), intAt(top(d, DCM_HighBit), 0, bitsStored), 0));
  s.check(importRows(OBlayoutImage, image, d, kImagePixelRows));
  if (DCelement *pixels = top(d, kPixelData)) {
    Location l = pixelLocation(d, pixels);
    // Reported apart from the return value, because importImage uses just this flag to call the
    // import partial.
    if (!l.valid) *pixelFailed = true;
    // Stored even when invalid, so a location from an earlier import does not outlive the file it
    // described.
    s.check(OBimageVaSet(image, OB_FIELD(3, 6), l.offset, OB_FIELD(3, 7), l.length, 0));
    // A frame count is never taken past the frames the file holds: tables
    // and lists are sized from it.
    const int32_t present = framesPresent(d, pixels, l.valid ? l.length : 0);
    // The count is lowered, never raised: 100 claimed with 3 present becomes 3, while 2 claimed
    // with 3 present stays 2. A present of 0 means unknown and changes nothing.
    if (present > 0 && image->numberOfFrames > present)
      s.check(OBimageVaSet(image, kNumberOfFramesField, present, 0));
  }
  s.check(importRows(OBlayoutImage, image, d, kImageTextRows));
  return s.failed ? -1 : 0;
}

// A samples per pixel of 0 is taken from the photometric interpretation; one
// above 4 is kept, for the layout check to refuse with its value: no colour
// model has more, and a guess would show bytes of another layout.
void checkSamplesPerPixel(imageOB *image) {
  // Works on the record, not the dataset, so importImageFields must have stored both the samples
  // and the photometric interpretation first.
  if (image->samplesPerPixel >= 1) return;
  const char *pi = image->photometricInterpretation;
  int32_t n = 1;
  // Whole names are compared, so "YBR_FULL_422" needs its own entry. Names in neither list, such
  // as MONOCHROME2 or PALETTE COLOR, keep the 1.
  for (const char *three : {"RGB", "HSV", "YBR_FULL", "YBR_FULL_422", "YBR_PARTIAL_422"})
    if (strcmp(pi, three) == 0) n = 3;
  if (strcmp(pi, "ARGB") == 0 || strcmp(pi, "CMYK") == 0) n = 4;
  OBimageVaSet(image, OB_FIELD(28, 44), n, 0);
}

// Every VOI LUT of the image, released (a re-import replaces them).
void dropVoiLuts(imageOB *image) {
  for (DBobject *v = image->voiLuts; v;) {
    // Taken before the release, since v may be gone after it.
    DBobject *next = v->next;
    if (v->objectType == DB_VoiLut) OBvoiLutFree(static_cast<voiLutOB *>(v));
    v = next;
  }
  image->voiLuts = nullptr;
}

// Makes the new record the head of the list without chaining an old one behind it, so the list
// must be empty. importVoiLut sees to that: it drops the list first and creates one record at
// most.
voiLutOB *newVoiLut(imageOB *image) {
  voiLutOB *voi = DBcreateVoiLut();
  if (!voi) return nullptr;
  OBcreateLink(12, image, voi);
  image->voiLuts = voi;
  return voi;
}

// One record carries both kinds of VOI data: the windows as two arrays, and a mark that the file
// has a VOI LUT sequence. A file with neither ends with no record and status 0.
int importVoiLut(imageOB *image, DCdata *d) {
  int failed = 0;
  // A re-import starts from the file again: nothing from an earlier import
  // stays behind or leaks.
  dropVoiLuts(image);
  DCelement *centres = anywhere(d, DCM_WindowCenter);
  DCelement *widths = anywhere(d, DCM_WindowWidth);
  // Three centres with two widths give two windows; a missing element counts no values and gives
  // none.
  const int32_t nc = DCODcountValues(centres), nw = DCODcountValues(widths);
  // As many windows as there are both centres and widths.
  const int32_t n = nc < nw ? nc : nw;
  voiLutOB *voi = nullptr;
  if (n > 0) {
    float *c = static_cast<float *>(malloc(sizeof(float) * size_t(n)));
    float *w = static_cast<float *>(malloc(sizeof(float) * size_t(n)));
    if (c && w) {
      for (int32_t i = 0; i < n; ++i) {
        c[i] = float(realAt(centres, i, 0));
        w[i] = float(realAt(widths, i, 0));
      }
      voi = newVoiLut(image);
      // The window count stands before the two arrays because it sets how many of their values are
      // stored.
      if (!voi || OBvoiLutVaSet(voi, OB_FIELD(36, 1), n, OB_FIELD(36, 2), c, OB_FIELD(36, 3), w, 0) != 0) failed = 1;
    } else {
      failed = 1;
    }
    // Reached whether or not both allocations worked; free accepts the null of a failed one.
    free(c);
    free(w);
  }
  DCelement *seq = top(d, DCM_VOILUTSequence);
  DCelement *item = seq ? DCODfindElement(seq, nullptr, DCM_Item, 0) : nullptr;
  // Looks at the first item only, and only for the presence of a descriptor; the table is not read
  // here.
  if (item && top(item, DCM_LUTDescriptor)) {
    // Joins the record that holds the windows if there is one, so newVoiLut is not called a second
    // time.
    if (!voi) voi = newVoiLut(image);
    if (!voi || OBvoiLutVaSet(voi, OB_FIELD(36, 0), 999, 0) != 0) failed = 1;
  }
  return failed ? -1 : 0;
}

// Rescale values win over a LUT sequence when a file has both. With neither, the image is left
// untouched and the result is 0, as an image needs no modality transformation.
int importModalityLut(imageOB *image, DCdata *d) {
  double intercept = 0, slope = 1;
  const char *type = "";
  if (DCelement *e = top(d, DCM_RescaleIntercept)) {
    intercept = realAt(e, 0, 0);
    // A missing slope is the identity, never a zero that flattens the image.
    slope = realAt(anywhere(d, DCM_RescaleSlope), 0, 1);
  } else if (DCelement *seq = top(d, DCM_ModalityLUTSequence)) {
    DCelement *item = DCODfindElement(seq, nullptr, DCM_Item, 0);
    // A sequence without a usable first item counts as no modality LUT, not as a failure.
    if (!item || !top(item, DCM_LUTDescriptor)) return 0;
    // The record then keeps slope 1 and intercept 0, which change nothing, and the type text tells
    // that a table applies.
    type = "KVT_LUT";
  } else {
    return 0;
  }
  // A repeated import writes into the record already there, so it is created and linked once.
  modalityLutOB *lut = image->modalityLut;
  if (!lut) {
    lut = DBcreateModalityLut();
    if (!lut) return -1;
    OBcreateLink(13, image, lut);
    image->modalityLut = lut;
  }
  // Both values are rounded to float precision before they are stored: 0.1 goes in as about
  // 0.10000000149.
  int s = OBmodalityLutVaSet(lut, OB_FIELD(22, 15), double(float(slope)), OB_FIELD(22, 14), double(float(intercept)),
                             OB_FIELD(37, 0), type, 0);
  return s == 0 ? 0 : -1;
}

// One colour table's location: entries 16-bit words, or packed bytes for an
// 8-bit table whose element holds exactly one byte per entry.
Location paletteLocation(DCelement *data, int32_t entries, int32_t bits) {
  // For 256 entries, 512 bytes or more give a location of 512, leaving out padding after the
  // table. 256 bytes are accepted only when bits is 8; other lengths give no location.
  if (!data || !DCODhasValues(data)) return Location();
  const int64_t length = DCODgetElementLength(data);
  const int64_t words = 2 * int64_t(entries);
  int64_t used;
  if (length >= words)
    used = words;
  else if (bits == 8 && length == entries)
    used = entries;
  else
    return Location();
  return makeLocation(DCODgetElementOffset(data), used);
}

// An image that is not PALETTE COLOR needs no tables and returns 0. For others a missing part sets
// failed but the loop goes on, so the tables that can be found are still recorded.
int importPalette(imageOB *image, DCdata *d) {
  const char *pi = text(anywhere(d, DCM_PhotometricInterpretation));
  if (!pi || strcmp(pi, "PALETTE COLOR") != 0) return 0;
  lutOB *lut = image->lut;
  if (!lut) {
    lut = DBcreateLut();
    if (!lut) return -1;
    image->lut = lut;
    OBcreateLink(23, lut, image);
  }
  int failed = 0;
  // Red, green and blue follow each other in both forms of the tables.
  uint32_t descriptor = DCM_RedPaletteColorLookupTableDescriptor, dataTag = DCM_RedPaletteColorLookupTableData;
  DCelement *desc = anywhere(d, descriptor);
  // Decided once, from the red descriptor, so the three channels are read from the same form of
  // the tables.
  if (!desc) {
    descriptor = DCM_LargeRedPaletteColorLookupTableDescriptor;
    dataTag = DCM_LargeRedPaletteColorLookupTableData;
    desc = anywhere(d, descriptor);
  }
  if (!desc) failed = 1;
  bool segmented = false;
  lut->paletteForm[0] = 0;
  DBlutTable *tables[3] = {&lut->red, &lut->green, &lut->blue};
  for (int c = 0; c < 3; ++c) {
    DCelement *dsc = anywhere(d, descriptor + c);
    if (!dsc) failed = 1;
    // The mask undoes a signed reading of a 16-bit word: -1 becomes 65535 again.
    int32_t entries = intAt(dsc, 0, 0) & 0xFFFF;
    // DICOM writes a table of 65536 entries as 0, since that number does not fit into 16 bits. A
    // missing descriptor also arrives here as 0, which is why t.entries is set from dsc below.
    if (entries == 0) entries = 65536;
    const int32_t first = intAt(dsc, 1, 0) & 0xFFFF;
    const int32_t bits = intAt(dsc, 2, 0) & 0xFFFF;
    DBlutTable &t = *tables[c];
    t.entries = dsc ? entries : 0;
    t.firstMapped = first;
    t.bits = bits;
    Location l;
    // Plain data is preferred. Once red has turned out to be segmented, plain green and blue
    // tables are passed over, so that the tables match the form stored for the palette.
    if (DCelement *data = anywhere(d, dataTag + c); data && !segmented) {
      l = paletteLocation(data, entries, bits);
    } else if (DCelement *seg = anywhere(d, DCM_SegmentedRedPaletteColorLookupTableData + c)) {
      if (c == 0) segmented = true;
      if (DCODhasValues(seg)) l = makeLocation(DCODgetElementOffset(seg), DCODgetElementLength(seg));
    }
    if (!l.valid) failed = 1;
    // Written even without a location, as -1 and 0, so no offset of an earlier file stays in the
    // table.
    t.dataOffset = l.offset;
    t.dataLength = l.length;
  }
  if (segmented) strcpy(lut->paletteForm, "SEGMENTED DATA");
  return failed ? -1 : 0;
}

// Overlays of every group 6000..601E present (not only up to the first gap).
int importOverlays(imageOB *image, DCdata *d) {
  // A re-import replaces the planes instead of adding them again.
  if (image->overlays) {
    // The list is released as a whole and its head cleared, since the loop below sets the head
    // only when it finds a plane.
    DBfreeObjectList(image->overlays);
    image->overlays = nullptr;
  }
  int failed = 0;
  int32_t serial = 0;
  overlayMultipleOB *last = nullptr;
  DCelement *pixels = top(d, kPixelData);
  for (int n = 0; n < 16; ++n) {
    // Overlay groups are even: n = 0 gives 0x6000, n = 1 gives 0x6002 and n = 15 gives 0x601E.
    const uint16_t g = uint16_t(0x6000 + 2 * n);
    const int32_t rows = intAt(top(d, DCOD_TAG(g, 0x0010)), 0, 0);
    // No rows, or 0 rows, means no overlay in this group. serial does not advance, so groups 6000
    // and 6004 alone get the line numbers 1 and 2.
    if (rows == 0) continue;
    overlayMultipleOB *ov = DBcreateOverlayMultiple();
    // The planes made so far stay linked to the image; they go with it or with the next import.
    if (!ov) return -1;
    // Appended at the tail, so the list keeps the order of the groups. It is linked before its
    // fields are read, which means the image already owns it if a later step fails.
    if (last) {
      last->next = ov;
      ov->previous = last;
    } else {
      image->overlays = ov;
    }
    last = ov;
    OBcreateLink(11, image, ov);
    ov->lineNumber = ++serial;
    ov->lines = rows;
    ov->columns = intAt(top(d, DCOD_TAG(g, 0x0011)), 0, 0);
    const char *type = text(top(d, DCOD_TAG(g, 0x0040)));
    snprintf(ov->overlayType, sizeof ov->overlayType, "%.16s", type ? type : "");
    DCelement *origin = top(d, DCOD_TAG(g, 0x0050));
    ov->originRow = intAt(origin, 0, 0);
    ov->originColumn = intAt(origin, 1, 0);
    ov->bitsAllocated = intAt(top(d, DCOD_TAG(g, 0x0100)), 0, 0);
    ov->bitPosition = intAt(top(d, DCOD_TAG(g, 0x0102)), 0, 0);
    const char *label = text(top(d, DCOD_TAG(g, 0x1500)));
    // The cut leaves room for the terminator in a label of 65 bytes. The same replacement of null
    // by an empty text is needed in both calls.
    size_t cut = DCODfitMB(label ? label : "", 64);
    memcpy(ov->label, label ? label : "", cut);
    ov->label[cut] = 0;
    // A plane without a frame count is a single frame that starts at frame 1 of the image, hence
    // the two defaults of 1.
    ov->numberOfFrames = intAt(top(d, DCOD_TAG(g, 0x0015)), 0, 1);
    ov->imageFrameOrigin = intAt(top(d, DCOD_TAG(g, 0x0051)), 0, 1);
    Location l;
    DCelement *used = nullptr;
    // One bit allocated at position 0 means the plane has its own data element. Otherwise its bits
    // lie in unused bits of the pixel data, and the location is that of the whole pixel data.
    if (ov->bitsAllocated == 1 && ov->bitPosition == 0) {
      used = top(d, DCOD_TAG(g, 0x3000));
      if (used && DCODhasValues(used)) l = makeLocation(DCODgetElementOffset(used), DCODgetElementLength(used));
    } else {
      used = pixels;
      l = pixelLocation(d, pixels);
    }
    ov->dataOffset = l.offset;
    ov->dataLength = l.length;
    // OW also stands for a missing element and for a VR that is neither of the two.
    strcpy(ov->dataVR, used && DCODgetVR(used) == DCOD_VR_OB ? "OB" : "OW");
    if (!l.valid) failed = 1;
  }
  return failed ? -1 : 0;
}

const ImportRow kImportInfoRows[] = {
    {DCM_SOPClassUID, OB_FIELD(38, 2), ImportAs::Text},
    {DCM_TransferSyntaxUID, OB_FIELD(38, 3), ImportAs::Text},
};

int importImportInfo(importInfoOB *info, DCdata *d) {
  Stores s;
  s.check(importRows(OBlayoutImportInfo, info, d, kImportInfoRows));
  // Any byte order other than big is recorded as little endian.
  s.check(OBimportInfoVaSet(info, OB_FIELD(38, 0), "DICOM", OB_FIELD(38, 1),
                            DCODgetByteOrder(d) == BA_BYTE_ORDER_BIG ? "BIG_ENDIAN" : "LITTLE_ENDIAN", 0));
  return s.failed ? -1 : 0;
}

// clang-format off
const ImportRow kSeriesRows[] = {
    {DCM_SeriesDate, OB_FIELD(22, 32), ImportAs::Date},
    {DCM_SeriesTime, OB_FIELD(22, 33), ImportAs::Time},
    {DCM_Modality, OB_FIELD(22, 0), ImportAs::Text},
    {DCM_SeriesDescription, OB_FIELD(22, 39), ImportAs::Text},
    {DCM_ProtocolName, OB_FIELD(22, 38), ImportAs::Text},
    {DCM_PatientPosition, OB_FIELD(22, 35), ImportAs::Text},
    {DCM_SeriesInstanceUID, OB_FIELD(22, 29), ImportAs::Text},
    {DCM_Laterality, OB_FIELD(22, 31), ImportAs::Text},
    {DCM_BodyPartExamined, OB_FIELD(22, 34), ImportAs::Text},
    {DCM_SeriesNumber, OB_FIELD(22, 30), ImportAs::Int, 1},
};
// After the operators' names.
const ImportRow kSeriesFrameRows[] = {
    {DCM_FrameOfReferenceUID, OB_FIELD(26, 0), ImportAs::Text, 0, 0, kAnywhere},
};
// Equipment has no record of its own here: these rows are applied to the series, through
// OBlayoutSeries.
const ImportRow kEquipmentRows[] = {
    {DCM_Manufacturer, OB_FIELD(24, 0), ImportAs::Text},
    {DCM_InstitutionName, OB_FIELD(24, 1), ImportAs::Text},
    {DCM_InstitutionAddress, OB_FIELD(24, 2), ImportAs::Text},
    {DCM_StationName, OB_FIELD(24, 3), ImportAs::Text},
    {DCM_ManufacturerModelName, OB_FIELD(24, 5), ImportAs::Text},
    {DCM_DeviceSerialNumber, OB_FIELD(24, 6), ImportAs::Text},
};
// After the software versions.
const ImportRow kEquipmentResolutionRows[] = {
    {DCM_SpatialResolution, OB_FIELD(24, 7), ImportAs::Real},
};
// clang-format on

int importSeriesFields(seriesOB *series, DCdata *d) {
  Stores s;
  DCelement *e;
  s.check(importRows(OBlayoutSeries, series, d, kSeriesRows));
  // The count goes first: it sets how many names the array (pointer and
  // count) stores.
  if ((e = top(d, DCM_OperatorsName))) {
    // Must live until OBseriesVaSet returns, because ops[0] may point into it.
    std::string decoded;
    const char *ops[1] = {localText(e, decoded)};
    s.check(OBseriesVaSet(series, OB_FIELD(22, 40), 1, OB_FIELD(22, 41), ops, 1, 0));
  }
  s.check(importRows(OBlayoutSeries, series, d, kSeriesFrameRows));
  if ((e = top(d, DCM_ReferencedImageSequence))) OBimportLocalizers(e, series, 0);
  return s.failed ? -1 : 0;
}

int importEquipment(seriesOB *series, DCdata *d) {
  Stores s;
  s.check(importRows(OBlayoutSeries, series, d, kEquipmentRows));
  if (DCelement *e = top(d, DCM_SoftwareVersions)) {
    std::string decoded;
    const char *versions[1] = {localText(e, decoded)};
    // The count precedes the array, as for the operators' names.
    s.check(OBseriesVaSet(series, OB_FIELD(24, 9), 1, OB_FIELD(24, 10), versions, 0));
  }
  s.check(importRows(OBlayoutSeries, series, d, kEquipmentResolutionRows));
  return s.failed ? -1 : 0;
}

// Releases what this call created, from the top of the chain down.
void releaseCreated(int existed, imageOB **image) {
  // The chain may end early when a create failed, so each pointer is taken only if the one before
  // it exists. They are read first because the links between them are cleared below.
  imageOB *im = *image;
  seriesOB *se = im ? im->series : nullptr;
  studyOB *st = se ? se->study : nullptr;
  patientOB *pa = st ? st->patient : nullptr;
  // Each link is cleared before its record is freed, so the record below keeps no pointer to it.
  // If the caller brought image, import info and series, just the new study and patient go.
  if (!(existed & kPatientBit) && pa) {
    if (st) st->patient = nullptr;
    OBpatientFree(pa);
  }
  if (!(existed & kStudyBit) && st) {
    if (se) se->study = nullptr;
    OBstudyFree(st);
  }
  if (!(existed & kSeriesBit) && se) {
    im->series = nullptr;
    OBseriesFree(se);
  }
  if (!(existed & kImportBit) && im && im->importInfo) {
    importInfoOB *info = im->importInfo;
    im->importInfo = nullptr;
    OBimportInfoFree(info);
  }
  // An image made by this call goes last, once the records above it are detached, and the caller's
  // pointer returns to null.
  if (!(existed & kImageBit) && im) {
    OBimageFree(im);
    *image = nullptr;
  }
}

// Fills the chain image, series, study, patient. Records the caller already has are reused and
// missing ones created; if one cannot be created, the new ones are released again and the result
// is -1. Once the chain stands, a failed step no longer undoes anything and leads to
// OB_IMPORT_PARTIAL.
int importImage(DCdata *d, DBobject **record) {
  int existed = 0;
  imageOB *image = static_cast<imageOB *>(*record);
  // A record of another type is refused before anything is created or changed.
  if (image && image->objectType != DB_Image) return -1;
  if (image) existed |= kImageBit;
  else if ((image = DBcreateImage())) *record = image;
  bool ok = image != nullptr;
  if (ok) {
    // From here on each missing record is hung into its parent at once, so that releaseCreated can
    // reach it by walking from the image.
    if (image->importInfo) existed |= kImportBit;
    else if ((image->importInfo = DBcreateImportInfo()) == nullptr) ok = false;
  }
  if (ok) {
    if (image->series) existed |= kSeriesBit;
    else if ((image->series = DBcreateSeries()) == nullptr) ok = false;
  }
  seriesOB *series = ok ? image->series : nullptr;
  if (ok) {
    if (series->study) existed |= kStudyBit;
    else if ((series->study = DBcreateStudy()) == nullptr) ok = false;
  }
  studyOB *study = ok ? series->study : nullptr;
  if (ok) {
    if (study->patient) existed |= kPatientBit;
    else if ((study->patient = DBcreatePatient()) == nullptr) ok = false;
  }
  if (!ok) {
    if (image) releaseCreated(existed, reinterpret_cast<imageOB **>(record));
    return -1;
  }
  patientOB *patient = study->patient;
  // One index serves the whole import; the study and patient functions open their own scope on the
  // same root and share it.
  LookupScope lookups(d);
  {
    // Records read again are linked again and say so, in one write.
    OBlinkWarnings together;
    OBcreateLink(5, series, image);
    OBcreateLink(14, image->importInfo, image);
    OBcreateLink(3, study, series);
    OBcreateLink(2, patient, study);
  }

  bool stepFailed = false;
  bool pixelFailed = false;
  // The return value is not used: refused fields alone do not make the import partial, a missing
  // pixel data location does, through pixelFailed.
  importImageFields(image, d, &pixelFailed);
  checkSamplesPerPixel(image);
  if (importVoiLut(image, d) != 0) stepFailed = true;
  if (importModalityLut(image, d) != 0) stepFailed = true;
  if (importPalette(image, d) != 0) stepFailed = true;
  if (importOverlays(image, d) != 0) stepFailed = true;
  // The statuses of the import info, series, equipment, study and patient steps are likewise not
  // counted; the modality fields after them are.
  importImportInfo(image->importInfo, d);
  importSeriesFields(series, d);
  importEquipment(series, d);
  OBimportStudyFields(study, d);
  OBimportPatientFields(patient, d);
  if (OBimportModalityFields(image, d) != 0) stepFailed = true;
  return stepFailed || pixelFailed ? OB_IMPORT_PARTIAL : OB_IMPORT_OK;
}

}  // namespace

namespace {

// clang-format off
const ImportRow kStudyRows[] = {
    {DCM_StudyDate, OB_FIELD(21, 1), ImportAs::Date, 0, 0, kUnchecked},
    {DCM_StudyTime, OB_FIELD(21, 2), ImportAs::Time, 0, 0, kUnchecked},
    {DCM_AccessionNumber, OB_FIELD(21, 48), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_ReferringPhysicianName, OB_FIELD(21, 34), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_StudyDescription, OB_FIELD(21, 39), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_NameOfPhysiciansReadingStudy, OB_FIELD(21, 42), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_Occupation, OB_FIELD(21, 7), ImportAs::Text, 0, 0, kUnchecked},
};
// After the patient's size and weight.
const ImportRow kStudyIdentityRows[] = {
    {DCM_StudyInstanceUID, OB_FIELD(21, 0), ImportAs::Text},
    {DCM_StudyInstanceUID, OB_FIELD(4, 0), ImportAs::Text},
    {DCM_StudyID, OB_FIELD(21, 3), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_InstitutionalDepartmentName, OB_FIELD(21, 40), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_PerformingPhysicianName, OB_FIELD(21, 41), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_RequestingPhysician, OB_FIELD(21, 16), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_RequestingService, OB_FIELD(21, 17), ImportAs::Text, 0, 0, kUnchecked},
};
// After the patient's name.
const ImportRow kPatientRows[] = {
    {DCM_PatientID, OB_FIELD(20, 0), ImportAs::Text},
    {DCM_PatientBirthDate, OB_FIELD(20, 7), ImportAs::Date, 0, 0, kUnchecked},
    {DCM_PatientSex, OB_FIELD(20, 9), ImportAs::Text, 0, 0, kUnchecked},
};
// clang-format on

}  // namespace

// Also callable outside importImage, hence the null tests and the scope of its own. The status
// comes from the identity rows alone, where only the two stores of the Study Instance UID are
// checked.
int OBimportStudyFields(studyOB *study, DCdata *d) {
  if (!study || !d) return -1;
  LookupScope lookups(d);
  importRows(OBlayoutStudy, study, d, kStudyRows);
  // Size and weight keep what the study holds when the dataset has none.
  float size = 0, weight = 0;
  // The current values become the defaults of realAt: a study that holds 1.75 gets 1.75 written
  // back when the dataset has no size.
  OBstudyVaGet(study, OB_FIELD(21, 54), &size, OB_FIELD(21, 53), &weight, 0);
  OBstudyVaSet(study, OB_FIELD(21, 54), realAt(top(d, DCM_PatientSize), 0, size), OB_FIELD(21, 53),
               realAt(top(d, DCM_PatientWeight), 0, weight), 0);
  return importRows(OBlayoutStudy, study, d, kStudyIdentityRows);
}

// Goes on after a refused name, so the ID, birth date and sex are still stored. The name and the
// patient ID decide the status; the other rows are unchecked.
int OBimportPatientFields(patientOB *patient, DCdata *d) {
  if (!patient || !d) return -1;
  LookupScope lookups(d);
  int status = 0;
  std::string decoded;
  // The dataset's own name first: an item of a sequence before it (a
  // referenced image's) may name another patient. An item's is taken only
  // where the dataset holds none.
  DCelement *e = top(d, DCM_PatientName);
  if (!e) e = anywhere(d, DCM_PatientName);
  // The pattern follows the order of a DICOM person name: family, given and middle name, prefix,
  // suffix, parted by carets. decoded must live until the call returns.
  if (e && OBpatientFullNameSet(patient, localText(e, decoded), "%FAM^%FIR^%MID^%PRE^%SUF") != 0) status = -1;
  if (importRows(OBlayoutPatient, patient, d, kPatientRows) != 0) status = -1;
  return status;
}

// Decodes into the configuration, then imports from there, so the dataset stays with config until
// it is decoded again, detached or deleted. After a failed decode no records are made.
int DCODimportFile(DCODconfig *config, DCODheader *header, DBobject **record) {
  (void)header;
  if (!config || !record) return -1;
  if (DCODdecodeFileWithDCdata(config, nullptr) != 0) return -1;
  return DCODimportData(config->data, record);
}

// Chooses the importer by SOP class. If *record is already set, importImage fills that record
// again instead of making a new one.
int DCODimportData(DCdata *d, DBobject **record) {
  if (!d || !record) return -1;
  // The class in the file's meta information comes first; a dataset without it is judged by its
  // own SOP class, and without either nothing is imported.
  const char *sopClass = text(anywhere(d, DCM_MediaStorageSOPClassUID));
  if (!sopClass) sopClass = text(anywhere(d, DCM_SOPClassUID));
  if (!sopClass) return -1;
  // The storage class of a DICOMDIR, a directory of files that describes no single object.
  if (strcmp(sopClass, "1.2.840.10008.1.3.10") == 0) return -1;
  if (strcmp(sopClass, "1.2.999.7.51.1.5.1") == 0) return OBimportTextObject(d, record);
  if (strcmp(sopClass, "1.2.999.7.51.1.5.2") == 0) return OBimportDatalistObject(d, record);
  if (!DCODisImageStorageClass(sopClass)) return -1;
  return importImage(d, record);
}

// Relies on the abstract syntax in the import info, so the image must have been imported first. 1
// needs both the X-Ray radiofluoroscopic storage class and the maker's private creator text.
int DCODisHitachiXrayRF(imageOB *image, DCdata *data) {
  if (!image || !data || !image->importInfo) return 0;
  if (strcmp(image->importInfo->abstractSyntax, "1.2.840.10008.5.1.4.1.1.12.2") != 0) return 0;
  const char *maker = text(anywhere(data, DCP_HitachiCreator));
  // 33 is the length of the whole literal, so a creator text that goes on after it still matches.
  return maker && strncmp(maker, "Hitachi Medical Corporation X-RAY", 33) == 0 ? 1 : 0;
}

int DCODreadHitachiGammaCurve(imageOB *image, DCdata *data, int32_t *count, int32_t *firstMapped, int32_t *bits,
                              uint16_t **table) {
  (void)image;
  // The outputs that were passed are cleared before the arguments are judged, so a caller finds no
  // table and a count of 0 after a failure.
  if (count) *count = 0;
  if (firstMapped) *firstMapped = 0;
  if (bits) *bits = 0;
  if (table) *table = nullptr;
  if (!data || !count || !firstMapped || !bits || !table) return -1;
  DCelement *e = top(data, DCP_HitachiGammaCurve);
  if (!e) return -1;
  DCvalue *v = DCODvalueAt(e, 0);
  // An empty curve is no error: the result is 0 with *table null, so callers have to test the
  // table as well as the status.
  if (!v || !v->data || v->hdr.length == 0) return 0;
  const uint32_t n = v->hdr.length;
  // One 16-bit entry for each byte of the value, so n is both the byte length and the entry count.
  // The table passes to the caller, who releases it with free.
  uint16_t *t = static_cast<uint16_t *>(malloc(sizeof(uint16_t) * n));
  if (!t) return -1;
  // The cast keeps bytes above 0x7F positive: 0xF0 becomes 240 instead of being sign-extended to
  // 0xFFF0.
  for (uint32_t i = 0; i < n; ++i) t[i] = static_cast<unsigned char>(v->data[i]);
  *count = int32_t(n);
  *bits = 8;
  *table = t;
  return 0;
}
