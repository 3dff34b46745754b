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
  if (dropFinalEscape && length >= kEscapeLength + 1 && out[length - kEscapeLength] == kEscape)
    out[length - kEscapeLength] = '\0';
  return CString(out.data());
}

CString MMpersonNameForDisplay(const char *name) {
  if (!name) return CString();
  const char *firstEquals = DCODfindCharMB(name, '=');
  if (!firstEquals || *firstEquals == '\0') return CString(name);
  CAppConfig *config = GetAppConfig();
  int chosen = config->GetInt(kDisplayedGroupName, kIdeographic);
  if (chosen == 0) return CString(name);
  if (chosen > kGroupCount || chosen < 0) chosen = kIdeographic;
  int fallback = chosen == kIdeographic ? kAlphabetic : kIdeographic;
  int second = config->GetInt(kDisplayedGroupName2, fallback);
  if (second == chosen || second < 1 || second > kGroupCount) second = fallback;

  // Groups 1..3 split at the first two "=" (searched as characters, not bytes).
  CString groups[kGroupCount + 1];
  const char *start = name;
  for (int g = 1; g <= kGroupCount; g++) {
    const char *end = g < kGroupCount ? DCODfindCharMB(start, '=') : start + std::strlen(start);
    groups[g] = CString(start, static_cast<int>(end - start));
    if (*end == '\0') break;
    start = end + 1;
  }
  int remaining = kAlphabetic + kIdeographic + kGroupCount - chosen - second;
  for (int g : {chosen, second, remaining})
    if (!groups[g].IsEmpty()) return groups[g];
  return CString();
}
