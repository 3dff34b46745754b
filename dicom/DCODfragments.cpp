#include "dicom/DCODfragments.h"

#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "base/BAbyteOrder.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"

namespace {

// JPEG markers: a frame ends with end-of-image (JPEG 2000's end of
// codestream has the same bytes).
const uint8_t kMarker = 0xFF;
const uint8_t kEndOfImage = 0xD9;
// Bytes at a JPEG fragment's end that may follow the marker: the pad to an
// even length, and a few more that some writers leave.
const int kJpegTail = 8;

// RLE segment header: sixteen 32-bit values, the segment count (1 to 15) and
// the offset of each segment; the first segment follows the header.
const int kRleHeaderValues = 16;
const uint32_t kRleHeaderBytes = 64;
const uint32_t kRleMaxSegments = 15;

bool readAt(BAstream *s, int64_t position, void *dst, size_t n) {
  return s->seek(s, position, 0) == 0 && BAreadExact(s, dst, n);
}

bool endsJpegFrame(BAstream *s, const DCODfragment &f) {
  uint8_t tail[kJpegTail];
  const uint32_t n = f.length < uint32_t(kJpegTail) ? f.length : uint32_t(kJpegTail);
  if (n < 2 || !readAt(s, f.position + 8 + f.length - n, tail, n)) return false;
  int32_t i = int32_t(n) - 1;
  while (i > 0 && tail[i] == 0) --i;
  return i >= 1 && tail[i - 1] == kMarker && tail[i] == kEndOfImage;
}

bool startsRleFrame(BAstream *s, const DCODfragment &f) {
  // A frame split inside its header shows as much of it as its first fragment holds.
  uint8_t raw[kRleHeaderBytes];
  const uint32_t n = f.length < kRleHeaderBytes ? f.length & ~3u : kRleHeaderBytes;
  if (n < 8 || !readAt(s, f.position + 8, raw, n)) return false;
  uint32_t h[kRleHeaderValues] = {};
  for (uint32_t i = 0; i < n / 4; ++i) h[i] = BAload32(raw + 4 * i, false);
  if (h[0] < 1 || h[0] > kRleMaxSegments || h[1] != kRleHeaderBytes) return false;
  for (uint32_t k = 2; k < n / 4; ++k)
    if (k <= h[0] ? h[k] <= h[k - 1] : h[k] != 0) return false;
  return true;
}

// first[] from the item positions where frames start: each must be a
// fragment's, in increasing order, the first one the first fragment's.
bool groupByStarts(const std::vector<DCODfragment> &frags, const std::vector<int64_t> &starts,
                   std::vector<int32_t> &first) {
  if (starts.empty() || frags.empty() || starts[0] != frags[0].position) return false;
  size_t j = 0;
  for (size_t k = 0; k < starts.size(); ++k) {
    while (j < frags.size() && frags[j].position < starts[k]) ++j;
    if (j == frags.size() || frags[j].position != starts[k]) return false;
    if (k > 0 && int32_t(j) <= first[k - 1]) return false;
    first[k] = int32_t(j);
  }
  first[starts.size()] = int32_t(frags.size());
  return true;
}

// first[] from the codec's frame boundaries: as many frames as the bytes
// show, at most frames; later frames get none.
void groupByBoundaries(BAstream *s, int32_t boundary, const std::vector<DCODfragment> &frags,
                       std::vector<int32_t> &first, int32_t frames) {
  const int32_t n = int32_t(frags.size());
  int32_t k = 0;
  first[0] = 0;
  for (int32_t i = 0; i < n && k < frames; ++i) {
    const bool startsNext =
        boundary == DCOD_BOUNDARY_RLE && i > 0 && startsRleFrame(s, frags[size_t(i)]);
    if (startsNext) first[++k] = i;
    if (k == frames) break;
    if (boundary == DCOD_BOUNDARY_JPEG && endsJpegFrame(s, frags[size_t(i)])) first[++k] = i + 1;
  }
  // The frame in progress takes the rest; no fragment is left to the next.
  if (k < frames && first[k] < n) first[++k] = n;
  for (int32_t j = k + 1; j <= frames; ++j) first[size_t(j)] = first[size_t(k)];
}

}  // namespace

