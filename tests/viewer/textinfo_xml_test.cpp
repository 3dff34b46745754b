// "image_infos.xml": the vocabulary, pairs built or skipped, the user's
// choices in the settings store and their round trip, hostile files (cut,
// huge, deeply nested, wrong encoding, entity expansion), and the list logic
// of the predefined text information dialog through its scripted stand-in.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextInfoManager.h"
#include "viewer/textinfo/MMtextPredefDialog.h"
#include "viewer_env.h"

namespace {

using viewerenv::kFullTextInfoChoices;

// Every element and attribute of the vocabulary.
const char kFull[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<configs>
 <config showcalliper="0" SHOWLOCALIZER="1" unknown="x">
  <name>Full</name>
  <elt id="pn" select="0">Patient name</elt>
  <elt id="wl">Window</elt>
  <window>
   <font facename="Verdana" height="-20" weight="700" red="300" green="1" blue="2"/>
   <block hotspot="ne" xpos="100" ypos="0" justification="r">
    <name>Corner</name>
    <line><token>Patient </token><token id="pn">$IoNfamilyName$</token></line>
    <line blank="0"><token>dropped</token></line>
    <line blank="1"><token>kept</token></line>
    <line/>
   </block>
  </window>
  <image>
   <block type="localizer" showLocalizerPercentView="40" showLocalizer="1" hotspot="SW"
          showLocalizerBounds="1" xunit="pixel" xpos="-10" yunit="PIXEL" ypos="12.5"/>
   <block type="text" showLocalizer="1"><line><token id="wl">$VarWindowLevels$</token></line>
    <font height="-9"/></block>
   <block type="CALLIPER" hotspot="S" xpos="50" ypos="100"/>
   <block type="tag" hotspot="SE" xpos="100" ypos="100"/>
   <block type="ownerdrawn" hotspot="Q"><name>Phase</name>
    <line><token>$VarMRphaseEncodingRow$</token></line></block>
   <block><line><token>Zoom é $VarZoomFactor$</token></line></block>
  </image>
 </config>
 <config><name>Second</name><window/><image/></config>
</configs>
)";

class TextInfoXml : public viewerenv::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // A manager left from an earlier test is dropped first, so MMgetTextInfoManager makes a new
    // one. The manager is then given this fixture's own list, which keeps the shared lists of the
    // program out of the tests.
    MMfreeTextInfoManager();
    list = new CMMtextInfoConfigPairList(false);
    manager = MMgetTextInfoManager();
    manager->SetPairList(list);
    // A file left behind would change the tests, because having no file at all is a valid state
    // with a result of its own.
    std::remove(viewerenv::configFile("image_infos.xml").c_str());
  }
  void TearDown() override {
    // The manager goes first because it was given a pointer to the list. The list is the fixture's
    // own and is deleted here.
    MMfreeTextInfoManager();
    delete list;
    std::remove(viewerenv::configFile("image_infos.xml").c_str());
    SettingsTest::TearDown();
  }
  void write(const std::string &bytes) {
    viewerenv::writeFile(viewerenv::configFile("image_infos.xml"), bytes);
  }
  // Returns the first pair of that name or null. The pointer belongs to the list: look the pair up
  // again after RemoveAll, and after ApplyPredefined, which rebuilds it.
  CMMtextInfoConfigPair *pair(const std::string &name) {
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetAt(i)->GetName() == name) return list->GetAt(i);
    return nullptr;
  }
  static std::vector<std::string> names(const CMMtextInfoConfig *c) {
    std::vector<std::string> out;
    for (int i = 0; i < c->GetBlockCount(); ++i) out.push_back(c->GetBlock(i)->GetName());
    return out;
  }
  CMMtextInfoConfigPairList *list = nullptr;
  CMMtextInfoManager *manager = nullptr;
};

// A missing file counts as success with no pairs, since predefined texts are optional. A manager
// without a list to fill is an error.
TEST_F(TextInfoXml, NoFileIsNoError) {
  EXPECT_TRUE(manager->Load());
  EXPECT_EQ(list->GetCount(), 0);
  manager->SetPairList(nullptr);
  EXPECT_FALSE(manager->Load());
}

