// Named pairs of text-information configurations in the settings store:
// loading both lists, the default print pair, saving (what is written, what
// is deleted, what a failed write keeps) and finding a pair by name.
#include <gtest/gtest.h>

#include <string>

#include "viewer/model/MMtexts.h"
#include "viewer/textinfo/MMtextInfoManager.h"
#include "viewer/textinfo/MMtextInfoPairs.h"
#include "viewer_env.h"

namespace {

// Tests write configurations straight into the settings store with config(), run a load or save of
// a pair list, then check the store with exists() or by loading again. The flag given to
// CMMrefPtrList picks the side: false for the screen pairs with leaves "Window" and "Image", true
// for the print pairs with "Header" and "Footer".
class TextInfoPairs : public viewerenv::SettingsTest {
 protected:
  // The manager keeps the screen list it was given: forget it with the list.
  void TearDown() override {
    MMfreeTextInfoManager();
    SettingsTest::TearDown();
  }
  // A loadable configuration of n blocks with this margin at path.
  static void config(const std::string &path, int blocks = 0, uint8_t margin = 0) {
    CMMtextInfoConfig c;
    for (int i = 0; i < blocks; ++i)
      c.AddBlock(-1, CMMtextInfoBlock::CreateDefault("B", 1, 10.0f, 10.0f, 0, nullptr));
    c.m_marginPercentage = margin;
    // ASSERT_TRUE returns from this helper only: after a failed save the calling test still runs
    // on, already marked as failed.
    ASSERT_TRUE(c.Save(path));
  }
  static std::string screen(const std::string &pair, const char *leaf) {
    return std::string(kMMtextInfoConfigPath) + "\\" + pair + "\\" + leaf;
  }
  // Without a leaf this is the key directly below the printer path, which is where "HeaderInfo"
  // and "FooterInfo" hold their configurations.
  static std::string print(const std::string &pair, const char *leaf = nullptr) {
    std::string p = std::string(kMMprinterConfigPath) + "\\" + pair;
    return leaf ? p + "\\" + leaf : p;
  }
  bool exists(const std::string &path) {
    int keys = 0, values = 0;
    return user->HasOwnContent(path.c_str(), keys, values);
  }
  // Configurations are numbered from 1: 1 is the window or header side, 2 the image or footer
  // side. The tests hand the new pair to a list and do not release it themselves.
  static CMMtextInfoConfigPair *pair(const char *name, int blocks1, int blocks2) {
    auto *p = new CMMtextInfoConfigPair;
    p->SetName(name);
    for (int n : {1, 2}) {
      auto *c = new CMMtextInfoConfig;
      for (int i = 0; i < (n == 1 ? blocks1 : blocks2); ++i)
        c->AddBlock(-1, CMMtextInfoBlock::CreateDefault("B", 1, 10.0f, 10.0f, 0, nullptr));
      p->SetConfig(n, c);
      // Drops the creator's reference; the pair keeps the configuration alive from here on.
      c->Release();
    }
    return p;
  }
};

TEST_F(TextInfoPairs, LoadKeepsOnlyWholePairs) {
  config(screen("Alpha", "Window"), 2);
  config(screen("Alpha", "Image"));
  config(screen("Half", "Window"));  // no "Image": left out
  CMMrefPtrList list(false);
  // Loading must replace what the list held, so this entry may not survive the count of 1 below.
  list.Add(pair("stale", 0, 0));
  MMloadTextInfoConfigPairs(&list);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetAt(0)->GetName(), "Alpha");
  EXPECT_EQ(list.GetAt(0)->GetConfig(1)->GetBlockCount(), 2);
  EXPECT_EQ(list.GetAt(0)->GetConfig(2)->GetBlockCount(), 0);

  CMMtextInfoConfigPair *found = nullptr;
  EXPECT_EQ(MMfindTextInfoConfigPair(&list, "Alpha", &found), 0);
  EXPECT_EQ(found, list.GetAt(0));
  // Names are compared with case, and a failed search resets the result pointer to null instead of
  // leaving the earlier match in it.
  EXPECT_EQ(MMfindTextInfoConfigPair(&list, "alpha", &found), -1);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(MMfindTextInfoConfigPair(&list, nullptr, &found), -1);
}

