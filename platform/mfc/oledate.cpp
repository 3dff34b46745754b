// COleDateTime and COleDateTimeSpan over days counted from 30 December 1899.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/mfc/afxdisp.h"

namespace {

// A time of day is stored as its seconds divided by this, so 06:00 becomes 21600 / 86400 = 0.25 of
// a day.
constexpr long long kSecondsPerDay = 24 * 60 * 60;
// Day 0 (30 December 1899) counted from 1 January 1970.
constexpr long long kEpochOffset = -25569;
// SetDateTime refuses years outside these bounds; they must stay in step with the two day limits
// below, which inRange() applies to raw numbers.
constexpr int kFirstYear = 100, kLastYear = 9999;
// The first and the last day of the valid years.
constexpr double kFirstDay = -657434.0;  // 1 January 100
constexpr double kLastDay = 2958465.0;   // 31 December 9999
constexpr char kDefaultFormat[] = "%Y-%m-%d %H:%M:%S";

// 1900 is not a leap year although 4 divides it; 2000 is, because 400 divides it.
bool leap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be 1 to 12, as it indexes the table unchecked.
int daysInMonth(long long y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Days from 1 January 1970 of a proleptic Gregorian date, and back (eras of
// 400 years, the year starting in March so that the leap day comes last).
long long daysFromCivil(long long y, int m, int d) {
  // January and February belong to the previous March-based year.
  y -= m <= 2;
  // Subtracting 399 turns C++ division, which truncates toward zero, into a floor: year -1 falls
  // in era -1, not era 0.
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  // Days since 1 March. With March as month 0, (153 * m + 2) / 5 gives the days before a month: 0
  // for March, 31 for April, 61 for May.
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 days separate 1 March of year 0 from 1 January 1970. For 30
  // December 1899: era 4, yoe 299, doy 304, doe 109511, so 584388 + 109511 - 719468 = -25569,
  // which is kEpochOffset.
  return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, long long *y, int *m, int *d) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  // Takes the leap days out of the day count before dividing by 365; the last term keeps the final
  // day of an era in year 399 instead of a year 400. For doe 109511: (109511 - 75 + 2 - 0) / 365 =
  // 299.
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverse of the month formula in daysFromCivil: doy 304 gives 1522 / 153 = 9, which is
  // December, and leaves day 30.
  long long mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

// The limits are open and one day wider than the day numbers because the fraction adds to the
// magnitude on both sides: -657434.75 is still 1 January 100, at 18:00. NaN and infinities fail
// the first test.
bool inRange(double dt) { return std::isfinite(dt) && dt > kFirstDay - 1 && dt < kLastDay + 1; }

struct Parts {
  long long year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  long long days = 0;
};

}  // namespace

// An out-of-range number is kept in m_dt as given; the status alone marks it unusable.
COleDateTime::COleDateTime(DATE dt) : m_dt(dt), m_status(inRange(dt) ? valid : invalid) {}

COleDateTime &COleDateTime::operator=(DATE dt) {
  m_dt = dt;
  m_status = inRange(dt) ? valid : invalid;
  return *this;
}

COleDateTime COleDateTime::GetCurrentTime() {
  time_t now = time(nullptr);
  struct tm t {};
  // The result is local time, not UTC, and carries no zone with it.
  localtime_r(&now, &t);
  return COleDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

// Returns 0 on success and 1 on failure, the reverse of a truth value; ParseDateTime depends on
// that.
int COleDateTime::SetDateTime(int y, int mo, int d, int h, int mi, int s) {
  // The order matters: the month is checked before daysInMonth uses it as an index. 24:00 and a
  // leap second of 60 are refused.
  if (y < kFirstYear || y > kLastYear || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) ||
      h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
    m_dt = 0;
    m_status = invalid;
    return 1;
  }
  long long days = daysFromCivil(y, mo, d) - kEpochOffset;
  double frac = static_cast<double>(h * 3600 + mi * 60 + s) / kSecondsPerDay;
  // Before day 0 the fraction is subtracted, so its magnitude still counts forward from midnight:
  // 29 December 1899 06:00 is day -1 with 0.25, stored as -1.25.
  m_dt = days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
  m_status = valid;
  return 0;
}

// Reads the stored number as a day and the seconds after its midnight; the part getters and Format
// build on it. The outputs stay untouched when it returns false.
bool COleDateTime::split(long long *days, int *seconds) const {
  if (m_status != valid || !inRange(m_dt)) return false;
  double whole = std::trunc(m_dt);
  // Rounds because most times have no exact binary fraction, and truncating could lose a second.
  // The absolute value makes -1.25 give 21600 seconds, like 1.25.
  long long secs = std::llround(std::fabs(m_dt - whole) * kSecondsPerDay);
  long long d = static_cast<long long>(whole);
  // A fraction just under one can round to 86400, which would read as hour 24. Adding 1 is right
  // for negative days too, as time runs forward within them.
  if (secs >= kSecondsPerDay) {  // rounded up into the next day
    secs -= kSecondsPerDay;
    d += 1;
  }
  *days = d;
  *seconds = static_cast<int>(secs);
  return true;
}

namespace {
// Passes the result of split() through, so callers test for an invalid date once, here.
bool partsOf(bool ok, long long days, int secs, Parts *p) {
  if (!ok) return false;
  p->days = days;
  // Moves the day number from the 1899 base to the 1970 base that civilFromDays expects.
  civilFromDays(days + kEpochOffset, &p->year, &p->month, &p->day);
  p->hour = secs / 3600;
  p->minute = secs / 60 % 60;
  p->second = secs % 60;
  return true;
}
}  // namespace

// Every getter made from this splits the date afresh and gives -1 for an invalid one. The
// expression is evaluated with the filled Parts p in scope.
#define QY_PART(name, expr)             \
  int COleDateTime::name() const {      \
    long long days = 0;                 \
    int secs = 0;                       \
    Parts p;                            \
    bool ok = split(&days, &secs);      \
    if (!partsOf(ok, days, secs, &p)) { \
      return -1;                        \
    }                                   \
    return static_cast<int>(expr);      \
  }
QY_PART(GetYear, p.year)
QY_PART(GetMonth, p.month)
QY_PART(GetDay, p.day)
QY_PART(GetHour, p.hour)
QY_PART(GetMinute, p.minute)
QY_PART(GetSecond, p.second)
// 30 December 1899 was a Saturday (7).
QY_PART(GetDayOfWeek, ((p.days % 7 + 7) % 7 + 6) % 7 + 1)
QY_PART(GetDayOfYear, daysFromCivil(p.year, p.month, p.day) - daysFromCivil(p.year, 1, 1) + 1)
#undef QY_PART

bool COleDateTime::operator==(const COleDateTime &o) const {
  // Exact comparison without tolerance: dates that print alike can differ by a fraction of a
  // second. Two invalid dates are equal when their stored numbers are.
  return m_status == o.m_status && m_dt == o.m_dt;
}

// Comparison and arithmetic on a straight time line: a negative date's
// fraction counts forward, so it is turned around first.
namespace {
// -1.25 (29 December 06:00) becomes -1 + 0.25 = -0.75, a quarter day after -1.
double linear(DATE dt) {
  double whole = std::trunc(dt);
  return dt >= 0 ? dt : whole - (dt - whole);
}
DATE fromLinear(double v) {
  // floor, not trunc, finds the day that has begun: -0.75 gives day -1 and fraction 0.25, hence
  // -1.25 again.
  double whole = std::floor(v);
  double frac = v - whole;
  return whole >= 0 ? v : whole - frac;
}
}  // namespace

// The status plays no part here, so callers must rule out invalid dates themselves.
bool COleDateTime::operator<(const COleDateTime &o) const { return linear(m_dt) < linear(o.m_dt); }

COleDateTime COleDateTime::operator+(const COleDateTimeSpan &span) const {
  COleDateTime r;
  if (m_status != valid || span.GetStatus() != COleDateTimeSpan::valid) {
    r.m_status = invalid;
    return r;
  }
  // Assigning a DATE checks the range again, so a sum beyond the valid years comes out invalid.
  // -1.25 plus one day is -0.75 + 1 = 0.25, 30 December 06:00.
  r = fromLinear(linear(m_dt) + span.m_span);
  return r;
}

// Negation keeps the span's status, so an invalid span still gives an invalid date.
COleDateTime COleDateTime::operator-(const COleDateTimeSpan &span) const { return *this + (-span); }

COleDateTimeSpan COleDateTime::operator-(const COleDateTime &o) const {
  COleDateTimeSpan r(linear(m_dt) - linear(o.m_dt));
  if (m_status != valid || o.m_status != valid) r.SetStatus(COleDateTimeSpan::invalid);
  return r;
}

CString COleDateTime::Format(LPCTSTR fmt) const {
  long long days = 0;
  int secs = 0;
  Parts p;
  bool ok = split(&days, &secs);
  if (!partsOf(ok, days, secs, &p)) return CString();
  struct tm t {};
  t.tm_year = static_cast<int>(p.year - 1900);
  t.tm_mon = p.month - 1;
  t.tm_mday = p.day;
  t.tm_hour = p.hour;
  t.tm_min = p.minute;
  t.tm_sec = p.second;
  t.tm_wday = GetDayOfWeek() - 1;
  t.tm_yday = GetDayOfYear() - 1;
  const char *f = fmt ? fmt : kDefaultFormat;
  // An empty format must leave here: strftime would return 0 for it at every size and the loop
  // would run through all its buffers.
  if (!*f) return CString();
  // strftime gives 0 both for an empty result and a short buffer.
  for (size_t size = 256; size <= (1u << 20); size *= 4) {
    std::string out(size, '\0');
    size_t n = strftime(out.data(), size, f, &t);
    if (n > 0) return CString(out.substr(0, n).c_str());
  }
  // Reached when the text is truly empty or does not fit in 1 MiB.
  return CString();
}

BOOL COleDateTime::ParseDateTime(LPCTSTR text, DWORD, DWORD) {
  // Set before any parsing, so every failing return leaves an invalid date of value 0.
  m_status = invalid;
  m_dt = 0;
  if (!text) return FALSE;
  // The defaults are day 0, so a text with a time alone yields a bare fraction of a day.
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0, n = 0;
  // Accepts a match only if nothing but blanks follows it. sscanf fills %n only on reaching it, so
  // a count of 0 means the pattern did not finish.
  auto whole = [&](int used) {
    const char *rest = text + used;
    while (*rest == ' ' || *rest == '\t') ++rest;
    return used > 0 && *rest == 0;
  };
  // Tries hours, minutes and seconds first, then hours and minutes. The offset of rest is added
  // because whole() counts from the start of the text.
  auto tryTime = [&](const char *rest) {
    int k = 0;
    s = 0;
    if (std::sscanf(rest, " %2d:%2d:%2d%n", &h, &mi, &s, &k) == 3 &&
        whole(static_cast<int>(rest - text) + k))
      return true;
    k = 0;
    s = 0;
    return std::sscanf(rest, " %2d:%2d%n", &h, &mi, &k) == 2 &&
           whole(static_cast<int>(rest - text) + k);
  };
  bool ok = false;
  if (std::sscanf(text, " %4d-%2d-%2d%n", &y, &mo, &d, &n) == 3 ||
      (n = 0, std::sscanf(text, " %2d.%2d.%4d%n", &d, &mo, &y, &n) == 3)) {
    ok = whole(n) || tryTime(text + n);
  } else {
    // The failed date patterns may have overwritten the defaults: "10:30" puts 10 into y with the
    // first and into d with the second.
    y = 1899;
    mo = 12;
    d = 30;
    ok = tryTime(text);
  }
  if (!ok) return FALSE;
  // The patterns check shape alone; impossible values such as 2023-02-30 are refused here.
  return SetDateTime(y, mo, d, h, mi, s) == 0;
}

void COleDateTimeSpan::SetDateTimeSpan(long lDays, int nHours, int nMins, int nSecs) {
  // The parts may exceed their usual ranges or be negative: 30 hours make 1.25 days. The LL
  // factors keep large hour counts from overflowing int.
  m_span = static_cast<double>(lDays) +
           static_cast<double>(nHours * 3600LL + nMins * 60LL + nSecs) / kSecondsPerDay;
  m_status = valid;
}

// The span getters share this one rounded total, so their parts agree with each other. An hour
// stored as 0.041666... gives 3600 rather than 3599 seconds.
long long COleDateTimeSpan::totalSeconds() const {
  double s = m_span * kSecondsPerDay;
  // llround has no defined result beyond the range of long long, about 9.22e18, so such spans
  // count as zero.
  if (!std::isfinite(s) || std::fabs(s) > 9.0e18) return 0;
  return std::llround(s);
}

long COleDateTimeSpan::GetDays() const {
  return static_cast<long>(totalSeconds() / kSecondsPerDay);
}
// Division and remainder truncate toward zero, so all parts of a negative span carry its sign:
// -1.25 days is -108000 seconds, giving -1 day and -6 hours.
long COleDateTimeSpan::GetHours() const { return static_cast<long>(totalSeconds() / 3600 % 24); }
long COleDateTimeSpan::GetMinutes() const { return static_cast<long>(totalSeconds() / 60 % 60); }
long COleDateTimeSpan::GetSeconds() const { return static_cast<long>(totalSeconds() % 60); }

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan &o) const {
  COleDateTimeSpan r(m_span + o.m_span);
  if (m_status != valid || o.m_status != valid) r.m_status = invalid;
  return r;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan &o) const {
  return *this + (-o);
}

COleDateTimeSpan COleDateTimeSpan::operator-() const {
  COleDateTimeSpan r(-m_span);
  r.m_status = m_status;
  return r;
}

CString COleDateTimeSpan::Format(LPCTSTR fmt) const {
  CString out;
  if (!fmt || m_status != valid) return out;
  for (const char *p = fmt; *p; ++p) {
    // A lone % at the end of the format is copied as it stands.
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'D':
        out.AppendFormat("%ld", GetDays());
        break;
      case 'H':
        // The sign is left to the day count, so -1.25 days prints as "-1 06" with "%D %H".
        out.AppendFormat("%02ld", std::labs(GetHours()));
        break;
      case 'M':
        out.AppendFormat("%02ld", std::labs(GetMinutes()));
        break;
      case 'S':
        out.AppendFormat("%02ld", std::labs(GetSeconds()));
        break;
      default:
        // An unknown letter is written without its percent sign, which also makes "%%" print a
        // single one.
        out += *p;
    }
  }
  return out;
}
