#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/BAappConfig.h"
#include "dicom/MMdisplayText.h"
#include "platform/win/kernel/codepage.h"
#include "support/acp_guard.h"

namespace {

using support::AcpGuard;

// glibc's iconv as the independent reader; empty on failure.
std::string iconvConvert(const char *from, const char *to, const std::string &in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(in.size() * 4 + 16, '\0');
  char *src = const_cast<char *>(in.data());
  size_t srcLeft = in.size();
  char *dst = out.data();
  size_t dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  if (r != static_cast<size_t>(-1)) r = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return {};
  out.resize(out.size() - dstLeft);
  return out;
}

// Mixed texts: ASCII (no backslash or tilde, which JIS-Roman reads otherwise),
// kanji, kana and full-width signs, from long runs to a switch at every
// character.
std::string mixedUtf8(int variant) {
  const char *pieces[] = {"山田", "a", "太郎", " Tokyo ", "ひらがな",   "1",   "カタカナ", "=",
                          "表",   "^", "。",   "x",       "漢字テスト", "(B)", "ー"};
  std::string s;
  for (int i = 0; i < 200; i++) s += pieces[(i * (variant + 1)) % 15];
  return s;
}

TEST(MMdisplayText, Iso2022AndCodePage932AgreeWithIconv) {
  AcpGuard g(932);
  for (int variant = 0; variant < 4; variant++) {
    std::string utf8 = mixedUtf8(variant);
    std::string jis = iconvConvert("UTF-8", "ISO-2022-JP", utf8);
    std::string sjis = iconvConvert("UTF-8", "CP932", utf8);
    if (jis.empty() || sjis.empty()) GTEST_SKIP() << "iconv lacks ISO-2022-JP or CP932";
    // Display: ISO 2022 in, code page 932 out, same characters.
    CString shown = MMtextForDisplay(jis.c_str());
    EXPECT_EQ(iconvConvert("CP932", "UTF-8", std::string(shown)), utf8) << variant;
    // DICOM: code page 932 in, ISO 2022 out (escape choices may differ).
    CString stored = MMtextForDicom(sjis.c_str(), 0);
    EXPECT_EQ(iconvConvert("ISO-2022-JP", "UTF-8", std::string(stored)), utf8) << variant;
  }
  // Every character switching sets: the worst case fits, nothing cut.
  std::string worst;
  for (int i = 0; i < 500; i++) worst += "a\x8e\x52";
  CString stored = MMtextForDicom(worst.c_str(), 0);
  std::string back = iconvConvert("ISO-2022-JP", "CP932", std::string(stored));
  if (!back.empty()) {
    EXPECT_EQ(back, worst);
  }
  EXPECT_EQ(std::string(MMtextForDisplay(std::string(stored).c_str())), worst);
}

TEST(MMdisplayText, FinalEscapeAndOtherCodePages) {
  {
    AcpGuard g(932);
    EXPECT_EQ(std::string(MMtextForDicom("\x8e\x52", 0)), "\x1b$B;3\x1b(J");
    EXPECT_EQ(std::string(MMtextForDicom("\x8e\x52", 1)), "\x1b$B;3");
    EXPECT_EQ(std::string(MMtextForDicom("abc", 1)), "abc");  // no escape at the end
    EXPECT_EQ(std::string(MMtextForDicom("", 1)), "");
    EXPECT_EQ(std::string(MMtextForDisplay("\x1b$B;3ED\x1b(B")), "\x8e\x52\x93\x63");
    EXPECT_EQ(std::string(MMtextForDisplay("\x1b$B;")), "");  // cut pair dropped, no overrun
  }
  AcpGuard g(1252);
  EXPECT_EQ(std::string(MMtextForDisplay("\x1b$B;3\x1b(B")), "\x1b$B;3\x1b(B");
  EXPECT_EQ(std::string(MMtextForDicom("\x8e\x52", 1)), "\x8e\x52");
  EXPECT_EQ(std::string(MMtextForDisplay(nullptr)), "");
}

// An installation whose AppConfig.ini holds the [DISPLAY] lines given.
class PersonNames : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *v = getenv("KORVENT_MM_ROOT_FOLDER");
    saved_ = v ? v : "";
    hadRoot_ = v != nullptr;
    root_ = std::filesystem::temp_directory_path() / ("mm_names_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "config");
    setenv("KORVENT_MM_ROOT_FOLDER", root_.c_str(), 1);
  }
  void TearDown() override {
    if (hadRoot_)
      setenv("KORVENT_MM_ROOT_FOLDER", saved_.c_str(), 1);
    else
      unsetenv("KORVENT_MM_ROOT_FOLDER");
    forget();
    std::filesystem::remove_all(root_);
  }
  static void forget() {
    GetAppConfig()->intCache.RemoveAll();
    GetAppConfig()->path.Empty();
  }
  void configure(const std::string &display) {
    std::ofstream(root_ / "config" / "AppConfig.ini") << "[DISPLAY]\n" << display;
    forget();
  }
  std::filesystem::path root_;
  std::string saved_;
  bool hadRoot_ = false;
};

