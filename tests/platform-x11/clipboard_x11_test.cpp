// The clipboard as other programs of the desktop see it: xclip reads
// CF_DIB as image/png and image/bmp (decoded by Pillow to the DIB's pixels)
// and CF_TEXT as UTF8_STRING; a large picture comes through INCR.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/win/display/x11/x11.h"
#include "platform/win/kernel/globalmem.h"
#include "platform/win/user/winuser.h"
#include "platform-x11/x11_suite.h"

// Last: Xlib's macros would rename what the others declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Checks the clipboard from outside the program: a test builds a DIB or text in global memory,
// place hands it over, and xclip or a second X connection asks for it. makeDib also reports the
// picture its DIB shows, and pasteAsPicture brings xclip's output into the same form, so the two
// can be compared pixel by pixel. SetUp skips a test without a display or xclip, but fails it when
// unreached has something to report. The clipboard is emptied before the suite is taken down.
struct Rgb8 {
  uint8_t r, g, b;
  bool operator==(const Rgb8 &o) const { return r == o.r && g == o.g && b == o.b; }
};

// A picture as rows of colours, top-down.
struct Picture {
  int width = 0, height = 0;
  // The pixel at x, y is px[y * width + x].
  std::vector<Rgb8> px;
};

// The channels follow x, y and both together, so swapped channels or flipped rows change the
// picture. The casts keep the low 8 bits: x = 40 gives 280, stored as 24.
Rgb8 pattern(int x, int y) {
  return Rgb8{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 5),
              static_cast<uint8_t>((x ^ y) * 3)};
}

// A packed DIB of the pattern at a depth: 8 bits with a colour table of the
// pattern's first 256 colours (indices x % 16 + 16 * (y % 16)), 24 bits
// bottom-up, 32 bits top-down. Returns the picture it shows.
HGLOBAL makeDib(int bpp, int width, int height, Picture *shows) {
  const bool topDown = bpp == 32;
  // Rows are padded to whole groups of 4 bytes: 37 pixels of 8 bits take 40 bytes, and 33 pixels
  // of 24 bits take 100 for 99 bytes of colour.
  const int stride = ((width * bpp + 31) / 32) * 4;
  const int colours = bpp == 8 ? 256 : 0;
  const size_t size = sizeof(BITMAPINFOHEADER) + colours * 4 + static_cast<size_t>(stride) * height;
  // Zeroed memory leaves the row padding, and the fourth byte of each 32-bit pixel, at 0 without
  // writing them.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto *p = static_cast<uint8_t *>(GlobalLock(h));
  BITMAPINFOHEADER hd{sizeof(BITMAPINFOHEADER),
                      width,
                      topDown ? -height : height,
                      1,
                      static_cast<WORD>(bpp),
                      BI_RGB,
                      0,
                      0,
                      0,
                      static_cast<DWORD>(colours),
                      0};
  std::memcpy(p, &hd, sizeof hd);
  uint8_t *table = p + sizeof hd;
  for (int i = 0; i < colours; ++i) {
    Rgb8 c = pattern(i % 16, i / 16);
    // DIB colour entries are stored blue, green, red, then a reserved byte.
    uint8_t q[4] = {c.b, c.g, c.r, 0};
    std::memcpy(table + 4 * i, q, 4);
  }
  uint8_t *bits = table + colours * 4;
  shows->width = width;
  shows->height = height;
  shows->px.clear();
  for (int y = 0; y < height; ++y) {
    // A negative height in the header marks rows stored from the top. Otherwise the last row comes
    // first, so y = 0 is written at row height - 1.
    uint8_t *row = bits + static_cast<size_t>(topDown ? y : height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      Rgb8 c = pattern(x, y);
      if (bpp == 8) {
        int i = x % 16 + 16 * (y % 16);
        row[x] = static_cast<uint8_t>(i);
        // With a colour table the picture repeats every 16 pixels: x = 20, y = 0 gets index 4 and
        // so shows pattern(4, 0). The colour recorded has to be that one and not pattern(20, 0).
        c = pattern(i % 16, i / 16);
      } else {
        uint8_t *q = row + x * (bpp / 8);
        q[0] = c.b;
        q[1] = c.g;
        q[2] = c.r;
      }
      shows->px.push_back(c);
    }
  }
  GlobalUnlock(h);
  return h;
}

