/*
 * Converts DICOM texts between ISO 2022 and the local code page, and picks which group of a person
 * name to show. Both conversions act only when the system code page is 932; otherwise, or when
 * converting fails, they hand back the input text. The name functions split a name into its
 * groups, take the order of preference from the application configuration and use the first group
 * that is not blank. They do no conversion themselves.
 */
#include "dicom/MMdisplayText.h"

#include <cstring>
#include <vector>

#include "base/BAappConfig.h"
#include "dicom/DCODcharset.h"
#include "platform/win/kernel/codepage.h"

namespace {

constexpr UINT kJapaneseCodePage = 932;
constexpr char kEscape = '\x1b';
// An escape sequence: ESC and the two bytes that name the set.
constexpr size_t kEscapeLength = 3;

constexpr int kDisplayedGroupName = 19;
constexpr int kDisplayedGroupName2 = 20;
constexpr int kGroupCount = 3;
constexpr int kAlphabetic = 1;
constexpr int kIdeographic = 2;

}  // namespace

CString MMtextForDisplay(const char *text) {
  if (!text) return CString();
  UINT codePage = GetACP();
  if (codePage != kJapaneseCodePage) return CString(text);
  // The local text is never longer than its ISO 2022 form.
  std::vector<char> out(std::strlen(text) + 1);
  if (DCODjisToLocal(text, out.data(), out.size(), codePage) != 0) return CString(text);
  return CString(out.data());
}

CString MMtextForDicom(const char *text, int32_t dropFinalEscape) {
  if (!text) return CString();
  UINT codePage = GetACP();
  if (codePage != kJapaneseCodePage) return CString(text);
  std::vector<char> out(DCODlocalToJisSize(text));
  if (DCODlocalToJis(text, out.data(), out.size(), codePage) != 0) return CString(text);
  size_t length = std::strlen(out.data());
  // Looks for ESC three bytes before the end: a lone two-byte character gives 3 + 2 + 3 = 8 bytes,
  // so out[5] is ESC and five bytes stay. The minimum of four keeps a text that is nothing but an
  // escape.
  if (dropFinalEscape && length >= kEscapeLength + 1 && out[length - kEscapeLength] == kEscape)
    out[length - kEscapeLength] = '\0';
  return CString(out.data());
}

namespace {

// A group as shown: without the spaces that pad a component ("DOE ^JOHN").
CString shownGroup(const CString &group) {
  CString out = group;
  out.TrimRight(' ');
  out.TrimLeft(' ');
  return out;
}

// Groups 1..3 of a name, split at the first two "=" (searched as
// characters, not bytes); index 0 unused.
void splitGroups(const char *name, CString groups[kGroupCount + 1]) {
  const char *start = name;
  for (int g = 1; g <= kGroupCount; g++) {
    const char *end = g < kGroupCount ? DCODfindCharMB(start, '=') : start + std::strlen(start);
    groups[g] = CString(start, static_cast<int>(end - start));
    // Stops on the terminator, so start never moves past the string; groups not reached stay
    // empty.
    if (*end == '\0') break;
    start = end + 1;
  }
}

// The groups in the order the configuration wants them shown; false where
// it wants the whole name.
bool groupOrder(int order[kGroupCount]) {
  CAppConfig *config = GetAppConfig();
  int chosen = config->GetInt(kDisplayedGroupName, kIdeographic);
  if (chosen == 0) return false;
  if (chosen > kGroupCount || chosen < 0) chosen = kIdeographic;
  int fallback = chosen == kIdeographic ? kAlphabetic : kIdeographic;
  int second = config->GetInt(kDisplayedGroupName2, fallback);
  if (second == chosen || second < 1 || second > kGroupCount) second = fallback;
  order[0] = chosen, order[1] = second;
  // The three group numbers add up to 6, so subtracting two leaves the third: chosen 3 with an
  // invalid second choice gives 3, 2, 1. The fallback never equals chosen, which keeps the order
  // free of duplicates.
  order[2] = kAlphabetic + kIdeographic + kGroupCount - chosen - second;
  return true;
}

}  // namespace

CString MMpersonNameForDisplay(const char *name) {
  if (!name) return CString();
  const char *firstEquals = DCODfindCharMB(name, '=');
  if (!firstEquals || *firstEquals == '\0') return shownGroup(CString(name));
  int order[kGroupCount];
  if (!groupOrder(order)) return CString(name);
  CString groups[kGroupCount + 1];
  splitGroups(name, groups);
  for (int g : order)
    if (!shownGroup(groups[g]).IsEmpty()) return shownGroup(groups[g]);
  return CString();
}

CString MMpersonNameBesideListed(const char *name, const char *listed) {
  if (!name) return CString();
  int order[kGroupCount];
  if (!listed || !groupOrder(order)) return MMpersonNameForDisplay(name);
  CString own[kGroupCount + 1], theirs[kGroupCount + 1];
  splitGroups(name, own);
  splitGroups(listed, theirs);
  auto held = [](const CString &group) { return !shownGroup(group).IsEmpty(); };
  int compared = 0;
  for (int g : order)
    if (held(own[g]) && held(theirs[g])) {
      compared = g;
      break;
    }
  if (!compared) return MMpersonNameForDisplay(name);
  CString out = shownGroup(own[compared]);
  // With the default order, "DOE=X" beside "DOE" shares only group 1 and becomes "DOE (X)". Groups
  // both names hold, beyond the compared one, are left out.
  for (int g : order)
    if (held(own[g]) && !held(theirs[g])) out += " (" + shownGroup(own[g]) + ")";
  return out;
}