TEST_F(TextInfoXml, VocabularyBuildsPairs) {
  write(kFull);
  ASSERT_TRUE(manager->Load());
  ASSERT_EQ(list->GetCount(), 2);
  CMMtextInfoConfigPair *p = pair("Full");
  ASSERT_NE(p, nullptr);
  // This mark tells pairs built from the file from those the user made; the dialog opens only for
  // marked pairs.
  EXPECT_EQ(p->m_predefined, 1);
  const CMMtextInfoConfig *window = p->GetConfig(1), *image = p->GetConfig(2);
  ASSERT_TRUE(window && image);

  // Window part: its font, one block with four lines.
  LOGFONTA f;
  COLORREF colour;
  window->m_font.GetLogFont(f, colour);
  EXPECT_STREQ(f.lfFaceName, "Verdana");
  EXPECT_EQ(f.lfHeight, -20);
  EXPECT_EQ(f.lfWeight, 700);
  // A colour part keeps its low byte: red 300 becomes 300 - 256 = 44.
  EXPECT_EQ(colour, RGB(300 & 0xFF, 1, 2));
  ASSERT_EQ(window->GetBlockCount(), 1);
  const CMMtextInfoBlock *corner = window->GetBlock(0);
  EXPECT_EQ(corner->GetName(), "Corner");
  EXPECT_EQ(corner->GetHotspot(), 1);
  EXPECT_EQ(corner->GetPosX(), 100.0f);
  EXPECT_EQ(corner->GetJustification(), CMMtextInfoBlock::JustifyRight);
  // An emptied line still takes its place, so the count is four and the lines below it do not move
  // up.
  ASSERT_EQ(corner->GetLineCount(), 4);
  EXPECT_EQ(corner->GetLine(0)->GetText(), "Patient ");  // element "pn" unselected
  EXPECT_EQ(corner->GetLine(1)->GetText(), "");          // blank="0" empties
  EXPECT_EQ(corner->GetLine(2)->GetText(), "kept");      // blank="1" keeps
  EXPECT_EQ(corner->GetLine(3)->GetText(), "");

  // Image part: the calliper is left out (showcalliper="0"); unnamed
  // blocks count the blocks made before them.
  EXPECT_EQ(names(image),
            (std::vector<std::string>{"Block#0", "Block#1", "Block#2", "Phase", "Block#4"}));
  // The number in a generated name is the block's index among the blocks made. The skipped
  // calliper is not counted, and the named "Phase" is, which is why the block after it is Block#4
  // and not Block#3.
  const CMMtextInfoBlock *loc = image->GetBlock(0);
  EXPECT_EQ(loc->GetType(), CMMtextInfoBlock::TypeLocalizer);
  ASSERT_NE(loc->GetLocalizer(), nullptr);
  EXPECT_EQ(loc->GetLocalizer()->m_visible, 1);
  EXPECT_EQ(loc->GetLocalizer()->m_showBounds, 1);
  // The file gives the share in percent, the settings hold a fraction: 40 becomes 0.4.
  EXPECT_FLOAT_EQ(loc->GetLocalizer()->m_percentView, 0.4f);
  EXPECT_EQ(loc->GetUnitX(), CMMtextInfoBlock::UnitPixels);
  EXPECT_EQ(loc->GetUnitY(), CMMtextInfoBlock::UnitPixels);
  // A negative position stands because the unit is pixels. "pixel" and "PIXEL" both work, so the
  // case of such words does not matter.
  EXPECT_EQ(loc->GetPosX(), -10.0f);
  EXPECT_EQ(loc->GetPosY(), 12.5f);
  EXPECT_EQ(loc->GetHotspot(), 2);
  // Localizer attributes of another type are ignored.
  EXPECT_EQ(image->GetBlock(1)->GetLocalizer(), nullptr);
  ASSERT_NE(image->GetBlock(1)->GetFont(), nullptr);
  EXPECT_EQ(image->GetBlock(1)->GetFont()->GetFont().lfHeight, -9);
  // The element "wl" has no select attribute and counts as selected, so its token is kept, unlike
  // that of "pn".
  EXPECT_EQ(image->GetBlock(1)->GetLine(0)->GetText(), "$VarWindowLevels$");
  EXPECT_EQ(image->GetBlock(2)->GetType(), CMMtextInfoBlock::TypeTag);
  EXPECT_EQ(image->GetBlock(3)->GetType(), CMMtextInfoBlock::TypeOwnerDraw);
  EXPECT_EQ(image->GetBlock(3)->GetHotspot(), 0);  // "Q" is no hotspot
  // Texts stay UTF-8.
  EXPECT_EQ(image->GetBlock(4)->GetLine(0)->GetText(), "Zoom \xC3\xA9 $VarZoomFactor$");

  const CMMxmlConfig *full = manager->FindConfig("Full");
  ASSERT_NE(full, nullptr);
  // This tells whether the file describes a calliper block, not whether it is shown: the block is
  // left out of the pair above, and the answer is still true. The dialog needs it to offer the
  // choice.
  EXPECT_TRUE(full->HasCalliperBlock());
  EXPECT_TRUE(full->HasLocalizerBlock());
  EXPECT_FALSE(manager->FindConfig("Second")->HasLocalizerBlock());
  // Names of configurations are compared exactly, although attribute names are not: SHOWLOCALIZER
  // in the same file is understood.
  EXPECT_EQ(manager->FindConfig("full"), nullptr);
  ASSERT_EQ(full->elements.size(), 2u);
  EXPECT_EQ(full->elements[0].text, "Patient name");
}

