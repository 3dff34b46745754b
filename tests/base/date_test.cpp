/*
 * Checks parsing, formatting, setters and range rules of BAdate, BAtime and BAdateTime, mostly
 * through tables of literal cases. BAdate is also compared with the std::chrono calendar for every
 * day of five chosen years. A refused Parse or setter must leave the object invalid rather than
 * holding its earlier value, so several tests start from a valid object to make that visible. The
 * last tests use BAdateTime through references to its date and time bases, where formatting,
 * clearing and validity must cover the whole value.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "base/BAdate.h"

namespace {

// The numbers are compared only when ok is true; refused rows carry zeros.
struct DateCase {
  const char *text;
  const char *format;  // null: default
  bool ok;
  int year, month, day;
};

TEST(BAdate, ParseTable) {
  // A year written with two digits gets a century: 49 becomes 2049, 99 becomes 1999 and 00 becomes
  // 2000. This depends on the digits found, not on the format, so "991231" also parses under
  // YYYYMMDD, while "0099" stays year 99. Month names must be in capitals.
  const DateCase cases[] = {
      {"19991231", "YYYYMMDD", true, 1999, 12, 31},
      {"19991231", nullptr, true, 1999, 12, 31},
      {"991231", nullptr, true, 1999, 12, 31},
      {"491231", nullptr, true, 2049, 12, 31},
      {"991231", "YYYYMMDD", true, 1999, 12, 31},
      {"2005.03.07", "YYYY.MM.DD", true, 2005, 3, 7},
      {"07 MAR 2005", "DD MON YYYY", true, 2005, 3, 7},
      {"07 Mar 2005", "DD MON YYYY", false, 0, 0, 0},
      {"07 XYZ 2005", "DD MON YYYY", false, 0, 0, 0},
      {"2005  3  7", "YYYY MM DD", true, 2005, 3, 7},  // spaces inside fields
      {"99.12.31", "RRRR.MM.DD", true, 1999, 12, 31},
      {"1999123", nullptr, false, 0, 0, 0},  // one short
      {"1999", nullptr, false, 0, 0, 0},
      {"1999x231", nullptr, false, 0, 0, 0},  // non-digit
      {"19991331", nullptr, false, 0, 0, 0},  // month 13
      {"19990230", nullptr, false, 0, 0, 0},  // no February 30
      {"20000229", nullptr, true, 2000, 2, 29},
      {"19000229", nullptr, false, 0, 0, 0},  // 1900 is no leap year
      {"20240431", nullptr, false, 0, 0, 0},
      {"000229", nullptr, true, 2000, 2, 29},  // two digits: 2000
      {"00000101", nullptr, false, 0, 0, 0},   // a four-digit year 0
      {"00010101", nullptr, true, 1, 1, 1},    // four digits are taken as written
      {"00491231", nullptr, true, 49, 12, 31},
      {"0099.12.31", "YYYY.MM.DD", true, 99, 12, 31},
      {"  99.12.31", "YYYY.MM.DD", true, 1999, 12, 31},  // two digits written
      {"31 DEC 0049", "DD MON YYYY", true, 49, 12, 31},
      {"1231", "MMDD", true, 2000, 12, 31},  // no year letters
      {"", nullptr, false, 0, 0, 0},
      {"99999999999999999999", "YYYYYYYYYYYYYYYYYYYY", false, 0, 0, 0},
  };
  for (const DateCase &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + (c.format ? c.format : "(default)"));
    BAdate d;
    EXPECT_EQ(d.Parse(c.text, c.format), c.ok);
    EXPECT_EQ(d.IsValid(), c.ok);
    if (c.ok) {
      EXPECT_EQ(d.GetYear(), c.year);
      EXPECT_EQ(d.GetMonth(), c.month);
      EXPECT_EQ(d.GetDay(), c.day);
    }
  }
  // Starts valid, so the check shows that a null text clears the old date.
  BAdate d(2001, 2, 3);
  EXPECT_FALSE(d.Parse(nullptr));
  EXPECT_FALSE(d.IsValid());
}

TEST(BAdate, FormatTable) {
  // RR prints the last two digits of the year, so 1950 and 2050 both give 50 and the century is
  // lost. YYYY pads with zeros, turning 812 into 0812.
  struct {
    int y, m, d;
    const char *format;
    const char *out;
  } cases[] = {
      {1999, 12, 31, nullptr, "19991231"},
      {2005, 3, 7, "YYYY.MM.DD", "2005.03.07"},
      {2005, 3, 7, "DD MON YYYY", "07 MAR 2005"},
      {2005, 3, 7, "DD-MON-RR", "07-MAR-05"},
      {1951, 1, 2, "RRMMDD", "510102"},
      {1950, 1, 2, "RRMMDD", "500102"},  // no shift: the last digits are kept
      {2050, 11, 9, "RR/MM/DD", "50/11/09"},
      {812, 5, 6, "YYYYMMDD", "08120506"},
      {2005, 3, 7, "DD/MM N", "07/03 N"},  // without O, N is copied
  };
  for (const auto &c : cases) {
    BAdate d(c.y, c.m, c.d);
    EXPECT_EQ(d.Format(c.format), c.out) << c.format;
  }
  EXPECT_EQ(BAdate().Format(), "");
  // Over-long formats are cut, not overrun.
  std::string longFormat(400, 'D');
  // 400 letters D ask for far more text than is returned; the result stops at 127 characters.
  EXPECT_EQ(BAdate(2000, 1, 9).Format(longFormat.c_str()).size(), 127u);
}

TEST(BAdate, SettersClearOnRangeError) {
  BAdate d(2005, 3, 7);
  // One bad field clears the whole date, so day and year read 0 as well as month.
  EXPECT_FALSE(d.SetMonth(13));
  EXPECT_EQ(d.GetDay(), 0);
  EXPECT_EQ(d.GetMonth(), 0);
  EXPECT_EQ(d.GetYear(), 0);

  // 9999 is the last year accepted; 10000 is refused and clears the date.
  EXPECT_TRUE(d.Set(9999, 12, 31));
  EXPECT_FALSE(d.SetYear(10000));
  EXPECT_FALSE(d.IsValid());
  EXPECT_FALSE(d.Set(2000, 1, 32));
  EXPECT_FALSE(d.SetDay(0));

  BAdate copy(BAdate(2010, 6, 5));
  EXPECT_EQ(copy.Format(), "20100605");
  BAdate assigned;
  assigned = copy;
  EXPECT_EQ(assigned.GetMonth(), 6);
  BAdate parsed("07 MAR 2005", "DD MON YYYY");
  EXPECT_EQ(parsed.Format(), "20050307");
}

// Every day of a few years, against the standard library's calendar: real
// days are set, formatted and parsed back to themselves; others are refused.
TEST(BAdate, CalendarTables) {
  const char *const formats[] = {"YYYYMMDD", "YYYY.MM.DD", "DD MON YYYY"};
  const char *const names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  // Years 1 and 9999 are the ends of the accepted range; 1900 is a common year despite dividing by
  // 4, and 2000 and 2024 are leap years.
  for (int year : {1, 1900, 2000, 2024, 9999}) {
    int days = 0;
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(month) + "-" +
                     std::to_string(day));
        const bool real = std::chrono::year_month_day(std::chrono::year(year),
                                                      std::chrono::month((unsigned)month),
                                                      std::chrono::day((unsigned)day))
                              .ok();
        // Begins with a real date, so a refused Set has to clear it for the year to read 0 below.
        BAdate d(2003, 4, 5);
        ASSERT_EQ(d.Set(year, month, day), real);
        // Row f of text is the expected output for formats[f], so the two arrays must keep the
        // same order.
        char text[3][32];
        snprintf(text[0], sizeof text[0], "%04d%02d%02d", year, month, day);
        snprintf(text[1], sizeof text[1], "%04d.%02d.%02d", year, month, day);
        snprintf(text[2], sizeof text[2], "%02d %s %04d", day, names[month - 1], year);
        if (!real) {
          EXPECT_FALSE(d.IsValid());
          EXPECT_EQ(d.GetYear(), 0);
          // Parse must refuse the same impossible days as Set, in each of the three formats.
          for (int f = 0; f < 3; ++f) EXPECT_FALSE(BAdate().Parse(text[f], formats[f])) << text[f];
          continue;
        }
        ++days;
        for (int f = 0; f < 3; ++f) {
          EXPECT_EQ(d.Format(formats[f]), text[f]);
          BAdate back;
          ASSERT_TRUE(back.Parse(text[f], formats[f])) << text[f];
          EXPECT_EQ(back.GetYear(), year);
          EXPECT_EQ(back.GetMonth(), month);
          EXPECT_EQ(back.GetDay(), day);
        }
      }
    }
    // The leap rule is worked out separately here, so the day count also checks the number of days
    // accepted above.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    EXPECT_EQ(days, leap ? 366 : 365) << year;
  }
}

TEST(BAdate, SetFromTimeUsesLocalTime) {
  // Both conversions use the same time value, so midnight passing during the test cannot make them
  // differ.
  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  BAdate d;
  ASSERT_TRUE(d.SetFromTime(now));
  // struct tm counts years from 1900 and months from 0.
  EXPECT_EQ(d.GetYear(), tmv.tm_year + 1900);
  EXPECT_EQ(d.GetMonth(), tmv.tm_mon + 1);
  EXPECT_EQ(d.GetDay(), tmv.tm_mday);
}

TEST(BAtime, ParseTable) {
  // The number of fraction digits selects the unit, and the value is padded to 3, 6 or 9 digits:
  // ".5" becomes 500 milliseconds and ".1234567" becomes 123456700 nanoseconds. With no fraction
  // the unit is nanoseconds, and ten digits are refused. "1015" fails for hhmmss but passes for
  // hhmmSS with second 0.
  struct {
    const char *text;
    const char *format;
    bool ok;
    int h, m, s, fraction, unit;
  } cases[] = {
      {"101530.123456", "hhmmss.ffffff", true, 10, 15, 30, 123456, BA_FRACTION_MICRO},
      {"101530.5", "hhmmss.ffffff", true, 10, 15, 30, 500, BA_FRACTION_MILLI},
      {"101530.1234567", "hhmmss.fffffffff", true, 10, 15, 30, 123456700, BA_FRACTION_NANO},
      {"101530.5   ", "hhmmss.ffffff", true, 10, 15, 30, 500, BA_FRACTION_MILLI},
      {"101530.500   ", "hhmmss.ffffff", true, 10, 15, 30, 500, BA_FRACTION_MILLI},
      {"101530", "hhmmss.ffffff", true, 10, 15, 30, 0, BA_FRACTION_NANO},
      {"10:15:30", "hh:mm:ss.ffffff", true, 10, 15, 30, 0, BA_FRACTION_NANO},
      {"1015", "hhmmss.ffffff", false, 0, 0, 0, 0, 0},
      {"10153", "hhmmss", true, 10, 15, 3, 0, BA_FRACTION_NANO},
      {"1015", "hhmmss", false, 0, 0, 0, 0, 0},
      {"1015", "hhmmSS", true, 10, 15, 0, 0, BA_FRACTION_NANO},
      {"10 530", "hhmmss", true, 10, 5, 30, 0, BA_FRACTION_NANO},  // space skipped
      {"1x1530", "hhmmss", false, 0, 0, 0, 0, 0},
      {"241530", "hhmmss", false, 0, 0, 0, 0, 0},
      {"106030", "hhmmss", false, 0, 0, 0, 0, 0},
      {"101530.12x", "hhmmss.ffffff", false, 0, 0, 0, 0, 0},
      {"101530.1234567890", "hhmmss.ffffffffff", false, 0, 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.format);
    BAtime t;
    EXPECT_EQ(t.Parse(c.text, c.format), c.ok);
    EXPECT_EQ(t.IsValid(), c.ok);
    if (c.ok) {
      EXPECT_EQ(t.GetHour(), c.h);
      EXPECT_EQ(t.GetMinute(), c.m);
      EXPECT_EQ(t.GetSecond(), c.s);
      EXPECT_EQ(t.GetFraction(), c.fraction);
      EXPECT_EQ(t.GetFractionUnit(), c.unit);
    }
  }
  BAtime t;
  EXPECT_FALSE(t.Parse(nullptr));
}

TEST(BAtime, FormatFractions) {
  BAtime t;
  ASSERT_TRUE(t.Parse("101530.123456", "hhmmss.ffffff"));
  EXPECT_EQ(t.Format("hhmmss.ffffff"), "101530.123456");
  // Stored as 500 milliseconds, this has three digits to print; six letters f add three blanks to
  // keep the width, and two letters cut it to 50.
  ASSERT_TRUE(t.Parse("101530.5", "hhmmss.ffffff"));
  EXPECT_EQ(t.Format("hhmmss.ffffff"), "101530.500   ");
  EXPECT_EQ(t.Format("hh:mm:ss.ff"), "10:15:30.50");
  EXPECT_EQ(t.Format(), "101530");
  // A zero fraction drops the decimal point too, and no blanks take its place.
  ASSERT_TRUE(t.Set(7, 5, 9, 0, BA_FRACTION_MICRO));
  EXPECT_EQ(t.Format("hhmmss.ffffff"), "070509");
  EXPECT_EQ(t.Format("hh:mm:ss.ffffff"), "07:05:09");
  // One nanosecond is not zero, so the point stays even when six places show only zeros.
  ASSERT_TRUE(t.SetNanoseconds(1));
  EXPECT_EQ(t.Format("hhmmss.ffffff"), "070509.000000");
  EXPECT_EQ(t.Format("hhmmss.fffffffff"), "070509.000000001");
  EXPECT_EQ(BAtime().Format(), "");
}

TEST(BAtime, FractionRangesAndConversions) {
  BAtime t;
  ASSERT_TRUE(t.Set(1, 2, 3, 250, BA_FRACTION_MILLI));
  EXPECT_EQ(t.GetMilliseconds(), 250);
  EXPECT_EQ(t.GetMicroseconds(), 250000);
  EXPECT_EQ(t.GetNanoseconds(), 250000000);
  // Converting to a coarser unit truncates: 123456 microseconds give 123 milliseconds.
  ASSERT_TRUE(t.SetMicroseconds(123456));
  EXPECT_EQ(t.GetMilliseconds(), 123);
  EXPECT_EQ(t.GetNanoseconds(), 123456000);
  ASSERT_TRUE(t.SetNanoseconds(987654321));
  EXPECT_EQ(t.GetMicroseconds(), 987654);
  EXPECT_EQ(t.GetMilliseconds(), 987);

  // The upper limits are inclusive: unit 0 takes 1000, a full second, but not 1001. A negative
  // value or unit 3 is refused.
  struct {
    int value, unit;
    bool ok;
  } fractions[] = {{1000, 0, true},          {1001, 0, false},   {1000000, 1, true},
                   {1000001, 1, false},      {1000000000, 2, true}, {1000000001, 2, false},
                   {-1, 2, false},           {5, 3, false}};
  for (const auto &f : fractions) {
    BAtime x;
    // A valid time first, so that IsValid afterwards depends on SetFraction alone.
    ASSERT_TRUE(x.Set(1, 2, 3, 0, 0));
    EXPECT_EQ(x.SetFraction(f.value, f.unit), f.ok) << f.value << " " << f.unit;
    EXPECT_EQ(x.IsValid(), f.ok);
  }

  BAtime cleared;
  // An unset hour or minute reads -1, since 0 is a real value for both.
  EXPECT_EQ(cleared.GetHour(), -1);
  EXPECT_EQ(cleared.GetMinute(), -1);
  EXPECT_EQ(cleared.GetFractionUnit(), BA_FRACTION_NANO);
  ASSERT_TRUE(t.Set(23, 59, 59, 5, BA_FRACTION_MILLI));
  // Second 60 is refused and clears the hour as well; a cleared second reads 0, not -1.
  EXPECT_FALSE(t.SetSecond(60));
  EXPECT_EQ(t.GetHour(), -1);
  EXPECT_EQ(t.GetSecond(), 0);

  BAtime source;
  ASSERT_TRUE(source.Set(12, 0, 1, 42, BA_FRACTION_MICRO));
  BAtime copy(source);
  // 42 microseconds need leading zeros, giving .000042.
  EXPECT_EQ(copy.Format("hhmmss.ffffff"), "120001.000042");
  EXPECT_FALSE(BAtime(BAtime()).IsValid());
}

TEST(BAtime, SetFromTimeKeepsUnit) {
  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  BAtime t;
  ASSERT_TRUE(t.Set(1, 1, 1, 7, BA_FRACTION_MICRO));
  ASSERT_TRUE(t.SetFromTime(now));
  EXPECT_EQ(t.GetHour(), tmv.tm_hour);
  EXPECT_EQ(t.GetMinute(), tmv.tm_min);
  // A time_t holds whole seconds, so the earlier fraction of 7 must go to 0 while its unit stays.
  EXPECT_EQ(t.GetFraction(), 0);
  EXPECT_EQ(t.GetFractionUnit(), BA_FRACTION_MICRO);
}

TEST(BAdateTime, ParseAndFormat) {
  BAdateTime dt;
  ASSERT_TRUE(dt.Parse("20050307101530"));
  EXPECT_EQ(dt.GetYear(), 2005);
  EXPECT_EQ(dt.GetMonth(), 3);
  EXPECT_EQ(dt.GetDay(), 7);
  EXPECT_EQ(dt.GetHour(), 10);
  EXPECT_EQ(dt.GetMinute(), 15);
  EXPECT_EQ(dt.GetSecond(), 30);
  EXPECT_EQ(dt.Format(), "20050307101530");
  EXPECT_EQ(dt.Format("YYYYMMDDhhmmss.ffffff"), "20050307101530");

  ASSERT_TRUE(dt.Parse("20050307101530.25", "YYYYMMDDhhmmss.ffffff"));
  EXPECT_EQ(dt.GetMilliseconds(), 250);
  EXPECT_EQ(dt.Format("YYYYMMDDhhmmss.ffffff"), "20050307101530.250   ");

  // Time first, then the date.
  ASSERT_TRUE(dt.Parse("10:15 07-MAR-2005", "hh:mm DD-MON-YYYY"));
  EXPECT_EQ(dt.GetDay(), 7);
  EXPECT_EQ(dt.GetMinute(), 15);
  EXPECT_EQ(dt.Format("hh:mm DD-MON-YYYY"), "10:15 07-MAR-2005");
  // A format without time letters prints the date alone, even though the value holds a time.
  EXPECT_EQ(dt.Format("DD/MM/YYYY"), "07/03/2005");

  EXPECT_FALSE(dt.Parse("20050307"));  // time missing
  EXPECT_FALSE(dt.IsValid());
  // Month 13 makes the whole parse fail although the time part is good.
  EXPECT_FALSE(dt.Parse("20051307101530"));
  EXPECT_FALSE(dt.Parse(nullptr));
  EXPECT_EQ(dt.Format(), "");
}

TEST(BAdateTime, WholeValueThroughEitherBase) {
  BAdateTime dt;
  ASSERT_TRUE(dt.Set(2005, 3, 7, 10, 15, 30, 0, BA_FRACTION_MILLI));
  BAtime &asTime = dt;
  BAdate &asDate = dt;
  // Formatting through either base reference still prints date and time together, in the default
  // date-time layout.
  EXPECT_EQ(asTime.Format(), "20050307101530");
  EXPECT_EQ(asDate.Format(), "20050307101530");
  EXPECT_TRUE(asTime.IsValid());

  BAdateTime copy(dt);
  // Clearing through the time base must reset the date too, while the copy made before it keeps
  // its value.
  asTime.Clear();
  EXPECT_FALSE(dt.IsValid());
  EXPECT_EQ(dt.GetYear(), 0);
  EXPECT_EQ(copy.Format(), "20050307101530");

  // A valid date with an unset time is not a valid date-time.
  dt = copy;
  EXPECT_TRUE(dt.IsValid());
  // Hour 24 is refused, and the date base then reports invalid as well, because validity covers
  // both halves.
  dt.SetHour(24);
  EXPECT_FALSE(asDate.IsValid());

  // The date alone would be accepted; hour 25 makes the whole Set fail.
  EXPECT_FALSE(dt.Set(2005, 2, 1, 25, 0, 0, 0, 0));
  EXPECT_FALSE(dt.IsValid());
  // A null format selects the default, fourteen digits from year to second.
  BAdateTime parsed("19991231235959", nullptr);
  EXPECT_EQ(parsed.Format("YYYY-MM-DD hh:mm:ss"), "1999-12-31 23:59:59");
}

}  // namespace