// Returns what the command writes to its standard output, zero bytes included. The exit status is
// not looked at, and a failed popen gives an empty string.
std::string capture(const std::string &cmd) {
  std::string out;
  FILE *f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// What xclip reads in one type, decoded by Pillow: "width height\n" and RGB.
bool pasteAsPicture(const std::string &type, Picture *out, std::string *format) {
  // Per process: test runs of other checkouts may paste at the same time.
  const std::string file = testing::TempDir() + "qy_clip_paste_" + std::to_string(getpid());
  std::remove(file.c_str());
  // The test thread waits here without pumping messages, so the answer to xclip cannot depend on
  // its message loop. After 20 seconds timeout ends xclip, and the paste counts as failed.
  if (std::system(("timeout 20 xclip -o -selection clipboard -t " + type + " > " + file).c_str()) !=
      0)
    return false;
  const std::string decoded = capture(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "f = im.format; im = im.convert('RGB'); "
      "sys.stdout.buffer.write(b'%s %d %d\\n' % (f.encode(), im.size[0], im.size[1]) + "
      "im.tobytes())\" " +
      file);
  std::remove(file.c_str());
  char fmt[16] = {};
  int w = 0, h = 0, used = 0;
  // used becomes the offset of the first pixel byte. The newline in the format matches a whole run
  // of white space, so the first pixel must not begin with such a byte; pattern(0, 0) begins with
  // 0.
  if (std::sscanf(decoded.c_str(), "%15s %d %d\n%n", fmt, &w, &h, &used) != 3 || used <= 0)
    return false;
  *format = fmt;
  out->width = w;
  out->height = h;
  out->px.resize(static_cast<size_t>(w) * h);
  // Checked before the copy, which would otherwise read past the end of a cut-off answer. Both
  // lines rely on Rgb8 being exactly 3 bytes.
  if (decoded.size() != static_cast<size_t>(used) + out->px.size() * 3) return false;
  std::memcpy(out->px.data(), decoded.data() + used, out->px.size() * 3);
  return true;
}

// Puts data on the clipboard as the program's copy commands do.
void place(std::initializer_list<std::pair<UINT, HANDLE>> items) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  // SetClipboardData returns the handle it was given on success, and the clipboard then owns the
  // memory, so the callers do not free it. A failed assertion leaves only place, not the test that
  // called it.
  for (auto &kv : items) ASSERT_EQ(SetClipboardData(kv.first, kv.second), kv.second);
  ASSERT_TRUE(CloseClipboard());
}

