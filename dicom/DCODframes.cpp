/*
 * Represents pixel data as one processed value per frame, holding a source stream, an offset and
 * callbacks rather than bytes, and writes such values out again as native or encapsulated data.
 * DCODreadFrames builds the values; DCODfetchFrame and DCODwriteFrames later load a frame's bytes
 * through its read callback. Compression happens only where a value has a write callback, so
 * DCODpreparePixelData or DCODsetFrameWriters has to run before DCODwriteFrames. Codecs are
 * reached through one table of hooks shared by all datasets. While encapsulated frames are
 * written, root->openItemPos links one fragment item to the next.
 */
#include "dicom/DCODframes.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "base/BAstream.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODinternal.h"
#include "dicom/DCODtags.h"

namespace {

// All hooks start null; until some are installed, the decode wrappers return null and the compress
// wrappers return DCOD_CODEC.
DCODcodecHooks g_hooks = {};

// Values store the address of this wrapper, not of the hook, so a hook installed after the dataset
// was read still takes effect. labelDecodedFrames also recognises the codec by comparing against
// the wrapper addresses.
void* decodeJpeg(DCdata* r, BAstream* s, int32_t n, uint32_t size, int64_t off) {
  return g_hooks.decodeJpeg ? g_hooks.decodeJpeg(r, s, n, size, off) : nullptr;
}
void* decodeLossless(DCdata* r, BAstream* s, int32_t n, uint32_t size, int64_t off) {
  return g_hooks.decodeLossless ? g_hooks.decodeLossless(r, s, n, size, off) : nullptr;
}
void* decodeRle(DCdata* r, BAstream* s, int32_t n, uint32_t size, int64_t off) {
  return g_hooks.decodeRle ? g_hooks.decodeRle(r, s, n, size, off) : nullptr;
}
int32_t compressJpeg(DCdata* r, void* b, BAstream* out) {
  // Checked ahead of the hook, so a compressor is not entered with a null dataset, buffer or
  // stream.
  if (!r || !b || !out) return DCOD_BADARG;
  return g_hooks.compressJpeg ? g_hooks.compressJpeg(r, b, out) : DCOD_CODEC;
}
int32_t compressLossless(DCdata* r, void* b, BAstream* out) {
  if (!r || !b || !out) return DCOD_BADARG;
  return g_hooks.compressLossless ? g_hooks.compressLossless(r, b, out) : DCOD_CODEC;
}
int32_t compressRle(DCdata* r, void* b, BAstream* out) {
  if (!r || !b || !out) return DCOD_BADARG;
  // A description without columns is refused before the RLE hook runs; the other two compress
  // wrappers pass it on.
  if (r->pixel.columns <= 0) return DCOD_CODEC;
  return g_hooks.compressRle ? g_hooks.compressRle(r, b, out) : DCOD_CODEC;
}



void fillDescription(DCdata* root) {
  // While pixelValid stays set, the cached root->pixel is kept, so a change to the describing
  // elements does not show in it.
  if (root->pixelValid) return;
  DCODreadPixelDescription(root, &root->pixel);
  root->pixelValid = 1;
}

// Returns a malloc'd buffer the caller must free, one byte longer than size and ending in a zero
// that size does not count. A size of 0 still gives a buffer, so null means failure.
void* readAt(BAstream* s, uint32_t size, int64_t offset) {
  if (!s || offset < 0) return nullptr;
  // Never allocate more than the stream can deliver.
  int64_t total = DCODstreamSize(s);
  // For a 100-byte stream, 10 bytes at offset 95 would end at 105, so the request fails before any
  // memory is taken.
  if (offset + int64_t(size) > total) return nullptr;
  if (s->seek(s, offset, 0) != 0) return nullptr;
  char* buf = static_cast<char*>(malloc(size_t(size) + 1));
  if (!buf) return nullptr;
  if (size > 0 && s->read(buf, 1, size, s) != size) {
    free(buf);
    return nullptr;
  }
  buf[size] = 0;
  return buf;
}

// Native pixel data may hold more than its frames (padding, a frame count
// that undercounts): the bytes after the last frame, up to the element's
// length as read, belong to the element and are copied after the frames.
// Only for frames still delivered raw from one source.
int32_t writeNativeTail(DCdata* root, DCelement* e, BAstream* out) {
  DCvalue* first = DCODnextValue(e, nullptr);
  // An undefined length gives no end to measure a tail against.
  if (!first || e->hdr.length == DCOD_UNDEFINED_LENGTH) return DCOD_OK;
  DCvalue* last = first;
  for (DCvalue* v = first; v; v = DCODnextValue(e, v)) {
    const bool raw = v->read == DCODreadRawFrame || v->read == DCODreadRawBytes;
    // One value that is decoded, compressed or taken from another stream ends the copy: the output
    // then no longer mirrors one run of source bytes.
    if (v->hdr.kind != DCOD_KIND_PROCESSED || !raw || v->write || v->source != first->source) return DCOD_OK;
    last = v;
  }
  // With frames of 100 bytes at 1000 and 1100 and an element length of 210, from is 1200 and to is
  // 1210, so 10 bytes follow the frames.
  const int64_t from = last->dataOffset + int64_t(last->hdr.length);
  int64_t to = first->dataOffset + int64_t(e->hdr.length);
  const int64_t available = DCODstreamSize(first->source);
  if (to > available) to = available;
  if (to <= from) return DCOD_OK;
  if (to - from >= int64_t(DCOD_UNDEFINED_LENGTH)) return DCOD_UNWRITABLE;
  char* tail = static_cast<char*>(readAt(first->source, uint32_t(to - from), from));
  if (!tail) return DCOD_NOFRAME;
  // The same test as for the frames in DCODwriteFrames, so the tail ends up in the same byte order
  // as the samples before it.
  if (last->byteOrder != BA_BYTE_ORDER_NONE && last->byteOrder != root->byteOrder)
    DCODswapSamples(tail, to - from, root->bitsAllocated);
  const size_t n = size_t(to - from);
  const bool ok = out->write(tail, 1, n, out) == n;
  free(tail);
  return ok ? DCOD_OK : DCOD_WRITEERR;
}

int32_t putText(DCdata* root, uint32_t tag, const char* text) {
  DCelement* e = DCODresetElement(root, tag);
  return e ? DCODaddText(e, text) : DCOD_NOMEM;
}

// Frames decoded into a native syntax are described as they come out of
// the codec: lossy JPEG turns the YBR colour models into RGB, the JPEG
// decoders interleave the samples, RLE's delivers the layout the dataset
// stated (its segments are planes, interleaved for Planar Configuration 0),
// and samples wider than a byte are words (OW). toRgb: the caller asks for
// RGB anyway.
int32_t labelDecodedFrames(DCdata* root, bool toRgb) {
  DCelement* pixels = DCODfindElement(root, nullptr, DCM_PixelData, 0);
  DCODframeReadFn codec = nullptr;
  // The first value still read through a decode wrapper decides for the whole element; raw frames
  // leave codec null.
  for (DCvalue* v = pixels ? DCODnextValue(pixels, nullptr) : nullptr; v && !codec; v = DCODnextValue(pixels, v))
    if (v->hdr.kind == DCOD_KIND_PROCESSED && (v->read == decodeJpeg || v->read == decodeLossless || v->read == decodeRle))
      codec = v->read;
  const int32_t pc = root->pixel.photometric;
  const bool ybr = pc == DCOD_PHOTOMETRIC_YBR_FULL || pc == DCOD_PHOTOMETRIC_YBR_FULL_422 ||
                   pc == DCOD_PHOTOMETRIC_YBR_PARTIAL_422;
  int32_t status = DCOD_OK;
  if (toRgb || (codec == decodeJpeg && ybr)) status = putText(root, DCM_PhotometricInterpretation, "RGB");
  // Raw frames keep their planar configuration and VR; only a requested RGB label applies to them.
  if (!codec) return status;
  if (status == DCOD_OK && root->pixel.samplesPerPixel >= 2) {
    DCelement* e = DCODresetElement(root, DCM_PlanarConfiguration);
    status = e ? DCODaddInt(e, codec == decodeRle ? root->pixel.planarConfiguration : 0) : DCOD_NOMEM;
  }
  // A codec is found only among the values of pixels, so pixels is not null here.
  if (root->pixel.bitsAllocated > 8) pixels->vr = DCOD_VR_OW;
  return status;
}

// Whether the frames are copied as read from a source whose basic offset
// table had an entry per frame: that table ends where the first frame's
// item starts.
bool keptOffsetTable(DCdata* root, DCelement* e, uint32_t frames) {
  DCvalue* first = DCODnextValue(e, nullptr);
  // The upper bound keeps 4 * frames within 32 bits: 4 * 0x3FFFFFFF is 0xFFFFFFFC.
  if (!first || frames == 0 || frames > 0x3FFFFFFFu) return false;
  for (DCvalue* v = first; v; v = DCODnextValue(e, v))
    if (v->hdr.kind != DCOD_KIND_PROCESSED || v->write || v->read != DCODreadRawBytes) return false;
  // Steps back over the first frame's 8-byte item header, the table's entries and the table's own
  // header. With 3 frames and data at 1000 this gives 972: header at 972, entries at 980, first
  // frame item at 992.
  const int64_t table = first->dataOffset - 16 - 4 * int64_t(frames);
  if (!first->source || table < 0) return false;
  DCODitem item;
  const int32_t big = root->byteOrder == BA_BYTE_ORDER_BIG;
  return DCODreadItem(first->source, table, big, &item) == DCOD_OK && item.tag == DCM_Item &&
         item.length == 4 * frames;
}

}  // namespace