TEST_F(TextInfoXml, ARegistryPairOfTheSameNameWins) {
  auto *mine = new CMMtextInfoConfigPair;
  mine->SetName("Full");
  // The user's pair has to be in the list before Load, because that is when the names are
  // compared. It has no parts at all, so a null part at the end proves that nothing was filled in.
  list->Add(mine);
  write(kFull);
  ASSERT_TRUE(manager->Load());
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetAt(0)->m_predefined, 0);
  EXPECT_EQ(list->GetAt(1)->GetName(), "Second");
  // Applying the file's choices leaves the user's own pair alone.
  EXPECT_TRUE(manager->ApplyPredefined(*manager->FindConfig("Full")));
  EXPECT_EQ(list->GetAt(0)->GetConfig(1), nullptr);
}

TEST_F(TextInfoXml, ChoicesRoundTripThroughTheSettings) {
  write(kFull);
  ASSERT_TRUE(manager->Load());
  CMMxmlConfig *full = manager->FindConfig("Full");
  // All four choices are set to the opposite of what the file gives, so a value read from the file
  // again would be noticed.
  full->showCalliper = 1;
  full->showLocalizer = 0;
  full->FindElement("pn")->select = 1;
  full->FindElement("wl")->select = 0;
  ASSERT_TRUE(manager->ApplyPredefined(*full));
  // The pair is rebuilt at once.
  const CMMtextInfoConfig *image = pair("Full")->GetConfig(2);
  // The names are the same as with the file's own choices, though the blocks are not: the
  // localizer is gone and the calliper has come in. Only the texts and types checked next show the
  // difference.
  EXPECT_EQ(names(image),
            (std::vector<std::string>{"Block#0", "Block#1", "Block#2", "Phase", "Block#4"}));
  EXPECT_EQ(image->GetBlock(0)->GetLine(0)->GetText(), "");  // the "wl" token dropped
  EXPECT_EQ(image->GetBlock(1)->GetType(), CMMtextInfoBlock::TypeCalliper);
  EXPECT_EQ(pair("Full")->GetConfig(1)->GetBlock(0)->GetLine(0)->GetText(),
            "Patient $IoNfamilyName$");
  // The 9 is neither of the two stored values, so a read that leaves the variable alone cannot
  // pass for a 0 or a 1.
  DWORD v = 9;
  EXPECT_TRUE(user->GetDWORD(kFullTextInfoChoices, "ShowCalliper", v));
  EXPECT_EQ(v, 1u);
  // The choices for elements lie in a sub-key of their own, one value for each element, named by
  // its id.
  EXPECT_TRUE(user->GetDWORD((std::string(kFullTextInfoChoices) + "\\Element").c_str(), "wl", v));
  EXPECT_EQ(v, 0u);

  // A new start reads the choices back.
  list->RemoveAll();
  MMfreeTextInfoManager();
  manager = MMgetTextInfoManager();
  manager->SetPairList(list);
  ASSERT_TRUE(manager->Load());
  full = manager->FindConfig("Full");
  // The file still says showcalliper="0", so the 1 can only come from the settings: stored choices
  // go before those of the file.
  EXPECT_EQ(full->showCalliper, 1);
  EXPECT_EQ(full->showLocalizer, 0);
  EXPECT_EQ(full->FindElement("pn")->select, 1);
  EXPECT_EQ(full->FindElement("wl")->select, 0);
  // With the localizer switched off, the first image block is now the text block.
  EXPECT_FALSE(pair("Full")->GetConfig(2)->GetBlock(0)->GetType() ==
               CMMtextInfoBlock::TypeLocalizer);
}