class X11Clipboard : public X11Suite {
 protected:
  static void TearDownTestSuite() {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    X11Suite::TearDownTestSuite();
  }
  void SetUp() override {
    if (!onServer() && !unreached().empty()) FAIL() << "the X display: " << unreached();
    if (!onServer()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    if (std::system("command -v xclip >/dev/null") != 0)
      GTEST_SKIP() << "xclip is missing (scripts/setup.sh installs it)";
  }

  // The property type the first answer for `type` comes in (INCR for a
  // transfer in chunks); None when refused.
  static Atom firstAnswerType(const char *type) {
    // A selection is delivered to a window, so the request needs one of its own on the second
    // connection.
    Window w = XCreateSimpleWindow(other_, DefaultRootWindow(other_), 0, 0, 1, 1, 0, 0, 0);
    Atom prop = XInternAtom(other_, "QY_PASTE", False);
    XConvertSelection(other_, XInternAtom(other_, "CLIPBOARD", False),
                      XInternAtom(other_, type, False), prop, w, CurrentTime);
    Atom got = None;
    // Looks up to 500 times with 10 ms between, about 5 seconds in all; without an answer got
    // stays None.
    for (int i = 0; i < 500; ++i) {
      XEvent ev;
      if (XCheckTypedWindowEvent(other_, w, SelectionNotify, &ev)) {
        if (ev.xselection.property != None) {
          int format = 0;
          unsigned long count = 0, after = 0;
          unsigned char *bytes = nullptr;
          // The length counts units of 32 bits, so at most 16 bytes are read. That is enough, as
          // only the type stored in got is wanted.
          XGetWindowProperty(other_, w, prop, 0, 4, True, AnyPropertyType, &got, &format, &count,
                             &after, &bytes);
          if (bytes) XFree(bytes);
        }
        break;
      }
      XSync(other_, False);
      usleep(10000);
    }
    XDestroyWindow(other_, w);
    XSync(other_, False);
    return got;
  }
};

TEST_F(X11Clipboard, PicturesReadByAnotherProgramAsPngAndBmp) {
  struct Case {
    int bpp, width, height;
  };
  // The three cases cover the layouts of makeDib: a colour table, padded rows from the bottom, and
  // 32-bit rows from the top.
  for (Case c : {Case{8, 37, 21}, Case{24, 33, 17}, Case{32, 16, 9}}) {
    SCOPED_TRACE(c.bpp);
    Picture shows;
    place({{CF_DIB, makeDib(c.bpp, c.width, c.height, &shows)}});
    for (const char *type : {"image/png", "image/bmp"}) {
      SCOPED_TRACE(type);
      Picture got;
      std::string format;
      ASSERT_TRUE(pasteAsPicture(type, &got, &format));
      EXPECT_EQ(format, std::string(type) == "image/png" ? "PNG" : "BMP");
      EXPECT_EQ(got.width, shows.width);
      EXPECT_EQ(got.height, shows.height);
      EXPECT_TRUE(got.px == shows.px);
    }
  }
  const std::string targets = capture("timeout 20 xclip -o -selection clipboard -t TARGETS");
  EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
  EXPECT_NE(targets.find("image/bmp"), std::string::npos) << targets;
  // A clipboard holding only a picture must not offer text.
  EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos) << targets;
}

TEST_F(X11Clipboard, TextAsUtf8AndPrivateFormatsStayInside) {
  const char text[] = "Zoom 200 % — Fenêtre";
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  // The size includes the terminating zero, which must not reach the other program: the comparison
  // below would see one character too many.
  std::memcpy(GlobalLock(h), text, sizeof text);
  GlobalUnlock(h);
  HGLOBAL mine = GlobalAlloc(GMEM_MOVEABLE, 4);
  place({{CF_TEXT, h}, {RegisterClipboardFormatA("Qy Thing"), mine}});
  EXPECT_EQ(capture("timeout 20 xclip -o -selection clipboard -t UTF8_STRING"), text);
  const std::string targets = capture("timeout 20 xclip -o -selection clipboard -t TARGETS");
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("Qy Thing"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("image/"), std::string::npos) << targets;
  // A clipboard with nothing others can read is no longer offered.
  place({{RegisterClipboardFormatA("Qy Thing"), GlobalAlloc(GMEM_MOVEABLE, 4)}});
  // Makes sure the server has handled the release of the selection before the other connection
  // asks who owns it.
  display::x11()->sync();
  EXPECT_EQ(XGetSelectionOwner(other_, XInternAtom(other_, "CLIPBOARD", False)),
            static_cast<Window>(None));
}

TEST_F(X11Clipboard, LargePictureComesThroughIncr) {
  Picture shows;
  // A row is 1000 * 3 = 3000 bytes, already a multiple of 4, and 700 rows make 2100000 bytes.
  place({{CF_DIB, makeDib(24, 1000, 700, &shows)}});  // 2.1 MB of pixels
  // An answer of type INCR announces that the data will follow in pieces. xclip below carries out
  // such a transfer to its end and has to arrive at the same pixels.
  EXPECT_EQ(firstAnswerType("image/bmp"), XInternAtom(other_, "INCR", False));
  Picture got;
  std::string format;
  ASSERT_TRUE(pasteAsPicture("image/bmp", &got, &format));
  EXPECT_EQ(format, "BMP");
  EXPECT_EQ(got.width, 1000);
  EXPECT_EQ(got.height, 700);
  EXPECT_TRUE(got.px == shows.px);
}

}  // namespace