void DCODsetCodecHooks(const DCODcodecHooks* hooks) {
  // The table is copied, so the caller's structure need not outlive the call; null clears all
  // hooks.
  if (hooks) g_hooks = *hooks;
  else g_hooks = DCODcodecHooks{};
}

void DCODgetCodecHooks(DCODcodecHooks* out) {
  if (out) *out = g_hooks;
}

// Releases buffers from readAt and, as DCODreadFrames sets it for decoded frames too, those from
// the decode hooks, which therefore have to come from malloc.
void DCODfreeBuffer(void* buffer) { free(buffer); }

void* DCODreadRawFrame(DCdata*, BAstream* source, int32_t frameNumber, uint32_t size, int64_t dataOffset) {
  // Frames are numbered from 1 by DCODreadFrames, so 0 names no frame.
  if (frameNumber == 0) return nullptr;
  return readAt(source, size, dataOffset);
}

// Ignores the frame number and delivers the stored bytes as they are, which is what copying
// compressed frames needs.
void* DCODreadRawBytes(DCdata*, BAstream* source, int32_t, uint32_t size, int64_t dataOffset) {
  return readAt(source, size, dataOffset);
}

// Decoded frames are sized by the dataset's geometry, since their hdr.length counts compressed
// bytes. Sizes beyond 32 bits are capped.
uint32_t DCODframeSizeCallback(DCdata* root, BAstream*, int32_t, int64_t) {
  int64_t n = DCODframeSize(root);
  return n > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(n);
}

