// The in-process clipboard: one opener at a time, data owned by the
// clipboard once placed (freed when emptied or replaced), formats found by
// number, registered formats by name.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "harness.h"
#include "platform/win/kernel/error.h"
#include "platform/win/kernel/globalmem.h"

namespace {

using harness::make;

// Checks who may open the clipboard, who owns the data and how formats are found, using two
// windows of one thread and, in one test, a second thread. The fixture hands each test an empty,
// closed clipboard, since its contents outlast a single test. Tests open it, place handles and
// close it, then compare handles and ask live() whether a block was kept or freed. A handle the
// clipboard accepted is its to free; a refused one stays with the test.
class Clipboard : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    a = make("a", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150);
    b = make("b", WS_OVERLAPPEDWINDOW, 30, 30, 200, 150);
    // Start from an empty clipboard.
    ASSERT_TRUE(OpenClipboard(a));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
  }
  void TearDown() override {
    // Opening fails if a test stopped while a window still held the clipboard. Destroying that
    // window below then closes it, and the next SetUp empties it.
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    DestroyWindow(a);
    DestroyWindow(b);
    harness::UserTest::TearDown();
  }

  static HGLOBAL block(const char *text) {
    // The extra byte holds the terminator. A movable block's handle is not its address, so it must
    // be locked before copying.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(h), text, std::strlen(text) + 1);
    GlobalUnlock(h);
    return h;
  }
  // Relies on GlobalHandle not answering a freed handle with that same handle.
  static bool live(HGLOBAL h) { return GlobalHandle(h) == h; }

  HWND a = nullptr, b = nullptr;
};

TEST_F(Clipboard, RoundTripOfEveryKindOfFormat) {
  const UINT priv = RegisterClipboardFormatA("Qy Private Thing");
  HGLOBAL dib = block("not a picture, but the clipboard does not look");
  HGLOBAL text = block("Fenêtre");
  HGLOBAL mine = block("registered");
  LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
  HPALETTE pal = CreatePalette(&lp);
  const HANDLE number = reinterpret_cast<HANDLE>(uintptr_t{42});  // a serial, not a handle

  ASSERT_TRUE(OpenClipboard(a));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_DIB, dib), dib);
  EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
  EXPECT_EQ(SetClipboardData(CF_PALETTE, pal), pal);
  EXPECT_EQ(SetClipboardData(priv, mine), mine);
  EXPECT_EQ(SetClipboardData(514, number), number);
  ASSERT_TRUE(CloseClipboard());
  // Ownership outlasts closing: it stays with the window that had the clipboard open when it was
  // emptied.
  EXPECT_EQ(GetClipboardOwner(), a);

  for (UINT f : {UINT{CF_DIB}, UINT{CF_TEXT}, UINT{CF_PALETTE}, priv, UINT{514}})
    EXPECT_TRUE(IsClipboardFormatAvailable(f)) << f;
  // No bitmap is derived from the CF_DIB data; only what was placed is reported.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));

  ASSERT_TRUE(OpenClipboard(b));
  EXPECT_EQ(GetClipboardData(CF_DIB), dib);
  EXPECT_EQ(GetClipboardData(CF_PALETTE), pal);
  // For this format the value comes back untouched, although it is no memory block; CF_DIB refuses
  // such a value in a later test.
  EXPECT_EQ(GetClipboardData(514), number);
  HGLOBAL got = GetClipboardData(CF_TEXT);
  ASSERT_EQ(got, text);
  EXPECT_STREQ(static_cast<const char *>(GlobalLock(got)), "Fenêtre");
  GlobalUnlock(got);
  EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
  // Reading takes nothing away.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(CloseClipboard());
  // The reader only borrowed the handles, so closing must not free them.
  EXPECT_TRUE(live(dib) && live(text) && live(mine));
}

