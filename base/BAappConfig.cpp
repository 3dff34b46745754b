/*
 * Answers option queries from an INI file through a fixed table of section and key pairs. A getter
 * checks the index, looks in its cache, and only on a miss finds the file, reads the entry and
 * stores the result. Integers and texts have separate caches, so one entry may be read once by
 * each getter. Since a default is cached like a value from the file, the first call for an entry
 * settles its answer: a later call with another default, or after the file was edited, still gets
 * the first one.
 */
#include "base/BAappConfig.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "base/MMfolders.h"
#include "platform/win/kernel/profile.h"

namespace {

struct Entry {
  const char *section;
  const char *key;
};

// The row number is the index callers pass, so moving or inserting a row changes what existing
// indexes mean; index 8, for example, is NbDocumentFormats. A new entry goes just before the
// closing null row, with EntryCount raised by one.
const Entry kEntries[CAppConfig::EntryCount + 1] = {
    {"GRAPHIC", "GraphicWidth0"},
    {"GRAPHIC", "GraphicWidth1"},
    {"GRAPHIC", "GraphicWidth2"},
    {"GRAPHIC", "GraphicSize0"},
    {"GRAPHIC", "GraphicSize1"},
    {"GRAPHIC", "GraphicSize2"},
    {"GRAPHIC", "CommentFontHeight"},
    {"GRAPHIC", "CommentFontWeight"},
    {"REPORTING", "NbDocumentFormats"},
    {"REPORTING", "DocumentFormat"},
    {"REPORTING", "DocumentExtensions"},
    {"REPORTING", "DocumentViewer"},
    {"REPORTING", "COMProgID"},
    {"REPORTING", "COMDocumentFormat"},
    {"PRINTING", "WindowsMaxWidth"},
    {"PRINTING", "WindowsMaxHeight"},
    {"PRINTING", "FileMaxWidth"},
    {"PRINTING", "FileMaxHeight"},
    {"DISPLAY", "DisplayedDate"},
    {"DISPLAY", "DisplayedGroupName"},
    {"DISPLAY", "DisplayedGroupName2"},
    {"DISPLAY", "SplitSeries"},
    {"QUERY", "JapaneseNameFormatQuery"},
    {"QUERY", "PidWildCard"},
    {"QUERY", "DicomDirPatientPK"},
    {"COPY", "CopyMaxWidth"},
    {"COPY", "CopyMaxHeight"},
    {"DISPLAY", "PixelUnit"},
    {"DISPLAY", "Performance"},
    {"DISPLAY", "CompanyInfo"},
    {"DISPLAY", "RatioDecimals"},
    {"DISPLAY", "PatientKey"},
    {"DISPLAY", "SliceTolerance"},
    {"DISPLAY", "AngleTolerance"},
    {"DISPLAY", "SuvBarMaxValue"},
    {"DISPLAY", "FontCharacterSet"},
    {"MEASURE", "Min"},
    {"MEASURE", "Max"},
    {"MEASURE", "Average"},
    {"MEASURE", "StandardDeviation"},
    {"MEASURE", "Area"},
    {"MISC", "HelpFileName"},
    {"MISC", "FullTileMode"},
    {"MISC", "TileModeRows"},
    {"MISC", "TileModeColumns"},
    {"MISC", "SortedDesktop"},
    {"FUSION", "RoundFOV"},
    {nullptr, nullptr},
};

// Counts the closing zero, so a longer value is cut to 254 characters.
constexpr DWORD kValueBuffer = 255;

// Also refuses index 47, the closing row, whose null pointers must not reach Format.
bool validIndex(int index) { return index >= 0 && index < CAppConfig::EntryCount; }

// A hexadecimal number as the 32-bit runtime's strtoul reads it: blanks,
// a sign, an optional 0x; a magnitude beyond 32 bits gives the largest
// value instead of wrapping.
uint32_t parseHex32(const char *text) {
  const char *p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // The prefix is skipped only when a hexadecimal digit follows; "0x" alone reads as the digit 0
  // and ends at the x.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(p[2])))
    p += 2;
  uint64_t magnitude = 0;
  for (; std::isxdigit(static_cast<unsigned char>(*p)); p++) {
    int digit = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (*p | 0x20) - 'a' + 10;
    magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
    // Testing after each digit keeps the 64-bit sum from overflowing. The limit is returned even
    // when a minus sign was read.
    if (magnitude > UINT32_MAX) return UINT32_MAX;
  }
  uint32_t m = static_cast<uint32_t>(magnitude);
  // Unsigned negation wraps, so "-A" gives 0xFFFFFFF6, which parseValue returns as -10.
  return negative ? 0u - m : m;
}

// Decimal first; a value that reads as 0 is read again as hexadecimal, so
// "FF" and "0x10" are understood while "0" stays 0 and "-1" stays -1.
// Numbers out of range are clamped to the 32-bit limits, as Windows does.
int parseValue(const char *text) {
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  // Leading decimal digits win: "10FF" gives 10, while "0A" reads as 0 first and then as
  // hexadecimal 10.
  if (v != 0) return static_cast<int>(v);
  return static_cast<int>(parseHex32(text));
}

}  // namespace