int32_t DCODreadItem(BAstream *s, int64_t position, int32_t bigEndian, DCODitem *item) {
  if (!s || !item) return DCOD_BADARG;
  if (position >= 0 && s->seek(s, position, 0) != 0) return DCOD_SEEKERR;
  const int64_t at = position >= 0 ? position : s->tell(s);
  if (at < 0) return DCOD_READERR;
  uint8_t h[8];
  if (!BAreadExact(s, h, 8)) return DCOD_READERR;
  item->position = at;
  item->tag = (uint32_t(BAload16(h, bigEndian)) << 16) | BAload16(h + 2, bigEndian);
  item->length = BAload32(h + 4, bigEndian);
  return DCOD_OK;
}

int32_t DCODreadOffsetTable(BAstream *s, uint32_t length, int32_t bigEndian, uint32_t *offsets,
                            uint32_t count) {
  if (!s || (count > 0 && !offsets)) return DCOD_BADARG;
  uint8_t *raw = static_cast<uint8_t *>(malloc(length > 0 ? length : 1));
  if (!raw) return DCOD_NOMEM;
  int32_t status = DCOD_READERR;
  if (BAreadExact(s, raw, length)) {
    if (count > length / 4) count = length / 4;
    for (uint32_t i = 0; i < count; ++i) offsets[i] = BAload32(raw + 4 * i, bigEndian);
    status = DCOD_OK;
  }
  free(raw);
  return status;
}

void DCODfreeFrameGroups(DCODframeGroups *g) {
  if (!g) return;
  free(g->fragments);
  free(g->first);
  memset(g, 0, sizeof *g);
}

int64_t DCODframeGroupBytes(const DCODframeGroups *g, int32_t k) {
  if (!g || k < 0 || k >= g->frames) return 0;
  int64_t n = 0;
  for (int32_t i = g->first[k]; i < g->first[k + 1]; ++i) n += g->fragments[i].length;
  return n;
}

