// Record date and time texts.
#include "objects/OBdate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "objects/OBstatus.h"

namespace {

// Converts between record date and time texts and numbers. Parsing and formatting share the month
// names and the fixed positions of the separators. The parsers zero their outputs, then fill each
// as soon as it is accepted, so a failure can leave the earlier ones set. The formatter tests
// everything before it writes to the buffer.
const char *const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Decimal number of n characters; non-digits read as 0 like the runtime's atoi
// of a copied field would stop there.
int number(const char *p, int n) {
  // Holds up to 7 characters and the terminator; the callers here ask for 2 or 4.
  char buf[8];
  std::memcpy(buf, p, (size_t)n);
  buf[n] = 0;
  return std::atoi(buf);
}

}  // namespace

int OBgetMonthNumber(const char *text) {
  if (!text) return -1;
  for (int i = 0; i < 12; ++i)
    if (std::strcmp(text, kMonths[i]) == 0) return i + 1;
  return -1;
}

int OBdaysInMonth(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Gregorian leap rule: 2000 and 2024 give 29 days, 1900 gives 28.
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

int OBparseDate(const char *text, int *day, int *month, int *year) {
  int d = 0, m = 0, y = 0;
  if (day) *day = 0;
  if (month) *month = 0;
  if (year) *year = 0;
  if (!text) return OB_ERR;
  size_t len = std::strlen(text);
  // The length is tested first, so that positions 2 and 6 are known to lie inside the text.
  if ((len != 9 && len != 11) || text[2] != '-' || text[6] != '-') return OB_ERR;
  d = number(text, 2);
  if (d < 1 || d > 31) return OB_ERR;
  if (day) *day = d;
  char mon[4];
  std::memcpy(mon, text + 3, 3);
  mon[3] = 0;
  m = OBgetMonthNumber(mon);
  if (m < 1) return OB_ERR;
  if (month) *month = m;
  if (len == 9) {
    y = number(text + 7, 2);
    // 49 becomes 2049 and 50 becomes 1950.
    y += y >= 50 ? 1900 : 2000;
  } else {
    y = number(text + 7, 4);
  }
  if (year) *year = y;
  // Only a four-digit year can fail here, and it has already been written to the output.
  return y < 1500 ? OB_ERR : OB_OK;
}

int OBformatDate(int day, int month, int year, char *buffer) {
  // The month is tested before it is used as an index into the names.
  if (!buffer || month < 1 || month > 12 || day < 1 || day > OBdaysInMonth(month, year)) return OB_ERR;
  char text[40];
  if (year >= 2000 && year <= 2049)
    std::snprintf(text, sizeof text, "%02d-%s-%02d", day, kMonths[month - 1], year - 2000);
  else if (year >= 1950 && year <= 1999)
    std::snprintf(text, sizeof text, "%02d-%s-%02d", day, kMonths[month - 1], year - 1900);
  else if (year >= 0 && year <= 9999)
    std::snprintf(text, sizeof text, "%02d-%s-%04d", day, kMonths[month - 1], year);
  else
    return OB_ERR;  // would not fit the record's date slot
  std::memcpy(buffer, text, std::strlen(text) + 1);
  return OB_OK;
}

int OBparseTime(const char *text, int *hours, int *minutes, int *seconds) {
  if (hours) *hours = 0;
  if (minutes) *minutes = 0;
  if (seconds) *seconds = 0;
  if (!text) return OB_ERR;
  size_t len = std::strlen(text);
  if (len < 5 || len > 8 || text[2] != ':' || (len > 5 && text[5] != ':')) return OB_ERR;
  char t[9];
  std::memcpy(t, text, len + 1);
  // The short forms are filled up to eight characters: "12:30" and "12:30:" become "12:30:00", and
  // "12:30:5" becomes "12:30:05".
  if (len == 5) {
    std::memcpy(t + 5, ":00", 4);
  } else if (len == 6) {
    std::memcpy(t + 6, "00", 3);
  } else if (len == 7) {
    t[7] = t[6];
    t[6] = '0';
    t[8] = 0;
  }
  int h = number(t, 2);
  // The lower bound matters because atoi accepts a sign: "-1" reads as -1.
  if (h < 0 || h > 23) return OB_ERR;
  if (hours) *hours = h;
  int m = number(t + 3, 2);
  if (m < 0 || m > 59) return OB_ERR;
  if (minutes) *minutes = m;
  int s = number(t + 6, 2);
  if (s < 0 || s > 59) return OB_ERR;
  if (seconds) *seconds = s;
  return OB_OK;
}