TEST_F(TextInfoXml, HostileFilesFailWithoutPairs) {
  const std::string full = kFull;
  // The 200000 open elements are there to show that depth leads to a plain failure and does not
  // use up the stack.
  std::string deep = "<config><name>D</name>";
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  // The loop runs 5 x 1048576 / 4 = 1310720 times with four bytes each, which makes 5 MiB. The
  // text is well formed, so its size is what the load must refuse.
  std::string huge = "<config><name>H</name>";
  for (int i = 0; i < (5 << 20) / 4; ++i) huge += "<x/>";
  huge += "</config>";
  struct Case {
    const char *what;
    std::string bytes;
    bool loads;
    int pairs;
  } cases[] = {
      {"cut", full.substr(0, full.size() / 2), false, 0},
      {"cut inside a name", full.substr(0, full.find("Full") + 2), false, 0},
      {"deeply nested, unclosed", deep, false, 0},
      {"huge", huge, false, 0},
      {"not XML", "\x89PNG\r\n\x1a\n", false, 0},
      {"empty", "", false, 0},
      {"invalid UTF-8", "<config><name>\xC3\x28</name></config>", false, 0},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"X-NONE\"?><config/>", false, 0},
      {"entity expansion",
       "<!DOCTYPE c [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
       "<config><name>&b;</name></config>",
       false, 0},
      {"Latin-1 declared",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><config><name>\xE9</name></config>", true,
       1},
      {"hostile numbers",
       "<x><config><name>N</name><image><font height=\"99999999\" weight=\"-5\" "
       "facename=\"" +
           std::string(80, 'F') +
           "\"/>"
           "<block xpos=\"nan\" ypos=\"1e999\" type=\"localizer\" "
           "showLocalizerPercentView=\"999999\">"
           "<line><token>a</token></line></block></image></config></x>",
       true, 1},
  };
  for (const Case &c : cases) {
    // Pairs of an earlier case would spoil the count, and one with the same name would block the
    // new pair.
    list->RemoveAll();
    write(c.bytes);
    EXPECT_EQ(manager->Load() != FALSE, c.loads) << c.what;
    EXPECT_EQ(list->GetCount(), c.pairs) << c.what;
  }
  // The Latin-1 name arrives as UTF-8; the hostile numbers keep defaults.
  write(cases[9].bytes);
  list->RemoveAll();
  ASSERT_TRUE(manager->Load());
  EXPECT_EQ(list->GetAt(0)->GetName(), "\xC3\xA9");
  write(cases[10].bytes);
  list->RemoveAll();
  ASSERT_TRUE(manager->Load());
  const CMMtextInfoConfig *image = list->GetAt(0)->GetConfig(2);
  LOGFONTA f;
  COLORREF colour;
  image->m_font.GetLogFont(f, colour);
  // The height 99999999 is refused and the default stays, so it is compared with a new font object
  // and not with a fixed number. The face of 80 letters is not refused but cut to 31, the space
  // before the terminator.
  EXPECT_EQ(f.lfHeight, CMMfontSettings().GetFont().lfHeight);
  EXPECT_EQ(std::string(f.lfFaceName), std::string(LF_FACESIZE - 1, 'F'));
  const CMMtextInfoBlock *b = image->GetBlock(0);
  // "nan" and "1e999", which is too large for a double, both leave the position at 0. The
  // localizer share of 999999 percent falls back to 0.3 and is not limited to the nearest valid
  // value.
  EXPECT_EQ(b->GetPosX(), 0.0f);
  EXPECT_EQ(b->GetPosY(), 0.0f);
  EXPECT_FLOAT_EQ(b->GetLocalizer()->m_percentView, 0.3f);
}

TEST_F(TextInfoXml, ConfigurationsReadBeforeAnErrorStayHeld) {
  // The first configuration is complete when the parser meets the wrong closing tag inside the
  // second. The manager then holds "A" alone, but no pair is made from it, because pairs are built
  // only after the whole file was read.
  write("<r><config><name>A</name></config><config><name>B</name><oops></r>");
  EXPECT_FALSE(manager->Load());
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(manager->GetConfigCount(), 1);
  EXPECT_NE(manager->FindConfig("A"), nullptr);
}

