// Text-information configurations through the settings store: round trips
// of blocks, fonts and localizer settings, the value rules of a load,
// malformed and huge counts, a read-only store, default fonts and tables,
// pairs and their lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/MultiMon.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer_env.h"

namespace {

// Configurations, single blocks and fonts are all tested at this one key, each reading the value
// names it knows. The blocks of a configuration lie below it in the sub-keys Block0, Block1 and so
// on.
const std::string kPath = "Software\\KORVENT\\Qyvu\\TextInfoConfig\\Mine\\Image";

class TextInfo : public viewerenv::SettingsTest {
 protected:
  // The variable is preset and the result of GetDWORD ignored, so a value that is not there comes
  // back as the marker 0xDEAD. Tests compare with that marker to prove a deletion, so do not store
  // 0xDEAD itself.
  DWORD dword(const std::string &path, const char *name, DWORD missing = 0xDEAD) {
    DWORD v = missing;
    user->GetDWORD(path.c_str(), name, v);
    return v;
  }
  void put(const std::string &path, const char *name, DWORD v) {
    user->SetDWORD(path.c_str(), name, v);
  }
  // A minimal loadable block at path.
  void block(const std::string &path, const char *name = "B") {
    user->SetString(path.c_str(), "Name", name);
    // Hotspot 1 and justification 2 differ from the defaults of 0, so a rejected value that falls
    // back to the default can be told from one that was read. Percent positions are stored in
    // thousandths: 5000 is 5 percent.
    put(path, "Hotspot", 1);
    put(path, "PosX", 5000);
    put(path, "PosY", 6000);
    put(path, "Justification", 2);
    put(path, "NbLines", 1);
    user->SetString(path.c_str(), "Line0", "$VarImageNumber$");
  }
  // The structure starts zeroed and at most LF_FACESIZE - 1 bytes are copied, so the face name is
  // terminated even when the source is longer. Character set 0 is chosen to differ from the 1 that
  // a save writes.
  static LOGFONTA font(const char *face, LONG height, LONG weight) {
    LOGFONTA f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    f.lfItalic = 1;
    f.lfCharSet = 0;
    std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
    return f;
  }
};

TEST_F(TextInfo, ConfigurationsRoundTrip) {
  CMMtextInfoConfig c;
  c.m_enabled = 0;
  c.m_showOrientations = 0;
  c.m_marginPercentage = 7;
  c.m_font.SetFromLogFont(font("Arial", -20, 600), 0x00123456);
  auto *text = CMMtextInfoBlock::CreateDefault("Corner", 3, 99.5f, 0.25f, 2, nullptr);
  // Index -1 appends, 0 inserts at the front, and 7, past the end, appends too, so the lines end
  // up as first, second, third. Index -2 is refused and adds nothing.
  text->AddLine(-1, "second");
  text->AddLine(0, "first");
  text->AddLine(7, "third");
  EXPECT_FALSE(text->AddLine(-2, "refused"));
  text->SetFont(font("Courier", -9, 300), 0x000000FF);
  // The block is handed over here: the test does not delete it, unlike a block that was not added
  // to a configuration.
  c.AddBlock(-1, text);
  auto *loc = new CMMtextInfoBlock;
  loc->SetName("Localizer");
  loc->SetType(CMMtextInfoBlock::TypeLocalizer);
  loc->SetUnits(CMMtextInfoBlock::UnitPixels, CMMtextInfoBlock::UnitPixels);
  loc->SetPos(-10, -200);
  auto *settings = new CMMlocalizerSettings;
  settings->m_visible = 1;
  settings->m_showFrameNumber = 1;
  settings->m_percentView = 0.25f;
  loc->SetLocalizer(settings);
  // SetLocalizer comes before this Release, so the block's reference keeps the settings alive for
  // the save below.
  settings->Release();
  c.AddBlock(-1, loc);
  // Inserting at index 0 moves the other two blocks up. The saved order is therefore tag, text,
  // localizer, which is why the checks below look for the text block in Block1 and the localizer
  // in Block2.
  c.AddBlock(0, CMMtextInfoBlock::CreateDefault("Tag", 8, 50, 50, 1, nullptr, true));
  ASSERT_TRUE(c.Save(kPath));

  CMMtextInfoConfig d;
  ASSERT_TRUE(d.Load(kPath));
  EXPECT_EQ(d.m_enabled, 0);
  EXPECT_EQ(d.m_showOrientations, 0);
  EXPECT_EQ(d.m_marginPercentage, 7);
  EXPECT_STREQ(d.m_font.GetFont().lfFaceName, "Arial");
  EXPECT_EQ(d.m_font.GetFont().lfWeight, 600);
  EXPECT_EQ(d.m_font.GetColor(), 0x00123456u);
  ASSERT_EQ(d.GetBlockCount(), 3);
  const CMMtextInfoBlock *tag = d.GetBlock(0), *t = d.GetBlock(1), *l = d.GetBlock(2);
  EXPECT_EQ(tag->GetType(), CMMtextInfoBlock::TypeTag);
  EXPECT_EQ(tag->GetHotspot(), 8);
  EXPECT_EQ(tag->GetJustification(), 1);
  // A null font means that the block has none of its own; the tag was not given one, and loading
  // must not invent it.
  EXPECT_EQ(tag->GetFont(), nullptr);
  EXPECT_EQ(t->GetName(), "Corner");
  EXPECT_FLOAT_EQ(t->GetPosX(), 99.5f);
  EXPECT_FLOAT_EQ(t->GetPosY(), 0.25f);
  ASSERT_EQ(t->GetLineCount(), 3);
  EXPECT_EQ(t->GetLine(0)->GetText(), "first");
  EXPECT_EQ(t->GetLine(2)->GetText(), "third");
  ASSERT_NE(t->GetFont(), nullptr);
  EXPECT_STREQ(t->GetFont()->GetFont().lfFaceName, "Courier");
  EXPECT_EQ(t->GetFont()->GetFont().lfWeight, 300);
  EXPECT_EQ(t->GetFont()->GetFont().lfItalic, 1);
  EXPECT_EQ(t->GetLocalizer(), nullptr);
  EXPECT_EQ(l->GetType(), CMMtextInfoBlock::TypeLocalizer);
  EXPECT_EQ(l->GetUnitX(), CMMtextInfoBlock::UnitPixels);
  EXPECT_EQ(l->GetPosX(), -10);
  EXPECT_EQ(l->GetPosY(), -200);
  ASSERT_NE(l->GetLocalizer(), nullptr);
  EXPECT_EQ(l->GetLocalizer()->m_visible, 1);
  EXPECT_EQ(l->GetLocalizer()->m_showFrameNumber, 1);
  EXPECT_FLOAT_EQ(l->GetLocalizer()->m_percentView, 0.25f);
  // What the store holds, as named.
  EXPECT_EQ(dword(kPath + "\\Block1", "PosX"), 99500u);
  // Pixel positions are stored as whole numbers, with negatives in two's complement: -10 becomes
  // 0xFFFFFFF6. Percent positions are multiplied by 1000 instead, so 99.5 gives the 99500 above,
  // and the localizer's 0.25 is stored as 25.
  EXPECT_EQ(dword(kPath + "\\Block2", "PosX"), DWORD(-10));
  EXPECT_EQ(dword(kPath + "\\Block2", "LocalizerPercentView"), 25u);
  EXPECT_EQ(dword(kPath + "\\Block1", "ShowLocalizer"), 0u);
  EXPECT_EQ(dword(kPath + "\\Block0", "IsTag"), 1u);
  EXPECT_EQ(dword(kPath + "\\Block1", "lfCharSet"), 1u) << "always saved as 1";
  // Saving again replaces everything below the key.
  CMMtextInfoConfig one;
  one.AddBlock(-1, CMMtextInfoBlock::CreateDefault("Only", 0, 1, 1, 0, nullptr));
  ASSERT_TRUE(one.Save(kPath));
  int keys = 0, values = 0;
  // Either answer counts as gone: the key is not found, or it is still there without values.
  EXPECT_FALSE(user->HasContent((kPath + "\\Block2").c_str(), keys, values) && values > 0);
}

// Each case changes a few values of the minimal block and lists the fields expected after the
// load. A value out of range is ignored and leaves the default of a new block, except for a
// percent position, which is limited to 100.
TEST_F(TextInfo, BlockValueRules) {
  struct Case {
    const char *what;
    std::vector<std::pair<const char *, DWORD>> values;
    int32_t type, hotspot, justification, unitX;
    float posX;
  } cases[] = {
      {"IsTag 1 with Type 3 is a tag", {{"IsTag", 1}, {"Type", 3}}, 1, 1, 2, 0, 5},
      {"Type 4 kept", {{"Type", 4}}, 4, 1, 2, 0, 5},
      {"Type 5 ignored", {{"Type", 5}}, 0, 1, 2, 0, 5},
      {"Hotspot 9 ignored", {{"Hotspot", 9}}, 0, 0, 2, 0, 5},
      {"Justification 3 ignored", {{"Justification", 3}}, 0, 1, 0, 0, 5},
      {"PosX above 100 percent", {{"PosX", 150000}}, 0, 1, 2, 0, 100},
      {"PosX huge unsigned", {{"PosX", 0xFFFFFFF6}}, 0, 1, 2, 0, 100},
      {"PosX -10 pixels", {{"PosX", 0xFFFFFFF6}, {"UnitX", 1}}, 0, 1, 2, 1, -10},
      {"UnitX 2 ignored", {{"UnitX", 2}}, 0, 1, 2, 0, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The whole key is deleted first; otherwise a Type or UnitX from the case before would still
    // be there, as block() does not write these two.
    user->Delete(kPath.c_str(), nullptr);
    block(kPath);
    // The changes go in after the minimal block and overwrite it. The same bits 0xFFFFFFF6 mean
    // two things: in percent they are read unsigned, about 4294967, and limited to 100; with UnitX
    // 1 they are read signed as -10 pixels.
    for (auto [name, v] : c.values) put(kPath, name, v);
    CMMtextInfoBlock b;
    ASSERT_TRUE(b.Load(kPath));
    EXPECT_EQ(b.GetType(), c.type);
    EXPECT_EQ(b.GetHotspot(), c.hotspot);
    EXPECT_EQ(b.GetJustification(), c.justification);
    EXPECT_EQ(b.GetUnitX(), c.unitX);
    EXPECT_FLOAT_EQ(b.GetPosX(), c.posX);
    EXPECT_FLOAT_EQ(b.GetPosY(), 6);
  }
  // Each required value missing fails the load.
  for (const char *required :
       {"Name", "Hotspot", "PosX", "PosY", "Justification", "NbLines", "Line0"}) {
    user->Delete(kPath.c_str(), nullptr);
    // The block is written in full each time, so the value deleted next is the one reason for the
    // failure. Line0 is on the list because NbLines is 1 and announces it.
    block(kPath);
    user->Delete(kPath.c_str(), required);
    CMMtextInfoBlock b;
    EXPECT_FALSE(b.Load(kPath)) << required;
  }
  // Localizer values: the four that follow are required.
  user->Delete(kPath.c_str(), nullptr);
  block(kPath);
  // The presence of LocalizerVisible is what makes the other localizer values required. Only one
  // of them is written here, so the load must fail.
  put(kPath, "LocalizerVisible", 1);
  put(kPath, "ShowLocalizerBounds", 1);
  CMMtextInfoBlock b;
  EXPECT_FALSE(b.Load(kPath));
  // Lines above the limit fail the block.
  block(kPath);
  // Without LocalizerVisible the localizer rule is out of play, and only the number of lines can
  // fail the load.
  user->Delete(kPath.c_str(), "LocalizerVisible");
  put(kPath, "NbLines", kMMtextInfoMaxLines + 1);
  EXPECT_FALSE(b.Load(kPath));
  // Read as a signed number this would be -1 and pass a check against an upper limit alone; it
  // must be refused like any other count above the limit.
  put(kPath, "NbLines", 0xFFFFFFFF);
  EXPECT_FALSE(b.Load(kPath));
}

TEST_F(TextInfo, LocalizerAndFontsComeAndGoWithTheirValues) {
  block(kPath);
  CMMtextInfoBlock b;
  auto *loc = new CMMlocalizerSettings;
  // The block gets localizer settings and a font before the load, so that the null results below
  // show what Load removed and not merely what was never there.
  b.SetLocalizer(loc);
  loc->Release();
  b.SetFont(font("X", -5, 100), 0);
  ASSERT_TRUE(b.Load(kPath));
  EXPECT_EQ(b.GetLocalizer(), nullptr) << "no LocalizerVisible: settings released";
  EXPECT_EQ(b.GetFont(), nullptr) << "no font values: no font";
  // A saved block without font deletes old font values under its key.
  put(kPath, "lfHeight", 12);
  ASSERT_TRUE(b.Save(kPath));
  EXPECT_EQ(dword(kPath, "lfHeight"), 0xDEADu);
  EXPECT_EQ(dword(kPath, "ShowLocalizer"), 0u);
  // A font key without lfWeight keeps the default weight.
  b.SetFont(font("Verdana", -11, 800), 0x00FF00);
  ASSERT_TRUE(b.Save(kPath));
  // The saved weight was 800, so reading 400 proves that the default was taken and that nothing
  // was left over from the save.
  user->Delete(kPath.c_str(), "lfWeight");
  CMMfontSettings f;
  ASSERT_TRUE(f.Load(kPath));
  EXPECT_EQ(f.GetFont().lfWeight, 400);
  EXPECT_STREQ(f.GetFont().lfFaceName, "Verdana");
  // Any other missing value fails, leaving what was read.
  user->Delete(kPath.c_str(), "lfQuality");
  CMMfontSettings g;
  // A failed load is not undone: the object started with the default face and now has the face and
  // height read before the missing value. A caller that needs the old font has to keep a copy.
  EXPECT_FALSE(g.Load(kPath));
  EXPECT_STREQ(g.GetFont().lfFaceName, "Verdana");
  EXPECT_EQ(g.GetFont().lfHeight, -11);
  // Face names are cut to 31 bytes, never inside a character.
  user->SetString(kPath.c_str(), "lfQuality", "");
  put(kPath, "lfQuality", 1);
  // The two bytes of the accented letter are bytes 31 and 32. Cutting at 31 would leave half of
  // it, so the name ends after the 30 letters before it. The 31 plain letters in the next case
  // fill the field completely.
  const std::string longFace = std::string(30, 'a') + "\xC3\xA9" + "zz";
  user->SetString(kPath.c_str(), "lfFaceName", longFace);
  ASSERT_TRUE(g.Load(kPath));
  EXPECT_EQ(std::string(g.GetFont().lfFaceName), std::string(30, 'a'));
  user->SetString(kPath.c_str(), "lfFaceName", std::string(31, 'b') + "cc");
  ASSERT_TRUE(g.Load(kPath));
  EXPECT_EQ(std::string(g.GetFont().lfFaceName), std::string(31, 'b'));
  ASSERT_TRUE(g.Forget(kPath));
  EXPECT_EQ(dword(kPath, "lfWeight"), 0xDEADu);
}

TEST_F(TextInfo, ConfigurationLoadRules) {
  const std::string k = kPath;
  CMMtextInfoConfig c;
  EXPECT_FALSE(c.Load(k)) << "no key";
  block(k + "\\Block0");
  EXPECT_FALSE(c.Load(k)) << "only sub-keys, no values";
  put(k, "Enabled", 5);
  EXPECT_FALSE(c.Load(k)) << "no NbBlocks";
  // Four blocks are announced and two load: Block1 has an empty name and Block2 lacks PosY. The
  // remaining blocks close up, so "Three" from Block3 is found at index 1.
  put(k, "NbBlocks", 4);
  block(k + "\\Block1", "");  // no name: dropped
  block(k + "\\Block2", "Two");
  user->Delete((k + "\\Block2").c_str(), "PosY");  // fails: dropped
  block(k + "\\Block3", "Three");
  ASSERT_TRUE(c.Load(k));
  ASSERT_EQ(c.GetBlockCount(), 2);
  EXPECT_EQ(c.GetBlock(1)->GetName(), "Three");
  EXPECT_EQ(c.m_enabled, 1) << "non-zero is 1";
  EXPECT_EQ(c.m_showOrientations, 1);
  EXPECT_EQ(c.m_marginPercentage, 0);
  EXPECT_STREQ(c.m_font.GetFont().lfFaceName, "Tahoma") << "no font values: the default";
  // The two switches follow different rules: Enabled turns a non-zero value such as 5 into 1,
  // while ShowOrientations is kept up to 0xFF.
  put(k, "ShowOrientations", 0x1FF);
  put(k, "NbBlocks", 100);
  ASSERT_TRUE(c.Load(k)) << "more blocks announced than present";
  EXPECT_EQ(c.GetBlockCount(), 2);
  EXPECT_EQ(c.m_showOrientations, 0xFF);
  // One more than the limit fails the load and also empties the two blocks held from the load
  // before, so after a failure the configuration does not keep its old content.
  put(k, "NbBlocks", kMMtextInfoMaxBlocks + 1);
  EXPECT_FALSE(c.Load(k));
  EXPECT_EQ(c.GetBlockCount(), 0);
  put(k, "NbBlocks", 0xFFFFFFFF);
  EXPECT_FALSE(c.Load(k));
}

TEST_F(TextInfo, ReadOnlyStoreKeepsWhatItHad) {
  CMMtextInfoConfig c;
  c.SetBlocks(MMgetImageDefaultBlocks());
  ASSERT_TRUE(c.Save(kPath));
  // The first save is done before the store becomes read-only; the second must then leave it
  // untouched. The image table has two blocks and the window table one, so the count alone tells
  // which of them is stored.
  GetSettingsManager()->SetReadOnly(TRUE);
  CMMtextInfoConfig other;
  other.SetBlocks(MMgetWindowDefaultBlocks());
  other.m_marginPercentage = 9;
  EXPECT_TRUE(other.Save(kPath)) << "writes report success";
  CMMtextInfoConfig d;
  ASSERT_TRUE(d.Load(kPath));
  ASSERT_EQ(d.GetBlockCount(), 2);
  EXPECT_EQ(d.GetBlock(0)->GetName(), "Image Information");
  EXPECT_EQ(d.m_marginPercentage, 0);
  // Forget behaves like Save on such a store: it reports success and the font values stay. The
  // return value therefore does not prove that anything was written or removed.
  EXPECT_TRUE(other.m_font.Forget(kPath));
  EXPECT_NE(dword(kPath, "lfWeight"), 0xDEADu);
}

TEST_F(TextInfo, DefaultFontsAndTables) {
  struct Case {
    BOOL highDef;
    LONG height, weight;
  } cases[] = {{FALSE, -12, 400}, {TRUE, -16, 700}};
  for (const Case &c : cases) {
    // The default height and weight depend on this switch, so it is set before the font object is
    // made and read.
    MultiMonSetHighDef(c.highDef);
    CMMfontSettings f;
    LOGFONTA lf;
    COLORREF color;
    f.GetLogFont(lf, color);
    EXPECT_EQ(lf.lfHeight, c.height);
    EXPECT_EQ(lf.lfWeight, c.weight);
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
    EXPECT_EQ(lf.lfOutPrecision, 1);
    EXPECT_EQ(lf.lfClipPrecision, 2);
    EXPECT_EQ(lf.lfQuality, 1);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
    EXPECT_EQ(lf.lfCharSet, 0);
    EXPECT_EQ(color, 0x00FFFFFFu);
    // A saved font keeps its weight.
    ASSERT_TRUE(f.Save(kPath));
    CMMfontSettings g;
    // The target starts with another face and weight 1, so that the load has to replace them. The
    // weight must come back as saved: 400 in the first pass and 700 in the second.
    g.SetFromLogFont(font("Z", -1, 1), 0);
    ASSERT_TRUE(g.Load(kPath));
    EXPECT_EQ(g.GetFont().lfWeight, c.weight);
  }
  // The switch outlives the font objects, so it is put back for the checks and tests that follow.
  MultiMonSetHighDef(FALSE);

  CMMtextInfoConfig c;
  c.SetBlocks(MMgetImageDefaultBlocks());
  ASSERT_EQ(c.GetBlockCount(), 2);
  EXPECT_EQ(c.GetBlock(0)->GetHotspot(), 2);
  EXPECT_EQ(c.GetBlock(0)->GetPosY(), 100);
  EXPECT_EQ(c.GetBlock(0)->GetLine(1)->GetText(),
            "Im $VarImageNumber$/$VarNumberOfImages$, #$VarDicomImageNumber$");
  EXPECT_EQ(c.GetBlock(1)->GetType(), CMMtextInfoBlock::TypeTag);
  EXPECT_EQ(c.GetBlock(1)->GetLineCount(), 0);
  c.SetBlocks(MMgetWindowDefaultBlocks());
  ASSERT_EQ(c.GetBlockCount(), 1);
  EXPECT_EQ(c.GetBlock(0)->GetLine(0)->GetText(), "$VarImageTitle$");
  c.SetBlocks(MMgetEmptyBlocks());
  EXPECT_EQ(c.GetBlockCount(), 0);
  // An index out of range, negative or too high, gives null and not a failure, so callers can
  // probe without asking for the count first.
  EXPECT_EQ(c.GetBlock(0), nullptr);
  EXPECT_EQ(c.GetBlock(-1), nullptr);

  // Copies: an enabled configuration without blocks becomes disabled.
  CMMtextInfoConfig empty;
  CMMtextInfoConfig copy;
  copy.CopyFrom(empty);
  EXPECT_EQ(copy.m_enabled, 0);
  CMMtextInfoConfig full;
  full.SetBlocks(MMgetImageDefaultBlocks());
  full.m_marginPercentage = 3;
  CMMtextInfoConfig copy2(full);
  EXPECT_EQ(copy2.m_enabled, 1);
  EXPECT_EQ(copy2.m_marginPercentage, 3);
  ASSERT_EQ(copy2.GetBlockCount(), 2);
  // Copying a configuration makes new blocks, so the two can be edited apart. Copying a single
  // block, as below, takes over the same font and localizer objects.
  EXPECT_NE(copy2.GetBlock(0), full.GetBlock(0));
  // Block copies share the font and localizer settings.
  CMMtextInfoBlock b;
  b.SetFont(font("Q", -3, 3), 0);
  auto *loc = new CMMlocalizerSettings;
  b.SetLocalizer(loc);
  loc->Release();
  CMMtextInfoBlock shared(b);
  EXPECT_EQ(shared.GetFont(), b.GetFont());
  EXPECT_EQ(shared.GetLocalizer(), b.GetLocalizer());
}

TEST_F(TextInfo, PairsAndTheirLists) {
  auto *pair = new CMMtextInfoConfigPair;
  auto *window = new CMMtextInfoConfig;
  EXPECT_TRUE(pair->SetConfig(1, window));
  // Index 3 is refused. The tests use index 1 for the window part and, in the XML tests, 2 for the
  // image part.
  EXPECT_FALSE(pair->SetConfig(3, window));
  EXPECT_EQ(pair->GetConfig(1), window);
  EXPECT_EQ(pair->GetConfig(0), nullptr);
  // Release returns the references that are left. The result 1 is the pair's own, so the pointer
  // stays valid as long as the pair keeps it.
  EXPECT_EQ(window->Release(), 1) << "the pair holds its own";
  pair->SetName("Mine");
  CMMtextInfoConfigPairList *screen = MMgetTextInfoConfigs();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->IsPrinter());
  EXPECT_TRUE(MMgetPrinterTextInfoConfigs()->IsPrinter());
  EXPECT_EQ(MMgetTextInfoConfigs(), screen);
  // The pair is handed to the list, and the test does not release it itself.
  EXPECT_TRUE(screen->Add(pair));
  EXPECT_EQ(screen->GetAt(0)->GetName(), "Mine");
  EXPECT_EQ(screen->GetAt(1), nullptr);
  // This ends the life of the list, so the pointers screen and pair must not be used any more. The
  // next call makes a new list, which starts empty.
  MMfreeTextInfoConfigs();
  EXPECT_EQ(MMgetTextInfoConfigs()->GetCount(), 0);
}

}  // namespace
