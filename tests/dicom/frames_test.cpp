/*
 * Builds small DICOM files in memory, has the fixture parse them, and checks how the pixel data
 * element is cut into frame values and what bytes each frame delivers. The builders nativeImage,
 * encapsulated and fragmented supply the input; fetch and storedFrames read frames back, and
 * several tests write the data out and parse the result again. Codec hooks are shared state
 * outside the parsed object, so a test that needs a decoder or compressor registers a fake through
 * HookScope. A change of transfer syntax goes through retarget first, then DCODpreparePixelData,
 * then the write.
 */
#include <gtest/gtest.h>

#include "dcod_fixture.h"
#include "dicom/DCODtags.h"
#include "owned_by.h"

using namespace dcodtest;

namespace {

const char *kJpegBaseline = "1.2.840.10008.1.2.4.50";
const char *kRle = "1.2.840.10008.1.2.5";

// DICOM values have an even length, so an odd text gets one trailing space: "3" becomes "3 ",
// while "10" stays as it is.
std::string padSpace(std::string s) {
  if (s.size() & 1) s.push_back(' ');
  return s;
}

// Native image: rows x cols, bits allocated, frames, pixel bytes.
Bytes nativeImage(int bits, int frames, const std::string &pixels,
                  const char *ts = "1.2.840.10008.1.2.1", const char *nFrames = nullptr) {
  Bytes b;
  b.meta(ts);
  b.ex(0x28, 0x2, "US", Bytes::le16(1));
  // The frame count is written only when it says something: for several frames, or when nFrames
  // forces a text, which may contradict the pixel bytes on purpose.
  if (frames > 1 || nFrames)
    b.ex(0x28, 0x8, "IS", padSpace(nFrames ? nFrames : std::to_string(frames)));
  // The image is fixed at 2 x 2 with one sample per pixel, so a frame takes 4 bytes at 8 bits and
  // 8 bytes at 16 bits.
  b.ex(0x28, 0x10, "US", Bytes::le16(2)).ex(0x28, 0x11, "US", Bytes::le16(2));
  b.ex(0x28, 0x100, "US", Bytes::le16(uint16_t(bits)));
  b.ex(0x7FE0, 0x10, bits <= 8 ? "OB" : "OW", pixels);
  return b;
}

// Makes one frame per fragment, since the frame count is taken from fragments.size(). With 2 x 2
// pixels of three 8-bit samples, a decoded frame is 12 bytes.
Bytes encapsulated(const char *ts, const std::vector<std::string> &fragments,
                   const char *photometric = "RGB") {
  Bytes b;
  b.meta(ts);
  b.ex(0x28, 0x2, "US", Bytes::le16(3));
  b.ex(0x28, 0x4, "CS", padSpace(photometric));
  b.ex(0x28, 0x8, "IS", padSpace(std::to_string(fragments.size())));
  b.ex(0x28, 0x10, "US", Bytes::le16(2)).ex(0x28, 0x11, "US", Bytes::le16(2));
  b.ex(0x28, 0x100, "US", Bytes::le16(8));
  // With undefined length the element has no size of its own; it ends at the sequence delimiter
  // that seqEnd writes below.
  b.ex(0x7FE0, 0x10, "OB", "", 0xFFFFFFFF);
  // The table holds a single zero entry, however many fragments follow.
  b.item(4).raw(std::string("\0\0\0\0", 4));  // offset table
  for (const std::string &f : fragments) b.item(uint32_t(f.size())).raw(f);
  b.seqEnd();
  return b;
}

int g_decodes = 0;
// Fills the frame with a letter taken from the frame number it is given, so the result shows which
// frame was asked for: 1 gives 'B', 2 gives 'C'. The buffer is malloc'ed and passes to the caller.
void *fakeDecode(DCdata *, BAstream *, int32_t n, uint32_t size, int64_t) {
  ++g_decodes;
  char *p = static_cast<char *>(malloc(size + 1));
  memset(p, 'A' + n, size);
  return p;
}
// Takes the first three bytes of the native frame as the compressed form. Together with fakeDecode
// this makes the output predictable: frame 1 becomes "BBB".
int32_t fakeCompress(DCdata *, void *buffer, BAstream *out) {
  out->write(buffer, 1, 3, out);  // odd on purpose: the item gets padded
  return 1;
}

// Unregisters the hooks on leaving the block, also when a failed ASSERT returns early, so no fake
// leaks into the next test. The destructor sets null and does not bring back earlier hooks, so
// scopes must not be nested.
struct HookScope {
  explicit HookScope(const DCODcodecHooks &h) { DCODsetCodecHooks(&h); }
  ~HookScope() { DCODsetCodecHooks(nullptr); }
};

std::string fetch(DCvalue *v) {
  uint32_t size = 0;
  void *buf = DCODfetchFrame(v, &size);
  if (!buf) return "<none>";
  std::string s(static_cast<char *>(buf), size);
  if (v->release) v->release(buf);
  return s;
}

// The old syntax is dropped before the new one is put in, and the meta group is prepared last so
// that it is built with the new value.
void retarget(DCdata *d, const char *ts) {
  DCODresetElement(d, DCM_TransferSyntaxUID);
  DCODputText(d, DCM_TransferSyntaxUID, ts);
  DCODprepareMeta(d);
}

TEST(DCODframes, NativeFramesAreReferences) {
  std::string px =
      "aabbccdd"
      "eeffgghh"
      "iijjkkll";
  // Three frames of 2 x 2 samples of 16 bits take 8 bytes each, 24 in total; each line of px is
  // one frame.
  Parsed p(nativeImage(16, 3, px).b);
  ASSERT_EQ(p.status, 1);
  DCelement *e = p.top(DCM_PixelData);
  ASSERT_EQ(DCODcountValues(e), 3);
  DCvalue *f1 = DCODvalueAt(e, 0);
  DCvalue *f3 = DCODvalueAt(e, 2);
  EXPECT_EQ(f1->hdr.kind, DCOD_KIND_PROCESSED);
  EXPECT_EQ(f1->frameNumber, 1);
  EXPECT_EQ(f3->frameNumber, 3);
  // Two frames of 8 bytes lie between the first and the third.
  EXPECT_EQ(f3->dataOffset - f1->dataOffset, 16);
  EXPECT_EQ(f1->byteOrder, BA_BYTE_ORDER_LITTLE);
  EXPECT_EQ(f1->hdr.length, 8u);
  EXPECT_EQ(fetch(DCODvalueAt(e, 1)), "eeffgghh");

  Parsed q(nativeImage(8, 2, "abcdefgh").b);
  ASSERT_EQ(q.status, 1);
  // Single-byte samples have no byte order, unlike the 16-bit ones above.
  EXPECT_EQ(DCODvalueAt(q.top(DCM_PixelData), 0)->byteOrder, BA_BYTE_ORDER_NONE);
  EXPECT_EQ(fetch(DCODvalueAt(q.top(DCM_PixelData), 1)), "efgh");
}

TEST(DCODframes, FramesOutliveTheRootsStream) {
  // The file has to exist for as long as frames are fetched, because they refer to its bytes
  // instead of holding them.
  TempFile f(nativeImage(8, 2, "abcdefgh").b);
  DCdata *d = nullptr;
  DCODnewData(&d);
  // Deletes the data set even when an ASSERT below leaves the test early.
  OwnedBy<DCdata, DCODdeleteData> owner(d);
  DCODsetPath(d, f.path.c_str());
  ASSERT_EQ(DCODreadFile(d), 1);
  EXPECT_EQ(d->stream, nullptr);  // closed by the read; the frames keep theirs
  DCelement *e = DCODfindElement(d, nullptr, DCM_PixelData, 0);
  EXPECT_EQ(fetch(DCODvalueAt(e, 1)), "efgh");
  EXPECT_EQ(DCODdeleteElement(d, DCM_PixelData), 1);  // gives the references back (ASan: no leak)
}

TEST(DCODframes, FrameCountAndSizeBombsAreBounded) {
  struct Case {
    const char *nFrames;
    std::string pixels;
    int values;
  };
  // A frame is 8 bytes here, so 16 bytes hold two frames whatever the count claims, and 4 bytes do
  // not fill even one. A negative count is treated as one frame.
  const Case cases[] = {
      {"2000000000", std::string(16, 'x'), 2},  // only what the element holds
      {"-3", std::string(8, 'x'), 1},
      {"3", std::string(4, 'x'), 1},  // short: one frame that cannot be delivered
  };
  for (const Case &c : cases) {
    Parsed p(nativeImage(16, 1, c.pixels, "1.2.840.10008.1.2.1", c.nFrames).b);
    ASSERT_EQ(p.status, 1) << c.nFrames;
    DCelement *e = p.top(DCM_PixelData);
    EXPECT_EQ(DCODcountValues(e), c.values) << c.nFrames;
  }
  Parsed p(nativeImage(16, 1, std::string(4, 'x'), "1.2.840.10008.1.2.1", "3").b);
  EXPECT_EQ(fetch(DCODvalueAt(p.top(DCM_PixelData), 0)), "<none>");

  // Huge geometry over a tiny element: no allocation of the claimed size.
  Bytes b;
  b.meta("1.2.840.10008.1.2.1");
  b.ex(0x28, 0x2, "US", Bytes::le16(4));
  // 65535 x 65535 pixels of four 32-bit samples come to about 68.7 billion bytes per frame, more
  // than a 32-bit size can express.
  b.ex(0x28, 0x10, "US", Bytes::le16(65535)).ex(0x28, 0x11, "US", Bytes::le16(65535));
  b.ex(0x28, 0x100, "US", Bytes::le16(32));
  b.ex(0x7FE0, 0x10, "OW", "abcd", 0x7FFFFFF0);  // claims more than the file
  Parsed h(b.b);
  ASSERT_EQ(h.status, 1);
  EXPECT_EQ(DCODcountValues(h.top(DCM_PixelData)), 1);
  EXPECT_EQ(fetch(DCODvalueAt(h.top(DCM_PixelData), 0)), "<none>");
}

TEST(DCODframes, EncapsulatedFragmentsAndHooks) {
  Parsed p(encapsulated(kJpegBaseline, {"JPEG1!", "JPEG-22!"}).b);
  ASSERT_EQ(p.status, 1);
  EXPECT_EQ(DCODisLossyJpeg(p.d), 1);
  DCelement *e = p.top(DCM_PixelData);
  ASSERT_EQ(DCODcountValues(e), 2);
  DCvalue *f2 = DCODvalueAt(e, 1);
  EXPECT_EQ(f2->hdr.length, 8u);
  // The item header, 4 bytes of tag and 4 of length, lies between the start of the item and its
  // data.
  EXPECT_EQ(f2->dataOffset, f2->hdr.fileOffset + 8);
  EXPECT_EQ(f2->byteOrder, BA_BYTE_ORDER_NONE);
  EXPECT_EQ(p.d->pixelValid, 1);
  EXPECT_EQ(p.d->pixel.samplesPerPixel, 3);
  // No codec registered: the frame cannot be delivered.
  EXPECT_EQ(fetch(f2), "<none>");
  {
    // The braces set every hook to null, so only the decoder assigned next is registered.
    DCODcodecHooks h{};
    h.decodeJpeg = fakeDecode;
    HookScope scope(h);
    g_decodes = 0;
    EXPECT_EQ(fetch(f2), std::string(12, 'C'));  // decoded size = 2 x 2 x 3
    EXPECT_EQ(g_decodes, 1);
  }
  Parsed r(encapsulated(kRle, {"RLE!"}).b);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(DCODisRle(r.d), 1);
  DCODcodecHooks h{};
  h.decodeRle = fakeDecode;
  HookScope scope(h);
  // Frame 1 gives 'A' + 1, and the size is again 2 x 2 x 3 bytes.
  EXPECT_EQ(fetch(DCODvalueAt(r.top(DCM_PixelData), 0)), std::string(12, 'B'));
}

TEST(DCODframes, MalformedEncapsulation) {
  struct Case {
    const char *what;
    std::vector<unsigned char> data;
    int32_t status;
  };
  std::vector<Case> cases;
  {
    Bytes b = encapsulated(kJpegBaseline, {"abcd"});
    // Counted from the end, this is the fragment's 8-byte header, its 4 data bytes and the 8-byte
    // sequence delimiter.
    b.b.erase(b.b.end() - (8 + 4 + 8), b.b.end());  // drop fragment and delimiter
    // An ordinary element now stands where a fragment item is due.
    b.tag(0x0008, 0x0001).u32(0, false);
    cases.push_back({"missing fragment item", b.b, DCOD_NOFRAME});
  }
  {
    Bytes b = encapsulated(kJpegBaseline, {"abcd"});
    b.b.erase(b.b.end() - (8 + 4 + 8), b.b.end());
    // The item claims 1000 bytes, but the file ends after four.
    b.item(1000).raw("abcd");
    cases.push_back({"fragment beyond file", b.b, DCOD_INVALID});
  }
  {
    Bytes b = encapsulated(kJpegBaseline, {});
    // There is no fragment here, so the 20 bytes removed are the offset table item, 8 of header
    // and 4 of data, and the delimiter. An item with a huge length then takes the table's place.
    b.b.erase(b.b.end() - (8 + 8 + 4), b.b.end());
    b.tag(0xFFFE, 0xE000).u32(0x7FFFFFF0, false);
    cases.push_back({"offset table beyond file", b.b, DCOD_INVALID});
  }
  for (const Case &c : cases) {
    Parsed p(c.data);
    EXPECT_EQ(p.status, c.status) << c.what;
  }
}

TEST(DCODframes, CopyFragmentsUnchanged) {
  Parsed p(encapsulated(kJpegBaseline, {"JPEG1!", "JPEG-22!"}).b);
  ASSERT_EQ(p.status, 1);
  ASSERT_EQ(DCODpreparePixelData(p.d, 1, 0), 1);
  TempFile f;
  ASSERT_EQ(writeTo(p.d, f), 1);
  auto out = f.bytes();
  std::string s(out.begin(), out.end());
  // The writer puts out an empty offset table in place of the 4-byte one it read, then each
  // fragment behind its 8-byte header, then the sequence delimiter. The comparison is made at the
  // end of the file, so the header elements before it do not matter.
  const std::string expected = std::string("\xFE\xFF\x00\xE0\x00\x00\x00\x00", 8) +
                               std::string("\xFE\xFF\x00\xE0\x06\x00\x00\x00JPEG1!", 14) +
                               std::string("\xFE\xFF\x00\xE0\x08\x00\x00\x00JPEG-22!", 16) +
                               std::string("\xFE\xFF\xDD\xE0\x00\x00\x00\x00", 8);
  ASSERT_GE(s.size(), expected.size());
  EXPECT_EQ(s.substr(s.size() - expected.size()), expected);
  // The four bytes before the offset table item are the element's length field, which must be
  // undefined.
  EXPECT_EQ(s.substr(s.size() - expected.size() - 4, 4), std::string("\xFF\xFF\xFF\xFF", 4));
  Parsed q(f.path);
  ASSERT_EQ(q.status, 1);
  EXPECT_EQ(DCODcountValues(q.top(DCM_PixelData)), 2);
}

TEST(DCODframes, DecodeToNativeAndCompress) {
  DCODcodecHooks h{};
  h.decodeJpeg = fakeDecode;
  h.compressRle = fakeCompress;
  HookScope scope(h);
  {
    Parsed p(encapsulated(kJpegBaseline, {"J1", "J2"}).b);
    ASSERT_EQ(p.status, 1);
    retarget(p.d, "1.2.840.10008.1.2.1");
    EXPECT_EQ(DCODisEncapsulated(p.d), 0);
    ASSERT_EQ(DCODpreparePixelData(p.d, 0, 1), 1);
    TempFile f;
    ASSERT_EQ(writeTo(p.d, f), 1);
    Parsed q(f.path);
    ASSERT_EQ(q.status, 1);
    DCelement *e = q.top(DCM_PixelData);
    // Two decoded frames of 12 bytes, now stored one after the other without items.
    EXPECT_EQ(e->hdr.length, 24u);
    EXPECT_EQ(fetch(DCODvalueAt(e, 0)), std::string(12, 'B'));
    EXPECT_EQ(fetch(DCODvalueAt(e, 1)), std::string(12, 'C'));
  }
  {
    // Native colour to RLE: planar configuration 1 and the compressor's bytes as items.
    Parsed p(encapsulated(kJpegBaseline, {"J1"}).b);
    retarget(p.d, kRle);
    ASSERT_EQ(DCODpreparePixelData(p.d, 0, 0), 1);
    EXPECT_EQ(DCODgetTopLong(p.d, DCM_PlanarConfiguration), 1);
    TempFile f;
    ASSERT_EQ(writeTo(p.d, f), 1);
    auto out = f.bytes();
    std::string s(out.begin(), out.end());
    // The three bytes from fakeCompress get a zero byte behind them, and the item length of 4
    // includes it.
    EXPECT_NE(
        s.find(std::string("\xFE\xFF\x00\xE0\x04\x00\x00\x00", 8) + std::string(3, 'B') + '\0'),
        std::string::npos);
  }
  {
    // Lossy target: lossy flag text and YBR photometric; no compressor: 31.
    Parsed p(nativeImage(8, 1, "abcd").b);
    DCODresetElement(p.d, DCM_PhotometricInterpretation);
    DCODputText(p.d, DCM_PhotometricInterpretation, "RGB");
    // The pixel description was filled in while reading, before the photometric interpretation was
    // replaced, so it is marked as no longer valid.
    p.d->pixelValid = 0;
    retarget(p.d, kJpegBaseline);
    ASSERT_EQ(DCODpreparePixelData(p.d, 0, 0), 1);
    EXPECT_STREQ(DCODgetTopText(p.d, DCM_LossyImageCompression), "01");
    EXPECT_STREQ(DCODgetTopText(p.d, DCM_PhotometricInterpretation), "YBR_FULL_422");
    TempFile f;
    // Preparing succeeds without a JPEG compressor; the lack of one shows only when the frames are
    // written.
    EXPECT_EQ(writeTo(p.d, f), DCOD_CODEC);
  }
}

// Encapsulated data of frames frames: an offset table of the given offsets
// (no offset table item at all without withTable), the fragments, and (when
// given) an extended offset table.
Bytes fragmented(const char *ts, int frames, const std::vector<uint32_t> &offsets,
                 const std::vector<std::string> &fragments,
                 const std::vector<uint64_t> &extended = {}, bool withTable = true) {
  Bytes b;
  b.meta(ts);
  b.ex(0x28, 0x2, "US", Bytes::le16(1));
  b.ex(0x28, 0x4, "CS", padSpace("MONOCHROME2"));
  b.ex(0x28, 0x8, "IS", padSpace(std::to_string(frames)));
  b.ex(0x28, 0x10, "US", Bytes::le16(2)).ex(0x28, 0x11, "US", Bytes::le16(2));
  b.ex(0x28, 0x100, "US", Bytes::le16(8));
  if (!extended.empty()) {
    std::string table, lengths;
    // The offsets are copied as they lie in memory, so the builder counts on a little endian host.
    // Entries are 8 bytes here and 4 in the basic table below.
    for (uint64_t o : extended) table.append(reinterpret_cast<const char *>(&o), 8);
    b.ex(0x7FE0, 0x1, "OV", table).ex(0x7FE0, 0x2, "OV", std::string(table.size(), '\0'));
  }
  b.ex(0x7FE0, 0x10, "OB", "", 0xFFFFFFFF);
  std::string table;
  for (uint32_t o : offsets) table.append(reinterpret_cast<const char *>(&o), 4);
  // An empty offsets list still writes a table item, of length zero. Without withTable the first
  // item is already a fragment.
  if (withTable) b.item(uint32_t(table.size())).raw(table);
  for (const std::string &f : fragments) b.item(uint32_t(f.size())).raw(f);
  b.seqEnd();
  return b;
}

// The stored bytes of each frame, fragments joined.
std::vector<std::string> storedFrames(DCdata *d) {
  DCODpreparePixelData(d, 1, 0);
  std::vector<std::string> out;
  DCelement *e = DCODfindElement(d, nullptr, DCM_PixelData, 0);
  for (DCvalue *v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v)) out.push_back(fetch(v));
  return out;
}