int32_t DCODgroupFragments(BAstream *s, int64_t start, int64_t limit, int32_t bigEndian,
                           int32_t frames, int32_t boundary, const uint64_t *extendedOffsets,
                           int32_t extendedCount, DCODframeGroups *out) {
  if (!s || !out || start < 0) return DCOD_BADARG;
  memset(out, 0, sizeof *out);
  if (frames < 1) frames = 1;
  // Every frame past one per item header that fits has no fragment anyway.
  const int64_t most = limit > start ? (limit - start) / 8 + 1 : 1;
  if (frames > most) frames = int32_t(most);
  out->frames = frames;
  out->end = start;
  out->first = static_cast<int32_t *>(calloc(size_t(frames) + 1, sizeof(int32_t)));
  if (!out->first) return DCOD_NOMEM;

  // The first item: the basic offset table, unless it cannot be one (a first
  // offset other than 0): old writers put the frame's fragment first.
  DCODitem item;
  if (start + 8 > limit || DCODreadItem(s, start, bigEndian, &item) != DCOD_OK) return DCOD_READERR;
  if (item.tag != DCM_Item) return DCOD_NOFRAME;
  if (item.length == DCOD_UNDEFINED_LENGTH || start + 8 + int64_t(item.length) > limit)
    return DCOD_INVALID;
  std::vector<uint32_t> table;
  bool isTable = true;
  if (item.length >= 4) {
    uint8_t head[4];
    isTable = BAreadExact(s, head, 4) && BAload32(head, bigEndian) == 0;
    if (isTable) {
      try {
        table.resize(item.length / 4);
      } catch (const std::bad_alloc &) {
        return DCOD_NOMEM;
      }
      if (s->seek(s, start + 8, 0) != 0) return DCOD_READERR;
      int32_t r =
          DCODreadOffsetTable(s, item.length, bigEndian, table.data(), uint32_t(table.size()));
      if (r != DCOD_OK) return r;
    }
  }
  const int64_t base = isTable ? start + 8 + int64_t(item.length) : start;

  // The fragments, up to the delimiter.
  std::vector<DCODfragment> frags;
  int32_t status = DCOD_OK;
  int64_t pos = base;
  out->end = pos;
  try {
    while (pos + 8 <= limit) {
      if (DCODreadItem(s, pos, bigEndian, &item) != DCOD_OK) break;  // the file ends here
      if (item.tag == DCM_SequenceDelimitationItem) {
        out->end = pos + 8;
        out->delimited = 1;
        break;
      }
      if (item.tag != DCM_Item) {
        // No delimiter: after a fragment, the value ends before an element
        // of the dataset, which its reader takes next.
        if ((item.tag >> 16) == 0xFFFEu || frags.empty()) status = DCOD_NOFRAME;
        break;
      }
      if (item.length == DCOD_UNDEFINED_LENGTH || pos + 8 + int64_t(item.length) > limit) {
        status = DCOD_INVALID;
        break;
      }
      frags.push_back(DCODfragment{pos, item.length});
      pos += 8 + int64_t(item.length);
      out->end = pos;
    }
  } catch (const std::bad_alloc &) {
    status = DCOD_NOMEM;
  }
  if (!out->delimited && status == DCOD_OK) out->end = pos < limit ? pos : limit;
  if (!frags.empty()) {
    out->fragments = static_cast<DCODfragment *>(malloc(frags.size() * sizeof(DCODfragment)));
    if (!out->fragments) return DCOD_NOMEM;
    memcpy(out->fragments, frags.data(), frags.size() * sizeof(DCODfragment));
    out->fragmentCount = int32_t(frags.size());
  }

  // Into frames.
  const int32_t n = out->fragmentCount;
  std::vector<int32_t> first(size_t(frames) + 1, 0);
  auto startsFrom = [&](auto offsetAt, int32_t count) {
    if (count != frames) return false;
    std::vector<int64_t> starts(static_cast<size_t>(frames));
    for (int32_t k = 0; k < frames; ++k) starts[size_t(k)] = base + int64_t(offsetAt(k));
    return groupByStarts(frags, starts, first);
  };
  bool grouped = frames == 1;
  if (grouped) first[1] = n;
  if (!grouped && extendedOffsets)
    grouped = startsFrom([&](int32_t k) { return extendedOffsets[k]; }, extendedCount);
  if (!grouped)
    grouped = startsFrom([&](int32_t k) { return table[size_t(k)]; }, int32_t(table.size()));
  if (!grouped && n > frames && boundary != DCOD_BOUNDARY_NONE) {
    groupByBoundaries(s, boundary, frags, first, frames);
    grouped = true;
  }
  // Otherwise one fragment each, as far as they go.
  if (!grouped)
    for (int32_t k = 0; k <= frames; ++k) first[size_t(k)] = k < n ? k : n;
  memcpy(out->first, first.data(), first.size() * sizeof(int32_t));
  return status;
}

// ---- stream over a frame's fragments --------------------------------------------

