// Encapsulated pixel data: its items, and its fragments grouped into frames.
// One grouping serves the dataset reader and the image-file reader: by the
// basic offset table, by the extended offset table, else by where the codec
// shows a frame to end or start. A single-frame image takes every fragment.
#pragma once
#include <stdint.h>

#include "base/BAstream.h"

#ifdef __cplusplus
extern "C" {
#endif

// Items of encapsulated pixel data: the basic offset table, the fragments,
// and the delimiter that ends them.
typedef struct DCODitem {
  int64_t position;  // of the item's tag; the value follows the 8 header bytes
  uint32_t tag;      // DCM_Item for the offset table and each fragment
  uint32_t length;   // the recorded value length
} DCODitem;

// Reads the item header at position (-1: where the stream stands); bigEndian
// for a swapped stream. DCOD_OK, DCOD_SEEKERR, or DCOD_READERR when the
// position is unknown or fewer than 8 bytes remain. The stream is left after
// the header.
int32_t DCODreadItem(BAstream *s, int64_t position, int32_t bigEndian, DCODitem *item);
// The first count offsets of a basic offset table whose value of length bytes
// starts where the stream stands; the stream is left after the whole value.
// DCOD_OK, DCOD_NOMEM or DCOD_READERR (the value is cut short).
int32_t DCODreadOffsetTable(BAstream *s, uint32_t length, int32_t bigEndian, uint32_t *offsets,
                            uint32_t count);

// Where a codec's frame shows in its bytes, for fragments that no table
// groups: a JPEG frame (every JPEG process, JPEG-LS, JPEG 2000) ends with
// the end-of-image marker; an RLE frame starts with its segment header.
enum { DCOD_BOUNDARY_NONE = 0, DCOD_BOUNDARY_JPEG = 1, DCOD_BOUNDARY_RLE = 2 };

typedef struct DCODfragment {
  int64_t position;  // of the item's tag; the bytes follow its 8-byte header
  uint32_t length;
} DCODfragment;

// Owned by the caller; DCODfreeFrameGroups releases the arrays.
typedef struct DCODframeGroups {
  int32_t frames;
  int32_t fragmentCount;
  DCODfragment *fragments;  // every fragment after the offset table, in file order
  // frames + 1 entries: frame k (0-based) holds fragments first[k] up to
  // first[k + 1] - 1, none when the two are equal (always the last frames).
  int32_t *first;
  int64_t end;        // after the sequence delimiter, or where the items stopped
  int32_t delimited;  // 1 when the sequence delimiter ended them
} DCODframeGroups;

// Groups the encapsulated value that starts at start (its first item, the
// offset table) and may reach limit into frames (frames < 1 counts as 1).
// extendedOffsets (count entries, may be null) is the extended offset table.
// The groups are filled as far as the items could be read, also on failure:
// DCOD_OK; DCOD_READERR when the first item cannot be read; DCOD_NOFRAME when
// it is no item, or a tag of the item group other than an item or the
// delimiter follows a fragment; DCOD_INVALID when an item reaches past limit
// or has no defined length; DCOD_NOMEM. The stream is left anywhere.
int32_t DCODgroupFragments(BAstream *s, int64_t start, int64_t limit, int32_t bigEndian,
                           int32_t frames, int32_t boundary, const uint64_t *extendedOffsets,
                           int32_t extendedCount, DCODframeGroups *out);
void DCODfreeFrameGroups(DCODframeGroups *groups);
// Bytes of frame k (0-based): the sum of its fragments' lengths.
int64_t DCODframeGroupBytes(const DCODframeGroups *groups, int32_t k);

// A read-only stream over the bytes of several fragments, one after another,
// at the positions they would have were they one fragment: the first byte is
// at the first fragment's data position. It holds a reference to inner.
// Null when memory runs out.
BAstream *DCODnewFragmentStream(BAstream *inner, const DCODfragment *fragments, int32_t count);

#ifdef __cplusplus
}
#endif
