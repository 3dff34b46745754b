// Date-time values against Python's datetime (the table), then invalid
// dates, arithmetic across day 0, parsing and spans.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/mfc/afxdisp.h"

namespace {

// Feeds COleDateTime and COleDateTimeSpan fixed inputs and compares status, parts, day counts and
// formatted text. The table test works both ways, from parts to a day count and from that count
// back to parts, while the other tests carry small cases of their own. The tests share only the
// constant table, so their order does not matter.
struct Row {
  int year, month, day, hour, minute, second;
  double days;
  int valid, weekday, yearDay;
  const char *text;
};
const Row kRows[] = {
#include "oledate_table.inc"
};

TEST(OleDateTime, PartsDaysAndTextsMatchTheTable) {
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.text);
    COleDateTime t(r.year, r.month, r.day, r.hour, r.minute, r.second);
    if (!r.valid) {
      EXPECT_EQ(t.GetStatus(), COleDateTime::invalid) << r.year;
      // A row marked invalid is refused twice, by its parts and by its day count, so its days must
      // lie out of range too.
      EXPECT_EQ(COleDateTime(r.days).GetStatus(), COleDateTime::invalid) << r.year;
      continue;
    }
    ASSERT_EQ(t.GetStatus(), COleDateTime::valid);
    // 1e-9 of a day is about 0.09 ms, far below the one-second step of the parts.
    EXPECT_NEAR(t.m_dt, r.days, 1e-9);
    // From the days back to the parts.
    COleDateTime back(r.days);
    EXPECT_EQ(back.GetYear(), r.year);
    EXPECT_EQ(back.GetMonth(), r.month);
    EXPECT_EQ(back.GetDay(), r.day);
    EXPECT_EQ(back.GetHour(), r.hour);
    EXPECT_EQ(back.GetMinute(), r.minute);
    EXPECT_EQ(back.GetSecond(), r.second);
    EXPECT_EQ(back.GetDayOfWeek(), r.weekday);
    EXPECT_EQ(back.GetDayOfYear(), r.yearDay);
    EXPECT_STREQ(back.Format("%Y-%m-%d %H:%M:%S %a %b %j"), r.text);
  }
}

TEST(OleDateTime, InvalidDatesAndTimesAreRefused) {
  // 1900 and 2100 divide by 100 but not by 400, so they have no 29 February.
  const int bad[][6] = {
      {2023, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0}, {2100, 2, 29, 0, 0, 0},
      {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}, {2024, 13, 1, 0, 0, 0},
      {2024, 0, 1, 0, 0, 0},  {2024, 4, 31, 0, 0, 0}, {2024, 1, 0, 0, 0, 0},
      {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60},
      {2024, 1, 1, -1, 0, 0},
  };
  for (const auto &b : bad) {
    COleDateTime t(b[0], b[1], b[2], b[3], b[4], b[5]);
    EXPECT_EQ(t.GetStatus(), COleDateTime::invalid) << b[0] << "-" << b[1] << "-" << b[2];
    EXPECT_EQ(t.GetYear(), -1);
    EXPECT_STREQ(t.Format("%Y"), "");
  }
  // Day 2958465 is 31 December 9999, so 2958466 is one too many. NaN fails every ordered
  // comparison, so a plain "below or above the limits" test would let it through.
  for (double d : {-657436.0, 2958466.0, 1e300, double(NAN), double(INFINITY)})
    EXPECT_EQ(COleDateTime(d).GetStatus(), COleDateTime::invalid) << d;
  // Valid again once set right.
  COleDateTime t(2023, 2, 29, 0, 0, 0);
  EXPECT_EQ(t.SetDate(2024, 2, 29), 0);
  EXPECT_EQ(t.GetStatus(), COleDateTime::valid);
}

TEST(OleDateTime, ArithmeticRunsStraightAcrossDayZeroAndRoundsToSeconds) {
  COleDateTime before(1899, 12, 29, 18, 0, 0);  // -1.75
  // Day 0 is 30 December 1899. The whole part counts days and the fraction's size is the time, so
  // -1.75 is one day earlier at 18:00.
  EXPECT_DOUBLE_EQ(before.m_dt, -1.75);
  COleDateTime after = before + COleDateTimeSpan(0, 12, 0, 0);
  // Adding 0.5 to the raw -1.75 would give -1.25, which is 06:00 on the 29th, so the sum has to be
  // taken on a straight time line.
  EXPECT_DOUBLE_EQ(after.m_dt, 0.25);  // 30 December, 06:00
  EXPECT_NEAR((after - before).GetTotalHours(), 12.0, 1e-9);
  EXPECT_TRUE(before < after);
  EXPECT_TRUE(COleDateTime(-1.25) < COleDateTime(-1.75));  // 06:00 before 18:00 of one day
  COleDateTime back = after - COleDateTimeSpan(1, 0, 0, 0);
  EXPECT_EQ(back.GetDay(), 29);
  EXPECT_EQ(back.GetHour(), 6);
  // A hair before midnight rounds into the next day.
  COleDateTime late(1.0 - 0.1 / 86400);
  // The value stands for 30 December, 23:59:59.9.
  EXPECT_EQ(late.GetDay(), 31);
  EXPECT_EQ(late.GetHour(), 0);
  COleDateTimeSpan s(2, 3, 4, 5);
  EXPECT_EQ(s.GetDays(), 2);
  EXPECT_EQ(s.GetHours(), 3);
  EXPECT_EQ(s.GetMinutes(), 4);
  EXPECT_EQ(s.GetSeconds(), 5);
  EXPECT_STREQ(s.Format("%D days %H:%M:%S %%"), "2 days 03:04:05 %");
  COleDateTimeSpan neg = -s;
  // The span is about -2.13 days; its days are cut towards zero, where rounding down would give
  // -3.
  EXPECT_EQ(neg.GetDays(), -2);
  COleDateTime invalid(2023, 2, 29, 0, 0, 0);
  EXPECT_EQ((invalid + s).GetStatus(), COleDateTime::invalid);
}

TEST(OleDateTime, ParsesTheNumericForms) {
  struct Case {
    const char *text;
    bool ok;
    const char *formatted;
  } cases[] = {
      {"2005-03-07", true, "2005-03-07 00:00:00"},
      {" 2005-03-07 10:15:30 ", true, "2005-03-07 10:15:30"},
      {"2005-03-07 10:15", true, "2005-03-07 10:15:00"},
      {"07.03.2005", true, "2005-03-07 00:00:00"},
      {"07.03.2005 23:59:59", true, "2005-03-07 23:59:59"},
      {"10:15", true, "1899-12-30 10:15:00"},
      {"2023-02-29", false, ""},
      {"2005-03-07x", false, ""},
      {"", false, ""},
      {"25:00", false, ""},
      {"2005-03-07 10:15:30:99", false, ""},
  };
  for (const Case &c : cases) {
    COleDateTime t;
    EXPECT_EQ(t.ParseDateTime(c.text) != FALSE, c.ok) << c.text;
    // A time alone falls on day 0, and a refused text leaves a value that formats as empty.
    EXPECT_STREQ(t.Format(), c.formatted) << c.text;
  }
}

}  // namespace