namespace {

// Kind tag of the stream over a frame's fragments.
const uint32_t kFragmentStreamKind = 2026121401u;

struct FragmentStream {
  BAstream s;
  BAstream *inner;
  DCODfragment *pieces;
  int64_t *startsAt;  // virtual position of each piece's first byte
  int32_t count;
  int64_t base, end;  // virtual range
  int64_t pos;
  int32_t failed;
};

FragmentStream *fs(BAstream *s) { return reinterpret_cast<FragmentStream *>(s); }

BAstream *fsDetach(BAstream *s) {
  fs(s)->inner = nullptr;
  return s;
}

int32_t fsClose(BAstream *s) {
  if (!s || --s->refCount > 0) return 0;
  FragmentStream *f = fs(s);
  if (f->inner) f->inner->close(f->inner);
  free(f->pieces);
  free(f->startsAt);
  free(f);
  return 0;
}

int32_t fsFlush(BAstream *) { return 0; }

int32_t fsSeek(BAstream *s, int64_t offset, int32_t origin) {
  FragmentStream *f = fs(s);
  int64_t to = origin == 0   ? offset
               : origin == 1 ? f->pos + offset
               : origin == 2 ? f->end + offset
                             : -1;
  if (origin < 0 || origin > 2 || to < f->base || to > f->end) return -1;
  f->pos = to;
  return 0;
}

int64_t fsTell(BAstream *s) { return fs(s)->pos; }

void fsRewind(BAstream *s) {
  fs(s)->pos = fs(s)->base;
  fs(s)->failed = 0;
}

size_t fsRead(void *dst, size_t size, size_t count, BAstream *s) {
  FragmentStream *f = fs(s);
  if (!f->inner || size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
  const size_t total = size * count;
  uint8_t *out = static_cast<uint8_t *>(dst);
  size_t done = 0;
  int32_t i = 0;
  while (i + 1 < f->count && f->startsAt[i + 1] <= f->pos) ++i;
  while (done < total && f->pos < f->end && i < f->count) {
    const int64_t into = f->pos - f->startsAt[i];
    const int64_t left = int64_t(f->pieces[i].length) - into;
    if (left <= 0) {
      ++i;
      continue;
    }
    const size_t n = size_t(left) < total - done ? size_t(left) : total - done;
    if (f->inner->seek(f->inner, f->pieces[i].position + 8 + into, 0) != 0) {
      f->failed = 1;
      break;
    }
    const size_t got = f->inner->read(out + done, 1, n, f->inner);
    done += got;
    f->pos += int64_t(got);
    if (got != n) {
      f->failed = 1;
      break;
    }
  }
  return done / size;
}

size_t fsWrite(const void *, size_t, size_t, BAstream *) { return 0; }
char *fsGets(char *, int32_t, BAstream *) { return nullptr; }
int32_t fsPuts(const char *, BAstream *) { return -1; }

int32_t fsGetc(BAstream *s) {
  uint8_t c;
  return fsRead(&c, 1, 1, s) == 1 ? c : -1;
}

int32_t fsUngetc(int32_t c, BAstream *s) {
  FragmentStream *f = fs(s);
  if (c < 0 || f->pos <= f->base) return -1;
  f->pos--;
  return c;
}

int32_t fsError(BAstream *s) { return fs(s)->failed; }
int32_t fsEof(BAstream *s) { return fs(s)->pos >= fs(s)->end; }

}  // namespace

BAstream *DCODnewFragmentStream(BAstream *inner, const DCODfragment *fragments, int32_t count) {
  if (!inner || !fragments || count < 1) return nullptr;
  FragmentStream *f = static_cast<FragmentStream *>(calloc(1, sizeof(FragmentStream)));
  if (!f) return nullptr;
  f->pieces = static_cast<DCODfragment *>(malloc(size_t(count) * sizeof(DCODfragment)));
  f->startsAt = static_cast<int64_t *>(malloc(size_t(count) * sizeof(int64_t)));
  if (!f->pieces || !f->startsAt) {
    free(f->pieces);
    free(f->startsAt);
    free(f);
    return nullptr;
  }
  memcpy(f->pieces, fragments, size_t(count) * sizeof(DCODfragment));
  f->count = count;
  f->base = fragments[0].position + 8;
  int64_t at = f->base;
  for (int32_t i = 0; i < count; ++i) {
    f->startsAt[i] = at;
    at += fragments[i].length;
  }
  f->end = at;
  f->pos = f->base;
  f->inner = inner;
  inner->refCount++;
  BAstream *s = &f->s;
  s->kindTag = kFragmentStreamKind;
  s->refCount = 1;
  s->detach = fsDetach;
  s->close = fsClose;
  s->flush = fsFlush;
  s->seek = fsSeek;
  s->tell = fsTell;
  s->rewind = fsRewind;
  s->read = fsRead;
  s->write = fsWrite;
  s->gets = fsGets;
  s->puts = fsPuts;
  s->getc = fsGetc;
  s->ungetc = fsUngetc;
  s->error = fsError;
  s->eof = fsEof;
  return s;
}