// ---- the dialog's list logic ------------------------------------------------------

TEST_F(TextInfoXml, DialogHidesAndRestoresElements) {
  write(kFull);
  ASSERT_TRUE(manager->Load());
  CMMtextInfoPredefChoices d;
  ASSERT_TRUE(d.Open(pair("Full")));
  EXPECT_EQ(d.GetTitleSuffix(), "  Full");
  EXPECT_TRUE(d.ShowsCalliperChoice());
  EXPECT_TRUE(d.ShowsLocalizerChoice());
  ASSERT_EQ(d.GetEntryCount(), 2);
  // The marks start from the elements' current selection: "pn" has select="0" in the file, "wl"
  // counts as selected.
  EXPECT_FALSE(d.IsMarked(0));  // "pn"
  EXPECT_TRUE(d.IsMarked(1));
  // Unmark "wl", show only the selected: both go; unshow: back, unmarked, at the end.
  d.SetMarked(1, false);
  d.SetOnlySelected(true);
  EXPECT_EQ(d.GetEntryCount(), 0);
  d.SetOnlySelected(false);
  ASSERT_EQ(d.GetEntryCount(), 2);
  EXPECT_EQ(d.GetEntry(0)->id, "wl");
  EXPECT_EQ(d.GetEntry(1)->id, "pn");
  d.MarkAll(true);
  // After the first hide and show the order is "wl", "pn", so index 0 is now "wl". Entries move
  // when they are hidden and shown again: look an entry up by its id and not by a remembered
  // index.
  d.SetMarked(0, false);
  d.SetOnlySelected(true);  // "wl" hidden while marked-only
  ASSERT_EQ(d.GetEntryCount(), 1);
  d.showOrientations = 0;
  // Up to here the choices live in the dialog object. Confirm puts them into the manager's
  // configuration, stores them in the settings and rebuilds the pair; the checks below look at
  // each of the three.
  ASSERT_TRUE(d.Confirm());
  CMMxmlConfig *full = manager->FindConfig("Full");
  EXPECT_EQ(full->FindElement("wl")->select, 0);  // hidden: unselected
  EXPECT_EQ(full->FindElement("pn")->select, 1);
  EXPECT_EQ(full->showOrientation, 0);
  EXPECT_EQ(pair("Full")->GetConfig(2)->m_showOrientations, 0);
  DWORD v = 9;
  EXPECT_TRUE(user->GetDWORD(kFullTextInfoChoices, "ShowOrientations", v));
  EXPECT_EQ(v, 0u);
}

TEST_F(TextInfoXml, DialogCancelChangesNothingAndHidesMissingChoices) {
  write(kFull);
  ASSERT_TRUE(manager->Load());
  CMMtextInfoPredefChoices d;
  ASSERT_TRUE(d.Open(pair("Second")));
  // "Second" has neither a calliper nor a localizer block and no elements, so there is nothing to
  // offer. Its choices are changed below without Confirm, which must leave no trace.
  EXPECT_FALSE(d.ShowsCalliperChoice());
  EXPECT_FALSE(d.ShowsLocalizerChoice());
  EXPECT_EQ(d.GetEntryCount(), 0);
  d.showLocalizer = 0;
  // Cancel: nothing written.
  CMMtextInfoPredefChoices cancelled;
  ASSERT_TRUE(cancelled.Open(pair("Full")));
  // The marks changed here are the dialog's own. The element "wl" of the manager keeps its
  // selection, and the settings key is not even made.
  cancelled.MarkAll(false);
  int subKeys = 0, values = 0;
  EXPECT_FALSE(user->HasContent(kFullTextInfoChoices, subKeys, values));
  EXPECT_EQ(manager->FindConfig("Full")->FindElement("wl")->select, 1);
  // A pair that is not predefined opens nothing.
  CMMtextInfoConfigPair own;
  // A new pair lacks the predefined mark. It and a null pointer are refused by the return value,
  // so a caller has to check Open before using the dialog.
  EXPECT_FALSE(d.Open(&own));
  EXPECT_FALSE(d.Open(nullptr));
}

}  // namespace