// The caller owns the returned buffer and hands it to the value's release callback. Unlike
// DCODwriteFrames, this swaps nothing: samples arrive in the order v->byteOrder states.
void* DCODfetchFrame(DCvalue* v, uint32_t* size) {
  if (size) *size = 0;
  if (!v || v->hdr.kind != DCOD_KIND_PROCESSED || !v->read || !v->source) return nullptr;
  DCdata* root = DCODgetRoot(v);
  uint32_t n = v->size ? v->size(root, v->source, v->frameNumber, v->dataOffset) : v->hdr.length;
  void* buf = v->read(root, v->source, v->frameNumber, n, v->dataOffset);
  if (buf && size) *size = n;
  return buf;
}

// Expects the stream at the start of the element's value and, on success, leaves it after that
// value. No frame bytes are loaded here.
int32_t DCODreadFrames(BAstream* s, DCelement* e) {
  if (!s || !e) return DCOD_BADARG;
  DCdata* root = DCODgetRoot(e);
  if (!root) return DCOD_BADARG;
  // The count comes from whatever holds this element, while the pixel description comes from the
  // root.
  int64_t nFrames = DCODgetLong(e->hdr.owner, DCM_NumberOfFrames);
  if (nFrames <= 0) nFrames = 1;
  fillDescription(root);
  const int64_t streamSize = root->streamSize > 0 ? root->streamSize : DCODstreamSize(s);
  const bool sw = root->byteOrder == BA_BYTE_ORDER_BIG;
  // Parsing goes on using s; only the values read through the wrapped stream. A wrapper that
  // returns null falls back to s.
  BAstream* source = root->streamWrapper ? root->streamWrapper(root, s) : s;
  if (!source) source = s;
  int32_t frameNo = 0;

  if (root->syntaxFlags & DCOD_TS_ENCAPSULATED) {
    const uint32_t flags = root->syntaxFlags;
    // The tests run in order, so a syntax flagged both lossy and lossless gets decodeJpeg. With
    // none of the three flags the reader stays null, no values are added and the result is
    // DCOD_CODEC.
    DCODframeReadFn reader = (flags & DCOD_TS_LOSSY)      ? decodeJpeg
                             : (flags & DCOD_TS_LOSSLESS) ? decodeLossless
                             : (flags & DCOD_TS_RLE)      ? decodeRle
                                                          : nullptr;
    const int32_t boundary = (flags & DCOD_TS_RLE)                         ? DCOD_BOUNDARY_RLE
                             : (flags & (DCOD_TS_LOSSY | DCOD_TS_LOSSLESS)) ? DCOD_BOUNDARY_JPEG
                                                                           : DCOD_BOUNDARY_NONE;
    const int64_t start = s->tell(s);
    if (start < 0) return DCOD_READERR;
    // The extended offset table, 64-bit offsets read in the machine's order.
    std::vector<uint64_t> extended;
    if (DCelement* eot = DCODfindElement(root, nullptr, DCM_ExtendedOffsetTable, 0)) {
      DCvalue* t = DCODnextValue(eot, nullptr);
      if (t && t->data && t->hdr.kind == DCOD_KIND_VALUE) {
        // A partial last entry is dropped: 20 bytes give 2 offsets.
        extended.resize(t->hdr.length / 8);
        if (!extended.empty()) memcpy(extended.data(), t->data, extended.size() * 8);
      }
    }
    DCODframeGroups g;
    int32_t status = DCODgroupFragments(s, start, streamSize, sw, int32_t(nFrames > INT32_MAX ? INT32_MAX : nFrames),
                                        boundary, extended.empty() ? nullptr : extended.data(),
                                        int32_t(extended.size()), &g);
    if (status == DCOD_OK && !reader) status = DCOD_CODEC;
    // Runs even when grouping failed, because the groups hold whatever items could be read; status
    // keeps the error. Frames without fragments come last, so the first empty one ends the loop: 5
    // stated frames with fragments for 3 give 3 values.
    for (int32_t k = 0; reader && k < g.frames && g.first[k] < g.first[k + 1]; ++k) {
      const DCODfragment* f = g.fragments + g.first[k];
      const int32_t count = g.first[k + 1] - g.first[k];
      const int64_t bytes = DCODframeGroupBytes(&g, k);
      // The sum over the fragments has to fit the 32-bit hdr.length without reaching the
      // undefined-length mark.
      if (bytes >= int64_t(DCOD_UNDEFINED_LENGTH)) {
        status = DCOD_INVALID;
        break;
      }
      // A frame of several fragments reads them through one stream, as if
      // they were one.
      BAstream* from = source;
      // Either way from carries one reference meant for the new value: the fragment stream holds
      // its own on source, and a lone fragment adds one to source itself. If the value cannot be
      // added, close gives that reference back.
      if (count > 1) {
        from = DCODnewFragmentStream(source, f, count);
        if (!from) {
          status = DCOD_NOMEM;
          break;
        }
      } else {
        source->refCount++;
      }
      DCvalue* v = DCODaddProcessedValue(e);
      if (!v) {
        from->close(from);
        status = DCOD_NOMEM;
        break;
      }
      v->frameNumber = ++frameNo;
      v->source = from;
      v->hdr.fileOffset = f->position;
      v->hdr.length = uint32_t(bytes);
      // Valid for both kinds of stream, since a fragment stream places its first byte at the first
      // fragment's data position.
      v->dataOffset = f->position + 8;
      // The end in the file, counting the item headers between fragments. Fragments of 100 bytes
      // at 500 and 20 bytes at 608 give length 120 and dataOffset 508, but spanEnd 636 rather than
      // 628.
      v->spanEnd = f[count - 1].position + 8 + int64_t(f[count - 1].length);
      v->read = reader;
      v->size = DCODframeSizeCallback;
      v->release = DCODfreeBuffer;
      // Describes the decoded samples, not the file: those wider than a byte count as little
      // endian, and DCODwriteFrames swaps them for a big-endian target.
      v->byteOrder = root->bitsAllocated <= 8 ? BA_BYTE_ORDER_NONE : BA_BYTE_ORDER_LITTLE;
    }
    // The dataset goes on after the items (after their delimiter when there is one).
    if (s->seek(s, g.end, 0) != 0 && status == DCOD_OK) status = DCOD_SEEKERR;
    // Reached after every break in the loop as well, so the groups are released on failure too.
    DCODfreeFrameGroups(&g);
    return status;
  }

  // Native: one reference per frame, no more frames than the element holds.
  const int64_t valueStart = s->tell(s);
  if (valueStart < 0) return DCOD_READERR;
  int64_t available = streamSize - valueStart;
  if (available < 0) available = 0;
  // An undefined length leaves the rest of the stream as the limit.
  if (e->hdr.length != DCOD_UNDEFINED_LENGTH && int64_t(e->hdr.length) < available) available = e->hdr.length;
  int64_t frameSize = DCODframeSize(root);
  // Without usable geometry the whole value becomes a single frame.
  if (frameSize <= 0) {
    frameSize = available;
    nFrames = 1;
  } else {
    // With 250 bytes available and frames of 100, a stated count of 5 is cut to 2. A value shorter
    // than one frame still yields one.
    int64_t fit = available / frameSize;
    if (fit < 1) fit = 1;
    if (nFrames > fit) nFrames = fit;
  }
  if (frameSize > 0xFFFFFFFFll) frameSize = 0xFFFFFFFFll;
  for (int64_t i = 0; i < nFrames; ++i) {
    DCvalue* v = DCODaddProcessedValue(e);
    if (!v) return DCOD_NOMEM;
    v->frameNumber = ++frameNo;
    v->source = source;
    // Each value holds its own reference to the shared source.
    source->refCount++;
    v->hdr.fileOffset = valueStart + i * frameSize;
    v->dataOffset = v->hdr.fileOffset;
    v->hdr.length = uint32_t(frameSize);
    v->spanEnd = v->dataOffset + frameSize;
    v->read = DCODreadRawFrame;
    v->release = DCODfreeBuffer;
    v->byteOrder = root->bitsAllocated <= 8 ? BA_BYTE_ORDER_NONE : root->byteOrder;
  }
  // Leave the stream after the element (or at the end of a short file).
  return s->seek(s, valueStart + available, 0) == 0 ? DCOD_OK : DCOD_SEEKERR;
}

