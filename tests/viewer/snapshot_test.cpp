// Snapshot settings (stored values as outside input, the dialog by injected
// clicks) and the snapshot holder (load, replace, grey, packed DIB read back
// by Pillow).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_files_fixture.h"
#include "dialog_fixture.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/kernel/globalmem.h"
#include "support/modal_script.h"
#include "viewer/interact/MMimageFiles.h"
#include "viewer/interact/MMsnapshot.h"

using namespace imagefiles;

namespace {

// Checks that snapshot settings survive the trip from the user store through the dialog and back,
// and that the snapshot holder turns packed DIB blocks into its own picture and out again. The
// fixture writes raw values into the store before a dialog is constructed, because the constructor
// reads them; the stored values are read back after the dialog closes. The holder test needs no
// store: one holder goes from empty to refused, loaded, replaced and grey, so its steps depend on
// their order.
class Snapshot : public viewertest::SettingsDialogTest {
 protected:
  void put(const char *name, DWORD v) {
    // ASSERT_TRUE returns from this helper only, which is why it must be void; the calling test
    // records the failure but runs on.
    ASSERT_TRUE(user->SetDWORD(kMMscreenCapturePath, name, v));
  }
  // The qualification is needed: this one-argument overload hides the inherited two-argument one.
  DWORD stored(const char *name) { return SettingsDialogTest::stored(kMMscreenCapturePath, name); }
};

}  // namespace

TEST_F(Snapshot, StoredSettingsReadAsOutsideInput) {
  // Constructed before anything is put in the store, so these are the values used when no setting
  // exists.
  CMMsnapshotDlg defaults;
  EXPECT_EQ(defaults.m_area, kMMsnapScreen);
  EXPECT_EQ(defaults.m_destination, kMMsnapClipboard);
  EXPECT_EQ(defaults.m_colour, kMMsnapGrey);
  EXPECT_EQ(defaults.m_frameInfo, 1);
  EXPECT_EQ(defaults.m_windowInfo, 1);
  // The first four columns go into the store, the last four are what the dialog must hold. The
  // rows probe both sides of each limit: area 4 is kept and 5 becomes 0, colour 1 is kept and 2
  // becomes 0, destination 3 is kept while 0, 1 and 4 become 2.
  const struct {
    DWORD area, type, destination, windowInfo;
    int wantArea, wantColour, wantDestination, wantWindowInfo;
  } kRows[] = {
      {4, 1, 3, 0, 4, 1, 3, 0},  // as stored
      {5, 2, 0, 7, 0, 0, 2, 1},  // out of range: defaults; non-zero info is 1
      {0xFFFFFFFF, 0xFFFFFFFF, 4, 1, 0, 0, 2, 1},
      {1, 0, 1, 0, 1, 0, 2, 0},
  };
  for (const auto &r : kRows) {
    put("SnapshotArea", r.area);
    put("SnapshotType", r.type);
    put("InsertSnapshot", r.destination);
    put("SnapshotImageWindowInfo", r.windowInfo);
    // Built inside the loop, after all four values are overwritten, so nothing carries over from
    // the previous row.
    CMMsnapshotDlg dlg;
    EXPECT_EQ(dlg.m_area, r.wantArea) << r.area;
    EXPECT_EQ(dlg.m_colour, r.wantColour) << r.type;
    EXPECT_EQ(dlg.m_destination, r.wantDestination) << r.destination;
    EXPECT_EQ(dlg.m_windowInfo, r.wantWindowInfo) << r.windowInfo;
  }
}