TEST_F(PersonNames, GroupChoiceTable) {
  AcpGuard g(CP_UTF8);
  struct Case {
    const char *config;
    const char *name;
    const char *shown;
  } cases[] = {
      {"", "Yamada^Taro=山田^太郎=やまだ^たろう", "山田^太郎"},  // default 2
      {"", "Yamada^Taro==やまだ", "Yamada^Taro"},                // 2 empty: the second choice 1
      {"", "==やまだ", "やまだ"},                                // then the remaining group
      {"", "Yamada", "Yamada"},                                  // no "=": unchanged
      {"", "==", ""},                                            // all empty
      {"", "===", "="},                                          // split at the first two "=" only
      {"DisplayedGroupName=0\n", "A=B=C", "A=B=C"},
      {"DisplayedGroupName=3\n", "A=B=C", "C"},
      {"DisplayedGroupName=3\n", "A=B=", "B"},                         // second choice 2
      {"DisplayedGroupName=7\n", "A=B=C", "B"},                        // above 3 counts as 2
      {"DisplayedGroupName=1\nDisplayedGroupName2=1\n", "=B=C", "B"},  // 1 twice: 2 second
      {"DisplayedGroupName=1\nDisplayedGroupName2=3\n", "=B=C", "C"},
      {"DisplayedGroupName=2\nDisplayedGroupName2=3\n", "A==C", "C"},
      {"DisplayedGroupName=2\nDisplayedGroupName2=9\n", "A==C", "A"},  // out of range: default
  };
  for (const Case &c : cases) {
    configure(c.config);
    EXPECT_EQ(std::string(MMpersonNameForDisplay(c.name)), c.shown) << c.config << c.name;
  }
  // A JIS pair holding "=" is no separator.
  configure("");
  EXPECT_EQ(std::string(MMpersonNameForDisplay("\x1b$BI=\x1b(B")), "\x1b$BI=\x1b(B");
}

// Beside the listed name it was compared with, a name shows first the group
// both hold, then each group the listing lacks in parentheses; the spaces
// that pad a component are never drawn.
TEST_F(PersonNames, ComparedGroupFirstTheOthersBeside) {
  AcpGuard g(CP_UTF8);
  struct Case {
    const char *config;
    const char *name, *listed;  // listed null: no listing beside
    const char *shown;
  } cases[] = {
      {"", "DOE=ドウ", "DOE", "DOE (ドウ)"},  // the default's ideographic group not compared
      {"", "DOE=田中=たなか", "DOE", "DOE (田中) (たなか)"},
      {"", "DOE=田中", "DOE=田中", "田中"},  // both compared: the chosen group alone
      {"", "DOE=田中=たなか", "=田中", "田中 (DOE) (たなか)"},
      {"", "DOE=ドウ", "", "ドウ"},  // nothing in common: as chosen
      {"", "DOE=ドウ", nullptr, "ドウ"},
      {"", "DOE ", "DOE", "DOE"},
      {"", "DOE =ドウ ", "DOE", "DOE (ドウ)"},
      {"", " DOE ", nullptr, "DOE"},
      {"DisplayedGroupName=0\n", "DOE=ドウ", "DOE", "DOE=ドウ"},  // the whole name wanted
  };
  for (const Case &c : cases) {
    configure(c.config);
    EXPECT_EQ(std::string(MMpersonNameBesideListed(c.name, c.listed)), c.shown)
        << c.config << c.name << " / " << (c.listed ? c.listed : "(none)");
  }
}

}  // namespace