// Chooses how the frames will leave: copied as stored, or through the compressor of the dataset's
// syntax. For a native syntax without copy, the existing callbacks stay, so decoders keep
// delivering the frames.
int32_t DCODsetFrameWriters(DCelement* e, int32_t copy) {
  if (!e) return DCOD_BADARG;
  DCdata* root = DCODgetRoot(e);
  if (!root) return DCOD_BADARG;
  for (DCvalue* v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v)) {
    if (v->hdr.kind != DCOD_KIND_PROCESSED) continue;
    if (copy) {
      v->write = nullptr;
      v->read = DCODreadRawBytes;
      // Without a size callback the size is hdr.length, the stored byte count, instead of the
      // decoded frame size.
      v->size = nullptr;
    } else if (root->syntaxFlags & DCOD_TS_LOSSY) {
      v->write = compressJpeg;
    } else if (root->syntaxFlags & DCOD_TS_LOSSLESS) {
      v->write = compressLossless;
    } else if (root->syntaxFlags & DCOD_TS_RLE) {
      v->write = compressRle;
    }
  }
  return DCOD_OK;
}

// Adapts the describing elements to the syntax about to be written, then sets the callbacks on the
// pixel data. rgb matters only for a native syntax and colour images.
int32_t DCODpreparePixelData(void* node, int32_t copy, int32_t rgb) {
  DCdata* root = DCODgetRoot(node);
  if (!root) return DCOD_BADARG;
  fillDescription(root);
  int32_t status = DCOD_OK;
  // Copied frames keep their description, and so does the root when node is only a part of it; the
  // callbacks below are set in either case.
  if (!copy && node == root) {
    const int32_t pc = root->pixel.photometric;
    // Any other model counts as colour, including one the description could not name.
    const bool colour =
        pc != DCOD_PHOTOMETRIC_MONOCHROME1 && pc != DCOD_PHOTOMETRIC_MONOCHROME2 && pc != DCOD_PHOTOMETRIC_PALETTE;
    DCelement* e = nullptr;
    if (root->syntaxFlags & DCOD_TS_LOSSY) {
      // An element already present is kept, whatever its value.
      if (!DCODfindElement(root, nullptr, DCM_LossyImageCompression, 0)) {
        e = DCODresetElement(root, DCM_LossyImageCompression);
        status = e ? DCODaddText(e, "01") : DCOD_NOMEM;
      }
      if (status == DCOD_OK && colour) {
        e = DCODresetElement(root, DCM_PhotometricInterpretation);
        status = e ? DCODaddText(e, "YBR_FULL_422") : DCOD_NOMEM;
      }
    } else if (root->syntaxFlags & DCOD_TS_ENCAPSULATED) {
      if ((root->syntaxFlags & DCOD_TS_RLE) && root->pixel.samplesPerPixel >= 2) {
        e = DCODresetElement(root, DCM_PlanarConfiguration);
        status = e ? DCODaddInt(e, 1) : DCOD_NOMEM;
      }
    } else {
      status = labelDecodedFrames(root, colour && rgb == 1);
    }
  }
  for (DCelement* p = DCODfindElement(root, nullptr, DCM_PixelData, 1); p;
       p = DCODfindElement(root, p, DCM_PixelData, 1)) {
    int32_t r = DCODsetFrameWriters(p, copy);
    // The first error is the one returned, but the remaining pixel data elements still get their
    // callbacks.
    if (status == DCOD_OK) status = r;
  }
  return status;
}

