// Texts from files and dialogs: date/time pictures, base64, UTF-8, wildcards.
// The first byte picks the format table entry; the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/BAbase64.h"
#include "base/BAdate.h"
#include "base/BAtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  static const char *const kFormats[] = {nullptr,        "YYYYMMDD",        "YYYY.MM.DD",
                                         "DD MON YYYY",  "RRRR.MM.DD",      "hhmmss.ffffff",
                                         "hh:mm:ss.ffffff", "hhmmSS",       "YYYYMMDDhhmmss.ffffff",
                                         "hh:mm DD-MON-RR", "ffffffffffff", "MON"};
  const char *format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);

  BAdate d;
  if (d.Parse(text.c_str(), format)) {
    (void)d.Format(format);
    // Every date read back from its four-digit form is the same day.
    BAdate back;
    if (!back.Parse(d.Format("YYYYMMDD").c_str(), "YYYYMMDD") || back.GetYear() != d.GetYear() ||
        back.GetMonth() != d.GetMonth() || back.GetDay() != d.GetDay())
      abort();
  }
  BAtime t;
  if (t.Parse(text.c_str(), format)) (void)t.Format(format);
  BAdateTime dt;
  if (dt.Parse(text.c_str(), format)) (void)dt.Format(format);
  (void)BAdate().Parse(text.c_str(), text.c_str());
  BAtime ft;
  if (ft.Set(1, 2, 3, 45, 1)) (void)ft.Format(text.c_str());

  size_t n = 0;
  free(BAbase64Decode(text.data(), text.size(), &n));
  // Whatever the UTF-8, its Latin-1 form is no longer than it and comes back
  // through UTF-8 unchanged and without faults.
  int32_t invalid = 0;
  char *latin1 = BAutf8ToLatin1Checked(text.c_str(), &invalid);
  char *utf8 = BAlatin1ToUtf8(latin1);
  char *again = BAutf8ToLatin1Checked(utf8, &invalid);
  if (!latin1 || strlen(latin1) > strlen(text.c_str()) || strcmp(latin1, again) != 0 ||
      invalid != 0)
    abort();
  free(latin1);
  free(utf8);
  free(again);
  free(BAlatin1ToUtf8(text.c_str()));
  size_t half = text.size() / 2;
  std::string pattern = text.substr(0, half), subject = text.substr(half);
  (void)BAwildcardMatch(subject.c_str(), pattern.c_str(), data[0] & 1);
  int32_t lines = 0;
  char **split = BAsplitLines(text.c_str(), &lines);
  char *joined = BAjoinLines(split, lines);
  for (int32_t i = 0; i < lines; ++i) free(split[i]);
  free(split);
  free(joined);
  return 0;
}
