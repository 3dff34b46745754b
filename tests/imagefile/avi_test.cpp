/*
 * Drives AviMovieWriter with small synthetic frames and reads finished movies back as raw bytes,
 * so the layout is checked at RIFF offsets and not through the writer's own answers. Each test
 * sets the answer of the save-options dialog before its first AddFrame; that answer, like the file
 * size limit, is shared by the whole process. Frames then go through AddFrame, and Close or the
 * end of the writer's scope must finish the file before readFile opens it. Where ffprobe or ffmpeg
 * is installed, it gives a second, independent reading. Failures are provoked by bad paths, a size
 * limit and a child process whose file size is capped.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imagefile/AviMovieWriter.h"

namespace {

// The process id in the name keeps test processes that run at the same time from overwriting each
// other's movies.
std::string tempFile(const char *name) {
  return ::testing::TempDir() + "qy_avi_" + std::to_string(getpid()) + "_" + name;
}

// An uncompressed DIB filled with a single shade, row padding included, so one byte of a stored
// chunk is enough to tell which frame it came from. A negative height marks top-down rows, as in
// the Windows header.
struct Frame {
  BITMAPINFOHEADER h{};
  std::vector<uint8_t> bits;
  Frame(int32_t width, int32_t height, uint8_t shade, uint16_t bpp = 24) {
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bpp;
    h.biCompression = BI_RGB;
    int32_t rows = height < 0 ? -height : height;
    // Rows are rounded up to whole 32-bit words: 9 pixels at 24 bits are 216 bits, (216 + 31) / 32
    // = 7 words, so 28 bytes.
    size_t stride = (((size_t)width * bpp + 31) / 32) * 4;
    h.biSizeImage = (DWORD)(stride * (size_t)rows);
    bits.assign(h.biSizeImage, shade);
  }
};

// The caller must make sure that four bytes exist at the offset. The top byte is cast before the
// shift because a promoted int would have its sign bit hit by << 24.
uint32_t le32(const std::vector<uint8_t> &v, size_t at) {
  return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | ((uint32_t)v[at + 3] << 24);
}

// Searches byte by byte without following chunk sizes, so pixel data could match too; callers pass
// a start offset to skip the headers. Writing the bound as i + 4 <= size keeps a file shorter than
// four bytes from wrapping around.
size_t find(const std::vector<uint8_t> &v, const char *fcc, size_t from = 0) {
  for (size_t i = from; i + 4 <= v.size(); i++)
    if (memcmp(&v[i], fcc, 4) == 0) return i;
  return std::string::npos;
}

// What a shell command prints on its standard output.
std::vector<uint8_t> commandOutput(const std::string &cmd) {
  std::vector<uint8_t> out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

// ffprobe's answer for the video stream: "frames rate width height codec".
std::string probe(const std::string &path) {
  // The -count_frames option makes ffprobe read the whole stream, which nb_read_frames needs. The
  // tests expect the fields as codec, width, height, rate, frames, for example
  // "rawvideo,8,6,5/1,3".
  std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=nb_read_frames,r_frame_rate,width,height,codec_name -of csv=p=0 '" +
                    path + "' 2>/dev/null";
  std::vector<uint8_t> printed = commandOutput(cmd);
  std::string out(printed.begin(), printed.end());
  // Without a line ending find_first_of gives npos, and substr then keeps the whole text; an
  // ffprobe that printed nothing gives an empty string.
  out = out.substr(0, out.find_first_of("\r\n"));
  return out;
}

}  // namespace

TEST(IFavi, FramesFollowOnePerPeriodAndPlay) {
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  std::string path = tempFile("three.avi");
  {
    // The inner scope matters: the destructor is what completes the file here, as this test
    // doesn't call Close.
    AviMovieWriter w(path.c_str(), 5);
    for (uint8_t shade : {10, 20, 30}) {
      Frame f(8, 6, shade);
      EXPECT_EQ(w.AddFrame(&f.h, f.bits.data(), nullptr), 1);
    }
    // A width of 9 needs 28-byte rows where the first frames have 24, so this frame can't belong
    // to the same stream. The refusal must leave the count at 3.
    Frame other(9, 6, 40);
    EXPECT_EQ(w.AddFrame(&other.h, other.bits.data(), nullptr), 0);  // another size: refused
    EXPECT_EQ(w.GetFrameCount(), 3);
  }
  std::vector<uint8_t> file = readFile(path);
  ASSERT_GT(file.size(), 200u);
  EXPECT_EQ(memcmp(file.data(), "RIFF", 4), 0);
  // A RIFF size leaves out the four-byte tag and the size field itself, hence the 8.
  EXPECT_EQ(le32(file, 4), file.size() - 8);
  // Fields are counted from the tag: 8 bytes of tag and size, then the header. The period is
  // 1,000,000 / 5 = 200,000 microseconds, and the total frame count lies 16 bytes into the header.
  size_t avih = find(file, "avih");
  EXPECT_EQ(le32(file, avih + 8), 200000u);  // microseconds per frame at 5 per second
  EXPECT_EQ(le32(file, avih + 24), 3u);
  size_t strh = find(file, "strh");
  EXPECT_EQ(le32(file, strh + 28), 1u);  // scale
  EXPECT_EQ(le32(file, strh + 32), 5u);  // rate
  EXPECT_EQ(le32(file, strh + 40), 3u);  // length: positions 0, 1, 2
  size_t idx = find(file, "idx1");
  ASSERT_NE(idx, std::string::npos);
  EXPECT_EQ(le32(file, idx + 4), 3u * 16);
  size_t movi = find(file, "movi");
  for (int i = 0; i < 3; i++) {
    // An index entry is 16 bytes: chunk id, flags, offset, size. The entries start after the 8
    // bytes of tag and size.
    size_t e = idx + 8 + 16 * (size_t)i;
    EXPECT_EQ(memcmp(&file[e], "00db", 4), 0);
    EXPECT_EQ(le32(file, e + 4), AVIIF_KEYFRAME);
    // Index offsets count from the "movi" tag and not from the start of the file. Following them
    // to a "00db" chunk, whose first pixel byte is 10, 20 or 30, proves both the offsets and the
    // frame order.
    size_t chunk = movi + le32(file, e + 8);
    EXPECT_EQ(memcmp(&file[chunk], "00db", 4), 0);
    EXPECT_EQ(file[chunk + 8], 10 * (i + 1));
  }
  if (haveTool("ffprobe")) {
    EXPECT_EQ(probe(path), "rawvideo,8,6,5/1,3");
  }
  std::remove(path.c_str());
}

TEST(IFavi, CancelledDialogWritesNothingAndRetries) {
  std::string path = tempFile("cancel.avi");
  // One writer serves both attempts: a cancelled dialog must not put it into a lasting failed
  // state, so the next AddFrame can ask again and succeed.
  AviMovieWriter w(path.c_str(), 10);
  Frame f(4, 4, 99);
  AVISetSaveOptionsAnswer(FALSE, 0, 0);
  EXPECT_EQ(w.AddFrame(&f.h, f.bits.data(), nullptr), 0);
  EXPECT_EQ(w.GetFrameCount(), 0);
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  EXPECT_EQ(w.AddFrame(&f.h, f.bits.data(), nullptr), 1);
  EXPECT_EQ(w.GetFrameCount(), 1);
}

TEST(IFavi, TopDownFramesAreStoredBottomUp) {
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  std::string path = tempFile("topdown.avi");
  {
    AviMovieWriter w(path.c_str(), 1);
    Frame f(4, -2, 0);
    // Rows are 4 * 24 = 96 bits, so 12 bytes. With a negative height the first 12 bytes in memory
    // are the top row; the other row stays 0.
    memset(f.bits.data(), 0xAA, 12);  // the top row
    EXPECT_EQ(w.AddFrame(&f.h, f.bits.data(), nullptr), 1);
  }
  std::vector<uint8_t> file = readFile(path);
  size_t strf = find(file, "strf");
  // The bitmap header starts 8 bytes after the "strf" tag and its height 8 bytes further on.
  EXPECT_EQ((int32_t)le32(file, strf + 16), 2);  // positive height in the file
  size_t chunk = find(file, "00db", find(file, "movi"));
  EXPECT_EQ(file[chunk + 8], 0);          // first stored row: the bottom one
  EXPECT_EQ(file[chunk + 8 + 12], 0xAA);  // then the top row
  std::remove(path.c_str());
}

TEST(IFavi, MotionJpegChoice) {
  // The second argument picks the codec: MJPG here, while the tests that pass 0 get raw "00db"
  // chunks. Compressed frames are stored as "00dc".
  AVISetSaveOptionsAnswer(TRUE, mmioFOURCC('M', 'J', 'P', 'G'), 8000);
  std::string path = tempFile("mjpg.avi");
  {
    AviMovieWriter w(path.c_str(), 25);
    for (int i = 0; i < 4; i++) {
      Frame f(32, 16, (uint8_t)(i * 50), 32);
      EXPECT_EQ(w.AddFrame(&f.h, f.bits.data(), nullptr), 1);
    }
  }
  // The answer outlives this writer, so it is put back to uncompressed for whatever runs next in
  // the process.
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  std::vector<uint8_t> file = readFile(path);
  size_t chunk = find(file, "00dc", find(file, "movi"));
  ASSERT_NE(chunk, std::string::npos);
  // FF D8 is the JPEG start-of-image marker, so the chunk holds a real JPEG stream and not raw
  // pixels under another tag.
  EXPECT_EQ(file[chunk + 8], 0xFF);
  EXPECT_EQ(file[chunk + 9], 0xD8);
  if (haveTool("ffprobe")) {
    EXPECT_EQ(probe(path), "mjpeg,32,16,25/1,4");
  }
  std::remove(path.c_str());
}

TEST(IFavi, FailuresAreCleanAndKeepTheFileValid) {
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  // The constructor reports nothing; a path that can't be opened shows up at the first AddFrame,
  // with the reason in GetLastError.
  AviMovieWriter missing("/nonexistent-folder/x.avi", 5);
  Frame f(8, 8, 1);
  EXPECT_EQ(missing.AddFrame(&f.h, f.bits.data(), nullptr), 0);
  EXPECT_EQ(missing.GetLastError(), AVIERR_FILEOPEN);
  AviMovieWriter folder(::testing::TempDir().c_str(), 5);  // a folder is no movie name
  EXPECT_EQ(folder.AddFrame(&f.h, f.bits.data(), nullptr), 0);
  EXPECT_EQ(folder.GetLastError(), AVIERR_FILEOPEN);
  EXPECT_EQ(folder.Close(), 0);

  // A file that would pass its size limit stops before it, readable.
  std::string path = tempFile("limit.avi");
  // An 8 x 8 frame has 192 bytes of pixels, so 20 frames need 3,840 and must run into the limit,
  // while the first ones still fit along with the headers.
  AVISetFileSizeLimit(2000);
  {
    AviMovieWriter w(path.c_str(), 5);
    int written = 0;
    // AddFrame returns 1 or 0, so the sum is the number of accepted frames, which GetFrameCount
    // must match.
    for (int i = 0; i < 20; i++) written += w.AddFrame(&f.h, f.bits.data(), nullptr);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 20);
    EXPECT_EQ(w.GetFrameCount(), written);
  }
  // The limit is process-wide too; without this reset later tests would inherit the 2,000 bytes.
  AVISetFileSizeLimit(0);
  std::vector<uint8_t> file = readFile(path);
  EXPECT_LE(file.size(), 2000u);
  EXPECT_EQ(le32(file, 4), file.size() - 8);
  if (haveTool("ffprobe")) {
    std::string p = probe(path);
    // Only the part up to the rate is compared, because the frame count depends on how many frames
    // fitted.
    EXPECT_EQ(p.substr(0, 14), "rawvideo,8,8,5");
  }
  std::remove(path.c_str());
}

namespace {

// A folder of its own, so that whatever a writer leaves behind shows.
struct TempFolder {
  std::string path;
  explicit TempFolder(const char *name)
      : path(::testing::TempDir() + "qy_avi_" + std::to_string(getpid()) + "_" + name) {
    // Removing the folder first clears what an earlier run with the same process id may have left.
    // The single quotes only hold for paths that contain none themselves.
    run("rm -rf '" + path + "' && mkdir -p '" + path + "'");
  }
  ~TempFolder() { run("rm -rf '" + path + "'"); }
  // Names come in directory order, unsorted, and a folder that can't be opened gives an empty
  // list.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
      while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
};

// An 8-bit frame as a packed DIB: header, the full 256-entry colour table
// (biClrUsed 0), then the bits.
struct PaletteFrame {
  std::vector<uint8_t> info;  // header and colour table
  std::vector<uint8_t> bits;
  int32_t width, height;
  size_t stride;
  // The seed shifts the colour indices so that the frames differ: pixel (x 2, y 1) of seed 1 is 40
  // + 9 + 6 = 55. The padding bytes stay 0.
  PaletteFrame(int32_t w, int32_t h, int seed) : width(w), height(h) {
    BITMAPINFOHEADER b{};
    b.biSize = 40;
    b.biWidth = w;
    b.biHeight = h;
    b.biPlanes = 1;
    b.biBitCount = 8;
    b.biCompression = BI_RGB;
    stride = ((size_t)w + 3) & ~(size_t)3;
    b.biSizeImage = (DWORD)(stride * (size_t)h);
    info.resize(sizeof b + 1024);
    memcpy(info.data(), &b, sizeof b);
    for (int i = 0; i < 256; i++) {  // blue, green, red, reserved: no grey ramp
      info[40 + 4 * i] = (uint8_t)(i * 7);
      info[40 + 4 * i + 1] = (uint8_t)(255 - i);
      info[40 + 4 * i + 2] = (uint8_t)(i * 13 + 5);
    }
    bits.assign(b.biSizeImage, 0);
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++)
        bits[(size_t)y * stride + x] = (uint8_t)(seed * 40 + y * 9 + x * 3);
  }
  // Points into info, so it is valid only while the frame lives. The colour table follows the
  // header directly in the same block, which is where a packed DIB keeps it.
  const BITMAPINFOHEADER *header() const {
    return reinterpret_cast<const BITMAPINFOHEADER *>(info.data());
  }
  // Top-down RGB, as a decoder shows the frame.
  std::vector<uint8_t> rgb() const {
    std::vector<uint8_t> out;
    // Stored rows run bottom-up, so the loop starts at the last one; table entries are blue,
    // green, red and are swapped to red, green, blue.
    for (int32_t y = height - 1; y >= 0; y--)
      for (int32_t x = 0; x < width; x++) {
        const uint8_t *c = &info[40 + 4 * bits[(size_t)y * stride + x]];
        out.insert(out.end(), {c[2], c[1], c[0]});
      }
    return out;
  }
};

}  // namespace

// The colour table of 8-bit frames goes into the movie's format: an
// independent decoder shows every frame in its own colours.
TEST(IFavi, EightBitFramesKeepTheirPalette) {
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  TempFolder dir("pal8");
  const std::string path = dir.path + "/pal8.avi";
  std::vector<uint8_t> expect;
  {
    AviMovieWriter w(path.c_str(), 5);
    for (int i = 0; i < 3; i++) {
      PaletteFrame f(6, 4, i);  // rows padded from 6 to 8 bytes
      ASSERT_EQ(w.AddFrame(f.header(), f.bits.data(), nullptr), 1);
      // The frames are appended in order, giving the same layout as ffmpeg's raw video: 3 frames
      // of 6 * 4 * 3 bytes, 216 in all.
      std::vector<uint8_t> rgb = f.rgb();
      expect.insert(expect.end(), rgb.begin(), rgb.end());
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0);  // not under its name before it is complete
    EXPECT_EQ(w.Close(), 1);
    EXPECT_EQ(w.Close(), 1);  // closing again changes nothing
  }
  std::vector<uint8_t> file = readFile(path);
  size_t strf = find(file, "strf");
  ASSERT_NE(strf, std::string::npos);
  EXPECT_EQ(le32(file, strf + 4), 40u + 1024u);
  // Tag and size take 8 bytes, the header 40 and each table entry 4; red is the third byte of an
  // entry.
  EXPECT_EQ(file[strf + 8 + 40 + 4 * 10 + 2], 10 * 13 + 5);  // red of entry 10
  // The byte checks above run on every machine; only the decoding is skipped without the tools.
  if (!haveTool("ffmpeg") || !haveTool("ffprobe"))
    GTEST_SKIP() << "ffmpeg and ffprobe not installed";
  EXPECT_EQ(probe(path), "rawvideo,6,4,5/1,3");
  std::vector<uint8_t> decoded =
      commandOutput("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
  ASSERT_EQ(decoded.size(), expect.size());
  // Compared as a plain truth value so that a mismatch doesn't print both byte arrays.
  EXPECT_TRUE(decoded == expect);
}

// Writes that fail (here: past the file-size limit of a child process, as
// on a full disk) make the frame or the close fail with AVIERR_FILEWRITE
// and leave nothing behind: the movie that was there before stays. A movie
// that fits replaces it whole.
TEST(IFavi, WriteFailuresAreReportedAndLeaveNothing) {
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  // A small frame is 192 bytes and stays buffered, so a low limit is noticed only at Close. A
  // large one is 64 * 64 * 3 = 12,288 bytes and fails in AddFrame: under a limit of 20,000 one
  // fits, but two would need 24,576.
  struct Row {
    const char *what;
    rlim_t limit;
    int32_t side;  // square 24-bit frames
    int accepted;  // of three
    int closed;
  } rows[] = {
      {"nothing fits, frames still buffered", 0, 8, 3, 0},
      {"two of three frames fit, all still buffered", 700, 8, 3, 0},
      {"the first large frame does not fit", 100, 64, 0, 0},
      {"the second large frame does not fit", 20000, 64, 1, 0},
      {"everything fits", 1 << 20, 8, 3, 1},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    TempFolder dir("full");
    const std::string path = dir.path + "/movie.avi";
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    ASSERT_TRUE(writeFile(path, before));
    // The limit applies to a whole process, and an unprivileged one can't raise its hard limit
    // again. Setting it in a child leaves the parent free to write and read files.
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // By default SIGXFSZ kills the process; once it is ignored, the write returns an error that
      // the writer can report.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim = {r.limit, r.limit};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(127);
      int accepted = 0, closed;
      bool writeError;
      {
        AviMovieWriter w(path.c_str(), 5);
        for (int i = 0; i < 3; i++) {
          Frame f(r.side, r.side, (uint8_t)(i + 1));
          accepted += w.AddFrame(&f.h, f.bits.data(), nullptr);
        }
        closed = w.Close();
        writeError = w.GetLastError() == AVIERR_FILEWRITE;
      }
      // The results travel in the exit status: bits 0 and 1 the accepted frames, bit 2 the close,
      // bit 3 the write error. Three frames with a failed close give 3 + 8 = 11, and the largest
      // value, 15, can't be mistaken for 127. _exit runs no destructors, so the writer is
      // destroyed in the inner scope first.
      _exit(accepted | closed << 2 | (writeError ? 1 : 0) << 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_NE(code, 127);
    EXPECT_EQ(code & 3, r.accepted);
    EXPECT_EQ(code >> 2 & 1, r.closed);
    EXPECT_EQ(code >> 3 & 1, r.closed ? 0 : 1);  // the last error names the write
    // A temporary file left by the writer would appear here as a second entry.
    ASSERT_EQ(dir.entries(), std::vector<std::string>{"movie.avi"});
    std::vector<uint8_t> file = readFile(path);
    if (r.closed) {
      ASSERT_GT(file.size(), 8u);
      EXPECT_EQ(le32(file, 4), file.size() - 8);
      if (haveTool("ffprobe")) {
        EXPECT_EQ(probe(path), "rawvideo,8,8,5/1,3");
      }
    } else {
      EXPECT_EQ(file, before);
    }
  }
}