// A frame spans the fragments that the offset table, the extended offset
// table or else the codec's own frame boundaries give it; a single frame
// takes them all.
TEST(DCODframes, FragmentsGroupIntoFrames) {
  const std::string soi = "\xFF\xD8", eoi = "\xFF\xD9";
  // An RLE frame starts with a 64-byte header of little endian 32-bit words: the number of
  // segments, here 1, then the first segment's offset, here 64, directly behind the header.
  std::string rle1(64, '\0'), rle2(64, '\0');
  rle1[0] = rle2[0] = 1;
  rle1[4] = rle2[4] = 64;
  rle1 += "r1";
  rle2 += "r2";
  // Offsets count from the first fragment's item header. A two-byte fragment takes 8 + 2 = 10
  // bytes with its header, so offset 20 is the third item and 10 the second. Offset 3 falls inside
  // an item, so that table is not used and frames end where a fragment ends with FF D9, with or
  // without a padding byte.
  struct Case {
    const char *what;
    Bytes file;
    std::vector<std::string> frames;
  } cases[] = {
      {"one frame, three fragments",
       fragmented(kJpegBaseline, 1, {0}, {"ab", "cd", "ef"}),
       {"abcdef"}},
      {"one frame, no offset table item",
       fragmented(kJpegBaseline, 1, {}, {soi + "x" + eoi}, {}, false),
       {soi + "x" + eoi}},
      {"offset table",
       fragmented(kJpegBaseline, 2, {0, 20}, {"ab", "cd", "ef", "gh"}),
       {"abcd", "efgh"}},
      {"extended offset table",
       fragmented(kJpegBaseline, 2, {}, {"ab", "cd", "ef", "gh"}, {0, 10}),
       {"ab", "cdefgh"}},
      {"offset table not on items: end of image",
       fragmented(kJpegBaseline, 2, {0, 3}, {soi + "a", "b" + eoi, soi + eoi}),
       {soi + "ab" + eoi, soi + eoi}},
      {"empty offset table: end of image, padded",
       fragmented(kJpegBaseline, 3, {},
                  {soi + "a", "b" + eoi + std::string(1, '\0'), soi + eoi, soi, eoi}),
       {soi + "ab" + eoi + std::string(1, '\0'), soi + eoi, soi + eoi}},
      {"empty offset table: RLE headers",
       fragmented(kRle, 2, {}, {rle1.substr(0, 30), rle1.substr(30), rle2}),
       {rle1, rle2}},
      {"one fragment per frame", fragmented(kJpegBaseline, 2, {}, {"ab", "cd"}), {"ab", "cd"}},
      {"fewer fragments than frames", fragmented(kJpegBaseline, 3, {}, {"ab", "cd"}), {"ab", "cd"}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    Parsed p(c.file.b);
    ASSERT_EQ(p.status, 1);
    // When three frames are declared over two fragments, two frames are expected, one for each
    // fragment.
    EXPECT_EQ(storedFrames(p.d), c.frames);
  }
}

// A frame of several fragments is written back as one fragment with the
// frame's bytes; its decoder reads the fragments as one.
TEST(DCODframes, SplitFramesDecodeAndWriteWhole) {
  Parsed p(fragmented(kJpegBaseline, 2, {0, 20}, {"ab", "cd", "ef", "gh"}).b);
  ASSERT_EQ(p.status, 1);
  DCvalue *second = DCODvalueAt(p.top(DCM_PixelData), 1);
  EXPECT_EQ(second->frameNumber, 2);
  // The length counts the joined data "efgh" without the item header between its two fragments.
  EXPECT_EQ(second->hdr.length, 4u);
  {
    DCODcodecHooks h{};
    // Reads four bytes in one go from the given position. In the file an item header separates
    // "ef" and "gh", so this yields "efgh" only if the stream it receives presents the fragments
    // as continuous data.
    h.decodeJpeg = [](DCdata *, BAstream *s, int32_t, uint32_t size, int64_t at) -> void * {
      // Zeroed, so that a failed seek returns blank bytes that do not match.
      char *out = static_cast<char *>(calloc(1, size + 1));
      if (s->seek(s, at, 0) == 0) s->read(out, 1, 4, s);
      return out;
    };
    HookScope scope(h);
    EXPECT_EQ(fetch(second).substr(0, 4), "efgh");
  }
  TempFile f;
  ASSERT_EQ(DCODpreparePixelData(p.d, 1, 0), 1);
  ASSERT_EQ(writeTo(p.d, f), 1);
  Parsed q(f.path);
  ASSERT_EQ(q.status, 1);
  EXPECT_EQ(storedFrames(q.d), (std::vector<std::string>{"abcd", "efgh"}));
}

}  // namespace