TEST_F(Clipboard, TheClipboardFreesWhatItWasGiven) {
  HGLOBAL first = block("first"), second = block("second"), dib = block("dib");
  LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
  HPALETTE pal = CreatePalette(&lp);
  ASSERT_TRUE(OpenClipboard(a));
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(CF_TEXT, first);
  SetClipboardData(CF_DIB, dib);
  SetClipboardData(CF_PALETTE, pal);
  // Replacing a format frees what it held; the same handle again is kept.
  EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
  EXPECT_FALSE(live(first));
  EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
  // Freeing the old handle without comparing it to the new one would leave the clipboard holding a
  // dead block here.
  EXPECT_TRUE(live(second));
  // Emptying frees everything.
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(live(second));
  EXPECT_FALSE(live(dib));
  // A deleted GDI object has type 0; live() can only judge memory blocks.
  EXPECT_EQ(GetObjectType(pal), 0u);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, OneOpenerAtATime) {
  ASSERT_TRUE(OpenClipboard(a));
  // Another window of the same thread, and another thread, are refused.
  SetLastError(0);
  EXPECT_FALSE(OpenClipboard(b));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Both start as TRUE, so finding FALSE proves that the thread ran and was refused; the join
  // makes the results ready to read.
  BOOL elsewhere = TRUE, closed = TRUE;
  std::thread([&] {
    elsewhere = OpenClipboard(nullptr);
    closed = CloseClipboard();
  }).join();
  EXPECT_FALSE(elsewhere);
  EXPECT_FALSE(closed);  // another thread cannot close it either
  // The opener itself may open again.
  EXPECT_TRUE(OpenClipboard(a));
  EXPECT_TRUE(CloseClipboard());
  // Opens are not counted: after two opens one close was enough, so this second close fails.
  EXPECT_FALSE(CloseClipboard());
  EXPECT_TRUE(OpenClipboard(b));
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, AnOpenerDestroyedLeavesItClosed) {
  HWND gone = make("gone", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  ASSERT_TRUE(OpenClipboard(gone));
  // There is no CloseClipboard call; destroying the window has to release the clipboard, or the
  // next open would be refused.
  DestroyWindow(gone);
  EXPECT_TRUE(OpenClipboard(a));
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, RefusedWhenClosedOrHandedNoBlock) {
  HGLOBAL text = block("text");
  SetLastError(0);
  EXPECT_EQ(SetClipboardData(CF_TEXT, text), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);

  ASSERT_TRUE(OpenClipboard(a));
  ASSERT_TRUE(EmptyClipboard());
  // The refused handle stays the caller's: not a block, a freed block, no
  // palette for CF_PALETTE, format 0.
  int local = 0;
  // The address of a local variable is not a memory block.
  EXPECT_EQ(SetClipboardData(CF_DIB, &local), nullptr);
  HGLOBAL gone = block("gone");
  GlobalFree(gone);
  EXPECT_EQ(SetClipboardData(CF_DIB, gone), nullptr);
  EXPECT_EQ(SetClipboardData(CF_PALETTE, text), nullptr);
  EXPECT_EQ(SetClipboardData(0, text), nullptr);
  // Win32 uses a null handle to promise data later; here it is refused.
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  EXPECT_TRUE(live(text));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_TRUE(CloseClipboard());
  // Never accepted by the clipboard, so the test must free it.
  GlobalFree(text);
}

TEST_F(Clipboard, RegisteredFormatsByName) {
  const UINT x = RegisterClipboardFormatA("Qy Series Drop");
  // Win32 gives registered formats numbers from 0xC000 up, clear of the predefined ones.
  EXPECT_GE(x, 0xC000u);
  // Names differing only in case share one number.
  EXPECT_EQ(RegisterClipboardFormatA("QY SERIES DROP"), x);
  const UINT y = RegisterClipboardFormatA("Qy Other");
  EXPECT_GE(y, 0xC000u);
  EXPECT_NE(y, x);
  // Zero reports failure and is never a valid format, which fits the refusal of format 0 above.
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
  EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);
}

}  // namespace