int32_t DCODwriteOffsetTable(DCdata* root, BAstream* out) {
  // A zero-length item is an empty offset table, which still has to precede the fragments.
  return DCODwriteItemHeader(root, out, DCM_Item, 0);
}

int32_t DCODwriteSequenceEnd(DCdata* root, BAstream* out) {
  return DCODwriteItemHeader(root, out, DCM_SequenceDelimitationItem, 0);
}

// Closes the open fragment item, if there is one, and opens the next unless last is set.
// openItemPos is where the open item's value starts, and 0 means none is open. The caller writes
// the fragment's bytes between two calls.
int32_t DCODwriteFragmentItem(DCdata* root, BAstream* out, int32_t last) {
  if (!root || !out) return DCOD_BADARG;
  if (root->openItemPos != 0) {
    const int64_t p = root->openItemPos;
    int64_t end = out->tell(out);
    if (end < 0) return DCOD_SEEKERR;
    int64_t length = end - p;
    // Item lengths must be even. A value from 1008 to 1021 has 13 bytes, gets a zero byte, and 14
    // is stored at 1004, the length field just before the value.
    if (length & 1) {
      const char zero = 0;
      if (out->write(&zero, 1, 1, out) != 1) return DCOD_WRITEERR;
      length++;
    }
    if (length >= int64_t(DCOD_UNDEFINED_LENGTH)) return DCOD_UNWRITABLE;
    // Cleared before patching, so a failed patch does not leave the item marked as open.
    root->openItemPos = 0;
    int32_t r = DCODpatch32(root, out, p - 4, 0xFFFE, uint32_t(length));
    if (r != DCOD_OK) return r;
  }
  if (last) return DCOD_OK;
  int32_t r = DCODwriteItemHeader(root, out, DCM_Item, 0);
  if (r != DCOD_OK) return r;
  root->openItemPos = out->tell(out);
  // The header just written puts a valid position above 0, so it cannot be mistaken for the mark
  // that no item is open.
  return root->openItemPos > 0 ? DCOD_OK : DCOD_SEEKERR;
}