CAppConfig::CAppConfig() : intCache(10), textCache(10) {
  intCache.InitHashTable(10);
  textCache.InitHashTable(10);
}

// For index 9 and n = 2 this gives "REPORTING.DocumentFormat.2", and MakeKeyName gives
// "DocumentFormat.2". An invalid index gives an empty text.
CString CAppConfig::MakeCacheKey(int index, int n) const {
  CString key;
  if (!validIndex(index)) return key;
  key.Format("%s.%s", kEntries[index].section, kEntries[index].key);
  if (n > 0) key.AppendFormat(".%d", n);
  return key;
}

CString CAppConfig::MakeKeyName(int index, int n) const {
  CString key;
  if (!validIndex(index)) return key;
  key = kEntries[index].key;
  if (n > 0) key.AppendFormat(".%d", n);
  return key;
}

const char *CAppConfig::GetFilePath() noexcept {
  if (!path.IsEmpty()) return path;
  // Both searches hand over heap strings, freed here. The pointer returned to the caller belongs
  // to path and must not be freed.
  char *found = MMfindConfigFile("AppConfig.ini");
  if (!found) {
    if (char *root = MMgetRootFolder()) {
      found = MMfindFileInFolder(root, "AppConfig.ini");
      std::free(root);
    }
  }
  if (!found) return nullptr;
  path = found;
  std::free(found);
  return path;
}

int CAppConfig::GetIndexedInt(int index, int n, int defaultValue) noexcept {
  if (!validIndex(index)) return defaultValue;
  CString cacheKey = MakeCacheKey(index, n);
  void *cached;
  // The number itself is stored in the pointer's bits. A cached 0 is therefore a null pointer, and
  // only Lookup's result tells a hit from a miss.
  if (intCache.Lookup(cacheKey, cached))
    return static_cast<int>(reinterpret_cast<intptr_t>(cached));
  int value = defaultValue;
  if (const char *file = GetFilePath()) {
    CString fallback;
    // The default travels as text, so a missing key passes through the same parsing and comes back
    // unchanged. A value that is present but not a number, such as "none", gives 0 and not the
    // default.
    fallback.Format("%d", defaultValue);
    char buf[kValueBuffer];
    GetPrivateProfileStringA(kEntries[index].section, MakeKeyName(index, n), fallback, buf,
                             kValueBuffer, file);
    value = parseValue(buf);
  }
  // Stored even when no file was found, so a file that appears later does not change this entry.
  intCache.SetAt(cacheKey, reinterpret_cast<void *>(static_cast<intptr_t>(value)));
  return value;
}

void CAppConfig::GetIndexedString(CString &value, int index, int n,
                                  const char *defaultValue) noexcept {
  if (!validIndex(index)) {
    value = defaultValue;
    return;
  }
  CString cacheKey = MakeCacheKey(index, n);
  // On a hit Lookup has already filled value.
  if (textCache.Lookup(cacheKey, value)) return;
  value = defaultValue;
  if (const char *file = GetFilePath()) {
    char buf[kValueBuffer];
    GetPrivateProfileStringA(kEntries[index].section, MakeKeyName(index, n),
                             defaultValue ? defaultValue : "", buf, kValueBuffer, file);
    value = buf;
  }
  textCache.SetAt(cacheKey, value);
}

CAppConfig *GetAppConfig() {
  static CAppConfig config;
  return &config;
}