TEST_F(Snapshot, DialogByInjectedClicks) {
  put("InsertSnapshot", 0);
  put("SnapshotArea", 3);
  put("SnapshotImageFrameInfo", 0);
  CMMsnapshotDlg dlg(CWnd::FromHandle(owner));
  // The callback runs while the dialog is modal and must end it itself, here with the click on OK.
  const INT_PTR result = testsupport::runModal(owner, dlg, {[](HWND d) {
                                                 // A stored destination of 0 shows the clipboard;
                                                 // the others are off.
                                                 EXPECT_TRUE(checked(d, IDC_MM_SNAP_CLIPBOARD));
                                                 EXPECT_FALSE(enabled(d, IDC_MM_SNAP_DEST_0));
                                                 EXPECT_FALSE(enabled(d, IDC_MM_SNAP_DEST_1));
                                                 EXPECT_FALSE(enabled(d, IDC_MM_SNAP_DEST_4));
                                                 EXPECT_TRUE(enabled(d, IDC_MM_SNAP_FILE));
                                                 // Area 3: the information boxes are off, their
                                                 // values shown.
                                                 EXPECT_TRUE(checked(d, IDC_MM_SNAP_AREA_VIEW));
                                                 EXPECT_FALSE(enabled(d, IDC_MM_SNAP_WINDOW_INFO));
                                                 EXPECT_FALSE(enabled(d, IDC_MM_SNAP_FRAME_INFO));
                                                 EXPECT_TRUE(checked(d, IDC_MM_SNAP_WINDOW_INFO));
                                                 EXPECT_FALSE(checked(d, IDC_MM_SNAP_FRAME_INFO));
                                                 clickItem(d, IDC_MM_SNAP_AREA_IMAGE);
                                                 EXPECT_TRUE(enabled(d, IDC_MM_SNAP_WINDOW_INFO));
                                                 // Only possible while area "image" is chosen. The
                                                 // value was never stored, so it starts at its
                                                 // default 1 and this click makes it 0, the value
                                                 // expected in the store after OK.
                                                 clickItem(d, IDC_MM_SNAP_WINDOW_INFO);
                                                 clickItem(d, IDC_MM_SNAP_AREA_RECT);
                                                 EXPECT_FALSE(enabled(d, IDC_MM_SNAP_FRAME_INFO));
                                                 clickItem(d, IDC_MM_SNAP_AREA_VIEW);
                                                 clickItem(d, IDC_MM_SNAP_FILE);
                                                 clickItem(d, IDC_MM_SNAP_COLOUR);
                                                 clickItem(d, IDOK);
                                               }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(stored("SnapshotArea"), 3u);
  EXPECT_EQ(stored("InsertSnapshot"), 3u);
  EXPECT_EQ(stored("SnapshotType"), 1u);
  // Changed while enabled, kept while disabled: both saved as they stand.
  EXPECT_EQ(stored("SnapshotImageWindowInfo"), 0u);
  EXPECT_EQ(stored("SnapshotImageFrameInfo"), 0u);

  // Cancel writes nothing.
  put("SnapshotArea", 1);
  // A new dialog, so that it starts from the area 1 just stored; the click on another area must
  // not reach the store.
  CMMsnapshotDlg cancelled(CWnd::FromHandle(owner));
  EXPECT_EQ(testsupport::runModal(owner, cancelled, {[](HWND d) {
                                    clickItem(d, IDC_MM_SNAP_AREA_SCREEN);
                                    clickItem(d, IDCANCEL);
                                  }}),
            IDCANCEL);
  EXPECT_EQ(stored("SnapshotArea"), 1u);
}

TEST(MMsnapshotImage, HolderLoadsReplacesAndGreys) {
  CMMsnapshotImage holder;
  // Starts at -1 so that the 0 expected below proves the failing call wrote it.
  int32_t header = -1;
  EXPECT_FALSE(holder.IsLoaded());
  // ToGrey returns 0 on success, so an empty holder must give something else.
  EXPECT_NE(holder.ToGrey(), 0);
  EXPECT_EQ(holder.ToPackedDib(&header), nullptr);
  EXPECT_EQ(header, 0);
  holder.LoadPackedDib(nullptr);
  EXPECT_FALSE(holder.IsLoaded());

  // A block shorter than its header announces is refused and the holder is empty.
  TestDib first = makeDib(24, 6, 4, false, 0, 1);
  // A 24-bit row of 6 pixels takes 18 bytes, padded to 20, so the cut removes one whole row of
  // pixels.
  std::vector<uint8_t> cut(first.packed.begin(), first.packed.end() - 20);
  HGLOBAL shortBlock = toGlobal(cut);
  holder.LoadPackedDib(shortBlock);
  GlobalFree(shortBlock);
  EXPECT_FALSE(holder.IsLoaded());
  EXPECT_EQ(holder.ToPackedDib(&header), nullptr);

  // A second bitmap replaces the first.
  HGLOBAL a = toGlobal(first.packed);
  holder.LoadPackedDib(a);
  // Freed before the holder is used again, so the holder must not rely on the caller's block.
  GlobalFree(a);
  ASSERT_TRUE(holder.IsLoaded());
  // The negative height marks a top-down bitmap; the holder must hand it back bottom-up with
  // height 3.
  TestDib second = makeDib(32, 5, -3, false, 0, 2);
  HGLOBAL b = toGlobal(second.packed);
  holder.LoadPackedDib(b);
  GlobalFree(b);
  EXPECT_TRUE(holder.IsLoaded());
  HGLOBAL out = holder.ToPackedDib(&header);
  ASSERT_NE(out, nullptr);
  EXPECT_GE(header, 40);
  MMdibPixels px;
  // Leaves the block locked, with px.bits pointing into it; the GlobalUnlock before GlobalFree is
  // its counterpart.
  ASSERT_TRUE(MMdibFromGlobal(out, &px));
  // As wide as the picture (only the rows are padded); the top-down one.
  EXPECT_EQ(px.width, 5);
  EXPECT_EQ(px.height, 3);
  EXPECT_FALSE(px.topDown);
  std::vector<uint8_t> rgb(size_t(px.width) * px.height * 3);
  MMdibToRgb(px, rgb.data());
  EXPECT_EQ(rgb, second.rgb);

  // Pillow reads the packed DIB behind a file header.
  if (havePillow()) {
    // The process id keeps parallel test runs from writing the same file.
    const std::string path =
        std::filesystem::temp_directory_path() / ("qy_snap_" + std::to_string(getpid()) + ".bmp");
    const size_t size = GlobalSize(out);
    std::vector<uint8_t> file = {'B', 'M'};
    // Appends the value low byte first, as BMP headers require whatever the host's byte order.
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
    };
    u32(uint32_t(14 + size));
    u32(0);
    // Offset of the pixels from the start of the file: the 14 header bytes plus their distance
    // into the block. With a 40-byte header and nothing between it and the pixels, that is 54.
    u32(uint32_t(14 + (reinterpret_cast<const uint8_t *>(px.bits) -
                       static_cast<const uint8_t *>(GlobalLock(out)))));
    GlobalUnlock(out);
    const uint8_t *block = static_cast<const uint8_t *>(GlobalLock(out));
    file.insert(file.end(), block, block + size);
    GlobalUnlock(out);
    writeFileBytes(path, file);
    const auto seen = pillowRead({path});
    // Must stop the test here, since at() below throws for a missing key.
    ASSERT_TRUE(seen.count(path));
    EXPECT_EQ(seen.at(path), expectedLine(second));
    std::filesystem::remove(path);
  }
  GlobalUnlock(out);
  GlobalFree(out);

  // Grey: one value per pixel, (r + g + b) / 3 or the codec's weighting,
  // the same in every channel.
  EXPECT_EQ(holder.ToGrey(), 0);
  HGLOBAL grey = holder.ToPackedDib(&header);
  ASSERT_NE(grey, nullptr);
  ASSERT_TRUE(MMdibFromGlobal(grey, &px));
  EXPECT_EQ(px.bitCount, 8);
  // Reuses the 45-byte buffer, which fits because turning grey keeps the 5 by 3 size.
  MMdibToRgb(px, rgb.data());
  for (size_t i = 0; i < rgb.size(); i += 3) {
    EXPECT_EQ(rgb[i], rgb[i + 1]);
    EXPECT_EQ(rgb[i], rgb[i + 2]);
  }
  GlobalUnlock(grey);
  GlobalFree(grey);
}