TEST_F(TextInfoPairs, DefaultPrintPair) {
  const std::string defaultName = MMloadText(kMMstrDefaultPreset);
  {
    // Neither "HeaderInfo" nor "FooterInfo": two empty configurations.
    user->SetDWORD(kMMprinterConfigPath, "ComposerHeaderMargin", 9);
    CMMrefPtrList list(true);
    MMloadTextInfoConfigPairs(&list);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->GetName(), defaultName);
    for (int n : {1, 2}) {
      ASSERT_NE(list.GetAt(0)->GetConfig(n), nullptr);
      EXPECT_EQ(list.GetAt(0)->GetConfig(n)->GetBlockCount(), 0);
      // The stored margin of 9 is not taken over, because there is no header configuration for it
      // to apply to.
      EXPECT_EQ(list.GetAt(0)->GetConfig(n)->m_marginPercentage, 0);
    }
  }
  // A header with its margin (low byte), no footer; a stored pair after it.
  config(print("HeaderInfo"), 2, 50);
  // The low byte of 0x1207 is 7, and it wins over the 50 saved inside the header configuration
  // itself.
  user->SetDWORD(kMMprinterConfigPath, "ComposerHeaderMargin", 0x1207);
  config(print("Report", "Header"));
  config(print("Report", "Footer"));
  CMMrefPtrList list(true);
  MMloadTextInfoConfigPairs(&list);
  ASSERT_EQ(list.GetCount(), 2);
  CMMtextInfoConfigPair *d = list.GetAt(0);
  EXPECT_EQ(d->GetName(), defaultName);
  EXPECT_EQ(d->GetConfig(1)->GetBlockCount(), 2);
  EXPECT_EQ(d->GetConfig(1)->m_marginPercentage, 7);
  // A missing footer gives an empty configuration here, whereas a stored pair lacking one half is
  // dropped.
  EXPECT_EQ(d->GetConfig(2)->GetBlockCount(), 0);
  EXPECT_EQ(list.GetAt(1)->GetName(), "Report");

  // A stored pair of that name takes its place.
  config(print(defaultName, "Header"), 1);
  config(print(defaultName, "Footer"), 1);
  MMloadTextInfoConfigPairs(&list);
  ASSERT_EQ(MMfindTextInfoConfigPair(&list, defaultName.c_str(), &d), 0);
  // One block, not the two of "HeaderInfo", shows that the stored pair was used; the count of 2
  // shows that no second default was added.
  EXPECT_EQ(d->GetConfig(1)->GetBlockCount(), 1);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(TextInfoPairs, SaveWritesListedPairsAndDeletesOnlyStalePairs) {
  config(screen("Stale", "Image"));
  // Differs from the listed "alpha" only in case. It must count as the same key: taken for stale,
  // its deletion would remove the pair just written.
  config(screen("ALPHA", "Window"));
  // A value beside the pairs and a subkey without a configuration are not pairs, so the clean-up
  // must leave both.
  user->SetDWORD(kMMtextInfoConfigPath, "Beside", 1);
  user->SetDWORD((std::string(kMMtextInfoConfigPath) + "\\Other").c_str(), "Kept", 1);
  CMMrefPtrList list(false);
  list.Add(pair("alpha", 1, 2));
  CMMtextInfoConfigPair *predefined = pair("FromXml", 0, 0);
  predefined->m_predefined = 1;
  list.Add(predefined);
  list.Add(pair("", 0, 0));
  // A backslash separates keys, so this name would create "b" below a key "a". Like the empty name
  // and the predefined pair it is skipped without making the save fail.
  list.Add(pair("a\\b", 0, 0));
  ASSERT_TRUE(MMsaveTextInfoConfigPairs(&list));
  EXPECT_FALSE(exists(screen("Stale", "Image")));
  EXPECT_FALSE(exists(screen("FromXml", "Window")));
  EXPECT_FALSE(exists(screen("a", "Window")));
  DWORD v = 0;
  EXPECT_TRUE(user->GetDWORD(kMMtextInfoConfigPath, "Beside", v));
  EXPECT_TRUE(exists(std::string(kMMtextInfoConfigPath) + "\\Other"));

  CMMrefPtrList again(false);
  MMloadTextInfoConfigPairs(&again);
  ASSERT_EQ(again.GetCount(), 1);
  EXPECT_EQ(again.GetAt(0)->GetConfig(2)->GetBlockCount(), 2);
}

TEST_F(TextInfoPairs, SavingThePrintListKeepsTheDefaultPairsSources) {
  config(print("HeaderInfo"), 1);
  config(print("FooterInfo"));
  user->SetDWORD(kMMprinterConfigPath, "ComposerFooterMargin", 4);
  // Half a pair is enough to be recognised as stale and deleted.
  config(print("Old", "Footer"));
  CMMrefPtrList list(true);
  list.Add(pair("New", 0, 0));
  ASSERT_TRUE(MMsaveTextInfoConfigPairs(&list));
  EXPECT_TRUE(exists(print("HeaderInfo")));
  EXPECT_TRUE(exists(print("FooterInfo")));
  EXPECT_FALSE(exists(print("Old")));
  DWORD v = 0;
  EXPECT_TRUE(user->GetDWORD(kMMprinterConfigPath, "ComposerFooterMargin", v));
  MMloadTextInfoConfigPairs(&list);
  // "New" plus the default pair, which is rebuilt from the two kept sources although the saved
  // list did not contain it.
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetAt(0)->GetConfig(1)->GetBlockCount(), 1);
  EXPECT_EQ(list.GetAt(0)->GetConfig(2)->m_marginPercentage, 4);
}

TEST_F(TextInfoPairs, AFailedWriteKeepsTheOldPairs) {
  config(screen("Old", "Window"));
  config(screen("Old", "Image"));
  CMMrefPtrList list(false);
  list.Add(pair("First", 0, 0));
  list.Add(pair(std::string(300, 'n').c_str(), 0, 0));  // longer than a key name may be
  list.Add(pair("Last", 0, 0));
  EXPECT_FALSE(MMsaveTextInfoConfigPairs(&list));
  // The old pair can survive only if stale pairs are deleted after the writes have succeeded.
  EXPECT_TRUE(exists(screen("Old", "Window")));
  EXPECT_FALSE(exists(screen("Last", "Window")));
  CMMrefPtrList again(false);
  MMloadTextInfoConfigPairs(&again);
  CMMtextInfoConfigPair *old = nullptr;
  // The index is left open, since "First" may or may not have been stored before the failure.
  EXPECT_GE(MMfindTextInfoConfigPair(&again, "Old", &old), 0);
}

}  // namespace
