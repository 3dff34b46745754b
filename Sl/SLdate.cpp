// Date and age texts.
#include "Sl/SLdate.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "objects/OBdate.h"

// A name and not a strftime pattern: SLformatDateText compares against it before it treats the
// text as a pattern.
const char SL_DEFAULT_DATE_FORMAT[] = "DefaultDate";

namespace {

// The year fields of a strftime format.
constexpr char kTwoDigitYear[] = "%y";
constexpr char kFourDigitYear[] = "%Y";

// Units below these limits count in the smaller unit.
constexpr int kMaxDays = 28;
// Compared with whole months: weeks run up to the sixth month, months up to the twenty-fourth,
// years from there on.
constexpr int kMonthsInWeeks = 6;
constexpr int kMonthsInMonths = 24;
constexpr int kDaysPerWeek = 7;
constexpr int kMonthsPerYear = 12;

// The name first, then three orders of day, month and year with each of three separators.
// SLformatDateText does not look in this table, so a caller with a text of unknown origin asks
// SLisDateFormat first.
constexpr const char *kDateFormats[] = {
    SL_DEFAULT_DATE_FORMAT,
    "%d/%m/%Y",
    "%m/%d/%Y",
    "%Y/%m/%d",
    "%d.%m.%Y",
    "%m.%d.%Y",
    "%Y.%m.%d",
    "%d-%m-%Y",
    "%m-%d-%Y",
    "%Y-%m-%d",
};

bool valid(const COleDateTime &v) { return v.GetStatus() == COleDateTime::valid; }

COleDateTime invalidValue() {
  COleDateTime v;
  v.SetStatus(COleDateTime::invalid);
  return v;
}

// struct tm counts years from 1900 and months, weekdays and days of the year from 0, where
// COleDateTime starts them at 1. Tuesday 5 March 2024 becomes year 124, month 2, day 5, weekday 2,
// day of year 64.
struct tm toTm(const COleDateTime &v) {
  struct tm t {};
  t.tm_year = v.GetYear() - 1900;
  t.tm_mon = v.GetMonth() - 1;
  t.tm_mday = v.GetDay();
  t.tm_wday = v.GetDayOfWeek() - 1;
  t.tm_yday = v.GetDayOfYear() - 1;
  // Negative: whether daylight saving applies is left open.
  t.tm_isdst = -1;
  return t;
}

}  // namespace

// Leaves number and unitId untouched when it returns false. From 20 January to 10 March 2024 the
// months differ by 2, less one for the unfinished month; 50 days are more than 28 and 1 month is
// less than 6, so the age is 50 / 7 = 7 weeks.
bool SLcomputeAge(const COleDateTime &date, const COleDateTime &birth, int *number,
                  unsigned *unitId) {
  if (!valid(date) || !valid(birth) || birth > date) return false;
  int months =
      kMonthsPerYear * (date.GetYear() - birth.GetYear()) + (date.GetMonth() - birth.GetMonth());
  if (date.GetDay() < birth.GetDay()) --months;
  long days = (date - birth).GetDays();
  int n;
  unsigned plural;
  // The limit itself still counts in days: 28 gives 28 days, 29 gives 4 weeks.
  if (days <= kMaxDays) {
    n = (int)days;
    plural = IDS_SL_AGE_DAYS;
  } else if (months < kMonthsInWeeks) {
    n = (int)(days / kDaysPerWeek);
    plural = IDS_SL_AGE_WEEKS;
  } else if (months < kMonthsInMonths) {
    n = months;
    plural = IDS_SL_AGE_MONTHS;
  } else {
    // At least 2 here, as months are at least 24. Weeks start at 4 and months at 6, so the
    // singular below serves ages of 0 and 1 day: 3539 + 4 = 3543.
    n = months / kMonthsPerYear;
    plural = IDS_SL_AGE_YEARS;
  }
  *number = n;
  *unitId = n <= 1 ? plural + (IDS_SL_AGE_DAY - IDS_SL_AGE_DAYS) : plural;
  return true;
}

CString SLformatAge(const COleDateTime &date, const COleDateTime &birth) {
  int n;
  unsigned unit;
  CString text;
  if (!SLcomputeAge(date, birth, &n, &unit)) return text;
  text.Format("%d ", n);
  text += SLloadString(unit);
  return text;
}

CString SLformatAgeToday(const COleDateTime &birth) {
  return SLformatAge(COleDateTime::GetCurrentTime(), birth);
}

COleDateTime SLparseDate(const char *dateText) {
  int day, month, year;
  if (!dateText || OBparseDate(dateText, &day, &month, &year) != 0) return invalidValue();
  COleDateTime v;
  // SetDate turns down a day its month lacks, such as 30 February, even where the text parsed.
  if (v.SetDate(year, month, day) != 0) return invalidValue();
  return v;
}

COleDateTime SLparseTime(const char *timeText) {
  int h, m, s;
  if (!timeText || OBparseTime(timeText, &h, &m, &s) != 0) return invalidValue();
  COleDateTime v;
  if (v.SetTime(h, m, s) != 0) return invalidValue();
  return v;
}

CString SLformatDateText(const char *dateText, const char *formatName) {
  CString out;
  COleDateTime v = SLparseDate(dateText);
  if (!valid(v) || !formatName) return out;
  struct tm t = toTm(v);
  char buffer[256];
  size_t n = 0;
  if (std::strcmp(formatName, SL_DEFAULT_DATE_FORMAT) == 0) {
    // The user's own date form: LC_TIME of the environment.
    locale_t user = newlocale(LC_TIME_MASK, "", (locale_t)0);
    // The environment may name a locale that is not installed; the "C" locale then stands in.
    if (!user) user = newlocale(LC_TIME_MASK, "C", (locale_t)0);
    if (!user) return out;
    // The locale's order and separators, always with four-digit years (a
    // two-digit birth year is ambiguous).
    std::string form = nl_langinfo_l(D_FMT, user);
    // The search goes on behind each replacement: "%d.%m.%y" becomes "%d.%m.%Y".
    for (size_t at = form.find(kTwoDigitYear); at != std::string::npos;
         at = form.find(kTwoDigitYear, at + 2))
      form.replace(at, 2, kFourDigitYear);
    n = form.empty() ? 0 : strftime_l(buffer, sizeof buffer, form.c_str(), &t, user);
    freelocale(user);
  } else {
    n = strftime(buffer, sizeof buffer, formatName, &t);
  }
  // When strftime returns 0 the buffer's content is undefined, so the text stays empty.
  if (n > 0) out = CString(buffer);
  return out;
}

CString SLformatDateValue(const COleDateTime &value) {
  CString out;
  char buffer[16];
  if (!valid(value) || OBformatDate(value.GetDay(), value.GetMonth(), value.GetYear(), buffer) != 0)
    return out;
  out = CString(buffer);
  return out;
}

int SLisDateFormat(const char *text) {
  if (!text) return 0;
  for (const char *f : kDateFormats)
    if (std::strcmp(f, text) == 0) return 1;
  return 0;
}

int SLgetTodayDate(char *buffer) {
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  OBformatDate(t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, buffer);
  return 0;
}

int SLgetCurrentTime(char *buffer) {
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  char text[32];
  // Formatted in a larger buffer first, then exactly the nine bytes the caller provides are
  // copied, the last being the terminator.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  std::memcpy(buffer, text, 9);
  buffer[8] = 0;
  return 1;
}