int32_t DCODwriteFrames(DCdata* root, DCelement* e, BAstream* out) {
  if (!root || !e || !out) return DCOD_BADARG;
  const bool encapsulated = (root->syntaxFlags & DCOD_TS_ENCAPSULATED) && e->tag != DCM_Item;
  int64_t lengthPos = 0;
  // The length is written as 0 and patched at the end through lengthPos, because compressed sizes
  // are not known yet.
  int32_t status = DCODwriteHeader(root, out, e->tag, e->vr, 0, &lengthPos);
  if (status != DCOD_OK) return status;
  const int64_t dataStart = out->tell(out);
  if (dataStart < 0) return DCOD_SEEKERR;
  // Frames copied as they were keep an offset table when they had one; its
  // entries are filled in as the items are written.
  std::vector<uint32_t> offsets;
  int64_t tableAt = -1;
  if (encapsulated) {
    const uint32_t frames = uint32_t(DCODcountValues(e));
    if (keptOffsetTable(root, e, frames)) {
      offsets.assign(frames, 0);
      status = DCODwriteItemHeader(root, out, DCM_Item, 4 * frames);
      tableAt = out->tell(out);
      static const char zeros[4] = {};
      for (uint32_t k = 0; status == DCOD_OK && k < frames; ++k)
        if (out->write(zeros, 1, 4, out) != 4) status = DCOD_WRITEERR;
    } else {
      status = DCODwriteOffsetTable(root, out);
    }
    if (status != DCOD_OK) return status;
  }
  const int64_t frameSize = DCODframeSize(root);
  size_t frameIndex = 0;
  for (DCvalue* v = DCODnextValue(e, nullptr); v && status == DCOD_OK; v = DCODnextValue(e, v), ++frameIndex) {
    if (v->hdr.kind != DCOD_KIND_PROCESSED || !v->source || !v->read) return DCOD_BADARG;
    uint32_t size = v->size ? v->size(root, v->source, v->frameNumber, v->dataOffset) : v->hdr.length;
    char* buf = static_cast<char*>(v->read(root, v->source, v->frameNumber, size, v->dataOffset));
    if (!buf) return DCOD_NOFRAME;
    // Each sample is reversed by its own width, not as OW words: 32-bit
    // samples of a big-endian file keep their values in little endian.
    bool swapped = false;
    if (v->byteOrder != BA_BYTE_ORDER_NONE && v->byteOrder != root->byteOrder) {
      DCODswapSamples(buf, size, root->bitsAllocated);
      swapped = true;
    }
    // Every frame gets exactly one item, so a frame read from several fragments comes out as a
    // single one.
    if (encapsulated) status = DCODwriteFragmentItem(root, out, 0);
    if (status == DCOD_OK && frameIndex < offsets.size()) {
      // From the first item after the table to this frame's item header.
      const int64_t offset = root->openItemPos - 8 - (tableAt + 4 * int64_t(offsets.size()));
      // With the table at 980 and 3 entries, items start at 992. The first frame's value at 1000
      // gives offset 0; if it takes 50 bytes, the second value starts at 1058 and gives 58.
      if (offset < 0 || offset > int64_t(0xFFFFFFFFu)) status = DCOD_UNWRITABLE;
      offsets[frameIndex] = uint32_t(offset);
    }
    if (status == DCOD_OK && v->write) {
      status = v->write(root, buf, out);
    } else if (status == DCOD_OK) {
      // Without a usable geometry the delivered bytes are the frame.
      int64_t toWrite = encapsulated || frameSize <= 0 ? int64_t(size) : frameSize;
      // A native frame takes exactly frameSize bytes: a longer buffer is cut, and 80 bytes
      // delivered for a frame of 100 are followed by 20 zeros.
      int64_t fromBuffer = toWrite < int64_t(size) ? toWrite : int64_t(size);
      // fileOffset now refers to the output, while dataOffset still refers to the source.
      v->hdr.fileOffset = out->tell(out);
      if (fromBuffer > 0 && out->write(buf, 1, size_t(fromBuffer), out) != size_t(fromBuffer)) status = DCOD_WRITEERR;
      // A delivered frame shorter than the dataset's frame size is padded
      // rather than read past its end.
      static const char zeros[256] = {};
      for (int64_t left = toWrite - fromBuffer; status == DCOD_OK && left > 0;) {
        size_t n = left > 256 ? 256 : size_t(left);
        if (out->write(zeros, 1, n, out) != n) status = DCOD_WRITEERR;
        left -= int64_t(n);
      }
    }
    // A buffer without a release callback stays with whoever supplied it, so a swap made here is
    // undone to leave its samples as they were.
    if (v->release) v->release(buf);
    else if (swapped)
      DCODswapSamples(buf, size, root->bitsAllocated);
  }
  if (status != DCOD_OK) return status;
  if (encapsulated) {
    // Closes the last frame's item without opening another; after that the collected offsets
    // replace the zeros in the table.
    status = DCODwriteFragmentItem(root, out, 1);
    for (size_t k = 0; status == DCOD_OK && k < offsets.size(); ++k)
      status = DCODpatch32(root, out, tableAt + 4 * int64_t(k), 0xFFFE, offsets[k]);
    if (status != DCOD_OK) return status;
  } else {
    status = writeNativeTail(root, e, out);
    if (status != DCOD_OK) return status;
  }
  // Encapsulated data keeps an undefined length and is ended by the delimiter; native data gets
  // its real length, made even with a zero byte.
  uint32_t length = DCOD_UNDEFINED_LENGTH;
  if (!encapsulated) {
    int64_t end = out->tell(out);
    if (end < 0) return DCOD_SEEKERR;
    int64_t n = end - dataStart;
    if (n & 1) {
      const char zero = 0;
      if (out->write(&zero, 1, 1, out) != 1) return DCOD_WRITEERR;
      n++;
    }
    if (n >= int64_t(DCOD_UNDEFINED_LENGTH)) return DCOD_UNWRITABLE;
    length = uint32_t(n);
  }
  status = DCODpatch32(root, out, lengthPos, uint16_t(e->tag >> 16), length);
  if (status != DCOD_OK) return status;
  if (encapsulated) return DCODwriteSequenceEnd(root, out);
  return DCOD_OK;
}
