/*
 * Reads, checks and prints dates and times through picture formats in which the position of each
 * letter run is also the position of its digits in the text. Parsing finds the run for each field,
 * reads the digits under it and hands the numbers to Set, whose range checks decide the result;
 * printing fills a copy of the format from right to left. A field out of range clears its whole
 * half, date or time, to the unset state that IsValid tests. The combined class splits a format
 * into a date part and a time part and passes each to the matching base, so a failure in one half
 * does not clear the other.
 */
#include "base/BAdate.h"

#include <cstdio>
#include <cstring>

namespace {

// Index 0 is a filler, so that a month number from 1 to 12 is its own index.
const char *const kMonthNames[13] = {"000", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

const size_t kMaxFormat = 127;

std::string formatText(const char *format, const char *defaultFormat) {
  std::string fmt = format ? format : defaultFormat;
  // Only printing goes through here: a picture longer than 127 characters is cut, and so is its
  // output.
  if (fmt.size() > kMaxFormat) fmt.resize(kMaxFormat);
  return fmt;
}

// First run of any of `letters` in fmt[0, limit): its start and length.
bool findRun(const std::string &fmt, const char *letters, size_t limit, size_t &pos,
             size_t &len) {
  // Callers may pass a limit past the end; capping it keeps the indexing below in range.
  if (limit > fmt.size()) limit = fmt.size();
  size_t i = 0;
  while (i < limit && !strchr(letters, fmt[i])) ++i;
  if (i >= limit) return false;
  // In "YYYY-MM-DD" the letter M gives start 5 and length 2. A later run of the same letter is not
  // looked at.
  size_t j = i;
  while (j < limit && strchr(letters, fmt[j])) ++j;
  pos = i;
  len = j - i;
  return true;
}

// Digits of text at [pos, pos + len), as far as the text reaches; spaces are
// skipped, any other character fails. Values far beyond every field's range
// fail too, so long runs cannot overflow. `digits` counts the digits read.
bool readDigits(const char *text, size_t textLen, size_t pos, size_t len, int32_t &value,
                int &digits) {
  int64_t v = 0;
  digits = 0;
  for (size_t i = pos; i < pos + len && i < textLen; ++i) {
    char c = text[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    ++digits;
    // Checked after each digit, so v stays far below the int64_t limit and the cast below cannot
    // lose anything.
    if (v > 100000000) return false;
  }
  value = (int32_t)v;
  return true;
}

bool readField(const char *text, size_t textLen, const std::string &fmt, const char *letters,
               size_t limit, int32_t &value, int &digits) {
  size_t pos, len;
  value = 0;
  digits = 0;
  // A field the format does not have reads as 0 and succeeds. For a time that is a usable value;
  // for a day or month, Set then refuses it.
  if (!findRun(fmt, letters, limit, pos, len)) return true;
  return readDigits(text, textLen, pos, len, value, digits);
}

bool readField(const char *text, size_t textLen, const std::string &fmt, const char *letters,
               size_t limit, int32_t &value) {
  int digits;
  return readField(text, textLen, fmt, letters, limit, value, digits);
}

// 2024 and 2000 are leap years, 1900 is not.
bool isLeapYear(int32_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Gregorian calendar, extended back to year 1.
int32_t daysInMonth(int32_t y, int32_t m) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12 already, as it indexes the table; BAdate::Set calls this only after SetMonth
  // has accepted it.
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Splits a date-and-time format into its date part and its time part, with
// the offset at which each part's text starts.
struct FormatParts {
  std::string date, time;
  size_t dateOffset = 0, timeOffset = 0;
  bool dateFirst = true;
};

FormatParts splitDateTimeFormat(const std::string &fmt) {
  FormatParts parts;
  size_t d = fmt.find_first_of("DMOY");
  size_t t = fmt.find_first_of("fhms");
  // With neither kind of letter both parts stay empty.
  if (d == std::string::npos && t == std::string::npos) return parts;
  if (t == std::string::npos) {
    parts.date = fmt;
  } else if (d == std::string::npos) {
    parts.time = fmt;
    parts.dateFirst = false;
  } else if (d < t) {
    // Separators stay with the part before them: "YYYY-MM-DD hh:mm" gives the date part
    // "YYYY-MM-DD " with its space, and the time part "hh:mm" at offset 11.
    parts.date = fmt.substr(0, t);
    parts.time = fmt.substr(t);
    parts.timeOffset = t;
  } else {
    parts.time = fmt.substr(0, d);
    parts.date = fmt.substr(d);
    parts.dateOffset = d;
    parts.dateFirst = false;
  }
  return parts;
}

}  // namespace

// ---------------------------------------------------------------- BAdate

BAdate::BAdate() : day(0), month(0), year(0) {}

BAdate::BAdate(int32_t y, int32_t m, int32_t d) : day(0), month(0), year(0) {
  BAdate::Set(y, m, d);
}

BAdate::BAdate(const BAdate &other) : day(other.day), month(other.month), year(other.year) {}

BAdate::BAdate(const char *text, const char *format) : day(0), month(0), year(0) {
  BAdate::ParseWithFormat(text, format);
}

BAdate &BAdate::operator=(const BAdate &other) {
  BAdate::Assign(other);
  return *this;
}

BAdate::~BAdate() {}

void BAdate::Assign(const BAdate &other) {
  day = other.day;
  month = other.month;
  year = other.year;
}

bool BAdate::IsValid() const { return day != 0 && month != 0 && year != 0; }

void BAdate::Clear() { day = month = year = 0; }

// Checks only 1 to 31; whether the month has that day is left to Set. The Clear here is the base
// one, so in a BAdateTime a bad day leaves the time half alone.
bool BAdate::SetDay(int32_t d) {
  if (d < 1 || d > 31) {
    BAdate::Clear();
    return false;
  }
  day = d;
  return true;
}

bool BAdate::SetMonth(int32_t m) {
  if (m < 1 || m > 12) {
    BAdate::Clear();
    return false;
  }
  month = m;
  return true;
}

bool BAdate::SetYear(int32_t y) {
  if (y < 1 || y > 9999) {
    BAdate::Clear();
    return false;
  }
  year = y;
  return true;
}

int32_t BAdate::GetDay() const { return day; }
int32_t BAdate::GetMonth() const { return month; }
int32_t BAdate::GetYear() const { return year; }

bool BAdate::Set(int32_t y, int32_t m, int32_t d) {
  // Stops at the first refused field, whose setter has already cleared the date.
  if (!(BAdate::SetDay(d) && BAdate::SetMonth(m) && BAdate::SetYear(y))) return false;
  // 30 February passes the three setters and is caught here, for example 30 > 29 in 2024.
  if (d > daysInMonth(y, m)) {
    BAdate::Clear();
    return false;
  }
  return true;
}

bool BAdate::SetFromTime(time_t t) {
  struct tm tmv;
  // Converts to local time. If that fails, the date keeps its former value.
  if (!localtime_r(&t, &tmv)) return false;
  // struct tm counts years from 1900 and months from 0.
  return BAdate::Set(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
}

bool BAdate::Parse(const char *text, const char *format) {
  // Clear and ParseWithFormat are virtual calls here, so a derived class's own versions run.
  // Clearing first means that a failed parse does not leave the former date behind.
  Clear();
  return ParseWithFormat(text, format);
}

bool BAdate::ParseWithFormat(const char *text, const char *format) {
  if (!text) return false;
  std::string fmt = format ? format : "YYYYMMDD";
  size_t textLen = strlen(text);
  if (textLen < fmt.size()) {
    // A year given with two digits: "YYYYMMDD" reads "RRMMDD", a given format
    // keeps only the first two R letters.
    if (textLen + 2 == fmt.size()) {
      if (fmt == "YYYYMMDD") {
        fmt = "RRMMDD";
      } else {
        std::string reduced;
        int rCount = 0;
        for (char c : fmt)
          if (c != 'R' || ++rCount <= 2) reduced += c;
        fmt = reduced;
      }
    }
    // A given format without a third R did not get shorter and fails here. From here on the text
    // is at least as long as the format, so format positions are valid in the text; characters
    // beyond the format are ignored.
    if (textLen < fmt.size()) return false;
  }

  int32_t y, m = 0, d;
  int yearDigits;
  if (!readField(text, textLen, fmt, "YR", fmt.size(), y, yearDigits)) return false;
  // The century window is for years written with two digits (or none);
  // a longer year is taken as written.
  if (yearDigits <= 2) {
    // 49 becomes 2049 and 50 becomes 1950.
    if (y < 50)
      y += 2000;
    else
      y += 1900;
  }

  if (fmt.find('O') != std::string::npos) {
    size_t at = fmt.find('M');
    // The first M of the format must begin "MON", because the name is compared at that position.
    if (at == std::string::npos || fmt.compare(at, 3, "MON") != 0) return false;
    for (int i = 1; i <= 12; ++i)
      if (strncmp(text + at, kMonthNames[i], 3) == 0) m = i;
    if (m == 0) return false;
  } else if (!readField(text, textLen, fmt, "M", fmt.size(), m)) {
    return false;
  }

  if (!readField(text, textLen, fmt, "D", fmt.size(), d)) return false;
  // Final check of the ranges and of the month's length; a format without a day or month arrives
  // with 0 and fails.
  return BAdate::Set(y, m, d);
}

std::string BAdate::Format(const char *format) const {
  if (!BAdate::IsValid()) return std::string();
  std::string fmt = formatText(format, "YYYYMMDD");
  bool hasR = fmt.find('R') != std::string::npos;
  bool hasO = fmt.find('O') != std::string::npos;
  int32_t y = year, m = month, d = day;
  // Turns 1975 into 75 and 2024 into 24, so any year places beyond the last two print as 0.
  if (hasR) {
    if (y >= 1951 && y <= 1999)
      y -= 1900;
    else if (y >= 2000 && y <= 2050)
      y -= 2000;
  }
  const char *name = (month >= 0 && month <= 12) ? kMonthNames[month] : kMonthNames[0];
  // Starting from a copy of the format keeps separators and other characters as they are.
  std::string out(fmt);
  // Going from right to left, each letter takes the lowest digit left: 2024 under "YYYY" is
  // written 4, 2, 0, 2. With fewer places the high digits drop out, so "YY" gives "24".
  for (size_t i = fmt.size(); i-- > 0;) {
    switch (fmt[i]) {
      case 'Y':
      case 'R':
        out[i] = (char)('0' + y % 10);
        y /= 10;
        break;
      case 'D':
        out[i] = (char)('0' + d % 10);
        d /= 10;
        break;
      case 'M':
        // An O anywhere in the format switches M, O and N to the three letters of the month name;
        // without it M is a digit and N is plain text.
        if (hasO) {
          out[i] = name[0];
        } else {
          out[i] = (char)('0' + m % 10);
          m /= 10;
        }
        break;
      case 'O':
        out[i] = name[1];
        break;
      case 'N':
        if (hasO) out[i] = name[2];
        break;
      default:
        break;
    }
  }
  return out;
}

// ---------------------------------------------------------------- BAtime

BAtime::BAtime() { BAtime::Clear(); }

BAtime::BAtime(const BAtime &other) {
  BAtime::Clear();
  // Goes through the checks again, so a source with hour or minute unset gives a fully unset copy,
  // whereas Assign copies field by field.
  BAtime::Set(other.hour, other.minute, other.second, other.fraction, other.fractionUnit);
}

BAtime::BAtime(const char *text, const char *format) {
  BAtime::Clear();
  BAtime::ParseWithFormat(text, format);
}

BAtime &BAtime::operator=(const BAtime &other) {
  BAtime::Assign(other);
  return *this;
}

BAtime::~BAtime() {}

void BAtime::Assign(const BAtime &other) {
  hour = other.hour;
  minute = other.minute;
  second = other.second;
  fraction = other.fraction;
  fractionUnit = other.fractionUnit;
}

// Seconds and fraction do not count: a time needs only its hour and minute.
bool BAtime::IsValid() const { return hour >= 0 && minute >= 0; }

void BAtime::Clear() {
  // Unset is -1 because 0 is a real hour and a real minute.
  hour = minute = -1;
  second = fraction = 0;
  fractionUnit = BA_FRACTION_NANO;
}

bool BAtime::SetHour(int32_t h) {
  if (h < 0 || h > 23) {
    BAtime::Clear();
    return false;
  }
  hour = h;
  return true;
}

bool BAtime::SetMinute(int32_t m) {
  if (m < 0 || m > 59) {
    BAtime::Clear();
    return false;
  }
  minute = m;
  return true;
}

bool BAtime::SetSecond(int32_t s) {
  if (s < 0 || s > 59) {
    BAtime::Clear();
    return false;
  }
  second = s;
  return true;
}

bool BAtime::SetFraction(int32_t value, int32_t unit) {
  // The upper limit depends on the unit: 1500 is refused as milliseconds but accepted as
  // microseconds.
  bool ok = value >= 0 && value <= 1000000000 && unit >= BA_FRACTION_MILLI &&
            unit <= BA_FRACTION_NANO && !(unit == BA_FRACTION_MILLI && value > 1000) &&
            !(unit == BA_FRACTION_MICRO && value > 1000000);
  if (!ok) {
    BAtime::Clear();
    return false;
  }
  fraction = value;
  fractionUnit = unit;
  return true;
}

int32_t BAtime::GetHour() const { return hour; }
int32_t BAtime::GetMinute() const { return minute; }
int32_t BAtime::GetSecond() const { return second; }
// The raw number, meaningful only together with GetFractionUnit; the getters below convert it.
int32_t BAtime::GetFraction() const { return fraction; }

bool BAtime::SetMilliseconds(int32_t value) { return BAtime::SetFraction(value, BA_FRACTION_MILLI); }
bool BAtime::SetMicroseconds(int32_t value) { return BAtime::SetFraction(value, BA_FRACTION_MICRO); }
bool BAtime::SetNanoseconds(int32_t value) { return BAtime::SetFraction(value, BA_FRACTION_NANO); }

int32_t BAtime::GetMilliseconds() const {
  switch (fractionUnit) {
    case BA_FRACTION_MILLI: return fraction;
    case BA_FRACTION_MICRO: return fraction / 1000;
    // Coarser units are cut, not rounded: 1999999 ns gives 1 ms.
    default: return fraction / 1000000;
  }
}

int32_t BAtime::GetMicroseconds() const {
  switch (fractionUnit) {
    case BA_FRACTION_MILLI: return fraction * 1000;
    case BA_FRACTION_MICRO: return fraction;
    default: return fraction / 1000;
  }
}

int32_t BAtime::GetNanoseconds() const {
  switch (fractionUnit) {
    // Cannot overflow while SetFraction's limit holds: at most 1000 * 1000000 = 1000000000 fits in
    // int32_t.
    case BA_FRACTION_MILLI: return fraction * 1000000;
    case BA_FRACTION_MICRO: return fraction * 1000;
    default: return fraction;
  }
}

bool BAtime::Set(int32_t h, int32_t m, int32_t s, int32_t f, int32_t unit) {
  // Stops at the first refused field, which clears the whole time, so the fields after it are not
  // stored.
  return BAtime::SetHour(h) && BAtime::SetMinute(m) && BAtime::SetSecond(s) &&
         BAtime::SetFraction(f, unit);
}

bool BAtime::SetFromTime(time_t t) {
  struct tm tmv;
  if (!localtime_r(&t, &tmv)) return false;
  if (!(BAtime::SetHour(tmv.tm_hour) && BAtime::SetMinute(tmv.tm_min) &&
        BAtime::SetSecond(tmv.tm_sec)))
    return false;
  // A time_t holds whole seconds, so any earlier fraction must go.
  fraction = 0;
  return true;
}

bool BAtime::Parse(const char *text, const char *format) {
  Clear();
  return ParseWithFormat(text, format);
}

bool BAtime::ParseWithFormat(const char *text, const char *format) {
  if (!text) return false;
  std::string fmt = format ? format : "hhmmss";
  size_t textLen = strlen(text);
  size_t p = fmt.find('f');
  if (p == std::string::npos) p = fmt.size();
  // The text may be one character short of the fraction, which lets the full stop be left out:
  // with "hhmmss.ffffff" p is 7, and "120000" with 6 characters passes.
  if (textLen + 1 < p) {
    size_t s = fmt.find('S');
    if (s == std::string::npos || textLen < s) return false;
  }

  int32_t h, m, s;
  // The limit p restricts the h, m and s runs to the part before the fraction.
  if (!readField(text, textLen, fmt, "h", p, h)) return false;
  if (!readField(text, textLen, fmt, "m", p, m)) return false;
  if (!readField(text, textLen, fmt, "s", p, s)) return false;

  int64_t f = 0;
  int digits = 0;
  if (p < fmt.size() && textLen > p) {
    for (size_t i = p; i < fmt.size() && fmt[i] == 'f' && i < textLen; ++i) {
      char c = text[i];
      if (c == ' ') continue;
      if (c < '0' || c > '9') return false;
      // Nine digits is nanosecond precision, and keeps f within int32_t for the cast below.
      if (++digits > 9) return false;
      f = f * 10 + (c - '0');
      // A space after a digit ends the fraction, so "123   " counts as three digits.
      if (i + 1 < textLen && text[i + 1] == ' ') break;
    }
  }
  int32_t unit = BA_FRACTION_NANO;
  // The number of digits written chooses the unit, and the value is filled up to that unit's
  // width: "5" is 500 ms, "1234" is 123400 microseconds.
  if (digits >= 1 && digits <= 3) {
    unit = BA_FRACTION_MILLI;
    for (int i = digits; i < 3; ++i) f *= 10;
  } else if (digits >= 4 && digits <= 6) {
    unit = BA_FRACTION_MICRO;
    for (int i = digits; i < 6; ++i) f *= 10;
  } else {
    // Seven to nine digits are nanoseconds, so "12345678" becomes 123456780. Without digits f
    // stays 0.
    for (int i = digits; digits && i < 9; ++i) f *= 10;
  }
  return BAtime::Set(h, m, s, (int32_t)f, unit);
}

std::string BAtime::Format(const char *format) const {
  if (!BAtime::IsValid()) return std::string();
  std::string fmt = formatText(format, "hhmmss");
  size_t firstF = fmt.find('f');
  if (fraction <= 0 && firstF != std::string::npos) {
    // No fraction: the text ends before the full stop that leads the digits.
    size_t cut = firstF;
    if (cut > 0 && fmt[cut - 1] == '.') --cut;
    // Everything from the fraction on is dropped: 12:30:05 under "hh:mm:ss.fff" prints "12:30:05".
    fmt.resize(cut);
  }
  int32_t h = hour, m = minute, s = second;
  std::string out(fmt);
  // Filled from right to left as in BAdate::Format, so 5 under "ss" gives "05".
  for (size_t i = fmt.size(); i-- > 0;) {
    switch (fmt[i]) {
      case 'h':
        out[i] = (char)('0' + h % 10);
        h /= 10;
        break;
      case 'm':
        out[i] = (char)('0' + m % 10);
        m /= 10;
        break;
      case 's':
        out[i] = (char)('0' + s % 10);
        s /= 10;
        break;
      default:
        break;
    }
  }
  if (fraction > 0) {
    char digits[16];
    static const char *const kPictures[3] = {"%03d", "%06d", "%09d"};
    int unit = (fractionUnit >= 0 && fractionUnit <= 2) ? fractionUnit : BA_FRACTION_NANO;
    // The leading zeros carry the place value: 5 ms must print as "005", not "5".
    snprintf(digits, sizeof digits, kPictures[unit], (int)fraction);
    size_t k = 0, n = strlen(digits);
    for (size_t i = 0; i < out.size(); ++i)
      if (fmt[i] == 'f') out[i] = k < n ? digits[k++] : ' ';
  }
  return out;
}

// ---------------------------------------------------------------- BAdateTime

BAdateTime::BAdateTime() {}

BAdateTime::BAdateTime(const BAdateTime &other) : BAdate(other), BAtime(other) {}

BAdateTime::BAdateTime(const char *text, const char *format) {
  // No clearing is needed, as the base constructors have already left both halves unset.
  BAdateTime::ParseWithFormat(text, format);
}

BAdateTime &BAdateTime::operator=(const BAdateTime &other) {
  BAdateTime::Assign(other);
  return *this;
}

BAdateTime::~BAdateTime() {}

bool BAdateTime::IsValid() const {
  return BAdate::IsValid() && hour >= 0 && minute >= 0;
}

void BAdateTime::Clear() {
  BAdate::Clear();
  BAtime::Clear();
}

void BAdateTime::Assign(const BAdateTime &other) {
  BAdate::Assign(other);
  BAtime::Assign(other);
}

bool BAdateTime::Set(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s,
                     int32_t f, int32_t unit) {
  // Both halves are always tried, so a bad date still lets a good time be stored, and the result
  // is false.
  bool dateOk = BAdate::Set(y, mo, d);
  bool timeOk = BAtime::Set(h, mi, s, f, unit);
  return dateOk && timeOk;
}

bool BAdateTime::SetFromTime(time_t t) {
  bool dateOk = BAdate::SetFromTime(t);
  bool timeOk = BAtime::SetFromTime(t);
  return dateOk && timeOk;
}

bool BAdateTime::Parse(const char *text, const char *format) {
  BAdateTime::Clear();
  return BAdateTime::ParseWithFormat(text, format);
}

bool BAdateTime::ParseWithFormat(const char *text, const char *format) {
  if (!text) return false;
  FormatParts parts = splitDateTimeFormat(format ? format : "YYYYMMDDhhmmss");
  size_t textLen = strlen(text);
  if (!parts.date.empty()) {
    // A text that ends before this part is read as empty, instead of from beyond its end.
    const char *at = parts.dateOffset <= textLen ? text + parts.dateOffset : "";
    if (!BAdate::ParseWithFormat(at, parts.date.c_str())) return false;
  }
  if (!parts.time.empty()) {
    const char *at = parts.timeOffset <= textLen ? text + parts.timeOffset : "";
    // On failure the date half may already be stored: "20240131" with the default format sets the
    // date and then returns false. After Parse the value still reads as invalid, since the time
    // was cleared first.
    if (!BAtime::ParseWithFormat(at, parts.time.c_str())) return false;
  }
  return true;
}

std::string BAdateTime::Format(const char *format) const {
  // Both halves must be set, even when the format shows only one of them.
  if (!BAdateTime::IsValid()) return std::string();
  FormatParts parts = splitDateTimeFormat(formatText(format, "YYYYMMDDhhmmss"));
  std::string date = parts.date.empty() ? std::string() : BAdate::Format(parts.date.c_str());
  std::string time = parts.time.empty() ? std::string() : BAtime::Format(parts.time.c_str());
  // Joined in the order of the format; the separators are already inside the parts.
  return parts.dateFirst ? date + time : time + date;
}
